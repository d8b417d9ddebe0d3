// Past the system's lease-break time another program that asked for the
// track gets it, lease or no lease. A save held up that long (stopped with
// Ctrl-Z, or on a slow device) must not go on writing, nor report success.
//
// The break time is the system's own setting (/proc/sys/fs/lease-break-time),
// shortened here for the test and put back after it: these tests run alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>

#include "TrackFixtures.h"
#include "kesp/FileError.h"
#include "kesp/TrackOptions.h"
#include "sys/Faults.h"

namespace kesp {
namespace {

using sys::faults::Call;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kBreakTime = "/proc/sys/fs/lease-break-time";

class ShortLeaseBreakTime {
public:
    explicit ShortLeaseBreakTime(int seconds) {
        std::ifstream(kBreakTime) >> saved_;
        std::ofstream(kBreakTime) << seconds;
    }
    ~ShortLeaseBreakTime() { std::ofstream(kBreakTime) << saved_; }
    ShortLeaseBreakTime(const ShortLeaseBreakTime&) = delete;
    ShortLeaseBreakTime& operator=(const ShortLeaseBreakTime&) = delete;

private:
    int saved_ = 45;
};

// Another program that opens the track for writing, waits as long as the
// system makes it, then writes an "x" at `at` (unless `writes` is false:
// it only opens the track) and ends. With `lateNotice`, the save takes the
// system's notice (SIGIO) only once it goes on, as a process stopped
// meanwhile does.
void WaitOutTheLeaseAndWrite(const std::string& path, off_t at, bool lateNotice, bool writes = true) {
    sigset_t notice, before;
    ::sigemptyset(&notice);
    ::sigaddset(&notice, SIGIO);
    if (lateNotice) ::sigprocmask(SIG_BLOCK, &notice, &before);
    const pid_t other = ::fork();
    if (other == 0) {
        for (int fd = 3; fd < 1024; ++fd) ::close(fd);  // the save's descriptor is not the other program's
        const int fd = ::open(path.c_str(), O_WRONLY);
        ::_exit(fd >= 0 && (!writes || ::pwrite(fd, "x", 1, at) == 1) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(other, &status, 0);
    if (lateNotice) ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(SaveLease, AnotherProgramThatWaitedOutTheLeaseStopsTheSave) {
    const std::string before = "..ExternalLabels=\"0\"..AwacsView=\"1\"..";
    struct Case {
        const char* name;
        Call held;  // the save is held up just before this call
        long nth;
        bool lateNotice;
        bool written;  // whether the save's values were written by then
        std::string after;
        bool writes = true;  // whether the other program writes, or only opens the track
    };
    const Case cases[] = {
        // Held right after the lease was granted: its age counts from before
        // it was asked for, and the system says it is gone.
        {"right after the lease was granted", Call::Lock, 1, false, false, before, false},
        // The second lease call is the check before the first write; the
        // first took the lease.
        {"before the first write", Call::Lease, 2, false, false, "x.ExternalLabels=\"0\"..AwacsView=\"1\".."},
        {"before the first write, the notice taken late", Call::Lease, 2, true, false,
         "x.ExternalLabels=\"0\"..AwacsView=\"1\".."},
        {"after the writes", Call::Sync, 1, false, true, "x.ExternalLabels=\"1\"..AwacsView=\"0\".."},
    };
    ShortLeaseBreakTime shortened(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "t.trk";
        WriteFile(path, before);
        sys::ChangeStamp loaded;
        const auto states = ReadTrackOptions(path, &loaded);
        const std::vector<ValueChange> changes = {{states[1].entry, states[1].markerPosition, '0', '1'},
                                                  {states[3].entry, states[3].markerPosition, '1', '0'}};
        sys::faults::ArmAction(c.nth, [&] { WaitOutTheLeaseAndWrite(path, 0, c.lateNotice, c.writes); }, c.held);
        std::optional<FileError> error;
        try {
            WriteTrackOptions(path, changes, false, loaded);
        } catch (const FileError& failure) {
            error = failure;
        }
        EXPECT_TRUE(sys::faults::Fired());
        sys::faults::Disarm();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->kind(), FileProblem::OpenedWhileSaved);
        EXPECT_EQ(error->progress().written > 0, c.written);
        EXPECT_EQ(ReadFile(path), c.after);
    }
}

}  // namespace
}  // namespace kesp
