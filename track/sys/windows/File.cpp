// Windows file services. Sharing is the system's own: the exclusive modes
// open with no sharing at all, so no other handle may be open meanwhile and
// none may be opened; the shared mode lets others read and write.
#include "kesp/File.h"

#include <windows.h>

#include <string_view>
#include <utility>

#include "sys/Faults.h"
#include "sys/SystemCalls.h"
#include "kesp/NameRules.h"
#include "kesp/Utf16.h"
#include "kesp/WindowsHandles.h"
#include "kesp/WindowsTicks.h"

namespace kesp::sys {
namespace {

Cause CauseOf(DWORD code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return Cause::NotFound;
    case ERROR_PATH_NOT_FOUND: return Cause::BadPath;
    case ERROR_TOO_MANY_OPEN_FILES: return Cause::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED: return Cause::AccessDenied;
    case ERROR_FILENAME_EXCED_RANGE: return Cause::NameTooLong;
    case ERROR_INVALID_NAME: return Cause::InvalidSyntax;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Cause::Locked;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return Cause::DiskFull;
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR: return Cause::Disconnected;
    default: return Cause::Other;
    }
}

Error Failure(DWORD code) { return Error{CauseOf(code), static_cast<int>(code)}; }

// Runs one system call through the fault hook; `call` returns FALSE on
// failure, with the reason in GetLastError().
template <typename SystemCall>
Error Checked(faults::Call kind, SystemCall&& call) {
    return faults::Through(kind, [&](bool) -> Error { return call() ? Error{} : Failure(::GetLastError()); });
}

HANDLE AsHandle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

const Error kNotRegularFile{Cause::NotRegularFile, ERROR_ACCESS_DENIED};
const Error kInvalidName{Cause::InvalidName, ERROR_INVALID_NAME};

// `path` as GetFullPathNameW makes it: against the working directory of
// this moment, with "/" as "\\" and "." and ".." gone. Empty if it cannot.
std::wstring FullPathOf(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (length == 0) return {};
        if (length < full.size()) {
            full.resize(length);
            return full;
        }
        full.resize(length);
    }
}

// The full path, every part exactly as given. Empty if it cannot be made.
// GetFullPathNameW would drop a part's trailing dots and spaces, so for a
// name that has such a part it makes only the root full ("C:" that drive's
// directory, "\\" the current drive's root, nothing the working directory)
// and the rest is folded here.
std::wstring FullNameOf(const std::wstring& path) {
    if (!names::SomePartEndsInDotOrSpace(path)) return FullPathOf(path);
    const std::size_t rootLength = names::RootLength(path);
    const std::wstring base = FullPathOf(rootLength == 0 ? L"." : path.substr(0, rootLength));
    if (base.empty()) return base;
    return names::Folded(base, std::wstring_view(path).substr(rootLength));
}

// Opens `path` for asking what it is: no access asked for, so another
// process's lack of sharing does not stand in the way; links are followed.
FileHandle OpenForQuery(const std::string& path) {
    const std::optional<std::wstring> name = SystemPath(path);
    if (!name) {
        ::SetLastError(ERROR_INVALID_NAME);
        return FileHandle();
    }
    return FileHandle(::CreateFileW(name->c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// What `path` names; FALSE, with the reason in GetLastError(), where it
// cannot be opened for asking.
BOOL KindOf(const std::string& path, PathKind& kind) {
    const FileHandle handle = OpenForQuery(path);
    if (!handle) return FALSE;
    kind = PathKind::Other;
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle.get()) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle.get(), &info))
        kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Directory : PathKind::RegularFile;
    return TRUE;
}

FileId IdOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

}  // namespace

#ifdef KESP_FAULT_HOOK
Error faults::SystemError(long code) { return Failure(static_cast<DWORD>(code)); }
#endif

// The name as the wide calls take it; nothing for a name that is not valid
// UTF-8, which would otherwise reach another file. The \\?\ form goes to the
// file system as it stands, up to 32767 characters, but takes neither
// relative parts nor "/", so it is made full first. Names of MAX_PATH
// characters or more are too long for the plain form, and a part that ends
// in a dot or a space, anywhere in the name, would lose its dots and spaces
// there: both go in the \\?\ form.
std::optional<std::wstring> SystemPath(const std::string& path) {
    std::optional<std::wstring> wide = WidenExactly(path);
    if (!wide || wide->rfind(L"\\\\?\\", 0) == 0 || wide->rfind(L"\\\\.\\", 0) == 0) return wide;
    const bool exact = names::SomePartEndsInDotOrSpace(*wide);
    if (wide->size() < MAX_PATH && !exact) return wide;
    const std::wstring full = FullNameOf(*wide);
    if (full.empty()) return exact ? std::nullopt : wide;
    return names::LongForm(full);
}

PathKind Classify(const std::string& path) {
    if (path.empty()) return PathKind::Missing;
    if (names::InDeviceNamespace(path)) return PathKind::Other;
    PathKind kind = PathKind::Missing;
    if (KindOf(path, kind)) return kind;
    return ::GetLastError() == ERROR_FILENAME_EXCED_RANGE ? PathKind::TooLong : PathKind::Missing;
}

