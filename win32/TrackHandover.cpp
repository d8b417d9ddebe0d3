#include "TrackHandover.h"

#include <windows.h>
#include <sddl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "HandoverMessage.h"
#include "PipeMessages.h"
#include "ProcessIdentity.h"
#include "ProcessSnapshot.h"
#include "kesp/File.h"
#include "kesp/Utf16.h"
#include "kesp/WindowsHandles.h"

namespace kesp::win32 {
namespace {

using sys::KernelHandle;
using sys::LocalMemory;

// After its start and after each handover, the first waits this long for
// one more: Explorer starts the next process well within it. Processes that
// have started but not yet handed over are waited for beyond it.
constexpr ULONGLONG kQuietMs = 100;
// One that has not handed over in this time is given up on: it may open a
// window of its own instead.
constexpr ULONGLONG kStalledMs = 5000;
constexpr DWORD kPollMs = 10;
// The first waits this long for a sender's next message, or gives it up.
constexpr DWORD kReplyMs = 2000;
// A process hands its tracks over within this time, from its first look for
// the first to the reply, or opens them itself: a pipe held by another
// program, or a first that has stalled, delays its start no more than this.
constexpr ULONGLONG kHandOverMs = 500;
// What the first reads of a message: one UTF-16 unit more than a message may
// hold, which only a longer one fills, to be refused unread beyond it.
constexpr std::size_t kMessageReadLimit = (kHandoverUnitLimit + 1) * sizeof(char16_t);

// Windows' wchar_t is a UTF-16 unit.
std::u16string Units(std::wstring_view text) { return {text.begin(), text.end()}; }
std::wstring Wide(std::u16string_view text) { return {text.begin(), text.end()}; }

// The tracks of one process, and when it started.
struct TracksOfProcess {
    std::int64_t start = 0;
    std::vector<std::wstring> tracks;
};

// One for each user in each session, and for each program that starts
// processes (Explorer, say): another user's processes, the same user's in
// another session, and those another program starts at the same moment
// never meet these.
std::wstring PipeName(const ProcessIdentity& self, DWORD parent) {
    return L"\\\\.\\pipe\\KESP.tracks." + std::to_wstring(self.session) + L"." + self.user + L"." +
           std::to_wstring(parent);
}

// Made absolute here: the first has a working directory of its own.
std::string HandoverOf(const std::vector<std::wstring>& tracks) {
    std::vector<std::u16string> names;
    for (const std::wstring& track : tracks) {
        const std::optional<std::string> name = sys::NarrowExactly(track);
        const std::optional<std::wstring> absolute =
            name ? sys::WidenExactly(sys::AbsolutePath(*name)) : std::nullopt;
        // A name that is no valid UTF-16 goes as it is, to be refused as an argument would be.
        names.push_back(Units(absolute ? *absolute : track));
    }
    return HandoverMessage(names);
}

// The pipe the others hand over through, when this process is the first:
// only the user may open it, and no other process may have made one of
// that name before.
KernelHandle Listen(const std::wstring& name, const ProcessIdentity& self) {
    const std::wstring access = L"D:P(A;;GA;;;" + self.user + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(access.c_str(), SDDL_REVISION_1, &descriptor,
                                                                nullptr))
        return KernelHandle();
    const LocalMemory<void> descriptorOwner(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    return KernelHandle(::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096, 4096, 0,
        &attributes));
}

// Takes the tracks of the process connected to `pipe`, when it is this
// program run by the same user in the same session.
bool TakeTracks(HANDLE pipe, PipeOperation& operation, const ProcessIdentity& self,
                std::vector<TracksOfProcess>& gathered, std::set<DWORD>& handedOver) {
    ULONG clientId = 0;
    if (!::GetNamedPipeClientProcessId(pipe, &clientId)) return false;
    const KernelHandle client(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, clientId));
    const std::optional<ProcessIdentity> identity = client ? ProcessIdentityOf(client.get()) : std::nullopt;
    const std::optional<std::int64_t> start = client ? StartOf(client.get()) : std::nullopt;
    if (!identity || !SameProgramAndUser(*identity, self) || !start) return false;
    const std::optional<std::string> message = ReadMessage(pipe, operation, kMessageReadLimit, kReplyMs);
    const std::optional<std::vector<std::u16string>> tracks = message ? TracksHandedOver(*message) : std::nullopt;
    if (!tracks || !WriteMessage(pipe, operation, TakenReply(), kReplyMs)) return false;
    TracksOfProcess sender{*start, {}};
    for (const std::u16string& track : *tracks) sender.tracks.push_back(Wide(track));
    gathered.push_back(std::move(sender));
    handedOver.insert(clientId);
    // It ends once it has the reply; disconnecting before would throw the
    // reply away unread, and it would open its tracks itself too.
    wchar_t ignored = 0;
    DWORD got = 0;
    const BOOL started = ::ReadFile(pipe, &ignored, sizeof ignored, nullptr, operation.Begin());
    operation.Finish(pipe, started, kReplyMs, got);
    return true;
}

