// The handover of tracks between processes started together, as Explorer
// starts one for each track a verb is used on: real processes of
// kesp_gather_probe, kesp.exe's start without its window, started by this
// test as Explorer would start kesp.exe, one right after the other.
#include <windows.h>
#include <sddl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TrackFixtures.h"
#include "kesp/Utf16.h"
#include "kesp/WindowsHandles.h"

namespace kesp::testing {
namespace {

using sys::KernelHandle;

std::wstring ProbeProgram() {
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    return self.substr(0, self.find_last_of(L'\\') + 1) + L"kesp_gather_probe.exe";
}

// A path as Windows writes it.
std::wstring Windows(const std::string& path) {
    std::wstring wide = sys::Widen(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

// One probe, started in `folder` on `tracks`; it is asked to quit, and
// waited for, when it goes.
class Probe {
public:
    Probe(const std::vector<std::wstring>& tracks, const std::wstring& folder) {
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        HANDLE reading = nullptr, writing = nullptr;
        if (!::CreatePipe(&reading, &writing, &inherited, 0)) throw std::runtime_error("no pipe");
        output_ = KernelHandle(reading);
        const KernelHandle childsEnd(writing);
        ::SetHandleInformation(reading, HANDLE_FLAG_INHERIT, 0);
        std::wstring command = L"\"" + ProbeProgram() + L"\"";
        for (const std::wstring& track : tracks) command += L" \"" + track + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = writing;
        startup.hStdError = writing;
        PROCESS_INFORMATION started{};
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(), &startup,
                              &started))
            throw std::runtime_error("the probe did not start");
        process_ = KernelHandle(started.hProcess);
        ::CloseHandle(started.hThread);
        thread_ = started.dwThreadId;
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;
    ~Probe() {
        ::PostThreadMessageW(thread_, WM_QUIT, 0, 0);
        if (::WaitForSingleObject(process_.get(), 30000) != WAIT_OBJECT_0) ::TerminateProcess(process_.get(), 1);
    }

    // What it printed: "handed over", or "opens " and its tracks; empty if
    // it printed no line within a minute (Wine under load is slow to start).
    std::string Line() {
        std::string text;
        for (int wait = 0; wait < 6000 && text.find('\n') == std::string::npos; ++wait) {
            DWORD available = 0;
            if (!::PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &available, nullptr)) break;
            if (available == 0) {
                ::Sleep(10);
                continue;
            }
            std::string part(available, '\0');
            DWORD got = 0;
            if (!::ReadFile(output_.get(), part.data(), available, &got, nullptr)) break;
            text += part.substr(0, got);
        }
        return text.substr(0, text.find('\n'));
    }
    // Its exit status once it has ended on its own, within a minute.
    DWORD Ended() {
        DWORD status = STILL_ACTIVE;
        if (::WaitForSingleObject(process_.get(), 60000) == WAIT_OBJECT_0) ::GetExitCodeProcess(process_.get(), &status);
        return status;
    }

private:
    KernelHandle process_;
    KernelHandle output_;
    DWORD thread_ = 0;
};

std::vector<std::string> TracksOpened(const std::string& line) {
    std::vector<std::string> tracks;
    if (line.rfind("opens ", 0) != 0) return tracks;
    for (std::size_t start = 6; start <= line.size();) {
        const std::size_t end = std::min(line.find('|', start), line.size());
        tracks.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return tracks;
}

TEST(TrackHandover, ProcessesStartedTogetherHandTheirTracksToOneOfThem) {
    const TempDir temp;
    // Each names its track in its own working directory, as a command line
    // may: the one that opens them has another, so the others' names reach
    // it made absolute, letters beyond ASCII and all, and a part that ends in
    // a dot or a space as it stands (the plain form of "a.\x.trk" is
    // "a\x.trk").
    const std::vector<std::string> folders = {"eins", "zwei – Überflug", "drei"};
    const std::vector<std::string> tracks = {"x.trk", "a.\\x.trk", "a \\x.trk"};
    std::vector<std::unique_ptr<Probe>> probes;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::filesystem::create_directory(PathOf(temp / folders[i]));
        probes.push_back(
            std::make_unique<Probe>(std::vector<std::wstring>{sys::Widen(tracks[i])}, Windows(temp / folders[i])));
    }
    std::vector<std::string> lines;
    for (const auto& probe : probes) lines.push_back(probe->Line());
    const auto opener = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("opens ", 0) == 0;
    });
    ASSERT_NE(opener, lines.end()) << "none opened the tracks";
    const std::size_t first = static_cast<std::size_t>(opener - lines.begin());
    // Its own track as it was named, the others' made absolute, all in the
    // order the processes started (as Explorer starts them for its
    // selection). Windows stamps a process's start in ticks of its clock
    // (about 15.6 ms), so there processes started within one tick keep the
    // order they handed over in; Wine stamps it finer.
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        expected.push_back(i == first ? tracks[i] : sys::Narrow(Windows(temp / folders[i])) + "\\" + tracks[i]);
        if (i == first) continue;
        EXPECT_EQ(lines[i], "handed over") << folders[i];
        EXPECT_EQ(probes[i]->Ended(), 0u) << folders[i];
    }
    EXPECT_EQ(TracksOpened(*opener), expected);
}

