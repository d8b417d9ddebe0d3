/*
 * Writes small track files of known bytes, runs the option readers and the track writer on them,
 * and compares the decoded values, the error texts and the bytes left on disk. Positions are
 * counted by hand: an entry starts at its marker, and its value byte follows the marker's opening
 * quotation mark. Reading yields a marker position and a byte; a save hands both back, and marker
 * and value are checked again at that position before anything is written. The scan threshold and
 * the armed faults outlive a test, so the tests that change them put them back.
 */
#include "kesp/OptionFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <chrono>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "kesp/FileError.h"
#include "TrackFixtures.h"
#include "kesp/TrackOptions.h"
#include "scan/Parts.h"
#include "sys/Faults.h"

namespace kesp {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kLabels(EntryFor(Option::Labels).marker);  // ExternalLabels="

// A flag is true only for the byte '1', while a filter takes the low three bits of whatever byte
// stands there, the first field lowest. So 'A', 0x41, gives {true, false, false} and the quotation
// mark, 0x22, gives {false, true, false}; decoding refuses neither.
TEST(Encodings, ValueBytesDecode) {
    struct Case {
        char byte;
        bool flag;
        ViewFilter filter;
    };
    const Case cases[] = {
        {'1', true, {true, false, false}},  {'0', false, {false, false, false}}, {'A', false, {true, false, false}},
        {'"', false, {false, true, false}}, {'5', false, {true, false, true}},   {'7', false, {true, true, true}},
        {'6', false, {false, true, true}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The v, the = and the quotation mark take offsets 0 to 2, so the value byte is at 3.
        WriteFile(dir / "t.trk", std::string("v=\"") + c.byte + "\"");
        EXPECT_EQ(GetOption(dir / "t.trk", 3), c.flag) << c.byte;
        EXPECT_EQ(FilterFromDigit(GetValue(dir / "t.trk", 3)), c.filter) << c.byte;
    }
    // The way back adds 1, 2 and 4 for the three fields: 1 + 4 and 2 + 4. The result is a number,
    // not the character '5'.
    EXPECT_EQ(DigitFromFilter({true, false, true}), 5);
    EXPECT_EQ(DigitFromFilter({false, true, true}), 6);
}

// The shape comes from the bytes at and after the position, the flag from the first byte alone:
// "10" is Longer and still reads as on.
TEST(Encodings, ValueShapes) {
    struct Case {
        const char* contents;
        ValueShape shape;
        bool flag;
    };
    const Case cases[] = {
        {"ExternalLabels=\"1\"", ValueShape::SingleCharacter, true},
        {"ExternalLabels=\"\"", ValueShape::Empty, false},
        {"ExternalLabels=\"10\"", ValueShape::Longer, true},
        {"ExternalLabels=\"1", ValueShape::Unclosed, true},
        {"ExternalLabels=\"", ValueShape::Missing, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir / "t.trk", c.contents);
        ValueRead read;
        // The marker is 16 characters long, so 16 is the value's offset. In the last row that
        // equals the file's length: there is no byte to read, which gives Missing and false, not
        // an error.
        EXPECT_EQ(GetOption(dir / "t.trk", 16, &read), c.flag) << c.contents;
        EXPECT_EQ(read.shape, c.shape) << c.contents;
    }
    // This marker has 17 characters, so 17 is again the end of the file. The 0 returned is the
    // number, which a caller can tell from a stored '0', 0x30.
    WriteFile(dir / "t.trk", "AwacsViewFilter=\"");
    EXPECT_EQ(GetValue(dir / "t.trk", 17), 0) << "a marker that ends the file reads as 0";
}

// Shape and byte must both be right: '7' is a valid filter digit, yet it is refused when the shape
// is Longer. Digits stop at 7 because three flags have eight combinations, 0 to 7.
TEST(Encodings, OnlyUnderstoodSingleCharactersAreEditable) {
    struct Case {
        Option option;
        ValueRead value;
        const char* why;  // what the reason must say; empty: editable
    };
    using enum ValueShape;
    const Case cases[] = {
        {Option::Labels, {SingleCharacter, '0'}, ""},
        {Option::Labels, {SingleCharacter, '1'}, ""},
        {Option::Labels, {SingleCharacter, 'x'}, "The value \"x\" is neither \"0\" nor \"1\""},
        {Option::MapView, {SingleCharacter, '5'}, "The value \"5\" is neither"},
        {Option::MapView, {SingleCharacter, '\0'}, "The value \"\\x00\" is neither"},
        {Option::MapViewFilter, {SingleCharacter, '0'}, ""},
        {Option::MapViewFilter, {SingleCharacter, '7'}, ""},
        {Option::MapViewFilter, {SingleCharacter, '8'}, "The value \"8\" is not a digit from \"0\" to \"7\""},
        {Option::MapViewFilter, {SingleCharacter, '9'}, "The value \"9\" is not a digit"},
        {Option::MapViewFilter, {SingleCharacter, 0xE9}, "The value \"\\xE9\" is not a digit"},
        {Option::MapViewFilter, {Longer, '7'}, "longer than one character"},
        {Option::Labels, {Empty, '"'}, "empty"},
        {Option::Labels, {Missing, 0}, "ends the file"},
    };
    for (const Case& c : cases) {
        const std::string why = WhyNotEditable(EntryFor(c.option), c.value);
        // Editable rows need the exact comparison: searching for an empty string succeeds in any
        // text, so find would pass even if a reason were given.
        if (*c.why == '\0')
            EXPECT_EQ(why, "") << c.value.byte;
        else
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// A save's writer on a copy of `contents`, checked for the labels entry at 2.
constexpr std::int32_t kLabelsAt = 2;
// 2 + 16 = 18. The two filler bytes at the front of the writer tests' contents put the marker at
// 2.
constexpr std::int32_t kLabelsValue = kLabelsAt + 16;

TEST(TrackWriter, WritesOnlyTheCheckedValueBytesThroughOneOpen) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    // The labels entry fills offsets 2 to 19, so the next marker starts at 20 and its value is at
    // 20 + 17 = 37. The length 2 is passed because a plain literal would end at its first NUL. The
    // lower-case marker must pass Check too, and keep its spelling in the file.
    const std::string before = std::string("\0\0", 2) + "externallabels=\"1\"" + "AwacsViewFilter=\"0\"" + "tail";
    WriteFile(path, before);
    {
        TrackWriter track(path);
        track.Check(EntryFor(Option::Labels), kLabelsAt, "1");
        track.Check(EntryFor(Option::MapViewFilter), 20, "0");
        SetOption(track, kLabelsValue, kFlagOff);
        SetValue(track, 20 + 17, '5');
        // Only bytes that passed Check may be written. The refusal is a logic_error, a caller's
        // mistake, not a FileError, and the two checked values must still reach the file.
        EXPECT_THROW(track.Write(0, 'x'), std::logic_error) << "a byte that was not checked";
        track.Commit();
    }
    std::string expected = before;
    expected[kLabelsValue] = '0';
    expected[37] = '5';
    EXPECT_EQ(ReadFile(path), expected);
}

TEST(TrackWriter, ACheckThatFailsWritesNothing) {
    struct Case {
        const char* name;
        std::string contents;
        const char* accepted;
    };
    const Case cases[] = {
        {"another entry there", "..ExternalView=\"1\"xx..AwacsView=\"0\"", "1"},
        {"the value grew", "..ExternalLabels=\"10\"..AwacsView=\"0\"", "1"},
        {"the value is empty", "..ExternalLabels=\"\"x..AwacsView=\"0\"", "1"},
        {"another program changed the value", "..ExternalLabels=\"0\"..AwacsView=\"0\"", "1"},
        {"the file got shorter", "..ExternalLabels=\"", "1"},
    };
    TempDir dir;
    const std::string path = dir / "t.trk";
    for (const Case& c : cases) {
        WriteFile(path, c.contents);
        try {
            TrackWriter track(path);
            // AwacsView starts at 22 in the rows where the first entry and its filler end at 20.
            // In the row with "10" it starts at 23, and in the short row the file ends at 18, so
            // there this first Check already finds no marker.
            track.Check(EntryFor(Option::MapView), 22, "0");  // may pass: it comes first
            track.Check(EntryFor(Option::Labels), kLabelsAt, c.accepted);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FileError& error) {
            // Whatever differs, the user gets the same message, so a new kind of mismatch must map
            // to it as well.
            EXPECT_EQ(std::string(error.what()), ChangedSinceOpenedMessage(path)) << c.name;
        }
        EXPECT_EQ(ReadFile(path), c.contents) << c.name;
    }
}

TEST(TrackWriter, AValueThisSaveWroteLastIsAccepted) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "..ExternalLabels=\"0\"");
    TrackWriter track(path);
    // The third argument lists the accepted bytes, and one match is enough: the file holds '0', so
    // "10" passes where "1" alone would be refused.
    EXPECT_NO_THROW(track.Check(EntryFor(Option::Labels), kLabelsAt, "10"));
}

TEST(TrackWriter, MissingFilesAndDirectoriesAreGone) {
    TempDir dir;
    std::filesystem::create_directory(testing::PathOf(dir / "d.trk"));
    // Readers treat a missing file and a directory as having no value, false or 0, while the
    // writer throws, as a save must not be lost unnoticed.
    for (const std::string& path : {dir / "missing.trk", dir / "d.trk"}) {
        EXPECT_FALSE(FileExists(path));
        EXPECT_FALSE(GetOption(path, 0));
        EXPECT_EQ(GetValue(path, 0), 0);
        try {
            TrackWriter track(path);
            ADD_FAILURE() << "a save to a missing file must not pass silently";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), GoneMessage(path));
        }
    }
}

