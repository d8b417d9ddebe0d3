// Starts a track the way Explorer starts a verb on it: the command registered
// for the verb, with %1 replaced by the track's full path, run by
// CreateProcessW. Then it reads what the window that opened shows in its
// status bar, prints that in UTF-8 and closes the window.
//
// Usage: kesp_run_track_verb VERB_KEY TRACK
//   VERB_KEY is a verb's key under HKEY_CURRENT_USER\Software\Classes, such
//   as SystemFileAssociations\.trk\shell\KESP.Edit; its command is in the
//   key's "command" subkey.
// Exit status: 0 when the window showed a text and closed on its own.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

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
    DWORD processId;
    HWND window;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM parameter) {
    auto* search = reinterpret_cast<Search*>(parameter);
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (owner != search->processId || !::IsWindowVisible(window)) return TRUE;
    search->window = window;
    return FALSE;
}

// The status bar's text once the window has one, or empty after 30 s.
std::wstring StatusText(DWORD processId, HWND& window) {
    for (int attempt = 0; attempt < 300; ++attempt, ::Sleep(100)) {
        Search search{processId, nullptr};
        ::EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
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

}  // namespace

int main() {
    const kesp::sys::WideArguments arguments;
    if (arguments.size() != 3) return Fail(L"usage: kesp_run_track_verb VERB_KEY TRACK");
    const std::wstring verbKey = arguments[1];
    const std::wstring track = arguments[2];

    std::wstring command = RegisteredCommand(verbKey);
    if (command.empty()) return Fail(L"no command registered for " + verbKey);
    for (std::size_t at = command.find(L"%1"); at != std::wstring::npos; at = command.find(L"%1", at + track.size())) {
        command.replace(at, 2, track);
    }
    Print(command);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(L'\0');
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return Fail(L"the command did not start");
    ::CloseHandle(process.hThread);

    HWND window = nullptr;
    const std::wstring text = StatusText(process.dwProcessId, window);
    if (window) ::PostMessageW(window, WM_CLOSE, 0, 0);
    const bool closed = ::WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0;
    if (!closed) ::TerminateProcess(process.hProcess, 1);
    DWORD exitCode = 1;
    ::GetExitCodeProcess(process.hProcess, &exitCode);
    ::CloseHandle(process.hProcess);
    if (text.empty()) return Fail(L"the program showed no window with a status bar text");
    Print(text);
    return closed && exitCode == 0 ? 0 : Fail(L"the window did not close cleanly");
}
