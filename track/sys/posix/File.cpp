// POSIX file services. The exclusive modes take a non-blocking flock() for as
// long as the file is open; the shared mode takes a shared one. Where the
// file system offers no locks we go on without one.
//
// flock() binds only programs that take it too. So that no other program
// writes while a track is written, the writing mode first takes a write
// lease on Linux: it is refused while any other process has the file open,
// and any open or truncation by another process then waits until the file is
// closed here. Where the system grants no lease (another owner's file
// without the capability, a file system without leases) the flock() alone
// remains.
#include "kesp/File.h"

#include <dirent.h>
#include <cerrno>
#include <dirent.h>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "sys/Faults.h"
#include "sys/SystemCalls.h"

namespace kesp::sys {
namespace {

Cause CauseOf(int code) {
    switch (code) {
    case ENOENT: return Cause::NotFound;
    case ENOTDIR: return Cause::BadPath;
    case EISDIR: return Cause::NotRegularFile;
    case EMFILE:
    case ENFILE: return Cause::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return Cause::AccessDenied;
    case EWOULDBLOCK: return Cause::Locked;
    case ENAMETOOLONG: return Cause::NameTooLong;
    case EFBIG: return Cause::FileSizeLimit;
    case ENOSPC: return Cause::DiskFull;
    case ENOTCONN: return Cause::Disconnected;
    default: return Cause::Other;
    }
}

Error Failure(int code) { return Error{CauseOf(code), code}; }

// Runs one system call through the fault hook. `call` returns -1 and sets
// errno on failure; interrupted calls are restarted.
template <typename SystemCall>
Error Checked(faults::Call kind, SystemCall&& call) {
    return faults::Through(kind, [&](bool) -> Error {
        for (;;) {
            if (call() != -1) return {};
            if (errno != EINTR) return Failure(errno);
        }
    });
}

bool LocksUnsupported(int code) { return code == ENOLCK || code == EOPNOTSUPP || code == ENOSYS || code == EINVAL; }

FileId IdOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// Write permission for nobody at all: such a file is not written even by a
// caller whom the system would let (root), as on systems where the
// read-only attribute binds everyone.
bool NobodyMayWrite(const struct stat& info) { return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

#ifdef F_SETLEASE
std::int64_t MonotonicMilliseconds() {
    struct timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The system tells a lease holder that another process waits for the file
// with SIGIO, whose default action ends the process. Nothing is done when it
// comes: a signal may be handled long after it was sent (a stopped process
// takes it only once it goes on), so whether the lease still holds is asked
// of the system, and of the clock, before the save writes and before it
// reports. A handler of its own, not SIG_IGN, so that programs this one
// starts do not inherit the signal ignored. Set once, and only where the
// program left the default.
void NoteLeaseBreaks(int) {}

void HandleLeaseNotices() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction noted {};
            noted.sa_handler = NoteLeaseBreaks;
            ::sigemptyset(&noted.sa_mask);
            noted.sa_flags = SA_RESTART;
            ::sigaction(SIGIO, &noted, nullptr);
        }
    });
}

// How long the system lets another process wait for a leased file before it
// takes the lease away: /proc/sys/fs/lease-break-time, in seconds.
std::optional<std::int64_t> LeaseBreakMilliseconds() {
    const int fd = ::open("/proc/sys/fs/lease-break-time", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char text[32] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return std::nullopt;
    char* end = nullptr;
    const long seconds = std::strtol(text, &end, 10);
    if (end == text || seconds < 0) return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1000;
}

std::optional<std::int64_t> FirstLeaseBreakMilliseconds() {
    static const std::optional<std::int64_t> first = LeaseBreakMilliseconds();
    return first;
}

bool LeaseUnsupported(int code) { return code == EACCES || code == EPERM || LocksUnsupported(code); }

// `since`: when a granted lease was asked for; none where no lease can be
// had, and the flock() alone remains.
Error TakeWriteLease(int fd, std::optional<std::int64_t>& since) {
    HandleLeaseNotices();
    since.reset();
    // Taken before the lease is asked for: a process held up right after the
    // grant (stopped, or never scheduled) must count that time against the
    // lease, which another process may have been breaking all along.
    const std::int64_t asked = MonotonicMilliseconds();
    if (auto error = Checked(faults::Call::Lease, [&] { return ::fcntl(fd, F_SETLEASE, F_WRLCK); })) {
        if (!LeaseUnsupported(error.code)) return error;
        return {};
    }
    since = asked;
    (void)FirstLeaseBreakMilliseconds();
    return {};
}
#else
Error TakeWriteLease(int, std::optional<std::int64_t>& since) {
    since.reset();
    return {};
}
#endif

std::int64_t Nanoseconds(std::int64_t seconds, std::int64_t nanoseconds) { return seconds * 1000000000 + nanoseconds; }


}  // namespace

