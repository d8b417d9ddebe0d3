/*
 * Reads the one-byte value of a track entry, sorts it by shape and says whether it may be edited.
 * GetOption and GetValue open the track by name, read two bytes at the value's position and decode
 * the first. ReadValueAt does the same read through a file already open, and ReadValueFrom works
 * on bytes already in memory, so each path classifies a value by the same ValueShapeOf.
 */
#include "kesp/Values.h"

#include <cstdio>

#include "kesp/FileError.h"

namespace kesp {
namespace {

constexpr unsigned char kQuote = '"';

// A path that names no regular file gives a default ValueRead, not an error, and leaves `stamp`
// untouched.
ValueRead ReadValueByte(const std::string& fileName, std::int32_t position, sys::ChangeStamp* stamp) {
    if (!FileExists(fileName)) return {};
    sys::File file;
    if (auto error = sys::File::Open(fileName, sys::OpenMode::ReadExclusive, file))
        throw FileError(FileProblem::CannotOpen, fileName, error);
    // Taken under the same open as the read, so the stamp belongs to the file the byte came from.
    if (stamp)
        if (auto error = file.Stamp(*stamp)) ThrowFileError(fileName, error);
    const ValueRead read = ReadValueAt(file, fileName, position);
    if (auto error = file.Close()) ThrowFileError(fileName, error);
    return read;
}

}  // namespace

// `got` is tested before each byte is looked at, so bytes past it are never read. For example, 1"
// is SingleCharacter, 12 is Longer, and a lone 1 at the file's end is Unclosed.
ValueShape ValueShapeOf(const unsigned char* bytes, std::size_t got) {
    if (got == 0) return ValueShape::Missing;
    if (bytes[0] == kQuote) return ValueShape::Empty;
    if (got == 1) return ValueShape::Unclosed;
    return bytes[1] == kQuote ? ValueShape::SingleCharacter : ValueShape::Longer;
}

std::string QuotedByte(unsigned char byte) {
    // The longest form, "\x1F" with its quotation marks, takes six characters and the terminating
    // NUL.
    char text[8];
    if (byte >= 0x20 && byte < 0x7F)
        std::snprintf(text, sizeof text, "\"%c\"", byte);
    else
        std::snprintf(text, sizeof text, "\"\\x%02X\"", byte);
    return text;
}

// An empty result means the value can be changed.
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
    if (auto error = sys::ReadAt(file, position, bytes, sizeof bytes, got)) ThrowFileError(fileName, error);
    return ReadValueFrom(bytes, got);
}

ValueRead ReadValueFrom(const unsigned char* bytes, std::size_t got) {
    return {ValueShapeOf(bytes, got), got > 0 ? bytes[0] : static_cast<unsigned char>(0)};
}

bool GetOption(const std::string& fileName, std::int32_t position, ValueRead* read, sys::ChangeStamp* stamp) {
    const ValueRead value = ReadValueByte(fileName, position, stamp);
    if (read) *read = value;
    return value.shape != ValueShape::Missing && DecodeFlag(value.byte);
}

// Missing is handled apart because its byte is 0, which DecodeDigit would turn into -48.
std::int32_t GetValue(const std::string& fileName, std::int32_t position, ValueRead* read, sys::ChangeStamp* stamp) {
    const ValueRead value = ReadValueByte(fileName, position, stamp);
    if (read) *read = value;
    return value.shape == ValueShape::Missing ? 0 : DecodeDigit(value.byte);
}

}  // namespace kesp