TEST(Accessors, AFileHeldByAnotherProcessCannotBeOpened) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "..ExternalLabels=\"1\"");
    for (testing::Hold hold : {testing::Hold::Exclusively, testing::Hold::ForReading}) {
        // One holder per pass, gone before the next kind of hold is taken and before the contents
        // are compared at the end.
        testing::LockedByOtherProcess holder(path, hold);
        // Unlike a missing file, a held one makes the readers throw too; false or 0 would pass for
        // a stored value.
        for (const auto& access : std::vector<std::function<void()>>{
                 [&] { GetOption(path, kLabelsValue); }, [&] { GetValue(path, kLabelsValue); },
                 [&] { TrackWriter track(path); }}) {
            try {
                access();
                ADD_FAILURE() << "no error while another process holds the file";
            } catch (const FileError& error) {
                EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
            }
        }
    }
    EXPECT_EQ(ReadFile(path), "..ExternalLabels=\"1\"");
}

TEST(Accessors, AReadOnlyFileCannotBeWritten) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "..ExternalLabels=\"1\"");
    // The lambda reports by number: 0 for the expected refusal, 2 if reading failed, 3 for another
    // message, 4 if the file was opened for writing.
    const int status = testing::RunWithReadOnlyFile(path, [&] {
        if (!GetOption(path, kLabelsValue)) return 2;
        try {
            TrackWriter track(path);
        } catch (const FileError& error) {
            return std::string(error.what()) == "Cannot open file " + path ? 0 : 3;
        }
        return 4;
    });
    if (status == testing::kReadOnlyNotEnforced) GTEST_SKIP() << "this system lets root write a read-only file";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), "..ExternalLabels=\"1\"");
