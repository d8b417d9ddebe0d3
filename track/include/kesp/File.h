// The operating system's file services behind one small neutral interface.
// What every system shares is in sys/File.cpp, the rest in one file per
// system (sys/posix/File.cpp, sys/windows/File.cpp); nothing above
// this layer sees a system header or a system error number's meaning.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kesp::sys {

// What went wrong, in terms every system can map its own errors onto.
enum class Cause {
    None,
    NotFound,          // the file itself does not exist
    BadPath,           // a directory of the path is missing or is not a directory
    TooManyOpenFiles,
    AccessDenied,
    Locked,            // another process holds the file
    NotRegularFile,    // a directory, FIFO, device or socket
    InvalidName,       // a name the system cannot take: on Windows, one that is not valid UTF-8
    InvalidSyntax,     // a name the system refuses as written: on Windows, one holding * ? < > | or "
    NameTooLong,       // longer than the system takes
    FileSizeLimit,     // a write past the process's file-size limit (ulimit -f)
    DiskFull,
    Disconnected,      // the file system or share behind the file went away
    Other,
};

struct Error {
    Cause cause = Cause::None;
    int code = 0;  // the system's own error number, for messages
    explicit operator bool() const { return cause != Cause::None; }
};

// TooLong: a name longer than the system takes, which names nothing.
enum class PathKind { Missing, RegularFile, Directory, Other, TooLong };

// Which file a name or a handle means: device and inode on POSIX systems,
// volume serial number and file index on Windows. Two opens of one name
// reach the same file only when their identities are equal.
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// What tells one version of a file from another: its identity, size and
// times. A file deleted and written anew may get the old identity back (file
// systems reuse inode numbers), and one rewritten in place keeps it, but
// neither keeps its birth or change time. Times are in the system's own
// ticks: nanoseconds on POSIX systems, 100 nanoseconds on Windows; `born` is
// 0 where the file system keeps no birth time.
struct ChangeStamp {
    FileId id;
    std::int64_t size = 0;
    std::int64_t born = 0;
    std::int64_t changed = 0;  // the last change of its data or of what the system keeps of it
    std::int64_t modified = 0;
    friend bool operator==(const ChangeStamp&, const ChangeStamp&) = default;
};

// The identity of the file `path` names now, after links.
[[nodiscard]] Error IdentityOf(const std::string& path, FileId& id);

// Whether `path` names the same file whatever the working directory.
bool IsAbsolute(const std::string& path);

// `path` made absolute against the working directory of this moment, so
// that a later change of directory cannot make it name another file.
std::string AbsolutePath(const std::string& path);

// What the path names after following links; anything unreachable is Missing.
PathKind Classify(const std::string& path);

// An entry of a directory as its listing shows it.
struct DirectoryEntry {
    std::string name;        // on Windows UTF-8
    bool directory = false;  // after a link
    bool link = false;       // a symbolic link; on Windows any such reparse point, a junction too
    bool exactName = true;   // false where `name` is only near the system's: no valid UTF-16 on Windows
};

// The entries of the directory `path`, but "." and "..", in the system's
// order.
[[nodiscard]] Error ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries);

// Every byte of the file `path`, read to its end, or with an empty `path`
// of standard input: of any kind that ends, a pipe too, so not through File.
[[nodiscard]] Error ReadToEnd(const std::string& path, std::string& bytes);

enum class OpenMode {
    ReadShared,          // others may read and write meanwhile
    // The same, and no lock is taken: a look that another program's lock
    // must not refuse, such as a save's own check of what it wrote.
    ReadUnlocked,
    ReadExclusive,       // no other process may hold the file meanwhile
    // Also refused for a file that nobody may write (no write permission at
    // all, or the read-only attribute), whoever the caller is. Where the
    // system can, no other process may open the file until it is closed.
    ReadWriteExclusive,
};

// A file's last modification time, in the system's own units: seconds and
// nanoseconds on POSIX systems, 100-nanosecond ticks on Windows.
struct FileTime {
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    friend bool operator==(const FileTime&, const FileTime&) = default;
};

// A move-only open file. Its destructor closes it and never throws; Close()
// reports what closing found.
class File {
public:
    File() = default;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    // Opens only regular files; anything else fails with NotRegularFile
    // before it could block (a FIFO) or never end (a device).
    // `size`, when given, receives the file's size at its open, from the
    // look that tells its kind where the system has one.
    [[nodiscard]] static Error Open(const std::string& path, OpenMode mode, File& out, std::int64_t* size = nullptr);

    [[nodiscard]] Error Size(std::int64_t& size) const;
    [[nodiscard]] Error Identity(FileId& id) const;
    [[nodiscard]] Error Stamp(ChangeStamp& stamp) const;
    // For a file opened ReadWriteExclusive: fails with Locked once another
    // process has opened the file meanwhile, where the system can tell
    // (a write lease on Linux is broken by any other open; Windows lets no
    // other open through at all).
    [[nodiscard]] Error StillExclusive() const;
    [[nodiscard]] Error Seek(std::int64_t offset);
    // Reads up to `length` bytes; `got` is 0 only at the end of the file.
    [[nodiscard]] Error Read(void* buffer, std::size_t length, std::size_t& got);
    // The same at `offset`, for several threads reading one file at once;
    // where the file's own position is then is unspecified.
    [[nodiscard]] Error ReadFrom(std::int64_t offset, void* buffer, std::size_t length, std::size_t& got);
    // Another handle for reading on this one's file, reached through this
    // handle and not its name, which may mean another file by now: another
    // thread reads through it without waiting for this handle's reads.
    [[nodiscard]] Error Reopen(File& out) const;
    // Writes all `length` bytes or fails.
    [[nodiscard]] Error Write(const void* buffer, std::size_t length);
    // Waits until what was written is on stable storage.
    [[nodiscard]] Error Sync();
    // The last modification time, and setting it back (a write changes it).
    [[nodiscard]] Error ModificationTime(FileTime& time) const;
    [[nodiscard]] Error SetModificationTime(const FileTime& time);
    [[nodiscard]] Error Close();

    bool IsOpen() const { return handle_ >= 0; }

private:
    explicit File(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_ = -1;
    // Where the system's exclusive hold on the file can be lost while it is
    // open (a lease, which another program may break), when the hold was
    // asked for, on the system's monotonic clock in milliseconds; none where
    // it holds until the close (sharing) or was not had.
    std::optional<std::int64_t> heldSince_;
};

// Reads up to `length` bytes at `offset`, fewer only where the file ends.
[[nodiscard]] Error ReadAt(File& file, std::int64_t offset, void* buffer, std::size_t length, std::size_t& got);

// Whether the directory that would hold `path` exists; tells a missing file
// from a missing directory on systems that report both alike.
bool ParentDirectoryExists(const std::string& path);

// The names of the files in the folder `folder` and in its subfolders, each
// `folder`, a separator and its names below it, in no order. A link to a
// folder is not followed (on Windows no folder that is a reparse point:
// symbolic links, junctions, mount points), so that a listing never loops
// and stays inside the folder named; a link to a file is listed. A subfolder
// that cannot be read is passed over.
std::vector<std::string> FilesBelow(const std::string& folder);

}  // namespace kesp::sys