TEST(TrackHandover, TracksOpenedWhileAnotherWindowIsUpOpenByThemselves) {
    const TempDir temp;
    const std::wstring a = Windows(temp / "a.trk"), b = Windows(temp / "b.trk"), c = Windows(temp / "c.trk");
    const std::wstring folder = Windows(temp.path());
    // One double-clicked track, then, while its window is up, two sent
    // together (Send To starts one process with both): none is
    // handed to the window that is up.
    Probe alone({a}, folder);
    EXPECT_EQ(alone.Line(), "opens " + sys::Narrow(a));
    Probe both({b, c}, folder);
    EXPECT_EQ(both.Line(), "opens " + sys::Narrow(b) + "|" + sys::Narrow(c));
}

// The name the probes this process starts meet their siblings at.
std::wstring ProbesPipeName() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) throw std::runtime_error("no token");
    const KernelHandle tokenOwner(token);
    std::vector<char> user(4096);
    DWORD size = 0;
    wchar_t* sid = nullptr;
    if (!::GetTokenInformation(token, TokenUser, user.data(), static_cast<DWORD>(user.size()), &size) ||
        !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid))
        throw std::runtime_error("no user");
    const sys::LocalMemory<wchar_t> sidOwner(sid);
    DWORD session = 0;
    if (!::ProcessIdToSessionId(::GetCurrentProcessId(), &session)) throw std::runtime_error("no session");
    return L"\\\\.\\pipe\\KESP.tracks." + std::to_wstring(session) + L"." + sid + L"." +
           std::to_wstring(::GetCurrentProcessId());
}

// That pipe, made first by another program, as one of another user could.
KernelHandle Squatter() {
    return KernelHandle(::CreateNamedPipeW(ProbesPipeName().c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0,
                                           nullptr));
}

// Another program that made the pipe of this program's processes first is
// handed nothing: the probe opens its track itself.
TEST(TrackHandover, APipeMadeFirstByAnotherProgramIsHandedNothing) {
    const TempDir temp;
    const std::wstring track = Windows(temp / "a.trk");
    const KernelHandle squatter = Squatter();
    ASSERT_TRUE(squatter);
    Probe probe({track}, Windows(temp.path()));
    EXPECT_EQ(probe.Line(), "opens " + sys::Narrow(track));
    DWORD available = 0;
    const bool peeked = ::PeekNamedPipe(squatter.get(), nullptr, 0, nullptr, &available, nullptr);
    EXPECT_FALSE(peeked && available > 0) << available << " bytes reached the other program";
}

// Nor does such a program make a start wait when it keeps its one
// instance busy (here connected to itself), so that nothing says who made
// it: the probe gives up on it within the time a handover may take, and
// opens its track itself. (When each look at a busy pipe waited two seconds
// for the first to take one sender after the other, a start took over 10
// s.) Bounded loosely: Wine, and QEMU for the 32-bit build, start a program
// slowly.
TEST(TrackHandover, APipeKeptBusyByAnotherProgramDelaysNoStart) {
    const TempDir temp;
    const std::wstring track = Windows(temp / "a.trk");
    const KernelHandle squatter = Squatter();
    ASSERT_TRUE(squatter);
    const KernelHandle occupant(::CreateFileW(ProbesPipeName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(occupant);
    const auto started = std::chrono::steady_clock::now();
    Probe probe({track}, Windows(temp.path()));
    EXPECT_EQ(probe.Line(), "opens " + sys::Narrow(track));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// What the first takes is what a sender could start with, names that mean
// the same file in every folder, each within a command line's length; a
// handover of anything else is refused, and its sender opens its own tracks.
// Each case starts two probes at once, either of which may be the first:
// neither's tracks are fit to hand over, so each opens its own.
TEST(TrackHandover, AHandoverOfARelativeNameOrBeyondACommandLineIsRefused) {
    const TempDir temp;
    // Names a sender cannot make absolute go as they are: a device's, and
    // one that is no valid UTF-16.
    const std::vector<std::wstring> relative[] = {{L"CON"}, {L"t\xD800.trk"}};
    // A few hundred names, each short in the command line but long once made
    // absolute in a folder with a long name: together more than a command
    // line holds.
    const std::string deep = temp / std::string(150, 'x');
    std::filesystem::create_directory(PathOf(deep));
    std::vector<std::wstring> many;
    for (int i = 0; i < 250; ++i) many.push_back(L"t" + std::to_wstring(i) + L".trk");
    const struct {
        const char* what;
        std::vector<std::wstring> first, second;
        std::wstring folder;
    } cases[] = {
        {"relative", relative[0], relative[1], Windows(temp.path())},
        {"too long", many, many, Windows(deep)},
    };
    for (const auto& c : cases) {
        const auto started = std::chrono::steady_clock::now();
        Probe first(c.first, c.folder), second(c.second, c.folder);
        for (auto [probe, tracks] : {std::pair{&first, &c.first}, std::pair{&second, &c.second}}) {
            std::string line = "opens ";
            for (std::size_t i = 0; i < tracks->size(); ++i) line += (i ? "|" : "") + sys::Narrow((*tracks)[i]);
            EXPECT_EQ(probe->Line(), line) << c.what;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << c.what;
    }
}

}  // namespace
}  // namespace kesp::testing
