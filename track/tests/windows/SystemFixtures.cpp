// The helpers that work through Windows calls. Windows checks sharing for
// every handle, whichever process holds it, so a handle held by this process
// stands in for another process that has the track open.
#include <windows.h>

#include <filesystem>
#include <stdexcept>

#include "TrackFixtures.h"
#include "kesp/Utf16.h"

namespace kesp::testing {

LockedByOtherProcess::LockedByOtherProcess(const std::string& path, Hold hold) {
    // Held for reading, others may read it too; held exclusively, no one may.
    const HANDLE handle = ::CreateFileW(sys::Widen(path).c_str(), GENERIC_READ,
                                        hold == Hold::Exclusively ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("could not hold " + path);
    holder_ = reinterpret_cast<std::intptr_t>(handle);
}

LockedByOtherProcess::~LockedByOtherProcess() { ::CloseHandle(reinterpret_cast<HANDLE>(holder_)); }

HostilePaths::HostilePaths(const TempDir& dir) {
    WriteFile(dir / "file", "x");
    std::filesystem::create_directory(PathOf(dir / "dir"));
    const std::string huge = dir / "huge.trk";
    WriteFile(huge, "x");
    std::filesystem::resize_file(PathOf(huge), std::uintmax_t{1} << 31);
    cases_ = {
        {dir / "dir", dir / "dir is not a regular file"},
        {"NUL", "NUL is not a regular file"},
        {"\\\\.\\pipe\\kesp-no-such-pipe", "\\\\.\\pipe\\kesp-no-such-pipe is not a regular file"},
        // Devices whatever the folder, and the \\?\ names of drives and the
        // object namespace: refused before anything is opened.
        {"CON", "CON is not a regular file"},
        {dir / "con.trk", dir / "con.trk is not a regular file"},
        {"CONOUT$", "CONOUT$ is not a regular file"},
        {dir / "COM1", dir / "COM1 is not a regular file"},
        {"\\\\?\\PhysicalDrive0", "\\\\?\\PhysicalDrive0 is not a regular file"},
        {"\\\\?\\GLOBALROOT\\Device\\Null", "\\\\?\\GLOBALROOT\\Device\\Null is not a regular file"},
        // Windows takes a device's name up to its first dot or colon, so a
        // colon or a stream after it still names the device; \??\ names
        // are the object manager's own.
        {"CON:", "CON: is not a regular file"},
        {"NUL:", "NUL: is not a regular file"},
        {dir / "com1.trk:x", dir / "com1.trk:x is not a regular file"},
        {"\\??\\C:\\x.trk", "\\??\\C:\\x.trk is not a regular file"},
        // The same with forward slashes, which Windows takes for backslashes.
        {"/?\?/C:/x.trk", "/?\?/C:/x.trk is not a regular file"},
        {dir / "missing.trk", "File not found"},
        {dir / "file/x.trk", "Invalid filename"},
        {dir / "no/such/dir.trk", "Invalid filename"},
        // Characters no name may hold, which the system refuses as written.
        {dir / "x<.trk", "Invalid filename"},
        {dir / "x|y\".trk", "Invalid filename"},
        {huge, huge + " is too large: a track must be smaller than 2 GiB"},
    };
}

HostilePaths::~HostilePaths() = default;

int RunWithReadOnlyFile(const std::string& path, const std::function<int()>& body) {
    const std::wstring name = sys::Widen(path);
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    ::SetFileAttributesW(name.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    const HANDLE probe = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        ::CloseHandle(probe);
        ::SetFileAttributesW(name.c_str(), attributes);
        return kReadOnlyNotEnforced;
    }
    const int result = body();
    ::SetFileAttributesW(name.c_str(), attributes);
    return result;
}

int OpenDescriptorCount(const std::string&) {
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return static_cast<int>(count);
}

}  // namespace kesp::testing
