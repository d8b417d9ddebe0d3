// All five options of a track at once, for tools that work on many tracks:
// one pass of the scanner finds every marker.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "OptionFields.h"

namespace kesp {

struct OptionState {
    const Entry* entry = nullptr;
    std::int32_t markerPosition = -1;  // -1: the track holds no such entry
    ValueShape shape = ValueShape::Missing;
    std::optional<unsigned char> valueByte;

    bool found() const { return markerPosition >= 0; }
    bool editable() const { return found() && shape == ValueShape::SingleCharacter; }
};

// In the order of kEntries.
std::array<OptionState, 5> ReadTrackOptions(const std::string& fileName);

struct ValueChange {
    const Entry* entry;
    std::int32_t markerPosition;
    unsigned char value;  // the new value byte
};

// Writes each change in place; first checks, writing nothing, that every
// entry still stands where it was read.
void WriteTrackOptions(const std::string& fileName, const std::vector<ValueChange>& changes);

}  // namespace kesp
