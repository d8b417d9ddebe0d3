// Failures injected into the file layer reach the caller as errors, leave no
// descriptor open and never leave a half-written value behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "kesp/File.h"
#include "kesp/FileError.h"
#include "kesp/MarkerScanner.h"
#include "kesp/TrackWriter.h"
#include "kesp/Values.h"
#include "TrackFixtures.h"
#include "kesp/TrackOptions.h"
#include "sys/Faults.h"

namespace kesp {
namespace {

using sys::faults::Call;
using sys::faults::Fault;

TEST(FileLayer, AFailedWriteStepIsReportedAndLeavesNoDescriptor) {
    struct Case {
        Call call;
        long nth;
        bool valueMayHaveChanged;
    };
    const Case cases[] = {
        {Call::Open, 1, false}, {Call::Stat, 1, false}, {Call::Lock, 1, false},  {Call::Read, 1, false},
        {Call::Seek, 1, false}, {Call::Write, 1, false}, {Call::Sync, 1, true}, {Call::Close, 1, true},
    };
    testing::TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = "xExternalLabels=\"1\"y";
    for (const Case& c : cases) {
        if (c.call == Call::Lock && !testing::kLockIsACallOfItsOwn) continue;
        testing::WriteFile(path, before);
        const int descriptors = testing::OpenDescriptorCount();
        sys::faults::Arm(c.nth, Fault::Fail, c.call);
        EXPECT_THROW(
            {
                TrackWriter track(path);
                track.Check(EntryFor(Option::Labels), 1, "1");
                SetOption(track, 17, kFlagOff);
                track.Commit();
            },
            FileError)
            << static_cast<int>(c.call) << "#" << c.nth;
        EXPECT_TRUE(sys::faults::Fired());
        sys::faults::Disarm();
        EXPECT_EQ(testing::OpenDescriptorCount(), descriptors);
        const std::string after = testing::ReadFile(path);
        EXPECT_TRUE(after == before || (c.valueMayHaveChanged && after == "xExternalLabels=\"0\"y")) << after;
    }
}

TEST(FileLayer, ReadFailuresAreErrorsNotValues) {
    testing::TempDir dir;
    const std::string path = dir / "t.trk";
    testing::WriteFile(path, "ExternalLabels=\"1\"");
    for (Fault fault : {Fault::Fail}) {
        sys::faults::Arm(1, fault, Call::Read);
        try {
            GetOption(path, 16);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.kind(), FileProblem::InputOutput);
            EXPECT_EQ(error.cause().code, sys::faults::kInjectedError.code);
        }
    }
    sys::faults::Disarm();
}

#ifndef _WIN32
// A process killed at any call of a save leaves each value byte old or new.
TEST(FileLayer, KilledAtAnyCallOfASave) {
    testing::TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = "AircraftSwitching=\"1\"ExternalLabels=\"0\"xxAwacsViewFilter=\"3\"";
    const std::string saved = "AircraftSwitching=\"0\"ExternalLabels=\"1\"xxAwacsViewFilter=\"4\"";
    for (long nth = 1;; ++nth) {
        testing::WriteFile(path, before);
        const auto states = ReadTrackOptions(path);
        const std::vector<ValueChange> changes = {{states[0].entry, states[0].markerPosition, '1', '0'},
                                                  {states[1].entry, states[1].markerPosition, '0', '1'},
                                                  {states[4].entry, states[4].markerPosition, '3', '4'}};
        const pid_t child = ::fork();
        if (child == 0) {
            sys::faults::ArmAction(nth, [] { ::raise(SIGKILL); });
            WriteTrackOptions(path, changes, false);
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        const std::string now = testing::ReadFile(path);
        ASSERT_EQ(now.size(), before.size());
        for (std::size_t i = 0; i < now.size(); ++i)
            ASSERT_TRUE(now[i] == before[i] || now[i] == saved[i]) << "killed at call " << nth << ", byte " << i;
        if (WIFEXITED(status)) {
            EXPECT_EQ(now, saved) << "the save ran to its end";
            EXPECT_GT(nth, 10);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
}
#endif

TEST(FileLayer, AFileThatShrinksOrGrowsWhileItIsScanned) {
    testing::TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string marker = "AwacsView=\"";
    const std::string track = std::string(3 * kBlockSize, 'x') + marker;
    // Cut short before the second block: the short read ends the scan.
    testing::WriteFile(path, track);
    sys::faults::ArmAction(
        2, [&] { std::filesystem::resize_file(testing::PathOf(path), kBlockSize + 1000); }, Call::Read);
    EXPECT_EQ(ScanFile(path, marker, false), -1);
    // Grown meanwhile: the scan reads as far as the size it started with,
    // also where that is less than a block.
    for (const std::size_t before : {std::size_t{100}, kBlockSize}) {
        const std::string grown = std::string(before, 'x') + marker;
        testing::WriteFile(path, std::string(before, 'x'));
        sys::faults::ArmAction(1, [&] { testing::WriteFile(path, grown); }, Call::Read);
        EXPECT_EQ(ScanFile(path, marker, false), -1) << before;
        sys::faults::Disarm();
        EXPECT_EQ(ScanFile(path, marker, false), static_cast<std::int32_t>(before));
    }
}

#ifdef _WIN32
// Windows names files in UTF-16: a name that is not valid UTF-8 could only
// be turned into another name, so nothing opens it, whatever exists there.
TEST(FileLayer, ANameThatIsNotValidUtf8IsRefusedOnWindows) {
    testing::TempDir dir;
    testing::WriteFile(dir / "t\xEF\xBF\xBD.trk", testing::FullTrack("1", "0", "1", "1", "6"));  // what U+FFFD would name
    const std::string invalid = dir / "t\xFF.trk";
    sys::File file;
    EXPECT_EQ(sys::File::Open(invalid, sys::OpenMode::ReadShared, file).cause, sys::Cause::InvalidName);
    sys::FileId id;
    EXPECT_EQ(sys::IdentityOf(invalid, id).cause, sys::Cause::InvalidName);
    EXPECT_EQ(sys::Classify(invalid), sys::PathKind::Missing);
    EXPECT_EQ(sys::AbsolutePath("t\xFF.trk"), "t\xFF.trk");
    try {
        ScanFileForAll(invalid, {"AwacsView=\""}, false);
        ADD_FAILURE() << "scanned";
    } catch (const FileError& error) {
        EXPECT_STREQ(error.what(), "Invalid filename");
        EXPECT_EQ(CauseInWords(error.cause()), "the name is not valid UTF-8");
    }
}

// No part of a name Windows holds has * ? < > | or " in it: a name with one
// that reaches the open is said to be no valid name, not a failure of the
// disk ("I/O error 123").
TEST(FileLayer, ANameWindowsCannotHoldIsSaidToBeInvalidOnWindows) {
    testing::TempDir dir;
    for (const char* part : {"x*.trk", "x?.trk", "x<.trk", "x>.trk", "x|.trk", "x\".trk", "a.\\x*.trk"}) {
        const std::string name = dir / part;
        sys::File file;
        EXPECT_EQ(sys::File::Open(name, sys::OpenMode::ReadShared, file).cause, sys::Cause::InvalidSyntax) << part;
        try {
            ScanFileForAll(name, {"AwacsView=\""}, false);
            ADD_FAILURE() << "scanned " << part;
        } catch (const FileError& error) {
            EXPECT_STREQ(error.what(), "Invalid filename") << part;
            EXPECT_EQ(CauseInWords(error.cause()), "the name is not valid") << part;
        }
    }
}

// Windows takes a device's name up to its first dot or colon, whatever the
// folder, and passes \??\ names to the object manager as they stand: each
// is refused before any call at all, so no device is ever opened, not even
// to ask what it is.
TEST(FileLayer, DeviceNamesAreRefusedBeforeAnythingIsOpenedOnWindows) {
    for (const std::string name : {"COM1:", "NUL:", "CON:", "com1.trk:x", "aux.trk:s", "C:\\tracks\\LPT2:",
                                   "C:nul.trk", "COM\xC2\xB9", "\\??\\C:\\x.trk"}) {
        sys::faults::Arm(1L << 30, Fault::Fail);  // counts every call, never fires
        sys::File file;
        EXPECT_EQ(sys::File::Open(name, sys::OpenMode::ReadShared, file).cause, sys::Cause::NotRegularFile) << name;
        EXPECT_EQ(sys::Classify(name), sys::PathKind::Other) << name;
        EXPECT_EQ(sys::faults::CallsSeen(), 0) << name;
    }
    sys::faults::Disarm();
}

// NTFS holds "e.trk." beside "e.trk"; the plain form of the name drops the
// dot, and so would open the other file. A name whose last part ends in a
// dot or a space is opened as it stands. Under Wine both lie on a Unix file
// system, where the same holds; the dotted one is made through the \\?\ form
// of its name, which every system takes as it stands.
TEST(FileLayer, ANameEndingInADotOrASpaceIsOpenedAsItStandsOnWindows) {
    testing::TempDir dir;
    std::string exact = "\\\\?\\" + (dir / "");
    std::replace(exact.begin(), exact.end(), '/', '\\');
    testing::WriteFile(dir / "e.trk", "plain");
    for (const char* name : {"e.trk.", "e.trk "}) {
        testing::WriteFile(exact + name, name);
        sys::File file;
        ASSERT_FALSE(sys::File::Open(dir / name, sys::OpenMode::ReadShared, file)) << name;
        char bytes[8] = {};
        std::size_t got = 0;
        ASSERT_FALSE(file.Read(bytes, sizeof bytes, got));
        EXPECT_EQ(std::string(bytes, got), name);
    }
    // Made absolute, the name keeps its dot.
    const std::string start = std::filesystem::current_path().string();
    std::filesystem::current_path(testing::PathOf(dir.path()));
    const std::string absolute = sys::AbsolutePath("e.trk.");
    std::filesystem::current_path(start);
    EXPECT_EQ(absolute.substr(absolute.size() - 7), "\\e.trk.");
    EXPECT_EQ(sys::Classify(absolute), sys::PathKind::RegularFile);
    EXPECT_EQ(testing::ReadFile(dir / "e.trk"), "plain");
    // The folder's removal goes by plain names, which cannot reach these.
    for (const char* name : {"e.trk.", "e.trk "}) std::filesystem::remove(testing::PathOf(exact + name));
}

// The plain form drops the trailing dot of a folder's part too, so that
// "a.\e.trk" would open "a\e.trk": each of these names, made full and
// folded first where it must be, opens the track in "a.", a //?/ name too:
// only the \\?\ form with backslashes goes to the system as it stands.
TEST(FileLayer, APartEndingInADotReachesItsOwnFolderOnWindows) {
    testing::TempDir dir;
    std::string exact = "\\\\?\\" + dir.path();
    std::replace(exact.begin(), exact.end(), '/', '\\');
    for (const char* folder : {"a", "a."}) {
        std::filesystem::create_directory(testing::PathOf(exact + "\\" + folder));
        testing::WriteFile(exact + "\\" + folder + "\\e.trk", folder);
    }
    for (const std::string& name : {dir / "a./e.trk", dir / "a./x/../e.trk", dir / "a/../a./e.trk",
                                    "//?/" + (dir / "a./e.trk"), exact + "\\a.\\e.trk"}) {
        sys::File file;
        ASSERT_FALSE(sys::File::Open(name, sys::OpenMode::ReadShared, file)) << name;
        char bytes[8] = {};
        std::size_t got = 0;
        ASSERT_FALSE(file.Read(bytes, sizeof bytes, got)) << name;
        EXPECT_EQ(std::string(bytes, got), "a.") << name;
        EXPECT_EQ(sys::Classify(name), sys::PathKind::RegularFile) << name;
    }
    std::filesystem::remove_all(testing::PathOf(exact + "\\a."));
}
#endif

// A folder's listing names every file below it from the folder named,
// links to files among them, and walks into no link to a folder. Windows
// makes links only with a right a test does not have; POSIX systems alone.
#ifndef _WIN32
TEST(FileLayer, AFolderListsTheFilesBelowItAndFollowsNoLinkToAFolder) {
    testing::TempDir dir;
    for (const char* folder : {"in", "in/sub", "out"}) std::filesystem::create_directory(testing::PathOf(dir / folder));
    for (const char* file : {"in/a", "in/sub/b", "out/c"}) testing::WriteFile(dir / file, "x");
    std::filesystem::create_symlink(testing::PathOf(dir / "out/c"), testing::PathOf(dir / "in/to-c"));
    std::filesystem::create_directory_symlink(testing::PathOf(dir / "out"), testing::PathOf(dir / "in/to-out"));
    std::filesystem::create_symlink(testing::PathOf(dir / "gone"), testing::PathOf(dir / "in/dangling"));
    std::vector<std::string> listed = sys::FilesBelow(dir / "in");
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{dir / "in/a", dir / "in/sub/b", dir / "in/to-c"}));
    EXPECT_EQ(sys::FilesBelow(dir / "missing"), std::vector<std::string>{});
}
#endif

}  // namespace
}  // namespace kesp
