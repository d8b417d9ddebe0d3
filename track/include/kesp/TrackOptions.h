// All five options of a track at once, for tools that work on many tracks:
// one shared open, one pass of the scanner for every marker, and the value
// bytes taken from the blocks that pass read. Any number of threads may read
// tracks at once.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "kesp/Entries.h"
#include "kesp/TrackWriter.h"
#include "kesp/Values.h"

namespace kesp {

struct OptionState {
    const Entry* entry = nullptr;
    std::int32_t markerPosition = -1;  // -1: the track holds no such entry
    ValueRead value;
    std::string whyNotEditable;  // empty when the value may be rewritten
    // A value longer than one character, or unclosed, as it stands: its
    // bytes up to and with the closing quotation mark, at most kStoredShown
    // of them; no quotation mark at its end where none came in time.
    std::string stored;
    static constexpr std::size_t kStoredShown = 32;

    bool found() const { return markerPosition >= 0; }
    bool editable() const { return found() && whyNotEditable.empty(); }
    // A single character that is no value this program knows: shown as it
    // stands, never as what the reading rules would make of it.
    bool unknownValue() const {
        return found() && value.shape == ValueShape::SingleCharacter && !Understood(entry->encoding, value.byte);
    }
    // A value the reading rules may decode: one character they know.
    bool knownValue() const {
        return found() && value.shape == ValueShape::SingleCharacter && Understood(entry->encoding, value.byte);
    }
};

// In the order of kEntries. Takes only a shared lock, so that any number of
// readers may run at once. `stamp`, when given, receives which file was
// read, in which version, and `digest` the digest of all it held: the whole
// track is then read. A track that shrinks while it is read is reported,
// since what was found in it may no longer be there.
std::array<OptionState, 5> ReadTrackOptions(const std::string& fileName, sys::ChangeStamp* stamp = nullptr,
                                            ContentDigest* digest = nullptr);
// The same through a file the caller opened: a save's, so that a tool reads
// and writes a track under one open. `size`: the track's size where the
// caller has just learned it, else -1.
std::array<OptionState, 5> ReadTrackOptions(sys::File& file, const std::string& fileName, std::int64_t size = -1);

struct ValueChange {
    const Entry* entry;
    std::int32_t markerPosition;
    unsigned char expected;  // the value byte that was read
    unsigned char value;     // the new value byte
};

// Checks that every entry still stands where it was read with the value that
// was read; raises a FileError of the kind ChangedSinceOpened otherwise.
void CheckTrackOptions(TrackWriter& track, const std::vector<ValueChange>& changes);
// Checks as CheckTrackOptions and then, unless `dryRun`, writes every change through the
// save's one open; with `keepTime`, the track keeps its modification time.
void WriteTrackOptions(TrackWriter& track, const std::vector<ValueChange>& changes, bool dryRun, bool keepTime = false);
// The same through a save of its own, which first checks that the track is
// the version `loaded` describes (when given).
void WriteTrackOptions(const std::string& fileName, const std::vector<ValueChange>& changes, bool dryRun,
                       std::optional<TrackVersion> loaded = std::nullopt, bool keepTime = false);

}  // namespace kesp
