// POSIX file services. The exclusive modes take a non-blocking flock() for as
// long as the file is open; the shared mode takes a shared one. Where the
// file system offers no locks we go on without one.
#include "sys/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "sys/Faults.h"

namespace kesp::sys {
namespace {

Cause CauseOf(int code) {
    switch (code) {
    case ENOENT: return Cause::NotFound;
    case ENOTDIR: return Cause::BadPath;
    case EMFILE:
    case ENFILE: return Cause::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return Cause::AccessDenied;
    case EWOULDBLOCK: return Cause::Locked;
    default: return Cause::Other;
    }
}

Error Failure(int code) { return Error{CauseOf(code), code}; }

// Runs one system call through the fault hook. `call` returns -1 and sets
// errno on failure; interrupted calls are restarted.
template <typename SystemCall>
auto Checked(faults::Call kind, SystemCall&& call) -> decltype(call()) {
    for (;;) {
        int injected = 0;
        if (auto fault = faults::Next(kind, injected)) {
            if (*fault == faults::Fault::Interrupt) {
                errno = EINTR;
                continue;
            }
            if (*fault == faults::Fault::Fail) {
                errno = injected;
                return -1;
            }
        }
        auto result = call();
        if (result == -1 && errno == EINTR) continue;
        return result;
    }
}

bool LocksUnsupported(int code) { return code == ENOLCK || code == EOPNOTSUPP || code == ENOSYS || code == EINVAL; }

}  // namespace

PathKind Classify(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return PathKind::Missing;
    if (S_ISREG(info.st_mode)) return PathKind::RegularFile;
    if (S_ISDIR(info.st_mode)) return PathKind::Directory;
    return PathKind::Other;
}

bool ParentDirectoryExists(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;  // the working directory
    return Classify(slash == 0 ? "/" : path.substr(0, slash)) == PathKind::Directory;
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        if (handle_ >= 0) ::close(static_cast<int>(handle_));
        handle_ = std::exchange(other.handle_, -1);
    }
    return *this;
}

File::~File() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Error File::Open(const std::string& path, OpenMode mode, File& out) {
    const int access = mode == OpenMode::ReadWriteExclusive ? O_RDWR : O_RDONLY;
    // O_NONBLOCK so that opening a FIFO cannot wait for a writer; it has no
    // effect on a regular file.
    const int fd = Checked(faults::Call::Open, [&] {
        return ::open(path.c_str(), access | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    });
    if (fd < 0) {
        // A socket cannot be opened at all; say what it is rather than why.
        const int code = errno;
        if ((code == ENXIO || code == EOPNOTSUPP) && Classify(path) == PathKind::Other)
            return Error{Cause::NotRegularFile, code};
        return Failure(code);
    }
    File file(fd);

    struct stat info {};
    if (Checked(faults::Call::Stat, [&] { return ::fstat(fd, &info); }) != 0) return Failure(errno);
    if (!S_ISREG(info.st_mode)) return Error{Cause::NotRegularFile, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};

    const int lock = (mode == OpenMode::ReadShared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (Checked(faults::Call::Lock, [&] { return ::flock(fd, lock); }) != 0 && !LocksUnsupported(errno))
        return Failure(errno);

    out = std::move(file);
    return {};
}

Error File::Size(std::int64_t& size) const {
    struct stat info {};
    if (Checked(faults::Call::Stat, [&] { return ::fstat(static_cast<int>(handle_), &info); }) != 0)
        return Failure(errno);
    size = info.st_size;
    return {};
}

Error File::Seek(std::int64_t offset) {
    if (Checked(faults::Call::Seek, [&] { return ::lseek(static_cast<int>(handle_), offset, SEEK_SET); }) < 0)
        return Failure(errno);
    return {};
}

Error File::Read(void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    int injected = 0;
    std::size_t asked = length;
    const auto fault = faults::Next(faults::Call::Read, injected);
    if (fault == faults::Fault::Fail) return Failure(injected);
    if (fault == faults::Fault::ShortRead) asked = length / 2;
    ssize_t count;
    do {
        count = ::read(static_cast<int>(handle_), buffer, asked);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return Failure(errno);
    got = static_cast<std::size_t>(count);
    return {};
}

Error File::Write(const void* buffer, std::size_t length) {
    const auto* bytes = static_cast<const char*>(buffer);
    while (length > 0) {
        const ssize_t count =
            Checked(faults::Call::Write, [&] { return ::write(static_cast<int>(handle_), bytes, length); });
        if (count < 0) return Failure(errno);
        if (count == 0) return Failure(EIO);
        bytes += count;
        length -= static_cast<std::size_t>(count);
    }
    return {};
}

Error File::Sync() {
    if (Checked(faults::Call::Sync, [&] { return ::fsync(static_cast<int>(handle_)); }) != 0) return Failure(errno);
    return {};
}

Error File::Close() {
    const int fd = static_cast<int>(std::exchange(handle_, -1));
    if (fd < 0) return {};
    int injected = 0;
    const auto fault = faults::Next(faults::Call::Close, injected);
    // close() is not restarted after EINTR: the descriptor is gone either way.
    const int result = ::close(fd);
    if (fault == faults::Fault::Fail) return Failure(injected);
    if (result != 0 && errno != EINTR) return Failure(errno);
    return {};
}

}  // namespace kesp::sys
