#include "kesp/TrackOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "TrackFixtures.h"
#include "kesp/FileError.h"
#include "kesp/Processors.h"
#include "kesp/MarkerScanner.h"
#include "ScannerParts.h"
#include "sys/Faults.h"

namespace kesp {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kLabels(EntryFor(Option::Labels).marker);  // ExternalLabels="

// The values come from the bytes the scan read, wherever they fall: within
// a block, across the boundary of two, at the file's end, or where one part
// of a long track ends and the next begins; a value is read as its bytes
// say, and a longer one is shown as it stands, up to its closing quotation
// mark.
TEST(TrackOptions, ValuesAreReadWhereverTheyFall) {
    constexpr std::size_t kBlock = kesp::kBlockSize, kAloneFirst = 1 << 20, kRest = 4 << 20;
    const std::size_t marker = kLabels.size();
    // Where the first two parts of a track of kAloneFirst + kRest bytes
    // meet, as the scan cuts them for this processor count.
    const std::size_t parts = std::clamp(kesp::ProcessorsToRunOn(), 1u, 4u);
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
    const std::string longer = "1234567890123456789012345678901234567890\"";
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
    const std::int64_t partsFrom = scanner::partsFrom.exchange(0);
    TempDir dir;
    const std::string path = dir / "t.trk";
    for (const Case& c : cases) {
        std::string track = testing::Junk(c.at) + kLabels + c.after;
        if (c.total > 0) track += testing::Junk(c.total - track.size(), 2);
        WriteFile(path, track);
        const OptionState labels = ReadTrackOptions(path)[1];
        EXPECT_EQ(labels.markerPosition, static_cast<std::int32_t>(c.at)) << c.name;
        EXPECT_EQ(labels.value.shape, c.shape) << c.name;
        EXPECT_EQ(labels.value.byte, c.byte) << c.name;
        EXPECT_EQ(labels.stored, c.stored) << c.name;
    }
    scanner::partsFrom = partsFrom;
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
    const std::string changed = "..ExternalLabels=\"0\"..AwacsView=\"0\"";
    WriteFile(path, changed);
    for (bool dryRun : {true, false}) {
        try {
            WriteTrackOptions(path, {{map.entry, map.markerPosition, '0', '1'}, {labels.entry, labels.markerPosition, '1', '0'}},
                              dryRun);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FileProblem::ChangedSinceOpened);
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
        const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
        std::filesystem::last_write_time(testing::PathOf(path), past);
        const auto before = std::filesystem::last_write_time(testing::PathOf(path));
        const OptionState labels = ReadTrackOptions(path)[1];
        ASSERT_TRUE(labels.editable());
        if (refused) sys::faults::Arm(1, sys::faults::Fault::Fail, sys::faults::Call::Times);
        try {
            WriteTrackOptions(path, {{labels.entry, labels.markerPosition, '1', '0'}}, false, std::nullopt, true);
            EXPECT_FALSE(refused) << "no error";
            EXPECT_EQ(std::filesystem::last_write_time(testing::PathOf(path)), before);
        } catch (const FileError& error) {
            EXPECT_TRUE(refused) << error.what();
            EXPECT_EQ(error.kind(), FileProblem::TimeNotKept);
            EXPECT_EQ(error.cause().code, sys::faults::kInjectedError.code);
        }
        sys::faults::Disarm();
        EXPECT_EQ(ReadFile(path), "..ExternalLabels=\"0\"..") << (refused ? "refused" : "kept");
    }
}

}  // namespace
}  // namespace kesp
