// The five options as the command line names them and as text shows their
// values.
#pragma once

#include <array>
#include <string>

#include "kesp/TrackOptions.h"

namespace kesp::cli {

// Names on the command line, in the order of kesp::kEntries.
inline constexpr std::array<const char*, 5> kOptionNames = {"aircraft-switching", "labels", "external-views",
                                                            "map-view", "map-filter"};

std::string FilterText(const kesp::ViewFilter& filter);

// A value as it is stored; one that is not understood, or no single
// character, is shown as it stands, never decoded.
std::string ValueText(const kesp::OptionState& state);

// A value byte of `entry` as ValueText shows it.
std::string ByteText(const kesp::Entry& entry, unsigned char byte);

}  // namespace kesp::cli
