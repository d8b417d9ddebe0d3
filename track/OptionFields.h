// The five option entries of a track and the one-byte accessors that read or
// write an entry's value byte in place.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kesp {

enum class Encoding {
    Flag,         // "1" on, anything else off
    FilterDigit,  // "0".."7": own aircraft, allied units, enemy units
};

enum class Option { AircraftSwitching, Labels, ExternalViews, MapView, MapViewFilter };

struct Entry {
    Option option;
    std::string_view marker;  // the entry name, an equals sign and a quotation mark
    Encoding encoding;
    std::int32_t markerLength() const { return static_cast<std::int32_t>(marker.size()); }
};

// In the order a load reads them.
inline constexpr std::array<Entry, 5> kEntries{{
    {Option::AircraftSwitching, "AircraftSwitching=\"", Encoding::Flag},
    {Option::Labels, "ExternalLabels=\"", Encoding::Flag},
    {Option::ExternalViews, "ExternalView=\"", Encoding::Flag},
    {Option::MapView, "AwacsView=\"", Encoding::Flag},
    {Option::MapViewFilter, "AwacsViewFilter=\"", Encoding::FilterDigit},
}};

const Entry& EntryFor(Option option);

// The map view filter's three flags, bits 0 to 2 of the digit.
struct ViewFilter {
    bool myPlane = false;
    bool allied = false;
    bool enemy = false;
    friend bool operator==(const ViewFilter&, const ViewFilter&) = default;
};

inline constexpr unsigned char kFlagOn = '1';
inline constexpr unsigned char kFlagOff = '0';

inline bool DecodeFlag(unsigned char byte) { return byte == kFlagOn; }
inline unsigned char EncodeFlag(bool on) { return on ? kFlagOn : kFlagOff; }
inline std::int32_t DecodeDigit(unsigned char byte) { return static_cast<std::int32_t>(byte) - '0'; }
inline ViewFilter FilterFromDigit(std::int32_t value) {
    return {(value & 1) != 0, (value & 2) != 0, (value & 4) != 0};
}
inline std::int32_t DigitFromFilter(const ViewFilter& filter) {
    return (filter.myPlane ? 1 : 0) + (filter.allied ? 2 : 0) + (filter.enemy ? 4 : 0);
}

// What stands at a value byte. Only a single character, closed by the
// quotation mark, may be rewritten without breaking the entry.
enum class ValueShape {
    SingleCharacter,
    Empty,     // =""
    Longer,    // ="10"
    Unclosed,  // the value byte is the file's last byte
    Missing,   // the marker ends the file
};

const char* DescribeShape(ValueShape shape);  // why a value cannot be changed

// The existence test of every accessor: a regular file, after links.
bool FileExists(const std::string& fileName);

// The readers return false / 0 for a missing file, or when nothing stands at
// `position`. Each opens the file exclusively, reads and closes it. `shape`,
// when given, receives what follows the value byte.
bool GetOption(const std::string& fileName, std::int32_t position, ValueShape* shape = nullptr);
std::int32_t GetValue(const std::string& fileName, std::int32_t position, ValueShape* shape = nullptr);

// The writers raise GoneMessage() for a missing file, since a save that
// wrote nothing must not look like one that did. Before writing, under the
// same exclusive lock, they check that `guard` (the entry's marker) still stands
// right before `position` and that the value is a single character; if not,
// they write nothing and raise "changed since it was opened". A write
// reaches stable storage before the writer returns.
void SetOption(const std::string& fileName, std::int32_t position, bool value, std::string_view guard);
void SetValue(const std::string& fileName, std::int32_t position, std::int32_t value, std::string_view guard);

struct EntryAt {
    const Entry* entry;
    std::int32_t markerPosition;
};

// Checks, under one exclusive open and writing nothing, that the file still
// exists and every entry's marker still stands at its position with a
// single-character value; raises GoneMessage() or ChangedSinceOpenedMessage()
// otherwise, and "Cannot open file" when the file cannot be opened.
void CheckEntriesUnchanged(const std::string& fileName, const std::vector<EntryAt>& entries);

// The text of the error raised when an entry moved since it was read.
std::string ChangedSinceOpenedMessage(const std::string& fileName);
// The text of the error raised when a track vanished before a write.
std::string GoneMessage(const std::string& fileName);

}  // namespace kesp
