// What stands at an entry's value byte, whether it may be rewritten, and
// the readers of one value byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kesp/Entries.h"
#include "kesp/File.h"

namespace kesp {

// What stands at a value byte. Only a single character, closed by the
// quotation mark, may be rewritten without breaking the entry.
enum class ValueShape {
    SingleCharacter,
    Empty,     // =""
    Longer,    // ="10"
    Unclosed,  // the value byte is the file's last byte
    Missing,   // the marker ends the file
};

// A value byte as read: its shape and, unless Missing, the byte itself.
struct ValueRead {
    ValueShape shape = ValueShape::Missing;
    unsigned char byte = 0;
};

// The shape of what stands from a value byte on, from the `got` bytes (up
// to two) there: the value and the byte after it.
ValueShape ValueShapeOf(const unsigned char* bytes, std::size_t got);

// Why an entry's value must not be rewritten, or empty when it may be.
std::string WhyNotEditable(const Entry& entry, const ValueRead& value);

// A byte as a message quotes it: printable ASCII as it is, others as \xNN.
std::string QuotedByte(unsigned char byte);

// The existence test of every accessor: a regular file, after links.
bool FileExists(const std::string& fileName);

// The readers return false / 0 for a missing file, or when nothing stands at
// `position`. Each opens the file exclusively, reads and closes it. `read`,
// when given, receives the byte and what follows it; `stamp`, when given,
// which file was read, in which version (left alone for a missing file).
bool GetOption(const std::string& fileName, std::int32_t position, ValueRead* read = nullptr,
               sys::ChangeStamp* stamp = nullptr);
std::int32_t GetValue(const std::string& fileName, std::int32_t position, ValueRead* read = nullptr,
                      sys::ChangeStamp* stamp = nullptr);

// Reads the value at `position` through an open file. For the readers here
// and for tools that read under a lock of their own.
ValueRead ReadValueAt(sys::File& file, const std::string& fileName, std::int64_t position);
// The same from the `got` bytes (up to two) that follow a marker, as a scan
// handed them back; fewer only where the file ends.
ValueRead ReadValueFrom(const unsigned char* bytes, std::size_t got);

}  // namespace kesp
