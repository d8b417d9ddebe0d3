/*
 * Reads the one-byte values of a track's option entries and overwrites them in place. The read
 * side takes the value byte and the byte after it and classifies the pair by shape. The write side
 * is TrackWriter, which holds one exclusive open from its constructor to Commit: Check confirms an
 * entry and records where its value stands, Write accepts positions so recorded, and Commit
 * flushes, reads the written bytes back and closes. The counts and flags these steps leave behind
 * decide how a later failure is worded.
 */
#include "kesp/OptionFields.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "AsciiFold.h"
#include "kesp/FileError.h"

namespace kesp {
namespace {

constexpr unsigned char kQuote = '"';

// `bytes` holds what stands from the value byte on: the value and the byte after it.
ValueShape ShapeOf(const unsigned char* bytes, std::size_t got) {
    // Bytes are looked at only as far as `got` vouches for them. The quotation mark is tested
    // before the length, so an empty value at the very end of the file is Empty and not Unclosed.
    // The bytes 1" give SingleCharacter, 10 gives Longer, and a lone last 1 gives Unclosed.
    if (got == 0) return ValueShape::Missing;
    if (bytes[0] == kQuote) return ValueShape::Empty;
    if (got == 1) return ValueShape::Unclosed;
    return bytes[1] == kQuote ? ValueShape::SingleCharacter : ValueShape::Longer;
}

bool MarkerMatches(const unsigned char* bytes, std::string_view marker) {
    for (std::size_t i = 0; i < marker.size(); ++i)
        if (!SameBytes(bytes[i], static_cast<unsigned char>(marker[i]), false)) return false;
    return true;
}

// An absent file gives a default ValueRead and leaves `stamp` untouched. Otherwise stamp and value
// come from the same open file, whatever the name may mean later.
ValueRead ReadValueByte(const std::string& fileName, std::int32_t position, sys::ChangeStamp* stamp) {
    if (!FileExists(fileName)) return {};
    sys::File file;
    if (auto error = sys::File::Open(fileName, sys::OpenMode::ReadExclusive, file)) ThrowCannotOpen(fileName, error);
    if (stamp)
        if (auto error = file.Stamp(*stamp)) ThrowInputOutputError(fileName, error);
    const ValueRead read = ReadValueAt(file, fileName, position);
    if (auto error = file.Close()) ThrowInputOutputError(fileName, error);
    return read;
}

}  // namespace

// The result is dereferenced without a test for the end, which holds because kEntries has a row
// for each Option; a new Option needs its row there.
const Entry& EntryFor(Option option) {
    return *std::find_if(kEntries.begin(), kEntries.end(), [&](const Entry& e) { return e.option == option; });
}

// Stricter than the decoding: DecodeFlag takes an x for off, but here it is refused, so a byte
// with no known meaning is reported rather than overwritten.
bool Understood(Encoding encoding, unsigned char byte) {
    return encoding == Encoding::Flag ? (byte == kFlagOn || byte == kFlagOff) : (byte >= '0' && byte <= '7');
}

std::string QuotedByte(unsigned char byte) {
    // The longest text is the escaped form, such as "\x07": six characters and the terminating
    // NUL, which fit in eight.
    char text[8];
    if (byte >= 0x20 && byte < 0x7F)
        std::snprintf(text, sizeof text, "\"%c\"", byte);
    else
        std::snprintf(text, sizeof text, "\"\\x%02X\"", byte);
    return text;
}

std::string WhyNotEditable(const Entry& entry, const ValueRead& value) {
    switch (value.shape) {
    case ValueShape::SingleCharacter: break;
    case ValueShape::Empty: return "The value is empty, so it cannot be changed";
    case ValueShape::Longer: return "The value is longer than one character, so it cannot be changed";
    case ValueShape::Unclosed: return "The value is not closed by a quotation mark, so it cannot be changed";
    case ValueShape::Missing: return "The entry ends the file and has no value, so it cannot be changed";
    }
    if (Understood(entry.encoding, value.byte)) return {};
    const std::string stored = "The value " + QuotedByte(value.byte);
    return entry.encoding == Encoding::Flag ? stored + " is neither \"0\" nor \"1\", so it cannot be changed"
                                            : stored + " is not a digit from \"0\" to \"7\", so it cannot be changed";
}

bool FileExists(const std::string& fileName) { return sys::Classify(fileName) == sys::PathKind::RegularFile; }

ValueRead ReadValueAt(sys::File& file, const std::string& fileName, std::int64_t position) {
    unsigned char bytes[2] = {0, 0};
    std::size_t got = 0;
    if (auto error = sys::ReadAt(file, position, bytes, sizeof bytes, got)) ThrowInputOutputError(fileName, error);
    return ReadValueFrom(bytes, got);
}

ValueRead ReadValueFrom(const unsigned char* bytes, std::size_t got) {
    return {ShapeOf(bytes, got), got > 0 ? bytes[0] : static_cast<unsigned char>(0)};
}

bool GetOption(const std::string& fileName, std::int32_t position, ValueRead* read, sys::ChangeStamp* stamp) {
    const ValueRead value = ReadValueByte(fileName, position, stamp);
    if (read) *read = value;
    return value.shape != ValueShape::Missing && DecodeFlag(value.byte);
}

// The digit is the byte less '0', with no limit to 0 to 7: an empty value has the quotation mark
// as its byte and gives 34 - 48 = -14. `read` lets the caller tell such a case.
std::int32_t GetValue(const std::string& fileName, std::int32_t position, ValueRead* read, sys::ChangeStamp* stamp) {
    const ValueRead value = ReadValueByte(fileName, position, stamp);
    if (read) *read = value;
    return value.shape == ValueShape::Missing ? 0 : DecodeDigit(value.byte);
}

TrackWriter::TrackWriter(std::string fileName, std::optional<sys::ChangeStamp> loaded)
    : fileName_(std::move(fileName)) {
    if (!FileExists(fileName_)) throw FileError(GoneMessage(fileName_), fileName_);
    if (auto error = sys::File::Open(fileName_, sys::OpenMode::ReadWriteExclusive, file_)) {
        // Gone between the test and the open: still nothing was saved.
        if (error.cause == sys::Cause::NotFound) throw FileError(GoneMessage(fileName_), fileName_, error);
        ThrowCannotOpen(fileName_, error);
    }
    if (auto error = file_.Stamp(stamp_)) ThrowInputOutputError(fileName_, error);
    // Identity is compared before the whole stamp, so that another file under the name is told as
    // replaced and not as changed.
    if (loaded && loaded->id != stamp_.id) throw FileError(ReplacedMessage(fileName_), fileName_);
    // The same identity may be another file by now: one deleted and written
    // anew under the name often gets the old inode number back.
    if (loaded && *loaded != stamp_) throw FileError(ChangedSinceOpenedMessage(fileName_), fileName_);
}

std::int64_t TrackWriter::CurrentSize() const {
    std::int64_t size = 0;
    if (auto error = file_.Size(size)) Failed(error);
    return size;
}

// Before the first byte is written a failure is a plain input/output error; after it the message
// must also say what became of the values, which depends on whether Commit has begun.
void TrackWriter::Failed(sys::Error cause) const {
    if (written_ == 0) ThrowInputOutputError(fileName_, cause);
    WriteFailed(cause, !committing_);
}

void TrackWriter::EnsureStillExclusive() const {
    const sys::Error error = file_.StillExclusive();
    if (error.cause == sys::Cause::Locked)
        throw FileError(OpenedWhileSavedMessage(fileName_, written_ > 0), fileName_, error).NamingTheFile();
    if (error) Failed(error);
}

// Reads marker, value and closing quotation mark in one go: 13 bytes for the 11 of AwacsView=". A
// negative position or an oversized marker skips the read, leaves `got` at 0 and so yields false.
// `accepted` lists the value bytes that pass.
bool TrackWriter::EntryHolds(const Entry& entry, std::int32_t markerPosition, std::string_view accepted) {
    const std::size_t length = entry.marker.size();
    unsigned char bytes[32];  // the longest marker is 19 bytes, and two follow it
    static_assert(sizeof bytes >= 19 + 2);
    std::size_t got = 0;
    if (markerPosition >= 0 && length + 2 <= sizeof bytes) {
        if (auto error = sys::ReadAt(file_, markerPosition, bytes, length + 2, got)) Failed(error);
    }
    return got == length + 2 && MarkerMatches(bytes, entry.marker) &&
           ShapeOf(bytes + length, 2) == ValueShape::SingleCharacter &&
           accepted.find(static_cast<char>(bytes[length])) != std::string_view::npos;
}

// The value stands right after the marker: an 11-byte marker at 100 gives 111, added in 64 bits so
// that a position near the 32-bit limit does not overflow. The empty optional marks the entry as
// not yet written.
void TrackWriter::Check(const Entry& entry, std::int32_t markerPosition, std::string_view accepted) {
    if (!EntryHolds(entry, markerPosition, accepted)) throw FileError(ChangedSinceOpenedMessage(fileName_), fileName_);
    checked_.push_back({&entry, markerPosition,
                        static_cast<std::int64_t>(markerPosition) + static_cast<std::int64_t>(entry.marker.size()),
                        std::nullopt});
}

void TrackWriter::Write(std::int32_t position, unsigned char value) {
    const auto entry = std::find_if(checked_.begin(), checked_.end(),
                                    [&](const Checked& c) { return c.valuePosition == position; });
    if (entry == checked_.end()) throw std::logic_error("a value byte is written only after its entry was checked");
    // `beganWriting_` is kept apart from `written_`, which stays 0 if the first write fails. Once
    // passed, the exclusivity test is not repeated for the values that follow.
    if (!beganWriting_) EnsureStillExclusive();
    beganWriting_ = true;
    if (auto error = file_.Seek(position)) WriteFailed(error, true);
    // The entry's closing quotation mark stood after the value when it was
    // checked; a track cut shorter since then is not written past its end.
    if (CurrentSize() < position + 2) ChangedWhileSaved();
    if (auto error = file_.Write(&value, 1)) WriteFailed(error, true);
    // Counted after the write succeeded, so that messages report what went out; the byte is kept
    // for Commit to read back.
    ++written_;
    entry->written = value;
}

// Must run before the first Write, since a write moves the time that Commit is to put back.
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
    if (auto error = file_.Sync()) WriteFailed(error, false);
    EnsureStillExclusive();
    // Saved before Stamp overwrites it. Overwriting single bytes leaves the size alone, so a
    // different size means the track was changed by something else.
    const std::int64_t openedSize = stamp_.size;
    if (auto error = file_.Stamp(stamp_)) Failed(error);
    if (stamp_.size != openedSize) ChangedWhileSaved();
    // Entries checked but not written have no byte to compare. For the others just the byte put
    // there is accepted, so a moved marker or a value overwritten meanwhile is noticed.
    for (const Checked& entry : checked_) {
        if (!entry.written) continue;
        const char written = static_cast<char>(*entry.written);
        if (!EntryHolds(*entry.entry, entry.markerPosition, std::string_view(&written, 1))) ChangedWhileSaved();
    }
    // The bytes went to the open file, so the name must still lead to it. A vanished or unusable
    // path counts as replaced; other errors say nothing of identity and are reported as failures.
    sys::FileId named;
    const sys::Error error = sys::IdentityOf(fileName_, named);
    if (error.cause == sys::Cause::NotFound || error.cause == sys::Cause::BadPath || (!error && named != stamp_.id))
        throw FileError(ReplacedWhileSavedMessage(fileName_), fileName_);
    if (error) Failed(error);
    if (auto closing = file_.Close()) WriteFailed(closing, false);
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
    if (timeRefused)
        throw FileError(KeptTimeFailedMessage(fileName_, timeRefused), fileName_, timeRefused).NamingTheFile();
}

