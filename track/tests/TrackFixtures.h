// Helpers for tests that work on files: a temporary directory of the test's
// own, tracks built from readable pieces, and other processes that hold a
// file or lack the rights to it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kesp::testing {

std::string Bytes(std::string_view text);  // a std::string that may hold NUL bytes

// Tracks built from readable pieces. Junk is binary data with NUL bytes, as
// around the entries of a real track; it holds no '="', so no entry by
// accident.
std::string Junk(std::size_t length, unsigned variant = 1);
std::string Entry(const std::string& name, const std::string& value);
// The five entries among junk, the first before the first block boundary and
// the others after it.
std::string FullTrack(const char* aircraft, const char* labels, const char* external, const char* map,
                      const char* filter);
// The five entries close together among a few binary bytes; a null value
// leaves that entry out.
std::string SmallTrack(const char* aircraft, const char* labels, const char* external, const char* map,
                       const char* filter);
// Whether every byte of `now` is as `before` or as `saved`, a complete save.
bool OldOrNew(const std::string& now, const std::string& before, const std::string& saved);

// A path named by a UTF-8 string, as the program names files on every system;
// on Windows a long one in the form that takes names over 259 characters.
std::filesystem::path PathOf(const std::string& utf8);

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

void WriteFile(const std::string& path, const std::string& contents);
std::string ReadFile(const std::string& path);

// How another process holds a file: exclusively, so that no one else may
// open it; for reading, so that others may read it too; or merely open, as
// a program that takes no lock (on Windows: with all sharing, as for reading).
enum class Hold { Exclusively, ForReading, WithoutLock };

// Another process holds the file while this lives.
class LockedByOtherProcess {
public:
    LockedByOtherProcess(const std::string& path, Hold hold);
    ~LockedByOtherProcess();
    LockedByOtherProcess(const LockedByOtherProcess&) = delete;
    LockedByOtherProcess& operator=(const LockedByOtherProcess&) = delete;

private:
    std::intptr_t holder_ = -1;  // the child process, or the handle held
    int release_ = -1;
};

// The cause given while another process holds the file, as a sentence of
// its own: the scanner's text for a file held exclusively, and what follows
// "Cannot open file X." in a window.
inline constexpr const char* kHeldText = "Another program is using it; close the replay in the simulator first";

// Paths that name no track, each with the text the scanner gives for it:
// a directory, a missing file, a path through a file, a missing directory
// and a sparse file of 2 GiB; on POSIX systems also a FIFO, /dev/zero, a
// socket, a dangling link, a link loop and a name too long for the system;
// on Windows the device NUL and a pipe.
class HostilePaths {
public:
    explicit HostilePaths(const TempDir& dir);
    ~HostilePaths();
    HostilePaths(const HostilePaths&) = delete;
    HostilePaths& operator=(const HostilePaths&) = delete;

    struct Case {
        std::string path;
        std::string error;  // as the scanner words it, without a full stop
    };
    const std::vector<Case>& cases() const { return cases_; }

private:
    std::vector<Case> cases_;
    int listener_ = -1;
};

#ifndef _WIN32
// Runs `body` in a child process, for what must not touch this one (its
// limits, its signals); returns the child's exit status (`body`'s result, or
// 98 when the child did not end by itself).
int RunInChild(const std::function<int()>& body);
// Runs `body` in a child process that has dropped root's rights to those of
// "nobody"; returns the child's exit status (`body`'s result, or 99 when the
// rights could not be dropped).
int RunAsNobody(const std::function<int()>& body);
#endif

// Runs `body` where `path` is a read-only file that it may not write to:
// on POSIX as "nobody", since root writes anything; on Windows with the
// file's read-only attribute set. Returns `body`'s result.
int RunWithReadOnlyFile(const std::string& path, const std::function<int()>& body);
// What RunWithReadOnlyFile() returns, without running `body`, where the
// system lets this process write the read-only file all the same: Wine keeps
// the attribute as the file's mode bits, and root writes past those.
inline constexpr int kReadOnlyNotEnforced = -1;

// Whether taking the lock is a call of its own in the file layer; Windows
// takes it with the open, as the open's sharing mode.
#ifdef _WIN32
inline constexpr bool kLockIsACallOfItsOwn = false;
#else
inline constexpr bool kLockIsACallOfItsOwn = true;
#endif

// The first occurrence of `pattern` in `contents` the plain way: each run of
// bytes between NULs upper-cased and searched on its own. -1 when none.
long ReferenceFind(const std::string& contents, const std::string& pattern, bool matchCase);

// A case's description as a test name: its letters and digits.
std::string TestName(const char* description);

// How many file descriptors this process has open; with `under`, only those
// on files below that directory (on Windows: all the process's handles).
int OpenDescriptorCount(const std::string& under = {});

}  // namespace kesp::testing
