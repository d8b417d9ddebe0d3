#include "OptionFields.h"

#include <algorithm>

#include "AsciiFold.h"
#include "FileError.h"
#include "sys/File.h"

namespace kesp {
namespace {

constexpr unsigned char kQuote = '"';

// Reads up to `length` bytes at `offset`; fewer where the file ends.
sys::Error ReadAt(sys::File& file, std::int64_t offset, unsigned char* out, std::size_t length, std::size_t& got) {
    got = 0;
    if (auto error = file.Seek(offset)) return error;
    while (got < length) {
        std::size_t count = 0;
        if (auto error = file.Read(out + got, length - got, count)) return error;
        if (count == 0) break;
        got += count;
    }
    return {};
}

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

// Whether `marker` stands right before `position` with a single-character
// value.
bool GuardHolds(sys::File& file, const std::string& fileName, std::int64_t position, std::string_view marker,
                bool writing) {
    const auto length = static_cast<std::int64_t>(marker.size());
    unsigned char bytes[64];  // the longest marker is 19 bytes, and two follow it
    if (position < length || marker.size() + 2 > sizeof bytes) return false;
    std::size_t got = 0;
    if (auto error = ReadAt(file, position - length, bytes, marker.size() + 2, got)) {
        if (writing) ThrowWriteFailed(fileName, error);
        ThrowInputOutputError(fileName, error);
    }
    return got == marker.size() + 2 && MarkerMatches(bytes, marker) &&
           ShapeOf(bytes + marker.size(), 2) == ValueShape::SingleCharacter;
}

sys::File OpenExclusive(const std::string& fileName, sys::OpenMode mode) {
    sys::File file;
    if (auto error = sys::File::Open(fileName, mode, file)) ThrowCannotOpen(fileName, error);
    return file;
}

// Reads the value byte at `position`; returns the shape, and the byte when there is one.
ValueShape ReadValueByte(const std::string& fileName, std::int32_t position, unsigned char& value) {
    value = 0;
    if (!FileExists(fileName)) return ValueShape::Missing;
    sys::File file = OpenExclusive(fileName, sys::OpenMode::ReadExclusive);
    unsigned char bytes[2] = {0, 0};
    std::size_t got = 0;
    if (auto error = ReadAt(file, position, bytes, sizeof bytes, got)) ThrowInputOutputError(fileName, error);
    if (auto error = file.Close()) ThrowInputOutputError(fileName, error);
    if (got > 0) value = bytes[0];
    return ShapeOf(bytes, got);
}

void WriteValueByte(const std::string& fileName, std::int32_t position, unsigned char value, std::string_view guard) {
    if (!FileExists(fileName)) throw FileError(GoneMessage(fileName), fileName);
    sys::File file = OpenExclusive(fileName, sys::OpenMode::ReadWriteExclusive);
    if (!GuardHolds(file, fileName, position, guard, true))
        throw FileError(ChangedSinceOpenedMessage(fileName), fileName);
    if (auto error = file.Seek(position)) ThrowWriteFailed(fileName, error);
    if (auto error = file.Write(&value, 1)) ThrowWriteFailed(fileName, error);
    if (auto error = file.Sync()) ThrowWriteFailed(fileName, error);
    if (auto error = file.Close()) ThrowWriteFailed(fileName, error);
}

}  // namespace

const Entry& EntryFor(Option option) {
    return *std::find_if(kEntries.begin(), kEntries.end(), [&](const Entry& e) { return e.option == option; });
}

const char* DescribeShape(ValueShape shape) {
    switch (shape) {
    case ValueShape::SingleCharacter: return "The value is a single character";
    case ValueShape::Empty: return "The value is empty, so it cannot be changed";
    case ValueShape::Longer: return "The value is longer than one character, so it cannot be changed";
    case ValueShape::Unclosed: return "The value is not closed by a quotation mark, so it cannot be changed";
    case ValueShape::Missing: return "The entry ends the file and has no value, so it cannot be changed";
    }
    return "";
}

bool FileExists(const std::string& fileName) { return sys::Classify(fileName) == sys::PathKind::RegularFile; }

bool GetOption(const std::string& fileName, std::int32_t position, ValueShape* shape) {
    unsigned char value = 0;
    const ValueShape read = ReadValueByte(fileName, position, value);
    if (shape) *shape = read;
    return read != ValueShape::Missing && DecodeFlag(value);
}

std::int32_t GetValue(const std::string& fileName, std::int32_t position, ValueShape* shape) {
    unsigned char value = 0;
    const ValueShape read = ReadValueByte(fileName, position, value);
    if (shape) *shape = read;
    return read == ValueShape::Missing ? 0 : DecodeDigit(value);
}

void SetOption(const std::string& fileName, std::int32_t position, bool value, std::string_view guard) {
    WriteValueByte(fileName, position, EncodeFlag(value), guard);
}

void SetValue(const std::string& fileName, std::int32_t position, std::int32_t value, std::string_view guard) {
    WriteValueByte(fileName, position, static_cast<unsigned char>('0' + value), guard);
}

void CheckEntriesUnchanged(const std::string& fileName, const std::vector<EntryAt>& entries) {
    if (!FileExists(fileName)) throw FileError(GoneMessage(fileName), fileName);
    sys::File file = OpenExclusive(fileName, sys::OpenMode::ReadExclusive);
    for (const EntryAt& at : entries) {
        const std::int64_t position = static_cast<std::int64_t>(at.markerPosition) + at.entry->markerLength();
        if (at.markerPosition < 0 || !GuardHolds(file, fileName, position, at.entry->marker, false))
            throw FileError(ChangedSinceOpenedMessage(fileName), fileName);
    }
    if (auto error = file.Close()) ThrowInputOutputError(fileName, error);
}

std::string ChangedSinceOpenedMessage(const std::string& fileName) {
    return "The file " + fileName + " has changed since it was opened; open it again before saving";
}

std::string GoneMessage(const std::string& fileName) {
    return "The file " + fileName + " no longer exists; nothing was saved";
}

}  // namespace kesp
