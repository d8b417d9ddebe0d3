/*
 * Converts text between UTF-8 and UTF-16 through the Windows code-page calls. One helper serves
 * each direction, and the public functions differ only in the flags they pass and in what they
 * return when the conversion fails.
 */
#include "kesp/Utf16.h"

#include <windows.h>

namespace kesp::sys {

namespace {
// `flags` 0 turns what is not valid into U+FFFD; MB_ERR_INVALID_CHARS and
// WC_ERR_INVALID_CHARS fail on it instead.
std::optional<std::wstring> ToUtf16(std::string_view utf8, DWORD flags) {
    // Answered here because the system call fails on a length of 0, so an empty string would come
    // back as invalid text.
    if (utf8.empty()) return std::wstring();
    const int size = static_cast<int>(utf8.size());
    // This call only measures. The length goes in explicitly, so no terminator is counted: the two
    // bytes of "é" give 1.
    const int length = ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, flags, utf8.data(), size, wide.data(), length);
    return wide;
}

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

std::optional<std::wstring> WidenExactly(std::string_view utf8) { return ToUtf16(utf8, MB_ERR_INVALID_CHARS); }

std::optional<std::string> NarrowExactly(std::wstring_view utf16) { return ToUtf8(utf16, WC_ERR_INVALID_CHARS); }

// A failed conversion comes out as an empty string, the same as empty input.
std::wstring Widen(std::string_view utf8) { return ToUtf16(utf8, 0).value_or(std::wstring()); }

std::string Narrow(std::wstring_view utf16) { return ToUtf8(utf16, 0).value_or(std::string()); }

}  // namespace kesp::sys
