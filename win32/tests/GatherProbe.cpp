// kesp.exe's start, up to its window: the tracks named and those that
// processes of this program started with it hand over. Prints, in UTF-8,
// "handed over" or "opens " and the tracks it would open, joined by "|";
// one that opens makes a window, hidden, as kesp.exe does before it loads,
// and waits until its thread gets WM_QUIT.
//
// Usage: kesp_gather_probe [TRACK...]
#include <windows.h>

#include <string>
#include <vector>

#include "TrackHandover.h"
#include "TracksNamed.h"
#include "kesp/Utf16.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const std::optional<std::vector<std::wstring>> tracks = kesp::win32::GatherTracks(kesp::win32::TracksNamed());
    std::wstring line = tracks ? L"opens " : L"handed over";
    for (std::size_t i = 0; tracks && i < tracks->size(); ++i) line += (i ? L"|" : L"") + (*tracks)[i];
    // The window, and with it the queue that WM_QUIT reaches, exist before
    // the line is out.
    const HWND window = tracks ? ::CreateWindowExW(0, L"STATIC", L"probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                                   ::GetModuleHandleW(nullptr), nullptr)
                               : nullptr;
    MSG message{};
    ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    const std::string bytes = kesp::sys::Narrow(line) + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (!tracks) return 0;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) ::DispatchMessageW(&message);
    if (window) ::DestroyWindow(window);
    return 0;
}
