// The commands: each runs on the tracks named and returns the exit status.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "Report.h"
#include "StartUp.h"

namespace kesp::cli {

struct ShowAsked {
    bool json = false;
    bool quiet = false;
};

struct SetAsked {
    std::array<std::optional<unsigned char>, 5> values;  // the new value byte of each option asked for
    bool dryRun = false;
    bool quiet = false;
    bool json = false;
    bool keepTime = false;
};

int Show(const Tracks& tracks, const ShowAsked& asked, StartTime started);
int Set(const Tracks& tracks, const SetAsked& asked, StartTime started);

}  // namespace kesp::cli
