// Explorer runs a command-line verb on several selected tracks as one process
// for each track, started one after the other. Those processes find each
// other here: the first to start gathers the tracks of the others, which then
// end, and opens them all in one window.
//
// They meet at a named pipe of the user's own in the user's session, one
// for each program that starts them, which only the user may open; each
// side checks that the other is this program, run by the same user in the
// same session, before anything is handed over. A handed-over name is only
// a path to open, as an argument is.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kesp::win32 {

// `tracks`, this process's arguments, and the tracks that processes of this
// program started together with it handed over, in the order the processes
// started: what this process opens. Nothing when this process handed its tracks to
// the first, which opens them; it then ends. A process without tracks, or
// one that cannot meet the others, opens its own.
std::optional<std::vector<std::wstring>> GatherTracks(const std::vector<std::wstring>& tracks);

}  // namespace kesp::win32
