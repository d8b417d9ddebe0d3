/*
 * Reads the five options of a track in one scan and writes changes to them back through a
 * TrackWriter. On reading, the scan yields each marker's position and the bytes after it, from
 * which the value, its shape and the reason it cannot be edited are derived. On writing, the
 * changes are all checked before the first byte goes out, and Commit ends the save.
 */
#include "kesp/TrackOptions.h"

#include <algorithm>

#include "kesp/FileError.h"
#include "kesp/MarkerScanner.h"

namespace kesp {

namespace {
// A value as the bytes after its marker give it: its shape and byte, and,
// where it is longer or unclosed, its bytes up to and with its closing
// quotation mark.
void TakeValue(OptionState& state, std::string_view following) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(following.data());
    // Two bytes are enough to tell the shape: the value and what should be its closing quotation
    // mark.
    state.value = ReadValueFrom(bytes, std::min<std::size_t>(following.size(), 2));
    state.whyNotEditable = WhyNotEditable(*state.entry, state.value);
    if (state.value.shape == ValueShape::Longer || state.value.shape == ValueShape::Unclosed) {
        const std::string_view shown = following.substr(0, OptionState::kStoredShown);
        // For a value of 10" followed by other text, `stored` becomes 10" with the mark. Where no
        // mark stands within the shown length, the whole cut is kept.
        const std::size_t quote = shown.find('"');
        state.stored = std::string(quote == std::string_view::npos ? shown : shown.substr(0, quote + 1));
    }
}

// `size`: the track's size where the caller has just learned it, else -1.
std::array<OptionState, 5> ReadOptions(sys::File& file, const std::string& fileName, std::int64_t size,
                                       ContentDigest* digest = nullptr) {
    // Built in the order of kEntries, so index i means the same entry in `positions`,
    // `detail.following` and `states`.
    std::vector<std::string_view> markers;
    for (const Entry& entry : kEntries) markers.push_back(entry.marker);
    ScanDetail detail;
    detail.size = size;
    detail.digest = digest != nullptr;
    // The value bytes come with the scan, from the blocks it read.
    const std::vector<std::int32_t> positions = ScanOpenFile(file, fileName, markers, false, BestKernel(), &detail);
    // Raised before the digest and states are filled, so a scan cut short hands back no partial
    // result.
    if (detail.cut) throw FileError(FileProblem::ShrankWhileRead, fileName);
    if (digest) *digest = detail.contentDigest;

    std::array<OptionState, 5> states;
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        OptionState& state = states[i];
        state.entry = &kEntries[i];
        if (positions[i] < 0) continue;
        state.markerPosition = positions[i];
        TakeValue(state, detail.following[i]);
    }
    return states;
}
}  // namespace

static_assert(OptionState::kStoredShown <= kFollowingBytes, "a scan hands back what a message shows of a value");

std::array<OptionState, 5> ReadTrackOptions(sys::File& file, const std::string& fileName, std::int64_t size) {
    return ReadOptions(file, fileName, size);
}

std::array<OptionState, 5> ReadTrackOptions(const std::string& fileName, sys::ChangeStamp* stamp,
                                            ContentDigest* digest) {
    sys::File file;
    std::int64_t size = -1;
    if (auto error = sys::File::Open(fileName, sys::OpenMode::ReadShared, file, &size)) {
        // Another program's hold is told as the save's open tells it: "Cannot
        // open file", and why.
        if (error.cause == sys::Cause::Locked) throw FileError(FileProblem::CannotOpen, fileName, error);
        ThrowFileError(fileName, error);
    }
    // Taken before the scan, so that a change made during it can be noticed when a save compares
    // this stamp with the file.
    if (stamp)
        if (auto error = file.Stamp(*stamp)) ThrowFileError(fileName, error);
    const std::array<OptionState, 5> states = ReadOptions(file, fileName, size, digest);
    if (auto error = file.Close()) ThrowFileError(fileName, error);
    return states;
}

// The expected byte is passed as a set of one: a value that is still well formed but differs from
// the one read is refused too.
void CheckTrackOptions(TrackWriter& track, const std::vector<ValueChange>& changes) {
    for (const ValueChange& change : changes)
        track.Check(*change.entry, change.markerPosition, std::string_view(reinterpret_cast<const char*>(&change.expected), 1));
}

void WriteTrackOptions(TrackWriter& track, const std::vector<ValueChange>& changes, bool dryRun, bool keepTime) {
    if (keepTime) track.KeepModificationTime();
    CheckTrackOptions(track, changes);
    // A dry run has by now opened the track for writing and passed the same checks as a save, so
    // it meets their errors without changing a byte.
    if (dryRun) return;
    for (const ValueChange& change : changes) {
        // The position must equal the one Check recorded for this change, or Write raises a
        // logic_error.
        const std::int32_t position = change.entry->valuePosition(change.markerPosition);
        if (change.entry->encoding == Encoding::Flag)
            SetOption(track, position, change.value);
        else
            SetValue(track, position, change.value);
    }
    track.Commit();
}

void WriteTrackOptions(const std::string& fileName, const std::vector<ValueChange>& changes, bool dryRun,
                       std::optional<TrackVersion> loaded, bool keepTime) {
    // The constructor compares `loaded` with the file, so a track changed since its load is
    // refused before an entry is checked.
    TrackWriter track(fileName, loaded);
    WriteTrackOptions(track, changes, dryRun, keepTime);
}

}  // namespace kesp