#ifndef _WIN32
    // Write permission for nobody binds whoever may write past it, root too.
    ::chmod(path.c_str(), 0444);
    try {
        TrackWriter track(path);
        ADD_FAILURE() << "a track nobody may write was opened for writing";
    } catch (const FileError& error) {
        EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
    }
    EXPECT_EQ(ReadFile(path), "..ExternalLabels=\"1\"");
#endif
}

// The values come from the bytes the scan read, wherever they fall: within
// a block, across the boundary of two, at the file's end, or where one part
// of a long track ends and the next begins; a value is read as its bytes
// say, and a longer one is shown as it stands, up to its closing quotation
// mark.
TEST(TrackOptions, ValuesAreReadWhereverTheyFall) {
    // 32 blocks of 32 KiB make 1 MiB ahead of the divided stretch, which is 4 MiB. These figures
    // must follow the scan's own: if they drift apart, the last row misses the meeting point and
    // still passes.
    constexpr std::size_t kBlock = 32768, kAloneFirst = 32 * kBlock, kRest = 4 << 20;
    const std::size_t marker = kLabels.size();
    // Where the first two parts of a track of kAloneFirst + kRest bytes
    // meet, as the scan cuts them for this processor count.
    const std::size_t parts = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    // Parts are cut at whole blocks. With four parts each has 1 MiB, so the first two meet at 2
    // MiB; with three, a share of 42.67 blocks is cut to 42.
    const std::size_t partsMeet = kAloneFirst + kRest / parts / kBlock * kBlock;
    struct Case {
        const char* name;
        std::size_t at;     // where the marker begins
        std::string after;  // what follows it
        std::size_t total;  // the track's length, filled out with junk; 0 for none after `after`
        ValueShape shape;
        unsigned char byte;
        std::string stored;
    };
    // 40 digits and the closing mark, more than the 32 characters that are kept.
    const std::string longer = "1234567890123456789012345678901234567890\"";
    // A marker at 32768 - 16 puts the value byte at 32768, the first of the second block; one
    // position earlier, the quotation mark lands there. In the last row two digits lie before the
    // meeting point and the other 39 characters after it.
    const Case cases[] = {
        {"in the first block", 10, "1\"", 2000, ValueShape::SingleCharacter, '1', ""},
        {"the value byte begins the next block", kBlock - marker, "0\"", 2 * kBlock, ValueShape::SingleCharacter,
         '0', ""},
        {"its quotation mark begins the next block", kBlock - marker - 1, "1\"", 2 * kBlock,
         ValueShape::SingleCharacter, '1', ""},
        {"a longer value across the boundary", kBlock - marker - 3, "10\"", 2 * kBlock, ValueShape::Longer, '1',
         "10\""},
        {"longer than a message shows", 100, longer, 2000, ValueShape::Longer, '1', longer.substr(0, 32)},
        {"empty", 100, "\"", 2000, ValueShape::Empty, '"', ""},
        {"unclosed at the file's end", 100, "1", 0, ValueShape::Unclosed, '1', "1"},
        {"the marker ends the file", kBlock - marker, "", 0, ValueShape::Missing, 0, ""},
        {"a longer value where two parts meet", partsMeet - marker - 2, longer, kAloneFirst + kRest, ValueShape::Longer,
         '1', longer.substr(0, 32)},
    };
    // The parts begin at a few MiB here.
    const std::int64_t partsFrom = scan::partsFrom.exchange(0);
    TempDir dir;
    const std::string path = dir / "t.trk";
    for (const Case& c : cases) {
        std::string track = testing::Junk(c.at) + kLabels + c.after;
        // The unclosed and missing rows have total 0, since filler would give them bytes after the
        // value's place.
        if (c.total > 0) track += testing::Junk(c.total - track.size(), 2);
        WriteFile(path, track);
        const OptionState labels = ReadTrackOptions(path)[1];
        EXPECT_EQ(labels.markerPosition, static_cast<std::int32_t>(c.at)) << c.name;
        EXPECT_EQ(labels.value.shape, c.shape) << c.name;
        EXPECT_EQ(labels.value.byte, c.byte) << c.name;
        EXPECT_EQ(labels.stored, c.stored) << c.name;
    }
    // A failed EXPECT_EQ does not leave the test, so the old threshold comes back for later tests
    // even when a row fails.
    scan::partsFrom = partsFrom;
}

