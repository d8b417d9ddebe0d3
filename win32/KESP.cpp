// The program's entry: the track named first, and the program.
#include <windows.h>

#include <optional>
#include <string>

#include "KESPWindow.h"
#include "Handles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    // The first argument, as Windows has it in UTF-16, is the track.
    int count = 0;
    const kesp::win32::LocalMemory<wchar_t*> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
    const std::optional<std::wstring> track =
        arguments && count > 1 ? std::optional<std::wstring>(arguments.get()[1]) : std::nullopt;

    return RunProgram(track, show);
}
