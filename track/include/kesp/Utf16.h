// Paths are UTF-8 strings inside the program; Windows' wide calls take UTF-16.
// The exact conversions are for names, which must reach the same file both
// ways; the others are for text a user reads, where a bad sequence may show
// as U+FFFD.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesp::sys {

// Nothing for text that is not valid UTF-8.
std::optional<std::wstring> WidenExactly(std::string_view utf8);
// Nothing for text that is not valid UTF-16 (a lone surrogate).
std::optional<std::string> NarrowExactly(std::wstring_view utf16);

// A name as Windows' wide calls take it: exact, and in the \\?\ form where
// the plain form would change it (a part that ends in a dot or a space) or
// cannot hold it (MAX_PATH characters or more). Nothing for a name that is
// not valid UTF-8.
std::optional<std::wstring> SystemPath(const std::string& path);

// For text to show: what is not valid becomes U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace kesp::sys