// A small track is read in one read, its size learned once, at the open,
// and nothing is sought: the value bytes come with the scan. Windows tells
// a file's kind and its size in two calls, POSIX systems in one.
TEST(TrackOptions, ASmallTrackIsReadOnceAndItsSizeAskedOnce) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "AircraftSwitching=\"1\"ExternalLabels=\"0\"ExternalView=\"1\"AwacsView=\"1\"AwacsViewFilter=\"6\"" +
                        testing::Junk(2000));
    for (const auto call : {sys::faults::Call::Read, sys::faults::Call::Stat, sys::faults::Call::Seek}) {
        // The count of 1000 is far beyond the calls made here, so nothing fails; arming serves
        // only to count calls of one kind.
        sys::faults::Arm(1000, sys::faults::Fault::Fail, call);
        ASSERT_TRUE(ReadTrackOptions(path)[4].editable());
#ifdef _WIN32
        // What the name is, what the open reached, and its size.
        const long stats = 3;
#else
        const long stats = 1;
#endif
        const long expected = call == sys::faults::Call::Seek ? 0 : call == sys::faults::Call::Stat ? stats : 1;
        EXPECT_EQ(sys::faults::CallsSeen(), expected) << static_cast<int>(call);
        sys::faults::Disarm();
    }
}

