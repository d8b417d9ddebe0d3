// A save writes only into the file that was read, and never lets another
// program's writing pass unnoticed: the name swapped before or during the
// save, another process holding or opening the track, the track cut or
// rewritten while it is written.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kesp/FileError.h"
#include "TrackFixtures.h"
#include "kesp/TrackOptions.h"
#include "sys/Faults.h"

namespace kesp {
namespace {

using sys::faults::Call;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kBefore = "..ExternalLabels=\"0\"..AwacsView=\"1\"..";
const std::string kSaved = "..ExternalLabels=\"1\"..AwacsView=\"0\"..";
const std::string kOther = "..ExternalLabels=\"0\"..AwacsView=\"1\"..another track";

struct Loaded {
    std::vector<ValueChange> changes;
    TrackVersion version;
};

Loaded Load(const std::string& path) {
    Loaded loaded;
    const auto states = ReadTrackOptions(path, &loaded.version.stamp, &loaded.version.digest.emplace());
    loaded.changes = {{states[1].entry, states[1].markerPosition, '0', '1'},
                      {states[3].entry, states[3].markerPosition, '1', '0'}};
    return loaded;
}

// The kind of error a save ends with, or none when it succeeded.
std::optional<FileProblem> Save(const std::string& path, const Loaded& loaded) {
    try {
        WriteTrackOptions(path, loaded.changes, false, loaded.version);
        return std::nullopt;
    } catch (const FileError& error) {
        return error.kind();
    }
}

void RenameOver(const std::string& from, const std::string& to) {
    std::filesystem::rename(testing::PathOf(from), testing::PathOf(to));
}

TEST(SaveTarget, ANameThatComesToMeanAnotherFileIsReportedAndThatFileKeptAsItIs) {
    struct Case {
        const char* name;
        std::optional<Call> during;  // the swap comes just before this call of the save; none: before the save
        bool windows;                // Windows lets no file be renamed over one held without sharing
        bool removed;                // else another file is renamed over it
        FileProblem kind;
    };
    const Case cases[] = {
        {"replaced between the read and the save", std::nullopt, true, false, FileProblem::Replaced},
        {"replaced after the writes, before the flush", Call::Sync, false, false, FileProblem::ReplacedWhileSaved},
        {"removed after the writes, before the flush", Call::Sync, false, true, FileProblem::ReplacedWhileSaved},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        if (!c.windows) continue;
#endif
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "t.trk";
        const std::string other = dir / "other.trk";
        WriteFile(path, kBefore);
        WriteFile(other, kOther);
        const Loaded loaded = Load(path);
        const auto swap = [&] {
            if (!c.removed)
                RenameOver(other, path);
            else
                std::filesystem::remove(testing::PathOf(path));
        };
        if (c.during)
            sys::faults::ArmAction(1, swap, *c.during);
        else
            swap();
        const std::optional<FileProblem> error = Save(path, loaded);
        sys::faults::Disarm();
        EXPECT_EQ(error, c.kind);
        if (!c.removed) {
            EXPECT_EQ(ReadFile(path), kOther) << "the file the name means now";
        }
    }
}

#ifndef _WIN32
// A forked child shares the parent's open files, the save's among them, and
// a lease lasts while any of its holders is open: the child lets them go.
void CloseInheritedFiles(std::initializer_list<int> keep) {
    for (int fd = 3; fd < 1024; ++fd)
        if (std::find(keep.begin(), keep.end(), fd) == keep.end()) ::close(fd);
}

// Another program that takes no lock: while it has the track open the save
// is refused, and one that opens it during the save waits until the save
// is done.
TEST(SaveWhileOthersWrite, NoOtherProcessHasTheTrackOpenWhileItIsWritten) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, kBefore);
    {
        const Loaded loaded = Load(path);
        testing::LockedByOtherProcess other(path, testing::Hold::WithoutLock);
        EXPECT_EQ(Save(path, loaded), FileProblem::CannotOpen);
        EXPECT_EQ(ReadFile(path), kBefore);
    }

    const Loaded loaded = Load(path);
    int seen[2];
    ASSERT_EQ(::pipe(seen), 0);
    pid_t reader = -1;
    int nonBlockingOpen = -1;
    sys::faults::ArmAction(1, [&] {
        // Asked not to wait, another open is refused right now...
        const pid_t prober = ::fork();
        if (prober == 0) {
            CloseInheritedFiles({});
            ::_exit(::open(path.c_str(), O_RDONLY | O_NONBLOCK) < 0 && errno == EWOULDBLOCK ? 0 : 1);
        }
        int status = 0;
        ::waitpid(prober, &status, 0);
        nonBlockingOpen = WIFEXITED(status) ? WEXITSTATUS(status) : 2;
        // ...and an ordinary one waits, then sees the whole save. It says
        // when it has let the save's descriptors go, which hold its lease.
        int letGo[2];
        ASSERT_EQ(::pipe(letGo), 0);
        reader = ::fork();
        if (reader == 0) {
            CloseInheritedFiles({seen[1], letGo[1]});
            if (::write(letGo[1], "", 1) != 1) ::_exit(1);
            ::close(letGo[1]);
            const int fd = ::open(path.c_str(), O_RDONLY);
            char bytes[256];
            const ssize_t got = fd < 0 ? -1 : ::read(fd, bytes, sizeof bytes);
            if (got > 0 && ::write(seen[1], bytes, static_cast<std::size_t>(got)) != got) ::_exit(1);
            ::_exit(0);
        }
        ::close(letGo[1]);
        char byte;
        EXPECT_EQ(::read(letGo[0], &byte, 1), 1);
        ::close(letGo[0]);
    }, Call::Write);
    EXPECT_EQ(Save(path, loaded), std::nullopt);
    sys::faults::Disarm();
    ::close(seen[1]);
    std::string read;
    char bytes[256];
    for (ssize_t got; (got = ::read(seen[0], bytes, sizeof bytes)) > 0;) read.append(bytes, static_cast<std::size_t>(got));
    ::close(seen[0]);
    ::waitpid(reader, nullptr, 0);
    EXPECT_EQ(nonBlockingOpen, 0) << "another process opened the track during the save";
    EXPECT_EQ(read, kSaved);
    EXPECT_EQ(ReadFile(path), kSaved);
}

