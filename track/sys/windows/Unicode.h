// Paths are UTF-8 strings inside the program; Windows' wide calls take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace kesp::sys {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace kesp::sys
