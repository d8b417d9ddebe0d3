// Starts the real kesp-cli as a process of its own, its standard input
// empty, and collects what it printed and its exit status.
#pragma once

#include <string>
#include <vector>

#include "TrackFixtures.h"

namespace kesp::testing {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

// Where the child's standard output goes.
enum class Output { Captured, Full, Closed, BrokenPipe };  // BrokenPipe: a pipe nobody reads any more

// The output files lie in `dir`, named after this process, which may be one
// that dropped its rights.
Outcome RunCli(const TempDir& dir, const std::vector<std::string>& args, const std::string& program = KESP_CLI,
               Output output = Output::Captured);

}  // namespace kesp::testing
