/*
 * Copies the command line's arguments into strings that outlive the parsed ones.
 */
#include "TracksNamed.h"

#include "kesp/WindowsHandles.h"

namespace kesp::win32 {

std::vector<std::wstring> TracksNamed() {
    const sys::WideArguments arguments;
    std::vector<std::wstring> tracks;
    // Argument 0 is the program itself; with nothing after it, the list stays empty.
    for (int i = 1; i < arguments.size(); ++i) tracks.emplace_back(arguments[i]);
    return tracks;
}

}  // namespace kesp::win32
