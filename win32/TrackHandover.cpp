#include "TrackHandover.h"

#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "HandoverMessage.h"
#include "kesp/File.h"
#include "kesp/WindowsHandles.h"
#include "kesp/WindowsTicks.h"
#include "kesp/Utf16.h"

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
// Started this long before the first, a process is none of those started
// with it.
constexpr ULONGLONG kStartedWithMs = 10000;
// What the first reads of a message: one UTF-16 unit more than a message may
// hold, which only a longer one fills, to be refused unread beyond it.
constexpr std::size_t kMessageReadLimit = (kHandoverUnitLimit + 1) * sizeof(char16_t);

// Windows' wchar_t is a UTF-16 unit.
std::u16string Units(std::wstring_view text) { return {text.begin(), text.end()}; }
std::wstring Wide(std::u16string_view text) { return {text.begin(), text.end()}; }

struct Identity {
    std::wstring user;  // the user's SID, as a string
    DWORD session = 0;
    std::wstring image;  // the program's full path
};

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

bool Same(const Identity& a, const Identity& b) {
    return a.user == b.user && a.session == b.session && SameIgnoringCase(a.image, b.image);
}

// Who runs `process` (opened with PROCESS_QUERY_LIMITED_INFORMATION at least)
// and which program it is.
std::optional<Identity> IdentityOf(HANDLE process) {
    Identity identity;
    if (!::ProcessIdToSessionId(::GetProcessId(process), &identity.session)) return std::nullopt;
    HANDLE token = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &token)) return std::nullopt;
    const KernelHandle tokenOwner(token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<TOKEN_USER> user(size / sizeof(TOKEN_USER) + 1);  // a TOKEN_USER's alignment, and its SID after it
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user.data(), size, &size)) return std::nullopt;
    wchar_t* sid = nullptr;
    if (!::ConvertSidToStringSidW(user.front().User.Sid, &sid)) return std::nullopt;
    const LocalMemory<wchar_t> sidOwner(sid);
    identity.user = sid;
    std::wstring image(32768, L'\0');
    DWORD length = static_cast<DWORD>(image.size());
    if (!::QueryFullProcessImageNameW(process, 0, image.data(), &length)) return std::nullopt;
    image.resize(length);
    identity.image = image;
    return identity;
}

std::optional<Identity> IdentityOf(DWORD processId) {
    const KernelHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process ? IdentityOf(process.get()) : std::nullopt;
}

std::optional<std::int64_t> StartOf(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user)) return std::nullopt;
    return sys::Ticks(created);
}

// The tracks of one process, and when it started.
struct Handed {
    std::int64_t start = 0;
    std::vector<std::wstring> tracks;
};

// One for each user in each session, and for each program that starts
// processes (Explorer, say): another user's processes, the same user's in
// another session, and those another program starts at the same moment
// never meet these.
std::wstring PipeName(const Identity& self, DWORD parent) {
    return L"\\\\.\\pipe\\KESP.tracks." + std::to_wstring(self.session) + L"." + self.user + L"." +
           std::to_wstring(parent);
}

// One overlapped operation at a time, with its own event; every wait is
// bounded, so a stalled peer cannot hold this process.
class Operation {
public:
    Operation() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    explicit operator bool() const { return static_cast<bool>(event_); }
    OVERLAPPED* Begin() {
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = event_.get();
        ::ResetEvent(event_.get());
        return &overlapped_;
    }
    HANDLE event() const { return event_.get(); }
    OVERLAPPED* state() { return &overlapped_; }

