// From what size a file is searched in parts (MarkerScanner.cpp says why
// there). Tests lower it, to reach the parts with files of a few MiB.
#pragma once

#include <atomic>
#include <cstdint>

namespace kesp::scan {

inline std::atomic<std::int64_t> partsFrom{std::int64_t{64} << 20};

}  // namespace kesp::scan
