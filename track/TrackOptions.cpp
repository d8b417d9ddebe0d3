#include "kesp/TrackOptions.h"

#include "kesp/FileError.h"
#include "kesp/MarkerScanner.h"

namespace kesp {

namespace {
std::int64_t SizeOf(const sys::File& file, const std::string& fileName) {
    std::int64_t size = 0;
    if (auto error = file.Size(size)) ThrowInputOutputError(fileName, error);
    return size;
}

// The bytes of a value from `position` up to and with its closing quotation
// mark.
std::string StoredValue(sys::File& file, const std::string& fileName, std::int64_t position) {
    char bytes[OptionState::kStoredShown];
    std::size_t got = 0;
    if (auto error = sys::ReadAt(file, position, bytes, sizeof bytes, got)) ThrowInputOutputError(fileName, error);
    const std::string_view read(bytes, got);
    const std::size_t quote = read.find('"');
    return std::string(quote == std::string_view::npos ? read : read.substr(0, quote + 1));
}
}  // namespace

std::string ShrankWhileReadMessage(const std::string& fileName) {
    return "The track " + fileName + " was cut shorter while it was read; read it again";
}

std::array<OptionState, 5> ReadTrackOptions(sys::File& file, const std::string& fileName) {
    std::vector<std::string_view> markers;
    for (const Entry& entry : kEntries) markers.push_back(entry.marker);
    const std::int64_t sizeBefore = SizeOf(file, fileName);
    const std::vector<std::int32_t> positions = ScanOpenFile(file, fileName, markers, false);

    std::array<OptionState, 5> states;
    for (std::size_t i = 0; i < kEntries.size(); ++i) {
        OptionState& state = states[i];
        state.entry = &kEntries[i];
        if (positions[i] < 0) continue;
        state.value = ReadValueAt(file, fileName, std::int64_t{positions[i]} + state.entry->markerLength());
        state.whyNotEditable = WhyNotEditable(*state.entry, state.value);
        state.markerPosition = positions[i];
        if (state.value.shape == ValueShape::Longer || state.value.shape == ValueShape::Unclosed)
            state.stored = StoredValue(file, fileName, std::int64_t{positions[i]} + state.entry->markerLength());
    }
    if (SizeOf(file, fileName) < sizeBefore) throw FileError(ShrankWhileReadMessage(fileName), fileName);
    return states;
}

std::array<OptionState, 5> ReadTrackOptions(const std::string& fileName, sys::ChangeStamp* stamp) {
    sys::File file;
    if (auto error = sys::File::Open(fileName, sys::OpenMode::ReadShared, file)) {
        // Another program's hold is told as the save's open tells it: "Cannot
        // open file", and why.
        if (error.cause == sys::Cause::Locked) ThrowCannotOpen(fileName, error);
        ThrowInputOutputError(fileName, error);
    }
    if (stamp)
        if (auto error = file.Stamp(*stamp)) ThrowInputOutputError(fileName, error);
    const std::array<OptionState, 5> states = ReadTrackOptions(file, fileName);
    if (auto error = file.Close()) ThrowInputOutputError(fileName, error);
    return states;
}

void WriteTrackOptions(TrackWriter& track, const std::vector<ValueChange>& changes, bool dryRun, bool keepTime) {
    if (keepTime) track.KeepModificationTime();
    for (const ValueChange& change : changes)
        track.Check(*change.entry, change.markerPosition, std::string_view(reinterpret_cast<const char*>(&change.expected), 1));
    if (dryRun) return;
    for (const ValueChange& change : changes) {
        const std::int32_t position = change.markerPosition + change.entry->markerLength();
        if (change.entry->encoding == Encoding::Flag)
            SetOption(track, position, DecodeFlag(change.value));
        else
            SetValue(track, position, DecodeDigit(change.value));
    }
    track.Commit();
}

void WriteTrackOptions(const std::string& fileName, const std::vector<ValueChange>& changes, bool dryRun,
                       std::optional<sys::ChangeStamp> loaded, bool keepTime) {
    TrackWriter track(fileName, loaded);
    WriteTrackOptions(track, changes, dryRun, keepTime);
}

}  // namespace kesp
