// The command line: what it asks for, or the exit status where the parser
// answered it itself.
#pragma once

#include <exception>
#include <string>
#include <variant>

#include "Commands.h"
#include "StartUp.h"

namespace kesp::cli {

// What the command line asks for.
struct Command {
    bool show = false;  // or set
    ShowAsked showAsked;
    SetAsked setAsked;
    Tracks tracks;
};

// The command, or the exit status where the parser has answered itself
// (help, the version, a usage error). The parser and the copies it made of
// the arguments go with the call: over thousands of tracks they held every
// name three times more while the tracks were read.
std::variant<Command, int> Parse(CommandLine& line);

// What is wrong, as one sentence, then the usage line of the command it
// concerns, and the exit status of a usage error. Arguments are outside
// input: shown escaped, like names.
int UsageError(const std::exception& error, const std::string& usage = {});

}  // namespace kesp::cli
