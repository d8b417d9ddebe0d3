#include "kesp/Utf16.h"

#include <windows.h>

namespace kesp::sys {

std::wstring Widen(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

namespace {
// `flags` 0 turns what is not valid UTF-16 into U+FFFD; WC_ERR_INVALID_CHARS
// fails on it instead.
std::optional<std::string> ToUtf8(std::wstring_view utf16, DWORD flags) {
    if (utf16.empty()) return std::string();
    const int size = static_cast<int>(utf16.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, flags, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::nullopt;
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, flags, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}
}  // namespace

std::string Narrow(std::wstring_view utf16) { return ToUtf8(utf16, 0).value_or(std::string()); }

std::optional<std::string> NarrowExactly(std::wstring_view utf16) { return ToUtf8(utf16, WC_ERR_INVALID_CHARS); }

}  // namespace kesp::sys