// The tracks of the processes in the order they started, as Explorer started
// them for the items in its selection; those that started in the same tick
// of the system's clock, in the order they came.
std::vector<std::wstring> Gather(const KernelHandle& pipe, const ProcessIdentity& self,
                                 const std::vector<std::wstring>& own) {
    PipeOperation operation;
    const std::optional<std::int64_t> ownStart = StartOf(::GetCurrentProcess());
    if (!operation || !ownStart) return own;
    std::vector<TracksOfProcess> gathered{{*ownStart, own}};
    std::set<DWORD> handedOver{::GetCurrentProcessId()};
    ULONGLONG last = ::GetTickCount64();
    bool listening = false;
    for (;;) {
        bool connected = false;
        if (!listening) {
            const BOOL started = ::ConnectNamedPipe(pipe.get(), operation.Begin());
            const DWORD error = started ? ERROR_PIPE_CONNECTED : ::GetLastError();
            if (error == ERROR_PIPE_CONNECTED)
                connected = true;
            else if (error == ERROR_IO_PENDING)
                listening = true;
            else
                break;
        }
        if (listening && ::WaitForSingleObject(operation.event(), kPollMs) == WAIT_OBJECT_0) {
            listening = false;
            DWORD unused = 0;
            connected = ::GetOverlappedResult(pipe.get(), operation.state(), &unused, FALSE);
        }
        if (connected) {
            if (TakeTracks(pipe.get(), operation, self, gathered, handedOver)) last = ::GetTickCount64();
            ::DisconnectNamedPipe(pipe.get());
            continue;
        }
        const ULONGLONG quiet = ::GetTickCount64() - last;
        if (quiet >= kStalledMs || (quiet >= kQuietMs && !AnotherStarting(handedOver, *ownStart))) break;
    }
    if (listening) operation.Cancel(pipe.get());
    std::stable_sort(gathered.begin(), gathered.end(),
                     [](const TracksOfProcess& a, const TracksOfProcess& b) { return a.start < b.start; });
    std::vector<std::wstring> tracks;
    for (const TracksOfProcess& process : gathered)
        tracks.insert(tracks.end(), process.tracks.begin(), process.tracks.end());
    return tracks;
}

enum class Handover { Taken, NoneListening, Refused };

// What is left of the time to hand over in, by `deadline` on GetTickCount64.
DWORD LeftUntil(ULONGLONG deadline) {
    const ULONGLONG now = ::GetTickCount64();
    return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
}

// Every wait ends by `deadline`. A busy pipe tells nothing of who made it:
// the first is busy only while it takes another's tracks, for moments, and a
// pipe that stays busy is held by another program, whose server this
// process cannot identify.
Handover HandOver(const std::wstring& name, const ProcessIdentity& self, const std::vector<std::wstring>& tracks,
                  ULONGLONG deadline) {
    KernelHandle pipe;
    for (;;) {
        // Identification only: the first may not act as this process.
        pipe = KernelHandle(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                          nullptr));
        const DWORD error = ::GetLastError();
        if (pipe) break;
        if (error == ERROR_FILE_NOT_FOUND) return Handover::NoneListening;
        if (error != ERROR_PIPE_BUSY || LeftUntil(deadline) == 0) return Handover::Refused;
        // WaitNamedPipeW takes 0 for its default wait, so it is asked at least 1 ms.
        ::WaitNamedPipeW(name.c_str(), std::max<DWORD>(LeftUntil(deadline), 1));
    }
    // Who made the pipe, before anything waits on it.
    ULONG server = 0;
    if (!::GetNamedPipeServerProcessId(pipe.get(), &server)) return Handover::Refused;
    const std::optional<ProcessIdentity> identity = ProcessIdentityOf(server);
    DWORD mode = PIPE_READMODE_MESSAGE;
    PipeOperation operation;
    if (!identity || !SameProgramAndUser(*identity, self) || !::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr) ||
        !operation || !WriteMessage(pipe.get(), operation, HandoverOf(tracks), LeftUntil(deadline)))
        return Handover::Refused;
    // A byte more than the reply, which only a longer one fills.
    const std::string taken = TakenReply();
    const std::optional<std::string> reply = ReadMessage(pipe.get(), operation, taken.size() + 1, LeftUntil(deadline));
    return reply == taken ? Handover::Taken : Handover::Refused;
}

}  // namespace

std::optional<std::vector<std::wstring>> GatherTracks(const std::vector<std::wstring>& tracks) {
    if (tracks.empty()) return tracks;
    const std::optional<ProcessIdentity> self = ProcessIdentityOf(::GetCurrentProcess());
    if (!self) return tracks;
    const std::vector<PROCESSENTRY32W> processes = Processes();
    const PROCESSENTRY32W* own = OwnEntry(processes);
    if (!own) return tracks;
    const std::wstring name = PipeName(*self, own->th32ParentProcessID);
    const ULONGLONG deadline = ::GetTickCount64() + kHandOverMs;
    // The first may end its gathering just as this one looks for it; then
    // this one may be the first of those that come after.
    for (int round = 0; round < 3; ++round) {
        if (const KernelHandle pipe = Listen(name, *self)) return Gather(pipe, *self, tracks);
        switch (HandOver(name, *self, tracks, deadline)) {
        case Handover::Taken: return std::nullopt;
        case Handover::Refused: return tracks;
        case Handover::NoneListening: break;
        }
    }
    return tracks;
}

}  // namespace kesp::win32
