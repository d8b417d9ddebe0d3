#include "TrackFixtures.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace kesp::testing {

std::string Bytes(std::string_view text) { return std::string(text.data(), text.size()); }

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kesp-test-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    path_ = name.data();
    // Let a child that dropped its rights reach what the test puts here.
    std::filesystem::permissions(path_, std::filesystem::perms::all);
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Make every directory writable again so that nothing stays behind.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

LockedByOtherProcess::LockedByOtherProcess(const std::string& path, bool exclusive) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(path.c_str(), O_RDONLY);
        const char ok = fd >= 0 && ::flock(fd, exclusive ? LOCK_EX : LOCK_SH) == 0 ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        char ignored;
        while (::read(release[0], &ignored, 1) < 0) {
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char ok = '0';
    const bool answered = ::read(ready[0], &ok, 1) == 1;
    ::close(ready[0]);
    if (!answered || ok != '1') throw std::runtime_error("the other process could not lock " + path);
}

LockedByOtherProcess::~LockedByOtherProcess() {
    ::close(release_);
    int status = 0;
    ::waitpid(child_, &status, 0);
}

HostilePaths::HostilePaths(const TempDir& dir) {
    WriteFile(dir / "file", "x");
    ::mkdir((dir / "dir").c_str(), 0755);
    ::mkfifo((dir / "fifo").c_str(), 0644);
    if (::symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()) != 0 ||
        ::symlink((dir / "loop").c_str(), (dir / "loop").c_str()) != 0)
        throw std::runtime_error("symlink failed");
    listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (dir / "socket").copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind failed");
    const std::string huge = dir / "huge.trk";
    WriteFile(huge, "x");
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
        {dir / std::string(300, 'n'), "I/O error 36"},
        {huge, huge + " is too large: a track must be smaller than 2 GiB"},
    };
}

HostilePaths::~HostilePaths() { ::close(listener_); }

int RunAsNobody(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(99);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 98;
}

long ReferenceFind(const std::string& contents, const std::string& pattern, bool matchCase) {
    const std::string needle = pattern.substr(0, pattern.find('\0'));
    if (needle.empty()) return -1;
    auto fold = [&](std::string text) {
        if (!matchCase)
            for (char& c : text)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return text;
    };
    const std::string folded = fold(needle);
    std::size_t start = 0;
    while (start <= contents.size()) {
        std::size_t end = contents.find('\0', start);
        if (end == std::string::npos) end = contents.size();
        const std::size_t hit = fold(contents.substr(start, end - start)).find(folded);
        if (hit != std::string::npos) return static_cast<long>(start + hit);
        start = end + 1;
    }
    return -1;
}

std::string TestName(const char* description) {
    std::string name;
    for (const char* p = description; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
}

int OpenDescriptorCount(const std::string& under) {
    int count = 0;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        if (under.empty() || target.rfind(under + "/", 0) == 0) ++count;
    }
    return under.empty() ? count - 1 : count;  // less the iterator's own
}

}  // namespace kesp::testing
