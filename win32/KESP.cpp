// The program's entry: the track named first, and the program.
#include <windows.h>

#include <string>
#include <vector>

#include "KESPWindow.h"
#include "Handles.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    // Every argument, as Windows has it in UTF-16, is a track.
    int count = 0;
    const kesp::win32::LocalMemory<wchar_t*> arguments(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::wstring> tracks;
    for (int i = 1; arguments && i < count; ++i) tracks.emplace_back(arguments.get()[i]);

    return RunProgram(tracks, show);
}