Error ListDirectory(const std::string& path, std::vector<DirectoryEntry>& entries) {
    const bool separated = !path.empty() && (path.back() == '\\' || path.back() == '/' || path.back() == ':');
    const std::optional<std::wstring> pattern = SystemPath(path.empty() ? "*" : separated ? path + "*" : path + "\\*");
    if (!pattern) return kInvalidName;
    WIN32_FIND_DATAW found;
    const FindHandle search(::FindFirstFileW(pattern->c_str(), &found));
    if (!search) return Failure(::GetLastError());
    do {
        const std::wstring_view name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::optional<std::string> exact = NarrowExactly(name);
        DirectoryEntry entry{exact ? *exact : Narrow(name)};
        entry.exactName = exact.has_value();
        entry.directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                     (found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT);
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(search.get(), &found));
    const DWORD code = ::GetLastError();
    return code == ERROR_NO_MORE_FILES ? Error{} : Failure(code);
}

Error ReadToEnd(const std::string& path, std::string& bytes) {
    FileHandle opened;
    HANDLE handle = ::GetStdHandle(STD_INPUT_HANDLE);
    if (!path.empty()) {
        const std::optional<std::wstring> name = SystemPath(path);
        if (!name) return kInvalidName;
        opened = FileHandle(::CreateFileW(name->c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr));
        if (!opened) {
            // A folder cannot be opened so: said as on other systems.
            const DWORD code = ::GetLastError();
            PathKind kind = PathKind::Missing;
            if (code == ERROR_ACCESS_DENIED && KindOf(path, kind) && kind == PathKind::Directory) return kNotRegularFile;
            return Failure(code);
        }
        handle = opened.get();
    }
    char buffer[1 << 16];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(handle, buffer, sizeof buffer, &got, nullptr)) {
            // A pipe's writer that closed it ends the input.
            const DWORD code = ::GetLastError();
            return code == ERROR_BROKEN_PIPE ? Error{} : Failure(code);
        }
        if (got == 0) return {};
        bytes.append(buffer, got);
    }
}

Error IdentityOf(const std::string& path, FileId& id) {
    if (names::InDeviceNamespace(path)) return kNotRegularFile;
    if (!WidenExactly(path)) return kInvalidName;
    FileHandle handle;
    if (auto error = Checked(faults::Call::Stat, [&] {
            handle = OpenForQuery(path);
            return static_cast<bool>(handle);
        }))
        return error;
    BY_HANDLE_FILE_INFORMATION info{};
    const Error error = Checked(faults::Call::Stat, [&] { return ::GetFileInformationByHandle(handle.get(), &info); });
    if (!error) id = IdOf(info);
    return error;
}

bool IsAbsolute(const std::string& path) { return names::IsAbsolute(path); }

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || IsAbsolute(path) || names::InDeviceNamespace(path)) return path;
    const std::optional<std::wstring> wide = WidenExactly(path);
    // Nothing to make of it: the name stays as given, and opening it says why.
    if (!wide) return path;
    const std::wstring full = FullNameOf(*wide);
    const std::optional<std::string> narrow = NarrowExactly(full);
    return full.empty() || !narrow ? path : *narrow;
}

Error File::Open(const std::string& path, OpenMode mode, File& out, std::int64_t* size) {
    const std::optional<std::wstring> name = SystemPath(path);
    if (!name) return kInvalidName;
    // A device's name is refused before anything is opened; a directory,
    // device or pipe before it is opened for data.
    if (names::InDeviceNamespace(path)) return kNotRegularFile;
    PathKind kind = PathKind::Missing;
    if (auto error = Checked(faults::Call::Stat, [&] { return KindOf(path, kind); })) return error;
    if (kind != PathKind::RegularFile) return kNotRegularFile;
    const DWORD access = mode == OpenMode::ReadWriteExclusive ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    const DWORD share = mode == OpenMode::ReadWriteExclusive || mode == OpenMode::ReadExclusive
                            ? 0
                            : FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (auto error = Checked(faults::Call::Open, [&] {
            handle = ::CreateFileW(name->c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            return handle != INVALID_HANDLE_VALUE;
        }))
        return error;
    File file(reinterpret_cast<std::intptr_t>(handle));

    // What was opened may have changed since it was classified.
    DWORD type = FILE_TYPE_UNKNOWN;
    if (auto error = Checked(faults::Call::Stat, [&] {
            ::SetLastError(NO_ERROR);
            type = ::GetFileType(handle);
            return type != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
        }))
        return error;
    if (type != FILE_TYPE_DISK) return kNotRegularFile;
    if (size)
        if (auto error = file.Size(*size)) return error;

    out = std::move(file);
    return {};
}

Error File::Size(std::int64_t& size) const {
    LARGE_INTEGER value{};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::GetFileSizeEx(AsHandle(handle_), &value); }))
        return error;
    size = value.QuadPart;
    return {};
}

