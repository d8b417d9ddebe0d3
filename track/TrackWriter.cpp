#include "kesp/TrackWriter.h"

#include <algorithm>
#include <stdexcept>

#include "AsciiFold.h"
#include "kesp/Values.h"

namespace kesp {
namespace {

bool MarkerMatches(const unsigned char* bytes, std::string_view marker) {
    for (std::size_t i = 0; i < marker.size(); ++i)
        if (!SameBytes(bytes[i], static_cast<unsigned char>(marker[i]), false)) return false;
    return true;
}

}  // namespace

TrackWriter::TrackWriter(std::string fileName, std::optional<sys::ChangeStamp> loaded)
    : fileName_(std::move(fileName)) {
    if (!FileExists(fileName_)) Raise(FileProblem::Gone);
    if (auto error = sys::File::Open(fileName_, sys::OpenMode::ReadWriteExclusive, file_)) {
        // Gone between the test and the open: still nothing was saved.
        Raise(error.cause == sys::Cause::NotFound ? FileProblem::Gone : FileProblem::CannotOpen, error);
    }
    if (auto error = file_.Stamp(stamp_)) ThrowFileError(fileName_, error);
    if (loaded && loaded->id != stamp_.id) Raise(FileProblem::Replaced);
    // The same identity may be another file by now: one deleted and written
    // anew under the name often gets the old inode number back.
    if (loaded && *loaded != stamp_) Raise(FileProblem::ChangedSinceOpened);
}

void TrackWriter::Raise(FileProblem kind, sys::Error cause) const {
    throw FileError(kind, fileName_, cause, {written_, checked_.size(), committing_});
}

std::int64_t TrackWriter::CurrentSize() const {
    std::int64_t size = 0;
    if (auto error = file_.Size(size)) Failed(error);
    return size;
}

void TrackWriter::Failed(sys::Error cause) const {
    if (written_ == 0) ThrowFileError(fileName_, cause);
    WriteFailed(cause);
}

void TrackWriter::WriteFailed(sys::Error cause) const { Raise(FileProblem::CannotWrite, cause); }

void TrackWriter::EnsureStillExclusive() const {
    const sys::Error error = file_.StillExclusive();
    if (error.cause == sys::Cause::Locked) Raise(FileProblem::OpenedWhileSaved, error);
    if (error) Failed(error);
}

bool TrackWriter::EntryHolds(const Entry& entry, std::int32_t markerPosition, std::string_view accepted) {
    const std::size_t length = entry.marker.size();
    unsigned char bytes[32];  // the longest marker is 19 bytes, and two follow it
    static_assert(sizeof bytes >= 19 + 2);
    std::size_t got = 0;
    if (markerPosition >= 0 && length + 2 <= sizeof bytes) {
        if (auto error = sys::ReadAt(file_, markerPosition, bytes, length + 2, got)) Failed(error);
    }
    return got == length + 2 && MarkerMatches(bytes, entry.marker) &&
           ValueShapeOf(bytes + length, 2) == ValueShape::SingleCharacter &&
           accepted.find(static_cast<char>(bytes[length])) != std::string_view::npos;
}

void TrackWriter::Check(const Entry& entry, std::int32_t markerPosition, std::string_view accepted) {
    if (!EntryHolds(entry, markerPosition, accepted)) Raise(FileProblem::ChangedSinceOpened);
    checked_.push_back({&entry, markerPosition,
                        static_cast<std::int64_t>(markerPosition) + static_cast<std::int64_t>(entry.marker.size()),
                        std::nullopt});
}

void TrackWriter::Write(std::int32_t position, unsigned char value) {
    const auto entry = std::find_if(checked_.begin(), checked_.end(),
                                    [&](const Checked& c) { return c.valuePosition == position; });
    if (entry == checked_.end()) throw std::logic_error("a value byte is written only after its entry was checked");
    if (!beganWriting_) EnsureStillExclusive();
    beganWriting_ = true;
    if (auto error = file_.Seek(position)) WriteFailed(error);
    // The entry's closing quotation mark stood after the value when it was
    // checked; a track cut shorter since then is not written past its end.
    if (CurrentSize() < position + 2) Raise(FileProblem::ChangedWhileSaved);
    if (auto error = file_.Write(&value, 1)) WriteFailed(error);
    ++written_;
    entry->written = value;
}

void TrackWriter::KeepModificationTime() {
    sys::FileTime time;
    if (auto error = file_.ModificationTime(time)) Failed(error);
    keptTime_ = time;
}

void TrackWriter::Commit() {
    committing_ = true;
    // Before the flush, so that it takes the time to the disk too. A refusal
    // is told only once the save is flushed, checked and closed: what the
    // message says of the values must hold.
    sys::Error timeRefused;
    if (keptTime_ && written_ > 0) timeRefused = file_.SetModificationTime(*keptTime_);
    if (auto error = file_.Sync()) WriteFailed(error);
    EnsureStillExclusive();
    const std::int64_t openedSize = stamp_.size;
    if (auto error = file_.Stamp(stamp_)) Failed(error);
    if (stamp_.size != openedSize) Raise(FileProblem::ChangedWhileSaved);
    for (const Checked& entry : checked_) {
        if (!entry.written) continue;
        const char written = static_cast<char>(*entry.written);
        if (!EntryHolds(*entry.entry, entry.markerPosition, std::string_view(&written, 1)))
            Raise(FileProblem::ChangedWhileSaved);
    }
    sys::FileId named;
    const sys::Error error = sys::IdentityOf(fileName_, named);
    if (error.cause == sys::Cause::NotFound || error.cause == sys::Cause::BadPath || (!error && named != stamp_.id))
        Raise(FileProblem::ReplacedWhileSaved);
    if (error) Failed(error);
    if (auto closing = file_.Close()) WriteFailed(closing);
    // Some file systems set a written file's times only as it is closed, so
    // the version the save leaves is taken once it is closed, through the
    // name just found to mean this file: only its change and modification
    // times may differ, else the name may mean a file made anew meanwhile.
    // Where it cannot be taken, the next save finds the track changed and
    // refuses.
    sys::ChangeStamp closed;
    if (!sys::StampOf(fileName_, closed) && closed.id == stamp_.id && closed.born == stamp_.born &&
        closed.size == stamp_.size)
        stamp_ = closed;
    if (timeRefused) Raise(FileProblem::TimeNotKept, timeRefused);
}

namespace {
void WriteEncoded(TrackWriter& track, std::int32_t position, Encoding encoding, unsigned char byte) {
    if (!Understood(encoding, byte)) throw std::logic_error("a value byte of another encoding: " + QuotedByte(byte));
    track.Write(position, byte);
}
}  // namespace

void SetOption(TrackWriter& track, std::int32_t position, unsigned char flagByte) {
    WriteEncoded(track, position, Encoding::Flag, flagByte);
}

void SetValue(TrackWriter& track, std::int32_t position, unsigned char digitByte) {
    WriteEncoded(track, position, Encoding::FilterDigit, digitByte);
}

}  // namespace kesp
