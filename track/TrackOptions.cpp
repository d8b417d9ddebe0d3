#include "TrackOptions.h"

#include "MarkerScanner.h"

namespace kesp {

std::array<OptionState, 5> ReadTrackOptions(const std::string& fileName) {
    std::vector<std::string_view> markers;
    for (const Entry& entry : kEntries) markers.push_back(entry.marker);
    const std::vector<std::int32_t> positions = ScanFileForAll(fileName, markers, false);

    std::array<OptionState, 5> states;
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        OptionState& state = states[i];
        state.entry = &kEntries[i];
        if (positions[i] < 0) continue;
        // The digit reader returns the byte less "0", whatever the byte is.
        const std::int32_t value = GetValue(fileName, positions[i] + state.entry->markerLength(), &state.shape);
        if (state.shape != ValueShape::Missing) state.valueByte = static_cast<unsigned char>(value + '0');
        state.markerPosition = positions[i];
    }
    return states;
}

void WriteTrackOptions(const std::string& fileName, const std::vector<ValueChange>& changes) {
    std::vector<EntryAt> entries;
    for (const ValueChange& change : changes) entries.push_back({change.entry, change.markerPosition});
    CheckEntriesUnchanged(fileName, entries);
    for (const ValueChange& change : changes) {
        const std::int32_t position = change.markerPosition + change.entry->markerLength();
        if (change.entry->encoding == Encoding::Flag)
            SetOption(fileName, position, DecodeFlag(change.value), change.entry->marker);
        else
            SetValue(fileName, position, DecodeDigit(change.value), change.entry->marker);
    }
}

}  // namespace kesp
