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

// The track under `file` must be the version `loaded`, when given: the same
// file, stamp and content. Takes the version it is, its digest read through
// `file`.
void EnsureVersion(sys::File& file, const std::string& fileName, const std::optional<TrackVersion>& loaded,
                   TrackVersion& version) {
    if (auto error = file.Stamp(version.stamp)) ThrowFileError(fileName, error);
    if (loaded && loaded->stamp.id != version.stamp.id) throw FileError(FileProblem::Replaced, fileName);
    // The same identity may be another file by now: one deleted and written
    // anew under the name often gets the old inode number back.
    if (loaded && loaded->stamp != version.stamp) throw FileError(FileProblem::ChangedSinceOpened, fileName);
    // Times tick coarsely on some file systems and not at all on others for
    // a write in place: only the content itself tells a same-size rewrite.
    version.digest = DigestOfOpenFile(file, fileName, version.stamp.size).digest;
    if (loaded && loaded->digest && *loaded->digest != *version.digest)
        throw FileError(FileProblem::ChangedSinceOpened, fileName);
}

// A track gone since it was read, or its folder, or a folder in its place,
// which counts as no file: still nothing was saved.
FileProblem OpenProblem(const std::string& fileName, sys::Error error) {
    const bool gone = error.cause == sys::Cause::NotFound || error.cause == sys::Cause::BadPath ||
                      sys::Classify(fileName) == sys::PathKind::Directory;
    return gone ? FileProblem::Gone : FileProblem::CannotOpen;
}

}  // namespace

void CheckVersion(const std::string& fileName, const TrackVersion& loaded) {
    sys::File file;
    if (auto error = sys::File::Open(fileName, sys::OpenMode::ReadShared, file))
        throw FileError(OpenProblem(fileName, error), fileName, error);
    TrackVersion version;
    EnsureVersion(file, fileName, loaded, version);
    if (auto error = file.Close()) ThrowFileError(fileName, error);
}

TrackWriter::TrackWriter(std::string fileName, std::optional<TrackVersion> loaded) : fileName_(std::move(fileName)) {
    if (auto error = sys::File::Open(fileName_, sys::OpenMode::ReadWriteExclusive, file_))
        Raise(OpenProblem(fileName_, error), error);
    EnsureVersion(file_, fileName_, loaded, version_);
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

std::optional<unsigned char> TrackWriter::EntryHolds(const Entry& entry, std::int32_t markerPosition,
                                                     std::string_view accepted) {
    const std::size_t length = entry.marker.size();
    unsigned char bytes[32];  // the longest marker is 19 bytes, and two follow it
    static_assert(sizeof bytes >= 19 + 2);
    std::size_t got = 0;
    if (markerPosition >= 0 && length + 2 <= sizeof bytes) {
        if (auto error = sys::ReadAt(file_, markerPosition, bytes, length + 2, got)) Failed(error);
    }
    if (got == length + 2 && MarkerMatches(bytes, entry.marker) &&
        ValueShapeOf(bytes + length, 2) == ValueShape::SingleCharacter &&
        accepted.find(static_cast<char>(bytes[length])) != std::string_view::npos)
        return bytes[length];
    return std::nullopt;
}

void TrackWriter::Check(const Entry& entry, std::int32_t markerPosition, std::string_view accepted) {
    const std::optional<unsigned char> found = EntryHolds(entry, markerPosition, accepted);
    if (!found) Raise(FileProblem::ChangedSinceOpened);
    checked_.push_back({&entry, markerPosition,
                        entry.valuePosition(markerPosition),
                        *found, std::nullopt});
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
    if (auto closing = file_.Close()) WriteFailed(closing);
    CheckSaved();
    if (timeRefused) Raise(FileProblem::TimeNotKept, timeRefused);
}

// Some file systems set a written file's times only as it is closed, and
// some put a byte written through one open at another offset; a writer
// that took no lease may have written anywhere meanwhile. So the track is
// opened again by its name and read whole: the same file, the same size,
// every written byte where it was written, and every other byte as it was
// read. Its version then is what the next save must find.
void TrackWriter::CheckSaved() {
    sys::File again;
    if (auto error = sys::File::Open(fileName_, sys::OpenMode::ReadUnlocked, again)) {
        if (error.cause == sys::Cause::NotFound || error.cause == sys::Cause::BadPath)
            Raise(FileProblem::ReplacedWhileSaved, error);
        // Held by another program the moment the save let go: what it wrote
        // cannot be checked.
        if (error.cause == sys::Cause::Locked) Raise(FileProblem::OpenedWhileSaved, error);
        WriteFailed(error);
    }
    TrackVersion saved;
    if (auto error = again.Stamp(saved.stamp)) WriteFailed(error);
    if (saved.stamp.id != version_.stamp.id) Raise(FileProblem::ReplacedWhileSaved);
    if (saved.stamp.size != version_.stamp.size) Raise(FileProblem::ChangedWhileSaved);
    std::vector<ByteInPlace> asItWas;
    for (const Checked& entry : checked_)
        if (entry.written) asItWas.push_back({entry.valuePosition, *entry.written, entry.found});
    DigestRead read;
    try {
        read = DigestOfOpenFile(again, fileName_, saved.stamp.size, asItWas);
    } catch (const FileError& error) {
        if (error.kind() == FileProblem::ShrankWhileRead) Raise(FileProblem::ChangedWhileSaved);
        WriteFailed(error.cause());
    }
    if (!read.inPlaceFound || read.withInPlace != *version_.digest) Raise(FileProblem::ChangedWhileSaved);
    // A write that lands while this is read, behind it, is found by the
    // next save, by the stamp or the digest taken here.
    (void)again.Close();  // a reading open: closing it loses nothing
    saved.digest = read.digest;
    version_ = saved;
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