#ifdef KESP_FAULT_HOOK
Error faults::SystemError(long code) { return Failure(static_cast<int>(code)); }
#endif

PathKind Classify(const std::string& path) {
    struct stat info {};
    if (path.empty()) return PathKind::Missing;
    if (::stat(path.c_str(), &info) != 0) return errno == ENAMETOOLONG ? PathKind::TooLong : PathKind::Missing;
    if (S_ISREG(info.st_mode)) return PathKind::RegularFile;
    if (S_ISDIR(info.st_mode)) return PathKind::Directory;
    return PathKind::Other;
}

Error ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(path.c_str()), ::closedir);
    if (!directory) return Failure(errno);
    const int fd = ::dirfd(directory.get());
    for (;;) {
        errno = 0;
        const dirent* found = ::readdir(directory.get());
        if (!found) return errno == 0 ? Error{} : Failure(errno);
        const std::string name = found->d_name;
        if (name == "." || name == "..") continue;
        DirectoryEntry entry{name};
        // The listing tells most entries' kind itself; only links, and file
        // systems that tell nothing, are asked.
        unsigned char type = found->d_type;
        struct stat info {};
        if (type == DT_UNKNOWN && ::fstatat(fd, found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : DT_REG;
        entry.link = type == DT_LNK;
        entry.directory =
            type == DT_DIR || (entry.link && ::fstatat(fd, found->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode));
        entries.push_back(std::move(entry));
    }
}

Error ReadToEnd(const std::string& path, std::string& bytes) {
    int fd = STDIN_FILENO;
    if (!path.empty()) {
        if (auto error = Checked(faults::Call::Open, [&] { return fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }))
            return error;
    }
    Error error;
    char buffer[1 << 16];
    for (std::size_t got = 1; !error && got > 0;) {
        error = native::ReadOnce(fd, std::nullopt, buffer, sizeof buffer, got);
        if (!error) bytes.append(buffer, got);
    }
    if (fd != STDIN_FILENO) ::close(fd);
    return error;
}

Error IdentityOf(const std::string& path, FileId& id) {
    struct stat info {};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::stat(path.c_str(), &info); })) return error;
    id = IdOf(info);
    return {};
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || IsAbsolute(path)) return path;
    std::string directory(PATH_MAX, '\0');
    while (::getcwd(directory.data(), directory.size()) == nullptr) {
        if (errno != ERANGE) return path;  // no working directory to name: the name stays as given
        directory.resize(directory.size() * 2);
    }
    directory.resize(std::char_traits<char>::length(directory.c_str()));
    return directory == "/" ? "/" + path : directory + "/" + path;
}

