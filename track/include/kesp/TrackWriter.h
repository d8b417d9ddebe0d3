// A save of a track's value bytes in place: one open, the checks, the
// writes, the flush and the read-back, as one transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesp/Entries.h"
#include "kesp/File.h"
#include "kesp/FileError.h"

namespace kesp {

// One save: the track is opened and locked exclusively once, every entry to
// be written is checked, then every byte is written, flushed to stable
// storage and the file closed, all through that one open. Nothing is written
// unless every check passed, and a failure part-way says how far it got.
//
// A save writes only into the version of the file that was read: the one
// open must reach that file unchanged (same identity, size and times), and
// after the flush the name must still mean it and every written entry must
// hold what was written, in a file of the size it had, or the save fails.
// Where the system lets other programs write meanwhile, that is how their
// writing comes to light; where it tells of another program's open (a lease
// broken), the save stops there.
class TrackWriter {
public:
    // Raises Gone for a missing file and CannotOpen for one that cannot be
    // opened or locked for writing. With `loaded`, the version that was
    // read: Replaced when the name means another file, ChangedSinceOpened
    // when the file changed since.
    explicit TrackWriter(std::string fileName, std::optional<sys::ChangeStamp> loaded = std::nullopt);

    // The track under the save's open, for reading it before the checks.
    sys::File& OpenFile() { return file_; }
    const std::string& FileName() const { return fileName_; }

    // Checks that `entry`'s marker still stands at `markerPosition` and that
    // its value is a single character among the `accepted` bytes; raises
    // ChangedSinceOpened otherwise. Only checked value bytes can be
    // written.
    void Check(const Entry& entry, std::int32_t markerPosition, std::string_view accepted);
    // Writes one checked value byte. A write never makes the track longer.
    void Write(std::int32_t position, unsigned char value);
    // Gives the track back its modification time of now when it is
    // committed; players find their replays by date.
    void KeepModificationTime();
    // Flushes what was written to stable storage, reads every written entry
    // back, checks the name still means this file and closes it.
    void Commit();

    // Whether writing began: from then on a failure may leave some new bytes
    // beside old ones.
    bool BeganWriting() const { return beganWriting_; }
    // The version of the track as opened; after Commit, as saved.
    const sys::ChangeStamp& Stamp() const { return stamp_; }

private:
    struct Checked {
        const Entry* entry;
        std::int32_t markerPosition;
        std::int64_t valuePosition;
        std::optional<unsigned char> written;
    };
    // Raises `kind`, with how far the save had come.
    [[noreturn]] void Raise(FileProblem kind, sys::Error cause = {}) const;
    [[noreturn]] void WriteFailed(sys::Error cause) const;
    // A failure of the file layer: before any write, or among or after them.
    [[noreturn]] void Failed(sys::Error cause) const;
    // Stops the save where another program opened the track meanwhile.
    void EnsureStillExclusive() const;
    std::int64_t CurrentSize() const;
    bool EntryHolds(const Entry& entry, std::int32_t markerPosition, std::string_view accepted);

    std::string fileName_;
    sys::File file_;
    sys::ChangeStamp stamp_;  // as opened; after Commit, as saved
    std::vector<Checked> checked_;  // the entries that passed their check
    std::size_t written_ = 0;
    bool beganWriting_ = false;
    bool committing_ = false;
    std::optional<sys::FileTime> keptTime_;
};

// The writers of one value byte, through a save's open. The byte comes as
// the save's plan encoded it, once: "0" or "1" for an on/off option, "0" to
// "7" for the filter; any other is a fault of the caller (std::logic_error).
void SetOption(TrackWriter& track, std::int32_t position, unsigned char flagByte);
void SetValue(TrackWriter& track, std::int32_t position, unsigned char digitByte);
// A decoded flag would be encoded a second time here: the plan's byte is written.
void SetOption(TrackWriter& track, std::int32_t position, bool value) = delete;

}  // namespace kesp
