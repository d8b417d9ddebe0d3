// The program's entry: the tracks named, and those that processes of this
// program started together with it hand over, then the program.
#include <windows.h>

#include <string>
#include <vector>

#include "KESPWindow.h"
#include "TrackHandover.h"
#include "TracksNamed.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int show) {
    // Explorer starts one process for each track a verb is used on: all but
    // the first hand their tracks to it and end here.
    const std::optional<std::vector<std::wstring>> tracks = kesp::win32::GatherTracks(kesp::win32::TracksNamed());
    if (!tracks) return 0;
    return RunProgram(*tracks, show);
}