Error File::Identity(FileId& id) const {
    BY_HANDLE_FILE_INFORMATION info{};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::GetFileInformationByHandle(AsHandle(handle_), &info); }))
        return error;
    id = IdOf(info);
    return {};
}

namespace {
// The change time is not among the times the by-handle information gives;
// FILE_BASIC_INFO has it.
Error StampThrough(HANDLE handle, ChangeStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::GetFileInformationByHandle(handle, &info); }))
        return error;
    FILE_BASIC_INFO basic{};
    if (auto error = Checked(faults::Call::Stat, [&] {
            return ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic);
        }))
        return error;
    stamp.id = IdOf(info);
    stamp.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    stamp.born = Ticks(info.ftCreationTime);
    stamp.changed = basic.ChangeTime.QuadPart;
    stamp.modified = Ticks(info.ftLastWriteTime);
    faults::Stamped(stamp);
    return {};
}
}  // namespace

Error File::Stamp(ChangeStamp& stamp) const { return StampThrough(AsHandle(handle_), stamp); }

// Opened with no sharing, the file admits no other handle until it is closed.
Error File::StillExclusive() const { return {}; }

Error File::Seek(std::int64_t offset) {
    LARGE_INTEGER to{};
    to.QuadPart = offset;
    return Checked(faults::Call::Seek, [&] { return ::SetFilePointerEx(AsHandle(handle_), to, nullptr, FILE_BEGIN); });
}

// ReadFile and WriteFile count in a DWORD, which a 64-bit size_t may
// overflow; and one transfer of several GiB can fail outright, for lack of
// the system's own buffers (ERROR_NO_SYSTEM_RESOURCES) or on a network share.
// Larger requests go in parts of 1 GiB: Read() returns fewer bytes, which
// its callers take in their stride, and Write() loops.
constexpr std::size_t kMaxTransfer = 0x40000000;

// A handle of its own on the file: the system takes the reads of one
// handle opened for synchronous use one at a time.
Error File::Reopen(File& out) const {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (auto error = Checked(faults::Call::Open, [&] {
            handle = ::ReOpenFile(AsHandle(handle_), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 0);
            return handle != INVALID_HANDLE_VALUE;
        }))
        return error;
    out = File(reinterpret_cast<std::intptr_t>(handle));
    return {};
}

Error File::ModificationTime(FileTime& time) const {
    FILETIME written{};
    if (auto error = Checked(faults::Call::Stat, [&] { return ::GetFileTime(AsHandle(handle_), nullptr, nullptr, &written); }))
        return error;
    time = {Ticks(written), 0};
    return {};
}

Error File::SetModificationTime(const FileTime& time) {
    const auto ticks = static_cast<std::uint64_t>(time.whole);
    const FILETIME written{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
    return Checked(faults::Call::Times, [&] { return ::SetFileTime(AsHandle(handle_), nullptr, nullptr, &written); });
}

Error File::Sync() {
    return Checked(faults::Call::Sync, [&] { return ::FlushFileBuffers(AsHandle(handle_)); });
}

namespace native {

Error Close(std::intptr_t handle) { return ::CloseHandle(AsHandle(handle)) ? Error{} : Failure(::GetLastError()); }

// `offset`, where given, says where (the read then also moves the file's
// position), and there a read at or past the end is no failure.
Error ReadOnce(std::intptr_t handle, std::optional<std::int64_t> offset, void* buffer, std::size_t length,
               std::size_t& got) {
    OVERLAPPED at{};
    if (offset) {
        at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(*offset));
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(*offset) >> 32);
    }
    DWORD count = 0;
    if (!::ReadFile(AsHandle(handle), buffer, static_cast<DWORD>(length > kMaxTransfer ? kMaxTransfer : length), &count,
                    offset ? &at : nullptr)) {
        const DWORD error = ::GetLastError();
        if (!offset || error != ERROR_HANDLE_EOF) return Failure(error);
    }
    got = count;
    return {};
}

Error WriteSome(std::intptr_t handle, const void* buffer, std::size_t length, std::size_t& written) {
    DWORD count = 0;
    const DWORD asked = static_cast<DWORD>(length > kMaxTransfer ? kMaxTransfer : length);
    if (auto error =
            Checked(faults::Call::Write, [&] { return ::WriteFile(AsHandle(handle), buffer, asked, &count, nullptr); }))
        return error;
    if (count == 0) return Failure(ERROR_WRITE_FAULT);
    written = count;
    return {};
}

// "C:\x" is in "C:\", where "C:" would be that drive's working directory:
// the separator stays.
std::optional<std::string> ParentOf(const std::string& path) {
    const auto cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return std::nullopt;
    return path.substr(0, cut + 1);
}

std::string WithSeparator(const std::string& folder) {
    return folder.ends_with('\\') || folder.ends_with('/') ? folder : folder + "\\";
}

}  // namespace native

}  // namespace kesp::sys
