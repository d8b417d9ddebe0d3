// The five option entries of a track, and how a value byte encodes each
// option's value.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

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
    // The entry's name, without the equals sign and quotation mark.
    std::string_view name() const { return marker.substr(0, marker.size() - 2); }
    // The value byte follows the marker, right after its quotation mark.
    std::int32_t valuePosition(std::int32_t markerPosition) const { return markerPosition + markerLength(); }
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
inline unsigned char EncodeFilter(const ViewFilter& filter) {
    return static_cast<unsigned char>('0' + DigitFromFilter(filter));
}

// The values KESP knows how to rewrite: "0" and "1" for an on/off option,
// "0" to "7" for the filter. Any other byte is shown but left alone.
bool Understood(Encoding encoding, unsigned char byte);

}  // namespace kesp
