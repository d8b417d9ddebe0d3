// kesp-cli: shows and sets the replay options of many tracks at once, in
// place, with the same file operations and safety checks as the window.
#include <chrono>
#include <variant>

#include "Commands.h"
#include "Parsing.h"
#include "StartUp.h"

int main(int argc, char** argv) {
    using namespace kesp::cli;
    // A list of names read from a pipe counts as part of the run.
    const StartTime started = std::chrono::steady_clock::now();
    PrepareStandardStreams();
    std::variant<Command, int> parsed;
    try {
        CommandLine line(argc, argv);
        parsed = Parse(line);
    } catch (const BadArgument& error) {
        return UsageError(error);
    }
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const Command& command = std::get<Command>(parsed);
    return command.show ? Show(command.tracks, command.showAsked, started)
                        : Set(command.tracks, command.setAsked, started);
}
