// The helpers that work through POSIX calls: other processes, locks,
// rights and files that are no track.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "TrackFixtures.h"

namespace kesp::testing {

// Two pipes keep the processes in step: the child sends one byte over the first once it holds the
// file or has failed, and the constructor waits for it; the second keeps the child alive until the
// destructor. The flock() call waits for its turn, so a conflicting lock held elsewhere would hold
// up the constructor too.
LockedByOtherProcess::LockedByOtherProcess(const std::string& path, Hold hold) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    holder_ = child;
    if (child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        // Opened after the fork, so that the lock belongs to the child alone; a descriptor opened
        // before it would share its lock with this process.
        const int fd = ::open(path.c_str(), O_RDONLY);
        const bool locked = hold == Hold::WithoutLock || ::flock(fd, hold == Hold::Exclusively ? LOCK_EX : LOCK_SH) == 0;
        const char ok = fd >= 0 && locked ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        char ignored;
        // No byte is ever sent: the read returns 0 once every write end is closed, which is why
        // the child closed its own copy above. A negative result, as from a signal, just repeats
        // the read.
        while (::read(release[0], &ignored, 1) < 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = '0';
    // With this process's write end closed, a child that dies without answering gives end of file
    // here instead of an endless wait.
    const bool answered = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    if (!answered || ok != '1') throw std::runtime_error("the other process could not lock " + path);
}

// Closing the write end lets the child end, and waiting for it ensures that its lock is gone when
// the destructor returns.
LockedByOtherProcess::~LockedByOtherProcess() {
    ::close(release_);
    int status = 0;
    ::waitpid(static_cast<pid_t>(holder_), &status, 0);
}

HostilePaths::HostilePaths(const TempDir& dir) {
    WriteFile(dir / "file", "x");
    ::mkdir((dir / "dir").c_str(), 0755);
    ::mkfifo((dir / "fifo").c_str(), 0644);
    if (::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()) != 0 ||
        ::symlink((dir / "loop").c_str(), (dir / "loop").c_str()) != 0)
        throw std::runtime_error("symlink failed");
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // The braces zero the path and the copy below stops one byte short of its end, so a NUL closes
    // the name; the directory's path must be short enough for the whole name to fit.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (dir / "socket").copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    const std::string huge = dir / "huge.trk";
    WriteFile(huge, "x");
    // 2^31 bytes is the smallest length that is no longer below 2 GiB; the shift is done in 64
    // bits because it would not fit an int.
    if (::truncate(huge.c_str(), std::int64_t{1} << 31) != 0) throw std::runtime_error("truncate failed");
    cases_ = {
        {dir / "dir", dir / "dir is not a regular file"},
        {dir / "fifo", dir / "fifo is not a regular file"},  // and does not wait for a writer
        {"/dev/zero", "/dev/zero is not a regular file"},    // and does not read for ever
        {dir / "socket", dir / "socket is not a regular file"},
        {dir / "missing.trk", "File not found"},
        {dir / "dangling", "File not found"},
        {dir / "loop", "I/O error 40"},
        {dir / "file/x.trk", "Invalid filename"},
        {dir / "no/such/dir.trk", "Invalid filename"},
        {dir / std::string(300, 'n'), "The name is too long"},
        {huge, huge + " is too large: a track must be smaller than 2 GiB"},
    };
}

HostilePaths::~HostilePaths() { ::close(listener_); }

// An exit status keeps just the low eight bits, so `body` should return 0 to 255 and leave 98
// free: a 256 would come back as 0.
int RunInChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(body());
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

int RunAsNobody(const std::function<int()>& body) {
    return RunInChild([&] {
        const passwd* nobody = ::getpwnam("nobody");
        // The user goes last: once root's user ID is given up, the process may no longer change
        // its groups.
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)
            return 99;
        return body();
    });
}

int RunWithReadOnlyFile(const std::string& path, const std::function<int()>& body) {
    ::chmod(path.c_str(), 0644);
    return RunAsNobody(body);
}

int OpenDescriptorCount(const std::string& under) {
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        // The added slash keeps a sibling out: below /tmp/a, a file in /tmp/ab does not count. A
        // link that cannot be read gives an empty target, which counts only when no directory is
        // asked for.
        if (under.empty() || target.rfind(under + "/", 0) == 0) ++count;
    }
    return under.empty() ? count - 1 : count;  // less the iterator's own
}

}  // namespace kesp::testing
