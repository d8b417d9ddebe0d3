// A whole load and save on a track made of the fuzzer's bytes: the entries are
// located, set from bits of the input and saved. Afterwards the track must
// have its old length and differ only at the value bytes of entries whose
// value is a single character this program understands, each holding the
// digit asked for.
//
// Input: byte 0 gives the five flags and byte 1 the filter digit to set; the
// rest is the track.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "TrackFixtures.h"
#include "kesp/TrackOptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string before(reinterpret_cast<const char*>(data + 2), size - 2);
    const std::string& path = kesp::fuzz::WriteScratchFile(before);

    const auto states = kesp::ReadTrackOptions(path);
    std::string expected = before;
    std::vector<kesp::ValueChange> changes;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const kesp::OptionState& state = states[i];
        const kesp::Entry& entry = kesp::kEntries[i];
        // Where the plain search puts the entry, and what stands there.
        const long at = kesp::testing::ReferenceFind(before, std::string(entry.marker), false);
        if (state.markerPosition != at) std::abort();
        if (at < 0) continue;
        const std::size_t valueAt = static_cast<std::size_t>(at) + entry.marker.size();
        const bool single = valueAt + 1 < before.size() && before[valueAt] != '"' && before[valueAt + 1] == '"';
        const bool editable =
            single && kesp::Understood(entry.encoding, static_cast<unsigned char>(before[valueAt]));
        if (state.editable() != editable) std::abort();
        if (!editable) continue;
        const unsigned char value =
            entry.encoding == kesp::Encoding::Flag ? kesp::EncodeFlag(((data[0] >> i) & 1) != 0)
                                                   : static_cast<unsigned char>('0' + data[1] % 8);
        changes.push_back({&entry, state.markerPosition, state.value.byte, value});
        expected[valueAt] = static_cast<char>(value);
    }
    if (!changes.empty()) kesp::WriteTrackOptions(path, changes, false);
    if (kesp::testing::ReadFile(path) != expected) std::abort();
    return 0;
}