    enum class Outcome { Done, MoreData, Failed };
    // The outcome of the operation begun on `handle`, which returned `started`,
    // within `waitMs`; one still going then is cancelled.
    Outcome Finish(HANDLE handle, BOOL started, DWORD waitMs, DWORD& bytes) {
        bytes = 0;
        const DWORD error = started ? ERROR_SUCCESS : ::GetLastError();
        if (error == ERROR_IO_PENDING && ::WaitForSingleObject(event_.get(), waitMs) != WAIT_OBJECT_0) {
            Cancel(handle);
            return Outcome::Failed;
        }
        if (error != ERROR_SUCCESS && error != ERROR_IO_PENDING && error != ERROR_MORE_DATA) return Outcome::Failed;
        if (::GetOverlappedResult(handle, &overlapped_, &bytes, FALSE)) return Outcome::Done;
        return ::GetLastError() == ERROR_MORE_DATA ? Outcome::MoreData : Outcome::Failed;
    }
    // Waits for the cancel to land, so that the system no longer writes into
    // the operation's state.
    void Cancel(HANDLE handle) {
        DWORD bytes = 0;
        ::CancelIoEx(handle, &overlapped_);
        ::GetOverlappedResult(handle, &overlapped_, &bytes, TRUE);
    }

private:
    KernelHandle event_;
    OVERLAPPED overlapped_{};
};

bool WriteMessage(HANDLE pipe, Operation& operation, std::string_view message, DWORD waitMs) {
    const auto size = static_cast<DWORD>(message.size());
    DWORD written = 0;
    const BOOL started = ::WriteFile(pipe, message.data(), size, nullptr, operation.Begin());
    return operation.Finish(pipe, started, waitMs, written) == Operation::Outcome::Done && written == size;
}

// The message's bytes, no more than `limit` of them: a longer message is
// cut there. Nothing where it fails or takes longer than `waitMs` for a part.
std::optional<std::string> ReadMessage(HANDLE pipe, Operation& operation, std::size_t limit, DWORD waitMs) {
    std::string message(limit, '\0');
    std::size_t used = 0;
    for (;;) {
        DWORD got = 0;
        const BOOL started = ::ReadFile(pipe, message.data() + used, static_cast<DWORD>(limit - used), nullptr,
                                        operation.Begin());
        const Operation::Outcome outcome = operation.Finish(pipe, started, waitMs, got);
        used += got;
        if (outcome == Operation::Outcome::Failed) return std::nullopt;
        if (outcome == Operation::Outcome::Done || used == limit) break;
    }
    message.resize(used);
    return message;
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

BOOL CALLBACK NoteWindowOwner(HWND window, LPARAM owners) {
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    reinterpret_cast<std::set<DWORD>*>(owners)->insert(owner);
    return TRUE;
}

// Whether a process of this program that the same parent started with this
// one (as Explorer starts one for each track) has yet to hand its tracks
// over: it has not ended, and it has no window yet, which a process of this
// program makes only once it has gathered, or has none to gather. (Not
// WaitForInputIdle: Wine answers at once for a process that has not yet
// started its first thread.) Those that have handed over are `accounted`.
bool AnotherStarting(const std::set<DWORD>& accounted, std::int64_t ownStart) {
    std::set<DWORD> windowOwners;
    ::EnumWindows(NoteWindowOwner, reinterpret_cast<LPARAM>(&windowOwners));
    const std::vector<PROCESSENTRY32W> processes = Processes();
    const PROCESSENTRY32W* own = OwnEntry(processes);
    if (!own) return false;
    const std::wstring program = own->szExeFile;
    for (const PROCESSENTRY32W& process : processes) {
        if (process.th32ParentProcessID != own->th32ParentProcessID || accounted.contains(process.th32ProcessID) ||
            windowOwners.contains(process.th32ProcessID) || !SameIgnoringCase(process.szExeFile, program))
            continue;
        const KernelHandle other(
            ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, process.th32ProcessID));
        const std::optional<std::int64_t> start = other ? StartOf(other.get()) : std::nullopt;
        constexpr std::int64_t kTicksPerMs = 10000;
        if (!start || *start + static_cast<std::int64_t>(kStartedWithMs) * kTicksPerMs < ownStart) continue;
        if (::WaitForSingleObject(other.get(), 0) == WAIT_TIMEOUT) return true;
    }
    return false;
}