// Root's track kBefore, which "nobody" may write but not lease, as on a
// partition mounted root-owned with mode 0777.
std::string UnleasableTrack(const TempDir& dir) {
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir / "t.trk";
    WriteFile(path, kBefore);
    ::chmod(path.c_str(), 0666);
    return path;
}

// Where the system grants no lease (here: another owner's track), other
// programs may write meanwhile; what they did is found after the writes.
TEST(SaveWhileOthersWrite, WithoutALeaseAnotherProgramsWritingIsReported) {
    struct Case {
        const char* name;
        Call before;
        long nth;
        std::function<void(const std::string&)> meddle;
        std::string after;  // the track when the save has failed
    };
    const Case cases[] = {
        // The first seek is the first write's: the checks read at an offset.
        {"cut short between the checks and a write", Call::Seek, 1,
         [](const std::string& path) { (void)::truncate(path.c_str(), 4); }, kBefore.substr(0, 4)},
        {"a written value rewritten before the flush", Call::Sync, 1,
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY);
             (void)::pwrite(fd, "x", 1, 18);
             ::close(fd);
         },
         "..ExternalLabels=\"x\"..AwacsView=\"0\".."},
        {"grown before the flush", Call::Sync, 1,
         [](const std::string& path) {
             const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
             (void)::write(fd, "++", 2);
             ::close(fd);
         },
         kSaved + "++"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = UnleasableTrack(dir);
        const int status = testing::RunAsNobody([&] {
            const Loaded loaded = Load(path);
            sys::faults::ArmAction(c.nth, [&] { c.meddle(path); }, c.before);
            return Save(path, loaded) == FileProblem::ChangedWhileSaved ? 0 : 1;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadFile(path), c.after) << "a save never makes a track longer";
    }
}

// Another program rewrites the track in place, same size, with no lease to
// keep it out, on a file system whose times may tell nothing (exFAT keeps
// whole seconds, some FAT drivers never move them on such a write): the
// content itself gives it away, before the save writes, after it, and at
// the next save.
TEST(SaveWhileOthersWrite, ASameSizeRewriteIsFoundWhateverTheTimesSay) {
    struct Case {
        const char* name;
        std::optional<Call> before;  // none: between the read and the save
        long nth;
        bool timesHidden;
        std::optional<FileProblem> kind;  // none: the save went through, and the next one refuses
        std::string after;
    };
    const std::string rewritten = "x" + kBefore.substr(1), savedThenRewritten = "x" + kSaved.substr(1);
    const Case cases[] = {
        {"between the read and the save, times kept", std::nullopt, 0, false, FileProblem::ChangedSinceOpened,
         rewritten},
        {"between the read and the save, no times", std::nullopt, 0, true, FileProblem::ChangedSinceOpened, rewritten},
        // The first seek is the first write's.
        {"beside the entries after the checks, before the first write", Call::Seek, 1, true,
         FileProblem::ChangedWhileSaved, savedThenRewritten},
        // The second open is the check's after the close.
        {"as the save opens the track again after its close", Call::Open, 2, true, FileProblem::ChangedWhileSaved,
         savedThenRewritten},
        // The second close is the check's own, once it has read the track.
        {"after the save's last check", Call::Close, 2, true, std::nullopt, savedThenRewritten},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = UnleasableTrack(dir);
        const int status = testing::RunAsNobody([&] {
            sys::faults::HideTimes(c.timesHidden);
            const Loaded loaded = Load(path);
            const auto rewrite = [&] {
                const int fd = ::open(path.c_str(), O_WRONLY);
                const bool done = ::pwrite(fd, "x", 1, 0) == 1;
                ::close(fd);
                if (!done) ::_exit(3);
            };
            if (c.before)
                sys::faults::ArmAction(c.nth, rewrite, *c.before);
            else
                rewrite();
            std::optional<TrackVersion> saved;
            std::optional<FileProblem> kind;
            try {
                TrackWriter writer(path, loaded.version);
                WriteTrackOptions(writer, loaded.changes, false);
                saved = writer.Version();
            } catch (const FileError& error) {
                kind = error.kind();
            }
            if (c.before && !sys::faults::Fired()) return 4;
            sys::faults::Disarm();
            if (kind != c.kind) return 1;
            // The version the save gave is what it read and wrote, not what
            // the name holds by then.
            if (saved && Save(path, {loaded.changes, *saved}) != FileProblem::ChangedSinceOpened) return 2;
            return 0;
        });
        EXPECT_EQ(status, 0);
        EXPECT_EQ(ReadFile(path), c.after);
    }
}
#endif

}  // namespace
}  // namespace kesp
