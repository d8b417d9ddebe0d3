// Names and arguments as a terminal may show them, and whether a name is
// UTF-8 as JSON wants it.
#pragma once

#include <string>
#include <string_view>

namespace kesp::cli {

bool IsUtf8(std::string_view text);

// Text for a terminal: control characters, C1 controls, direction marks and
// bytes that are not well-formed UTF-8 are shown escaped, so that a name can
// neither forge a line, read as another nor send the terminal a command.
std::string Printable(std::string_view text);

}  // namespace kesp::cli
