// Helpers for tests that work on files: a temporary directory of the test's
// own, tracks built from readable pieces, and other processes that hold a
// file or lack the rights to it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace kesp::testing {

std::string Bytes(std::string_view text);  // a std::string that may hold NUL bytes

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

// Another process holds the file open with a flock() while this lives.
class LockedByOtherProcess {
public:
    LockedByOtherProcess(const std::string& path, bool exclusive);
    ~LockedByOtherProcess();
    LockedByOtherProcess(const LockedByOtherProcess&) = delete;
    LockedByOtherProcess& operator=(const LockedByOtherProcess&) = delete;

private:
    pid_t child_ = -1;
    int release_ = -1;
};

// Paths in a test's directory that name no track, each with the text the
// scanner gives for it: a directory, a FIFO, /dev/zero, a socket, a dangling
// link, a link loop, a path through a file, a missing directory, a name too
// long for the system and a sparse file of 2 GiB.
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

// Runs `body` in a child process that has dropped root's rights to those of
// "nobody"; returns the child's exit status (`body`'s result, or 99 when the
// rights could not be dropped).
int RunAsNobody(const std::function<int()>& body);

// The first occurrence of `pattern` in `contents` the plain way: each run of
// bytes between NULs upper-cased and searched on its own. -1 when none.
long ReferenceFind(const std::string& contents, const std::string& pattern, bool matchCase);

// A case's description as a test name: its letters and digits.
std::string TestName(const char* description);

// How many file descriptors this process has open; with `under`, only those
// on files below that directory.
int OpenDescriptorCount(const std::string& under = {});

}  // namespace kesp::testing