Error File::Open(const std::string& path, OpenMode mode, File& out, std::int64_t* size) {
    const int access = mode == OpenMode::ReadWriteExclusive ? O_RDWR : O_RDONLY;
    int fd = -1;
    // O_NONBLOCK so that opening a FIFO cannot wait for a writer; it has no
    // effect on a regular file.
    if (auto error = Checked(faults::Call::Open, [&] {
            return fd = ::open(path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        })) {
        // A socket cannot be opened at all; say what it is rather than why.
        if ((error.code == ENXIO || error.code == EOPNOTSUPP) && Classify(path) == PathKind::Other)
            return Error{Cause::NotRegularFile, error.code};
        return error;
    }
    File file(fd);

    struct stat info {};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::fstat(fd, &info); })) return error;
    if (!S_ISREG(info.st_mode)) return Error{Cause::NotRegularFile, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
    if (size) *size = info.st_size;
    if (mode == OpenMode::ReadWriteExclusive) {
        if (NobodyMayWrite(info)) return Error{Cause::AccessDenied, EACCES};
        if (auto error = TakeWriteLease(fd, file.heldSince_)) return error;
    }

    if (mode != OpenMode::ReadUnlocked) {
        const int lock = (mode == OpenMode::ReadShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
        if (auto error = Checked(faults::Call::Lock, [&] { return ::flock(fd, lock); }))
            if (!LocksUnsupported(error.code)) return error;
    }

    out = std::move(file);
    return {};
}

Error File::Size(std::int64_t& size) const {
    struct stat info {};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::fstat(static_cast<int>(handle_), &info); }))
        return error;
    size = info.st_size;
    return {};
}

Error File::Identity(FileId& id) const {
    struct stat info {};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::fstat(static_cast<int>(handle_), &info); }))
        return error;
    id = IdOf(info);
    return {};
}

namespace {
// statx() where the system has it, for the birth time; fstat() elsewhere.
Error StampThrough(int fd, ChangeStamp& stamp) {
#ifdef STATX_BTIME
    struct statx info {};
    bool unsupported = false;
    if (auto error = Checked(faults::Call::Stat, [&] {
            const int result = ::statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &info);
            if (result != 0 && (errno == ENOSYS || errno == EINVAL)) {
                unsupported = true;
                return 0;
            }
            return result;
        }))
        return error;
    if (!unsupported) {
        stamp.id = {static_cast<std::uint64_t>(::makedev(info.stx_dev_major, info.stx_dev_minor)),
                    static_cast<std::uint64_t>(info.stx_ino)};
        stamp.size = static_cast<std::int64_t>(info.stx_size);
        stamp.born = (info.stx_mask & STATX_BTIME) ? Nanoseconds(info.stx_btime.tv_sec, info.stx_btime.tv_nsec) : 0;
        stamp.changed = Nanoseconds(info.stx_ctime.tv_sec, info.stx_ctime.tv_nsec);
        stamp.modified = Nanoseconds(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
        return {};
    }
#endif
    struct stat plain {};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::fstat(fd, &plain); }))
        return error;
    stamp.id = IdOf(plain);
    stamp.size = plain.st_size;
    stamp.born = 0;
    stamp.changed = Nanoseconds(plain.st_ctim.tv_sec, plain.st_ctim.tv_nsec);
    stamp.modified = Nanoseconds(plain.st_mtim.tv_sec, plain.st_mtim.tv_nsec);
    return {};
}
}  // namespace

Error File::Stamp(ChangeStamp& stamp) const {
    const Error error = StampThrough(static_cast<int>(handle_), stamp);
    faults::Stamped(stamp);
    return error;
}



// Another process that opens a leased file waits until the lease is given up
// or the system's break time has run out since it asked. F_GETLEASE reads as
// the lease to come: none (F_UNLCK) once a process that would write waits,
// or got in past the break time, which it cannot tell apart; the save stops
// then, whatever the clock says. A reader that waits (F_RDLCK) is kept out
// while the break time has not run out: no break can begin before the lease
// was asked for, so while less than the break time has passed since then,
// less a second's margin for the system's own clock, none can have run out.
Error File::StillExclusive() const {
#ifdef F_SETLEASE
    if (!heldSince_) return {};
    int lease = F_UNLCK;
    if (auto error = Checked(faults::Call::Lease,
                             [&] { return lease = ::fcntl(static_cast<int>(handle_), F_GETLEASE); }))
        return error;
    if (lease == F_WRLCK) return {};
    if (lease != F_RDLCK) return Error{Cause::Locked, EWOULDBLOCK};
    // The system takes the time in force when the break began: the shorter
    // of now's and the one this process first saw covers a change meanwhile.
    const std::optional<std::int64_t> firstSeen = FirstLeaseBreakMilliseconds();
    std::optional<std::int64_t> breakTime = LeaseBreakMilliseconds();
    if (!breakTime || !firstSeen) breakTime.reset();
    else breakTime = std::min(*breakTime, *firstSeen);
    constexpr std::int64_t kMargin = 1000;
    if (breakTime && MonotonicMilliseconds() - *heldSince_ < *breakTime - kMargin) return {};
    return Error{Cause::Locked, EWOULDBLOCK};
#else
    return {};
#endif
}

