// What kesp-cli needs of its system before and around the parser, in one
// file per system (posix/, windows/): the standard streams, the arguments as
// UTF-8, and the tracks that wildcard patterns name where the shell leaves
// that to the program.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "kesp/FileError.h"

namespace kesp::cli {

// An argument that can name no file; the message says which and why.
class BadArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Readies standard output and error for results and messages, before
// anything is written to them.
void PrepareStandardStreams();

bool StandardErrorIsATerminal();

// Whether standard input was closed when the program started; it then
// reads as empty.
bool StandardInputWasClosed();

// The text of a list of names, as read from `file`: on Windows UTF-8, made
// from UTF-16 where a byte order mark says so, lines ended by CR LF or LF.
// Throws BadArgument.
std::string NameListText(std::string bytes, const std::string& file);

// Whether the program's console is its own: one the system made for it, as
// for a program started from Explorer, which closes as soon as it ends.
bool ConsoleIsItsOwn();

// Waits for a key in the program's console.
void WaitForAKey();

// The tracks of a run: each name given, or each file a pattern matched in
// its place, and the names that can name no track, with why: a pattern that
// matched nothing, which stays as given and is reported like a missing file,
// and a folder that could not be listed.
struct Tracks {
    std::vector<std::string> names;
    std::map<std::string, kesp::FileError> unreadable;
};

// The name of `entry` in `folder`, joined as the system joins them.
std::string InFolder(const std::string& folder, const std::string& entry);

class CommandLine {
public:
    // The program's arguments as the parser takes them, UTF-8 on Windows.
    // Throws BadArgument.
    CommandLine(int argc, char** argv);

    int argc() const { return static_cast<int>(pointers_.size()) - 1; }
    char** argv() { return pointers_.data(); }

    // The track arguments the parser found, with the files each pattern
    // among them matched. POSIX shells match patterns themselves.
    Tracks Expanded(std::vector<std::string> tracks) const;

private:
    std::vector<std::string> arguments_;  // where they are not the system's own, as on Windows
    std::vector<char*> pointers_;
    std::vector<std::pair<std::string, std::vector<std::string>>> matches_;
};

}  // namespace kesp::cli
