// The program's entry: the track named first, and the program.
#include <windows.h>

#include <optional>
#include <string>

#include "KESPWindow.h"
#include "kesp/WindowsHandles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    // The first argument is the track.
    const kesp::sys::WideArguments arguments;
    const std::optional<std::wstring> track =
        arguments.size() > 1 ? std::optional<std::wstring>(arguments[1]) : std::nullopt;

    return RunProgram(track, show);
}
