// A FILETIME as the one number it stands for: 100 ns ticks since 1601, as
// the file layer stamps a track's times and the window orders processes by
// their start.
#pragma once

#include <windows.h>

#include <cstdint>

namespace kesp::sys {

inline std::int64_t Ticks(const FILETIME& time) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

}  // namespace kesp::sys