// The pipe the others hand over through, when this process is the first:
// only the user may open it, and no other process may have made one of
// that name before.
KernelHandle Listen(const std::wstring& name, const Identity& self) {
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
bool TakeTracks(HANDLE pipe, Operation& operation, const Identity& self, std::vector<Handed>& gathered,
                std::set<DWORD>& accounted) {
    ULONG clientId = 0;
    if (!::GetNamedPipeClientProcessId(pipe, &clientId)) return false;
    const KernelHandle client(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, clientId));
    const std::optional<Identity> identity = client ? IdentityOf(client.get()) : std::nullopt;
    const std::optional<std::int64_t> start = client ? StartOf(client.get()) : std::nullopt;
    if (!identity || !Same(*identity, self) || !start) return false;
    const std::optional<std::string> message = ReadMessage(pipe, operation, kMessageReadLimit, kReplyMs);
    const std::optional<std::vector<std::u16string>> tracks = message ? TracksHandedOver(*message) : std::nullopt;
    if (!tracks || !WriteMessage(pipe, operation, TakenReply(), kReplyMs)) return false;
    Handed sender{*start, {}};
    for (const std::u16string& track : *tracks) sender.tracks.push_back(Wide(track));
    gathered.push_back(std::move(sender));
    accounted.insert(clientId);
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
std::vector<std::wstring> Gather(const KernelHandle& pipe, const Identity& self, const std::vector<std::wstring>& own) {
    Operation operation;
    const std::optional<std::int64_t> ownStart = StartOf(::GetCurrentProcess());
    if (!operation || !ownStart) return own;
    std::vector<Handed> gathered{{*ownStart, own}};
    std::set<DWORD> accounted{::GetCurrentProcessId()};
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
            if (TakeTracks(pipe.get(), operation, self, gathered, accounted)) last = ::GetTickCount64();
            ::DisconnectNamedPipe(pipe.get());
            continue;
        }
        const ULONGLONG quiet = ::GetTickCount64() - last;
        if (quiet >= kStalledMs || (quiet >= kQuietMs && !AnotherStarting(accounted, *ownStart))) break;
    }
    if (listening) operation.Cancel(pipe.get());
    std::stable_sort(gathered.begin(), gathered.end(),
                     [](const Handed& a, const Handed& b) { return a.start < b.start; });
    std::vector<std::wstring> tracks;
    for (const Handed& handed : gathered) tracks.insert(tracks.end(), handed.tracks.begin(), handed.tracks.end());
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
Handover HandOver(const std::wstring& name, const Identity& self, const std::vector<std::wstring>& tracks,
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
    const std::optional<Identity> identity = IdentityOf(server);
    DWORD mode = PIPE_READMODE_MESSAGE;
    Operation operation;
    if (!identity || !Same(*identity, self) || !::SetNamedPipeHandleState(pipe.get(), &mode, nullptr, nullptr) ||
        !operation || !WriteMessage(pipe.get(), operation, HandoverOf(tracks), LeftUntil(deadline)))
        return Handover::Refused;
    // A byte more than the reply, which only a longer one fills.
    const std::string taken = TakenReply();
    const std::optional<std::string> reply = ReadMessage(pipe.get(), operation, taken.size() + 1, LeftUntil(deadline));
    return reply == taken ? Handover::Taken : Handover::Refused;
}

}  // namespace

std::vector<std::wstring> TracksNamed() {
    const sys::WideArguments arguments;
    std::vector<std::wstring> tracks;
    for (int i = 1; i < arguments.size(); ++i) tracks.emplace_back(arguments[i]);
    return tracks;
}

std::optional<std::vector<std::wstring>> GatherTracks(const std::vector<std::wstring>& tracks) {
    if (tracks.empty()) return tracks;
    const std::optional<Identity> self = IdentityOf(::GetCurrentProcess());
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
