// Starts tracks the way Explorer starts a verb on them: the command
// registered for the verb, with %1 replaced by a track's full path, run by
// CreateProcessW, once for each track, one right after the other (as
// Explorer does for a command-line verb on several selected items; Wine's
// own Explorer is not what runs it here). Then it reads what the one window
// that opened shows in its status bar, prints that in UTF-8 and closes the
// window.
//
// Usage: kesp_run_track_verb VERB_KEY TRACK...
//   VERB_KEY is a verb's key under HKEY_CURRENT_USER\Software\Classes, such
//   as SystemFileAssociations\.trk\shell\KESP.Edit; its command is in the
//   key's "command" subkey.
// Exit status: 0 when one window showed a text and closed on its own, and
// every other process started ended on its own, with 0, showing none.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "kesp/WindowsHandles.h"

namespace {

void Print(const std::wstring& text) {
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                          nullptr);
    bytes += '\n';
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

int Fail(const std::wstring& why) {
    Print(L"kesp_run_track_verb: " + why);
    return 1;
}

std::wstring RegisteredCommand(const std::wstring& verbKey) {
    const std::wstring key = L"Software\\Classes\\" + verbKey + L"\\command";
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                       nullptr, &bytes) != ERROR_SUCCESS)
        return {};
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr,
                       value.data(), &bytes) != ERROR_SUCCESS)
        return {};
    value.resize(bytes / sizeof(wchar_t));
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    return value;
}

struct Search {
    const std::vector<DWORD>& processIds;
    std::set<DWORD> showing;  // the processes with a visible window
    HWND window;
};

BOOL CALLBACK FindVisibleWindows(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (std::find(search->processIds.begin(), search->processIds.end(), owner) == search->processIds.end() ||
        !::IsWindowVisible(window))
        return TRUE;
    search->showing.insert(owner);
    search->window = window;
    return TRUE;
}

// The status bar's text once one of the processes has a window with one,
// or empty after 30 s; `showing` gathers the processes seen with a window.
std::wstring StatusText(const std::vector<DWORD>& processIds, HWND& window, std::set<DWORD>& showing) {
    for (int attempt = 0; attempt < 300; ++attempt, ::Sleep(100)) {
        Search search{processIds, {}, nullptr};
        ::EnumWindows(FindVisibleWindows, reinterpret_cast<LPARAM>(&search));
        showing.insert(search.showing.begin(), search.showing.end());
        if (!search.window) continue;
        window = search.window;
        HWND status = ::FindWindowExW(window, nullptr, STATUSCLASSNAMEW, nullptr);
        if (!status) continue;
        wchar_t text[1024] = {};
        DWORD_PTR length = 0;
        if (!::SendMessageTimeoutW(status, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000,
                                   &length) ||
            length == 0)
            continue;
        return std::wstring(text, length);
    }
    return {};
}

// Ends, within 10 s, with this exit status, or 1 when it does not.
DWORD Ended(HANDLE process) {
    const bool ended = ::WaitForSingleObject(process, 10000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process, 1);
    DWORD exitCode = 1;
    if (ended) ::GetExitCodeProcess(process, &exitCode);
    return exitCode;
}

}  // namespace

int main() {
    const kesp::sys::WideArguments arguments;
    if (arguments.size() < 3) return Fail(L"usage: kesp_run_track_verb VERB_KEY TRACK...");
    const std::wstring verbKey = arguments[1];
    std::vector<std::wstring> tracks;
    for (int i = 2; i < arguments.size(); ++i) tracks.emplace_back(arguments[i]);

    const std::wstring registered = RegisteredCommand(verbKey);
    if (registered.empty()) return Fail(L"no command registered for " + verbKey);
    std::vector<PROCESS_INFORMATION> processes;
    for (const std::wstring& track : tracks) {
        std::wstring command = registered;
        for (std::size_t at = command.find(L"%1"); at != std::wstring::npos;
             at = command.find(L"%1", at + track.size()))
            command.replace(at, 2, track);
        Print(command);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        std::vector<wchar_t> line(command.begin(), command.end());
        line.push_back(L'\0');
        if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return Fail(L"the command did not start");
        ::CloseHandle(process.hThread);
        processes.push_back(process);
    }
    std::vector<DWORD> processIds;
    for (const PROCESS_INFORMATION& process : processes) processIds.push_back(process.dwProcessId);

    HWND window = nullptr;
    std::set<DWORD> showing;
    const std::wstring text = StatusText(processIds, window, showing);
    DWORD windowOwner = 0;
    if (window) ::GetWindowThreadProcessId(window, &windowOwner);
    // The others end on their own, before the window is closed.
    std::wstring othersLeft;
    for (std::size_t i = 0; i < processes.size(); ++i) {
        if (processes[i].dwProcessId == windowOwner) continue;
        const DWORD status = Ended(processes[i].hProcess);
        if (status != 0) othersLeft += L" " + tracks[i] + L" (" + std::to_wstring(status) + L")";
    }
    if (window) ::PostMessageW(window, WM_CLOSE, 0, 0);
    bool windowClosed = false;
    for (const PROCESS_INFORMATION& process : processes) {
        if (process.dwProcessId == windowOwner) windowClosed = Ended(process.hProcess) == 0;
        ::CloseHandle(process.hProcess);
    }
    if (text.empty()) return Fail(L"the program showed no window with a status bar text");
    Print(text);
    if (showing.size() != 1) return Fail(std::to_wstring(showing.size()) + L" processes showed a window");
    if (!othersLeft.empty()) return Fail(L"these did not end on their own with 0:" + othersLeft);
    return windowClosed ? 0 : Fail(L"the window did not close cleanly");
}
