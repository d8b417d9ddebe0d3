// The program's entry: the tracks named, and the program.
#include <windows.h>

#include <string>
#include <vector>

#include "KESPWindow.h"
#include "kesp/WindowsHandles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    // Every argument, as Windows has it in UTF-16, is a track.
    const kesp::sys::WideArguments arguments;
    std::vector<std::wstring> tracks;
    for (int i = 1; i < arguments.size(); ++i) tracks.emplace_back(arguments[i]);

    return RunProgram(tracks, show);
}