void TrackWriter::ChangedWhileSaved() const { throw FileError(ChangedWhileSavedMessage(fileName_), fileName_); }

// `writing` is true while values are still going out. With three entries checked and one written,
// the outcome reads "1 of the 3 values were written before it", which relies on the checks being
// done before the first write.
void TrackWriter::WriteFailed(sys::Error cause, bool writing) const {
    std::string outcome;
    if (written_ == 0)
        outcome = "nothing was written";
    else if (writing)
        outcome = std::to_string(written_) + " of the " + std::to_string(checked_.size()) +
                  " values were written before it";
    else
        outcome = "the values were written but may not have reached the disk";
    ThrowWriteFailed(fileName_, cause, outcome);
}

namespace {
// A byte that does not fit the encoding is a mistake of the calling code, hence logic_error and
// not FileError: a '5' given as a flag is stopped before it reaches the file.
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

std::string KeptTimeFailedMessage(const std::string& fileName, sys::Error cause) {
    return "The changes to " + fileName + " were written, but its modification time could not be kept: " +
           CauseInWords(cause);
}

std::string ChangedSinceOpenedMessage(const std::string& fileName) {
    return "The file " + fileName + " has changed since it was opened; open it again before saving";
}

std::string GoneMessage(const std::string& fileName) {
    return "The file " + fileName + " no longer exists; nothing was saved";
}

std::string ReplacedMessage(const std::string& fileName) {
    return "The file " + fileName + " was replaced since it was opened; open it again before saving";
}

std::string ReplacedWhileReadMessage(const std::string& fileName) {
    return "The file " + fileName + " was replaced while it was read; open it again";
}

std::string ReplacedWhileSavedMessage(const std::string& fileName) {
    return "The file " + fileName +
           " was replaced while it was saved, so the file it names now was not changed; open it again and check it";
}

std::string OpenedWhileSavedMessage(const std::string& fileName, bool written) {
    return "Another program opened " + fileName + " while it was saved; " +
           (written ? "the values were written, but open it again and check it" : "nothing was written");
}

// Write can raise this before a byte went out and Commit after the last one did, so the text does
// not say whether values were written.
std::string ChangedWhileSavedMessage(const std::string& fileName) {
    return "The track " + fileName + " changed while it was saved; open it again and check it";
}

}  // namespace kesp