// Another program changed a value between the read and the write: the set,
// and its dry run alike, refuse the track and write nothing.
TEST(TrackOptions, AValueChangedAfterTheReadIsNotOverwritten) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "..ExternalLabels=\"1\"..AwacsView=\"0\"");
    const auto states = ReadTrackOptions(path);
    const OptionState& labels = states[1];
    const OptionState& map = states[3];
    ASSERT_TRUE(labels.editable() && map.editable());
    // Same length as before, so both markers keep their positions and only the labels value
    // differs.
    const std::string changed = "..ExternalLabels=\"0\"..AwacsView=\"0\"";
    WriteFile(path, changed);
    for (bool dryRun : {true, false}) {
        try {
            // The map edit comes first and still matches its old '0'; only the labels edit fails.
            // The unchanged file thus shows that all edits are checked before the first is
            // written.
            WriteTrackOptions(path, {{map.entry, map.markerPosition, '0', '1'}, {labels.entry, labels.markerPosition, '1', '0'}},
                              dryRun);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), ChangedSinceOpenedMessage(path));
        }
        EXPECT_EQ(ReadFile(path), changed);
    }
}

// Keeping the modification time: the save gives the track back the time it
// had, or, where the system refuses, says that the values were written all
// the same and the time was not kept.
TEST(TrackOptions, ASaveKeepsTheModificationTimeWhenAsked) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    for (const bool refused : {false, true}) {
        WriteFile(path, "..ExternalLabels=\"1\"..");
        // 400 days back, so that a time set by the write itself cannot be taken for the kept one.
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
        std::filesystem::last_write_time(testing::PathOf(path), past);
        // Read back because the file system may store the time more coarsely than the clock gives
        // it.
        const auto before = std::filesystem::last_write_time(testing::PathOf(path));
        const OptionState labels = ReadTrackOptions(path)[1];
        ASSERT_TRUE(labels.editable());
        // Armed only now, after the test has set the time itself, so that the first call to fail
        // is the save's own.
        if (refused) sys::faults::Arm(1, sys::faults::Fault::Fail, sys::faults::Call::Times);
        try {
            WriteTrackOptions(path, {{labels.entry, labels.markerPosition, '1', '0'}}, false, std::nullopt, true);
            EXPECT_FALSE(refused) << "no error";
            EXPECT_EQ(std::filesystem::last_write_time(testing::PathOf(path)), before);
        } catch (const FileError& error) {
            EXPECT_TRUE(refused) << error.what();
            EXPECT_EQ(std::string(error.what()), KeptTimeFailedMessage(path, sys::faults::kInjectedError));
        }
        // After the try block, so it runs whether the save threw or not.
        sys::faults::Disarm();
        // The value is '0' in both passes: a failure to restore the time does not undo the write.
        EXPECT_EQ(ReadFile(path), "..ExternalLabels=\"0\"..") << (refused ? "refused" : "kept");
    }
}

}  // namespace
}  // namespace kesp
