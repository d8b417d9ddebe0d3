// From what size a file is searched in parts (MarkerScanner.cpp says why
// there). Measured on two, four and eight processors, page-cached: up to
// 64 MiB one part is as fast or faster (threads cost a start and page
// faults, and wait for processors a busy machine has not free); from 128
// MiB parts are faster, by a tenth on two processors and a third on eight;
// cold, they keep up with one reader. Tests lower it, to reach the parts
// with files of a few MiB.
#pragma once

#include <atomic>
#include <cstdint>

namespace kesp::scanner {

inline std::atomic<std::int64_t> partsFrom{std::int64_t{128} << 20};

}  // namespace kesp::scan
