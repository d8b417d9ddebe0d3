#include "ProcessSnapshot.h"

#include <string>

#include "ProcessIdentity.h"
#include "kesp/WindowsHandles.h"
#include "kesp/WindowsTicks.h"

namespace kesp::win32 {
namespace {

using sys::KernelHandle;

// Started this long before the first, a process is none of those started
// with it.
constexpr std::int64_t kStartedWithMs = 10000;

BOOL CALLBACK NoteWindowOwner(HWND window, LPARAM owners) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    reinterpret_cast<std::set<DWORD>*>(owners)->insert(owner);
    return TRUE;
}

}  // namespace

std::vector<PROCESSENTRY32W> Processes() {
    std::vector<PROCESSENTRY32W> processes;
    const KernelHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = snapshot && ::Process32FirstW(snapshot.get(), &entry); more;
         more = ::Process32NextW(snapshot.get(), &entry))
        processes.push_back(entry);
    return processes;
}

const PROCESSENTRY32W* OwnEntry(const std::vector<PROCESSENTRY32W>& processes) {
    for (const PROCESSENTRY32W& process : processes)
        if (process.th32ProcessID == ::GetCurrentProcessId()) return &process;
    return nullptr;
}

std::optional<std::int64_t> StartOf(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
    return sys::Ticks(created);
}

// One yet to hand over has not ended, and has no window yet, which a process
// of this program makes only once it has gathered, or has none to gather.
// (Not WaitForInputIdle: Wine answers at once for a process that has not yet
// started its first thread.)
bool AnotherStarting(const std::set<DWORD>& handedOver, std::int64_t ownStart) {
    std::set<DWORD> windowOwners;
    ::EnumWindows(NoteWindowOwner, reinterpret_cast<LPARAM>(&windowOwners));
    const std::vector<PROCESSENTRY32W> processes = Processes();
    const PROCESSENTRY32W* own = OwnEntry(processes);
    if (!own) return false;
    const std::wstring program = own->szExeFile;
    for (const PROCESSENTRY32W& process : processes) {
        if (process.th32ParentProcessID != own->th32ParentProcessID || handedOver.contains(process.th32ProcessID) ||
            windowOwners.contains(process.th32ProcessID) || !SameIgnoringCase(process.szExeFile, program))
            continue;
        const KernelHandle other(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process.th32ProcessID));
        const std::optional<std::int64_t> start = other ? StartOf(other.get()) : std::nullopt;
        constexpr std::int64_t kTicksPerMs = 10000;
        if (!start || *start + kStartedWithMs * kTicksPerMs < ownStart) continue;
        if (::WaitForSingleObject(other.get(), 0) == WAIT_TIMEOUT) return true;
    }
    return false;
}

}  // namespace kesp::win32
