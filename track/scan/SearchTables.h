// What a search kernel needs, as plain data: kernels are built in files of
// their own with other instruction sets and share no code but this header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kesp::scan {

inline constexpr int kMaxPatterns = 16;
inline constexpr int kProbesPerPattern = 3;
inline constexpr int kMaxProbes = kMaxPatterns * kProbesPerPattern;

// A probe tests one byte at a fixed distance before a candidate's last byte:
// (byte | mask) == value, where mask is 0x20 for a letter compared without
// regard to case and 0 otherwise.
struct SearchTables {
    int patternCount = 0;
    int probeCount = 0;
    bool matchCase = false;
    const unsigned char* pattern[kMaxPatterns] = {};  // folded to upper case unless matchCase
    std::size_t length[kMaxPatterns] = {};
    int patternProbeCount[kMaxPatterns] = {};
    int patternProbe[kMaxPatterns][kProbesPerPattern] = {};
    // The probes that every pattern has, which sift the positions first.
    int sharedProbeCount = 0;
    int sharedProbe[kProbesPerPattern] = {};
    std::size_t probeDistance[kMaxProbes] = {};
    unsigned char probeMask[kMaxProbes] = {};
    unsigned char probeValue[kMaxProbes] = {};
};

struct SearchState {
    std::int64_t windowOffset = 0;  // file offset of window[0]
    std::int32_t* results = nullptr;
    int unfound = 0;
};

// Tests every candidate whose last byte lies at window[begin..end); the
// window holds at least the longest pattern's length less one readable bytes
// before begin and 64 readable bytes after end. Returns true once all found.
using KernelFunction = bool (*)(const SearchTables& tables, const unsigned char* window, std::size_t begin,
                                std::size_t end, SearchState& state);

bool SearchPlain(const SearchTables&, const unsigned char*, std::size_t, std::size_t, SearchState&);
#if defined(__x86_64__) || defined(_M_X64)
bool SearchSse2(const SearchTables&, const unsigned char*, std::size_t, std::size_t, SearchState&);
bool SearchAvx2(const SearchTables&, const unsigned char*, std::size_t, std::size_t, SearchState&);
#endif

}  // namespace kesp::scan
