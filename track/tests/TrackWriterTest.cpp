/*
 * Checks that a save changes the value bytes it has checked and no others, and that it refuses a
 * file that changed, vanished, is held or may not be written. A save goes in a fixed order: Check
 * takes the position of an entry's marker, SetOption and SetValue take the position of the value
 * byte itself, and Commit ends it. The tests judge the outcome by the file's bytes and by the kind
 * of the FileError thrown.
 */
#include "kesp/TrackWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "TrackFixtures.h"
#include "kesp/FileError.h"
#include "kesp/Values.h"

namespace kesp {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// A save's writer on a copy of `contents`, checked for the labels entry at 2.
constexpr std::int32_t kLabelsAt = 2;
// The marker, ExternalLabels with its equals sign and opening quotation mark, is 16 bytes long, so
// the value byte is at 2 + 16 = 18.
constexpr std::int32_t kLabelsValue = kLabelsAt + 16;

TEST(TrackWriter, WritesOnlyTheCheckedValueBytesThroughOneOpen) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    // The length 2 is given because a plain literal would end at its first NUL. The labels entry
    // fills 18 bytes from 2, so the filter entry begins at 20 and its value is at 20 + 17 = 37.
    // The lower-case name must still pass as the labels entry.
    const std::string before = std::string("\0\0", 2) + "externallabels=\"1\"" + "AwacsViewFilter=\"0\"" + "tail";
    WriteFile(path, before);
    {
        TrackWriter track(path);
        track.Check(EntryFor(Option::Labels), kLabelsAt, "1");
        track.Check(EntryFor(Option::MapViewFilter), 20, "0");
        SetOption(track, kLabelsValue, kFlagOff);
        SetValue(track, 20 + 17, '5');
        // The refused byte must not spoil the save: Commit still follows, and both values set
        // before it have to reach the file.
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
            // AwacsView begins at 22 when the labels entry has its usual 18 bytes: 2 + 18 + 2.
            // Whichever of the two checks throws, the kind of error must be the same.
            track.Check(EntryFor(Option::MapView), 22, "0");  // may pass: it comes first
            track.Check(EntryFor(Option::Labels), kLabelsAt, c.accepted);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FileProblem::ChangedSinceOpened) << c.name;
        }
        EXPECT_EQ(ReadFile(path), c.contents) << c.name;
    }
}

TEST(TrackWriter, AValueThisSaveWroteLastIsAccepted) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "..ExternalLabels=\"0\"");
    TrackWriter track(path);
    // The last argument lists single characters, any of which will do: the file holds 0, the
    // second of them. With 1 alone, a 0 is refused in the test above.
    EXPECT_NO_THROW(track.Check(EntryFor(Option::Labels), kLabelsAt, "10"));
}

TEST(TrackWriter, MissingFilesAndDirectoriesAreGone) {
    TempDir dir;
    std::filesystem::create_directory(testing::PathOf(dir / "d.trk"));
    for (const std::string& path : {dir / "missing.trk", dir / "d.trk"}) {
        EXPECT_FALSE(FileExists(path));
        // The two readers answer off and 0 here without throwing, while the writer must throw.
        EXPECT_FALSE(GetOption(path, 0));
        EXPECT_EQ(GetValue(path, 0), 0);
        try {
            TrackWriter track(path);
            ADD_FAILURE() << "a save to a missing file must not pass silently";
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FileProblem::Gone);
        }
    }
}

TEST(Accessors, AFileHeldByAnotherProcessCannotBeOpened) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "..ExternalLabels=\"1\"");
    // A shared hold counts as well: even the calls that just read a value must fail against it.
    for (testing::Hold hold : {testing::Hold::Exclusively, testing::Hold::ForReading}) {
        testing::LockedByOtherProcess holder(path, hold);
        for (const auto& access : std::vector<std::function<void()>>{
                 [&] { GetOption(path, kLabelsValue); }, [&] { GetValue(path, kLabelsValue); },
                 [&] { TrackWriter track(path); }}) {
            try {
                access();
                ADD_FAILURE() << "no error while another process holds the file";
            } catch (const FileError& error) {
                EXPECT_EQ(error.kind(), FileProblem::CannotOpen);
            }
        }
    }
    EXPECT_EQ(ReadFile(path), "..ExternalLabels=\"1\"");
}

TEST(Accessors, AReadOnlyFileCannotBeWritten) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "..ExternalLabels=\"1\"");
    // On POSIX systems the body runs in a forked child, where a failed expectation would not reach
    // this process. So it reports by number: 2 when the value does not read as on, 3 for another
    // kind of error, 4 when the writer opened the file.
    const int status = testing::RunWithReadOnlyFile(path, [&] {
        if (!GetOption(path, kLabelsValue)) return 2;
        try {
            TrackWriter track(path);
        } catch (const FileError& error) {
            return error.kind() == FileProblem::CannotOpen ? 0 : 3;
        }
        return 4;
    });
    if (status == testing::kReadOnlyNotEnforced) GTEST_SKIP() << "this system lets root write a read-only file";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), "..ExternalLabels=\"1\"");
#ifndef _WIN32
    // Write permission for nobody binds whoever may write past it, root too.
    ::chmod(path.c_str(), 0444);
    // This runs in the test's own process. Root passes the mode bits, so for root the refusal has
    // to come from the writer, not from the system's open.
    try {
        TrackWriter track(path);
        ADD_FAILURE() << "a track nobody may write was opened for writing";
    } catch (const FileError& error) {
        EXPECT_EQ(error.kind(), FileProblem::CannotOpen);
    }
    EXPECT_EQ(ReadFile(path), "..ExternalLabels=\"1\"");
#endif
}

}  // namespace
}  // namespace kesp
