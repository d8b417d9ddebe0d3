/*
 * Reads a process's user SID, session and image path through its handle, and compares two such
 * identities. A query that fails gives no identity at all, so a caller never gets a half-filled
 * one; the overload for a process id opens the process just for the call.
 */
#include "ProcessIdentity.h"

#include <sddl.h>

#include <vector>

#include "kesp/WindowsHandles.h"

namespace kesp::win32 {

using sys::KernelHandle;

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool SameProgramAndUser(const ProcessIdentity& a, const ProcessIdentity& b) {
    return a.user == b.user && a.session == b.session && SameIgnoringCase(a.image, b.image);
}

std::optional<ProcessIdentity> ProcessIdentityOf(HANDLE process) {
    ProcessIdentity identity;
    if (!::ProcessIdToSessionId(::GetProcessId(process), &identity.session)) return std::nullopt;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
    const KernelHandle tokenOwner(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The call above only asks for the size. The division plus one covers it: with a 16-byte
    // TOKEN_USER, a size of 44 makes 44 / 16 + 1 = 3 elements, 48 bytes.
    std::vector<TOKEN_USER> user(size / sizeof(TOKEN_USER) + 1);  // a TOKEN_USER's alignment, and its SID after it
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return std::nullopt;
    wchar_t* sid = nullptr;
    if (!::ConvertSidToStringSidW(user.front().User.Sid, &sid)) return std::nullopt;
    const sys::LocalMemory<wchar_t> sidOwner(sid);
    identity.user = sid;
    std::wstring image(32768, L'\0');
    // Goes in as the buffer's capacity and comes back as the path's length without its terminator.
    DWORD length = static_cast<DWORD>(image.size());
    if (!::QueryFullProcessImageNameW(process, 0, image.data(), &length)) return std::nullopt;
    image.resize(length);
    identity.image = image;
    return identity;
}

std::optional<ProcessIdentity> ProcessIdentityOf(DWORD processId) {
    const KernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process ? ProcessIdentityOf(process.get()) : std::nullopt;
}

}  // namespace kesp::win32
