// Paths are UTF-8 strings inside the program; Windows' wide calls take UTF-16.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kesp::sys {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// As Narrow(), but nothing for text that is not valid UTF-16 (a lone
// surrogate), which Narrow() would turn into U+FFFD, naming another file.
std::optional<std::string> NarrowExactly(std::wstring_view utf16);

}  // namespace kesp::sys
