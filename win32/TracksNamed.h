// The tracks the program is started on.
#pragma once

#include <string>
#include <vector>

namespace kesp::win32 {

// Every argument of this process's command line, as Windows has it in
// UTF-16: each names a track.
std::vector<std::wstring> TracksNamed();

}  // namespace kesp::win32
