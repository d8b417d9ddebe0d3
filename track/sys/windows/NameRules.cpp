#include "kesp/NameRules.h"

#include <cctype>
#include <vector>

namespace kesp::sys::names {
namespace {

template <typename Char>
bool IsSeparator(Char c) {
    return c == Char('\\') || c == Char('/');
}

template <typename Char>
bool IsDriveLetter(Char c) {
    return (c >= Char('A') && c <= Char('Z')) || (c >= Char('a') && c <= Char('z'));
}

bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Where the last part of a path begins: after the last separator, or after
// a drive ("C:name", that drive's directory).
std::size_t LastPartAt(std::string_view path) {
    for (std::size_t i = path.size(); i > 0; --i)
        if (IsSeparator(path[i - 1])) return i;
    const bool drive = path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]);
    return drive ? 2 : 0;
}

// A \\?\ or \\.\ prefix, with either separator, which Windows takes the
// same way with "/": its length, 0 without one.
std::size_t DevicePrefixLength(std::wstring_view path) {
    const bool prefixed = path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
                          (path[2] == L'?' || path[2] == L'.') && IsSeparator(path[3]);
    return prefixed ? 4 : 0;
}

// Where the parts after "server\share\" begin, from `at`, where the
// server's name does.
std::size_t ServerAndShareEnd(std::wstring_view path, std::size_t at) {
    for (int part = 0; part < 2 && at < path.size(); ++part) {
        while (at < path.size() && !IsSeparator(path[at])) ++at;
        if (at < path.size()) ++at;
    }
    return at;
}

// The parts of `path` from `at` on, without the empty ones between
// separators.
void AddParts(std::wstring_view path, std::size_t at, std::vector<std::wstring_view>& parts) {
    while (at < path.size()) {
        std::size_t end = at;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
}

// The rule looks at ASCII alone, which stands as itself in UTF-8 and UTF-16.
template <typename Char>
bool IsAbsoluteIn(std::basic_string_view<Char> path) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return true;
    return path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == Char(':') && IsSeparator(path[2]);
}

}  // namespace

// Windows opens the device whatever the folder, and takes the name only up
// to its first dot or colon.
bool NamesDosDevice(std::string_view path) {
    std::string_view name = path.substr(LastPartAt(path));
    name = name.substr(0, name.find_first_of(".:"));
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (SameLetters(name, device)) return true;
    if (name.size() < 4 || !(SameLetters(name.substr(0, 3), "COM") || SameLetters(name.substr(0, 3), "LPT")))
        return false;
    const std::string_view number = name.substr(3);
    // 1 to 9, and the superscripts one, two and three (in UTF-8), which
    // Windows takes for the same digits.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Such names are never opened to find out what they are: opening a pipe
// would connect to its server, a drive or volume is no track. \??\ is the
// object manager's own, which Windows passes on untouched, with either
// separator.
bool InDeviceNamespace(std::string_view path) {
    if (path.size() < 4 || !IsSeparator(path[0]) || !IsSeparator(path[3])) return NamesDosDevice(path);
    if (path[1] == '?' && path[2] == '?') return true;
    if (!IsSeparator(path[1])) return NamesDosDevice(path);
    if (path[2] == '.') return true;
    if (path[2] != '?') return NamesDosDevice(path);
    const std::string_view rest = path.substr(4);
    const bool drive = rest.size() >= 3 && IsDriveLetter(rest[0]) && rest[1] == ':' &&
                       IsSeparator(rest[2]);
    const bool share = rest.size() >= 4 && SameLetters(rest.substr(0, 3), "UNC") && IsSeparator(rest[3]);
    return !(drive || share) || NamesDosDevice(path);
}

bool IsAbsolute(std::string_view path) { return IsAbsoluteIn(path); }

bool IsAbsolute(std::u16string_view path) { return IsAbsoluteIn(path); }

std::size_t RootLength(std::wstring_view path) {
    if (const std::size_t prefix = DevicePrefixLength(path)) {
        // \\?\C:\ and \\?\UNC\server\share\: where the prefix names files.
        const std::wstring_view rest = path.substr(prefix);
        const bool share = rest.size() >= 4 && (rest[0] | 0x20) == L'u' && (rest[1] | 0x20) == L'n' &&
                           (rest[2] | 0x20) == L'c' && IsSeparator(rest[3]);
        return share ? ServerAndShareEnd(path, prefix + 4) : prefix + RootLength(rest);
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return ServerAndShareEnd(path, 2);
    if (!path.empty() && IsSeparator(path[0])) return 1;
    if (path.size() >= 2 && path[1] == L':' && IsDriveLetter(path[0]))
        return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
    return 0;
}

bool SomePartEndsInDotOrSpace(std::wstring_view path) {
    std::vector<std::wstring_view> parts;
    AddParts(path, RootLength(path), parts);
    for (const std::wstring_view part : parts)
        if (part != L"." && part != L".." && (part.back() == L'.' || part.back() == L' ')) return true;
    return false;
}

std::wstring Folded(std::wstring_view base, std::wstring_view relative) {
    const std::size_t rootLength = RootLength(base);
    std::vector<std::wstring_view> parts;
    AddParts(base, rootLength, parts);
    AddParts(relative, 0, parts);
    std::vector<std::wstring_view> kept;
    for (const std::wstring_view part : parts) {
        if (part == L"..") {
            if (!kept.empty()) kept.pop_back();
        } else if (part != L".") {
            kept.push_back(part);
        }
    }
    std::wstring full(base.substr(0, rootLength));
    for (wchar_t& c : full)
        if (c == L'/') c = L'\\';
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0 || (!full.empty() && full.back() != L'\\')) full += L'\\';
        full += kept[i];
    }
    return full;
}

std::wstring LongForm(std::wstring_view full) {
    if (const std::size_t prefix = DevicePrefixLength(full)) return L"\\\\?\\" + std::wstring(full.substr(prefix));
    if (full.size() >= 2 && full[0] == L'\\' && full[1] == L'\\')
        return L"\\\\?\\UNC\\" + std::wstring(full.substr(2));
    return L"\\\\?\\" + std::wstring(full);
}

}  // namespace kesp::sys::names