Error File::Seek(std::int64_t offset) {
    return Checked(faults::Call::Seek, [&] { return ::lseek(static_cast<int>(handle_), offset, SEEK_SET) < 0 ? -1 : 0; });
}

// On Linux, an open of its own on the same file, through the handle's entry
// in /proc: the system then reads ahead for each reader apart, where
// readers at several places of one shared open would make it read ahead in
// small pieces. What /proc shows is taken only where it reached this very
// file (a mount over /proc may show anything). A handle that holds a write
// lease is not opened again, as that would break its own lease; it, or a
// system without /proc, gets a descriptor of the same open file
// (positional reads need no position of their own).
Error File::Reopen(File& out) const {
    int descriptor = -1;
#ifdef __linux__
    if (!heldSince_) {
        const std::string self = "/proc/self/fd/" + std::to_string(handle_);
        if (!Checked(faults::Call::Open, [&] {
                return descriptor = ::open(self.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
            })) {
            File reopened(descriptor);
            FileId mine, reached;
            if (!Identity(mine) && !reopened.Identity(reached) && mine == reached) {
                out = std::move(reopened);
                return {};
            }
        }
    }
#endif
    if (auto error = Checked(faults::Call::Open,
                             [&] { return descriptor = ::fcntl(static_cast<int>(handle_), F_DUPFD_CLOEXEC, 0); }))
        return error;
    out = File(descriptor);
    return {};
}

Error File::ModificationTime(FileTime& time) const {
    struct stat info {};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::fstat(static_cast<int>(handle_), &info); }))
        return error;
    time = {static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
    return {};
}

Error File::SetModificationTime(const FileTime& time) {
    struct timespec times[2] = {};
    times[0].tv_nsec = UTIME_OMIT;  // the access time stays as the system keeps it
    times[1].tv_sec = static_cast<time_t>(time.whole);
    times[1].tv_nsec = static_cast<long>(time.fraction);
    return Checked(faults::Call::Times, [&] { return ::futimens(static_cast<int>(handle_), times); });
}

Error File::Sync() {
    return Checked(faults::Call::Sync, [&] { return ::fsync(static_cast<int>(handle_)); });
}

namespace native {

Error Close(std::intptr_t handle) {
    // close() is not restarted after EINTR: the descriptor is gone either way.
    if (::close(static_cast<int>(handle)) != 0 && errno != EINTR) return Failure(errno);
    return {};
}

// Restarted where interrupted.
Error ReadOnce(std::intptr_t handle, std::optional<std::int64_t> offset, void* buffer, std::size_t length,
               std::size_t& got) {
    for (;;) {
        const ssize_t count = offset ? ::pread(static_cast<int>(handle), buffer, length, static_cast<off_t>(*offset))
                                     : ::read(static_cast<int>(handle), buffer, length);
        if (count >= 0) {
            got = static_cast<std::size_t>(count);
            return {};
        }
        if (errno != EINTR) return Failure(errno);
    }
}

Error WriteSome(std::intptr_t handle, const void* buffer, std::size_t length, std::size_t& written) {
    ssize_t count = 0;
    if (auto error = Checked(faults::Call::Write,
                             [&] { return count = ::write(static_cast<int>(handle), buffer, length); }))
        return error;
    if (count == 0) return Failure(EIO);
    written = static_cast<std::size_t>(count);
    return {};
}

std::optional<std::string> ParentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return std::nullopt;
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string WithSeparator(const std::string& folder) { return folder.ends_with('/') ? folder : folder + "/"; }

}  // namespace native

}  // namespace kesp::sys
