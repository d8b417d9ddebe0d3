#include "OptionFields.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "AsciiFold.h"
#include "FileError.h"

namespace kesp {
namespace {

constexpr unsigned char kQuote = '"';

// `bytes` holds what stands from the value byte on: the value and the byte after it.
ValueShape ShapeOf(const unsigned char* bytes, std::size_t got) {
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

ValueRead ReadValueByte(const std::string& fileName, std::int32_t position) {
    if (!FileExists(fileName)) return {};
    sys::File file;
    if (auto error = sys::File::Open(fileName, sys::OpenMode::ReadExclusive, file)) ThrowCannotOpen(fileName, error);
    const ValueRead read = ReadValueAt(file, fileName, position);
    if (auto error = file.Close()) ThrowInputOutputError(fileName, error);
    return read;
}

}  // namespace

const Entry& EntryFor(Option option) {
    return *std::find_if(kEntries.begin(), kEntries.end(), [&](const Entry& e) { return e.option == option; });
}

bool Understood(Encoding encoding, unsigned char byte) {
    return encoding == Encoding::Flag ? (byte == kFlagOn || byte == kFlagOff) : (byte >= '0' && byte <= '7');
}

std::string QuotedByte(unsigned char byte) {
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
    return {ShapeOf(bytes, got), got > 0 ? bytes[0] : static_cast<unsigned char>(0)};
}

bool GetOption(const std::string& fileName, std::int32_t position, ValueRead* read) {
    const ValueRead value = ReadValueByte(fileName, position);
    if (read) *read = value;
    return value.shape != ValueShape::Missing && DecodeFlag(value.byte);
}

std::int32_t GetValue(const std::string& fileName, std::int32_t position, ValueRead* read) {
    const ValueRead value = ReadValueByte(fileName, position);
    if (read) *read = value;
    return value.shape == ValueShape::Missing ? 0 : DecodeDigit(value.byte);
}

TrackWriter::TrackWriter(std::string fileName) : fileName_(std::move(fileName)) {
    if (!FileExists(fileName_)) throw FileError(GoneMessage(fileName_), fileName_);
    if (auto error = sys::File::Open(fileName_, sys::OpenMode::ReadWriteExclusive, file_)) {
        // Gone between the test and the open: still nothing was saved.
        if (error.cause == sys::Cause::NotFound) throw FileError(GoneMessage(fileName_), fileName_, error);
        ThrowCannotOpen(fileName_, error);
    }
}

void TrackWriter::Check(const Entry& entry, std::int32_t markerPosition, std::string_view accepted) {
    const std::size_t length = entry.marker.size();
    unsigned char bytes[32];  // the longest marker is 19 bytes, and two follow it
    static_assert(sizeof bytes >= 19 + 2);
    std::size_t got = 0;
    if (markerPosition >= 0 && length + 2 <= sizeof bytes) {
        if (auto error = sys::ReadAt(file_, markerPosition, bytes, length + 2, got))
            ThrowInputOutputError(fileName_, error);
    }
    const bool holds = got == length + 2 && MarkerMatches(bytes, entry.marker) &&
                       ShapeOf(bytes + length, 2) == ValueShape::SingleCharacter &&
                       accepted.find(static_cast<char>(bytes[length])) != std::string_view::npos;
    if (!holds) throw FileError(ChangedSinceOpenedMessage(fileName_), fileName_);
    checked_.push_back(static_cast<std::int64_t>(markerPosition) + static_cast<std::int64_t>(length));
}

void TrackWriter::Write(std::int32_t position, unsigned char value) {
    if (std::find(checked_.begin(), checked_.end(), position) == checked_.end())
        throw std::logic_error("a value byte is written only after its entry was checked");
    if (auto error = file_.Seek(position)) WriteFailed(error, true);
    if (auto error = file_.Write(&value, 1)) WriteFailed(error, true);
    ++written_;
}

void TrackWriter::Commit() {
    if (auto error = file_.Sync()) WriteFailed(error, false);
    if (auto error = file_.Close()) WriteFailed(error, false);
}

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

void SetOption(TrackWriter& track, std::int32_t position, bool value) { track.Write(position, EncodeFlag(value)); }

void SetValue(TrackWriter& track, std::int32_t position, std::int32_t value) {
    track.Write(position, static_cast<unsigned char>('0' + value));
}

std::string ChangedSinceOpenedMessage(const std::string& fileName) {
    return "The file " + fileName + " has changed since it was opened; open it again before saving";
}

std::string GoneMessage(const std::string& fileName) {
    return "The file " + fileName + " no longer exists; nothing was saved";
}

}  // namespace kesp
