// The parts of the JSON documents a run prints for scripts.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "kesp/TrackOptions.h"

namespace kesp::cli {

// A track's document begins with its name as JSON keeps it: as a string
// when it is UTF-8; otherwise, since a string could only hold it changed,
// null, with its bytes in hexadecimal beside it under "pathBytes".
nlohmann::ordered_json PathJson(const std::string& track);

// The document of a track that failed: its name and why.
nlohmann::ordered_json ErrorJson(const std::string& track, const std::string& message);

// One option as show tells it.
nlohmann::ordered_json OptionJson(const kesp::OptionState& state);

}  // namespace kesp::cli
