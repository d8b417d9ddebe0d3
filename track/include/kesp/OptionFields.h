// The five option entries of a track and the one-byte accessors that read or
// write an entry's value byte in place.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesp/File.h"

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
inline unsigned char EncodeFilter(const ViewFilter& filter) {
    return static_cast<unsigned char>('0' + DigitFromFilter(filter));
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

// A value byte as read: its shape and, unless Missing, the byte itself.
struct ValueRead {
    ValueShape shape = ValueShape::Missing;
    unsigned char byte = 0;
};

// The values KESP knows how to rewrite: "0" and "1" for an on/off option,
// "0" to "7" for the filter. Any other byte is shown but left alone.
bool Understood(Encoding encoding, unsigned char byte);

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

// One save: the track is opened and locked exclusively once, every entry to
// be written is checked, then every byte is written, flushed to stable
// storage and the file closed, all through that one open. Nothing is written
// unless every check passed, and a failure part-way says how far it got.
//
// A save writes only into the version of the file that was read: the one
// open must reach that file unchanged (same identity, size and times), and
// after the flush the name must still mean it and every written entry must
// hold what was written, in a file of the size it had, or the save fails.
// Where the system lets other programs write meanwhile, that is how their
// writing comes to light; where it tells of another program's open (a lease
// broken), the save stops there.
class TrackWriter {
public:
    // Raises GoneMessage() for a missing file and "Cannot open file" for one
    // that cannot be opened or locked for writing. With `loaded`, the version
    // that was read: ReplacedMessage() when the name means another file,
    // ChangedSinceOpenedMessage() when the file changed since.
    explicit TrackWriter(std::string fileName, std::optional<sys::ChangeStamp> loaded = std::nullopt);

    // The track under the save's open, for reading it before the checks.
    sys::File& OpenFile() { return file_; }
    const std::string& FileName() const { return fileName_; }

    // Checks that `entry`'s marker still stands at `markerPosition` and that
    // its value is a single character among the `accepted` bytes; raises
    // ChangedSinceOpenedMessage() otherwise. Only checked value bytes can be
    // written.
    void Check(const Entry& entry, std::int32_t markerPosition, std::string_view accepted);
    // Writes one checked value byte. A write never makes the track longer.
    void Write(std::int32_t position, unsigned char value);
    // Gives the track back its modification time of now when it is
    // committed; players find their replays by date.
    void KeepModificationTime();
    // Flushes what was written to stable storage, reads every written entry
    // back, checks the name still means this file and closes it.
    void Commit();

    // Whether writing began: from then on a failure may leave some new bytes
    // beside old ones.
    bool BeganWriting() const { return beganWriting_; }
    // The version of the track as opened; after Commit, as saved.
    const sys::ChangeStamp& Stamp() const { return stamp_; }

private:
    struct Checked {
        const Entry* entry;
        std::int32_t markerPosition;
        std::int64_t valuePosition;
        std::optional<unsigned char> written;
    };
    // `writing`: the failure came in the middle of the writes, not after them.
    [[noreturn]] void WriteFailed(sys::Error cause, bool writing) const;
    [[noreturn]] void ChangedWhileSaved() const;
    // A failure of the file layer: before any write, or among or after them.
    [[noreturn]] void Failed(sys::Error cause) const;
    // Stops the save where another program opened the track meanwhile.
    void EnsureStillExclusive() const;
    std::int64_t CurrentSize() const;
    bool EntryHolds(const Entry& entry, std::int32_t markerPosition, std::string_view accepted);

    std::string fileName_;
    sys::File file_;
    sys::ChangeStamp stamp_;  // as opened; after Commit, as saved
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

// The text of the error raised when an entry changed since it was read.
std::string ChangedSinceOpenedMessage(const std::string& fileName);
// The values were saved, but the modification time asked to be kept was not.
std::string KeptTimeFailedMessage(const std::string& fileName, sys::Error cause);
// The text of the error raised when a track vanished before a write.
std::string GoneMessage(const std::string& fileName);
// The name means another file than the one that was read.
std::string ReplacedMessage(const std::string& fileName);
// The name came to mean another file between two reads of one load.
std::string ReplacedWhileReadMessage(const std::string& fileName);
// Another program opened the track while it was saved.
std::string OpenedWhileSavedMessage(const std::string& fileName, bool written);
// Found after the writes: the name came to mean another file, or another
// program changed or cut the track while it was written.
std::string ReplacedWhileSavedMessage(const std::string& fileName);
std::string ChangedWhileSavedMessage(const std::string& fileName);

// Reads the value at `position` through an open file. For the readers here
// and for tools that read under a lock of their own.
ValueRead ReadValueAt(sys::File& file, const std::string& fileName, std::int64_t position);
// The same from the `got` bytes (up to two) that follow a marker, as a scan
// handed them back; fewer only where the file ends.
ValueRead ReadValueFrom(const unsigned char* bytes, std::size_t got);

}  // namespace kesp
