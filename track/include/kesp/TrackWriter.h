// A save of a track's value bytes in place: one open, the checks, the
// writes, the flush, and the whole track read again, as one transaction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesp/ContentDigest.h"
#include "kesp/Entries.h"
#include "kesp/File.h"
#include "kesp/FileError.h"

namespace kesp {

// A version of a track: its stamp, the quick first check, and the digest of
// what it holds, which no file system's times can hide.
struct TrackVersion {
    TrackVersion(sys::ChangeStamp taken = {}, std::optional<ContentDigest> read = std::nullopt)
        : stamp(taken), digest(read) {}
    sys::ChangeStamp stamp;
    std::optional<ContentDigest> digest;  // none where only the stamp was taken
};

// Checks through a shared open that the track `fileName` names is still
// the version `loaded`, for a save that finds nothing to write: it must not
// open the track for writing, which would break another program's lease.
// Raises as TrackWriter's constructor does.
void CheckVersion(const std::string& fileName, const TrackVersion& loaded);

// One save: the track is opened and locked exclusively once, read whole
// through that open, every entry to be written is checked, then every byte
// is written, flushed to stable storage and the file closed. Nothing is
// written unless every check passed, and a failure part-way says how far it
// got.
//
// A save writes only into the version of the file that was read: the one
// open must reach that file unchanged (same identity, size, times and
// content). After the close the name is opened again and must still mean
// that file, holding exactly what was read with the bytes written, or the
// save fails: where the system lets other programs write meanwhile (no
// lease), or a file system puts bytes elsewhere, that is how it comes to
// light. Where the system tells of another program's open (a lease broken),
// the save stops there.
class TrackWriter {
public:
    // Raises Gone for a missing file and CannotOpen for one that cannot be
    // opened or locked for writing. With `loaded`, the version that was
    // read: Replaced when the name means another file, ChangedSinceOpened
    // when the file changed since.
    explicit TrackWriter(std::string fileName, std::optional<TrackVersion> loaded = std::nullopt);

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
    // Flushes what was written to stable storage and closes the track, then
    // opens it again by its name and reads it whole: it must be this file,
    // holding what was read with the bytes written.
    void Commit();

    // Whether writing began: from then on a failure may leave some new bytes
    // beside old ones.
    bool BeganWriting() const { return beganWriting_; }
    // The version of the track as opened; after Commit, as saved: what was
    // read and the bytes written, never what the name means by then.
    const TrackVersion& Version() const { return version_; }

private:
    struct Checked {
        const Entry* entry;
        std::int32_t markerPosition;
        std::int64_t valuePosition;
        unsigned char found;  // the value byte the check found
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
    // The value byte, where the entry's marker stands at `markerPosition`
    // with a single character among the `accepted` bytes after it.
    std::optional<unsigned char> EntryHolds(const Entry& entry, std::int32_t markerPosition, std::string_view accepted);
    // The track opened again by its name once it is closed, read whole.
    void CheckSaved();

    std::string fileName_;
    sys::File file_;
    TrackVersion version_;  // as opened, with the digest read through the save's open; after Commit, as saved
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
