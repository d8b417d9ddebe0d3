// The search loops shared by all kernels, instantiated once per instruction
// set in its own file. Everything here has internal linkage, so no code built
// for a wider instruction set can be picked by the linker for another file.
#include <cstring>

#include "scan/SearchTables.h"

namespace kesp::scan {
namespace {

using Mask = std::uint64_t;  // one bit per candidate end position in a 64-byte step
constexpr std::size_t kStep = 64;

inline bool Verify(const SearchTables& t, int j, const unsigned char* start) {
    const unsigned char* pattern = t.pattern[j];
    const std::size_t length = t.length[j];
    if (t.matchCase) return std::memcmp(start, pattern, length) == 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = start[i];
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        if (c != pattern[i]) return false;
    }
    return true;
}

inline Mask ValidBits(std::size_t at, std::size_t end) {
    return end - at >= kStep ? ~Mask{0} : (Mask{1} << (end - at)) - 1;
}

// Vec gives kWidth (a divisor of 64) and Hits(p, mask, value): bit i set
// when (p[i] | mask) == value, for i below kWidth.
template <typename Vec>
inline Mask StepHits(const unsigned char* here, std::size_t distance, unsigned char mask, unsigned char value) {
    Mask hits = 0;
    for (std::size_t i = 0; i < kStep; i += Vec::kWidth)
        hits |= static_cast<Mask>(Vec::Hits(here + i - distance, mask, value)) << i;
    return hits;
}

// Tests the candidates of one step with every pattern still unfound, in
// file order. Returns true once all are found.
inline bool TestCandidates(const SearchTables& t, const unsigned char* window, std::size_t at, Mask candidates,
                           const Mask* patternHits, SearchState& state) {
    while (candidates != 0) {
        const int bit = __builtin_ctzll(candidates);
        candidates &= candidates - 1;
        const std::size_t last = at + static_cast<std::size_t>(bit);
        for (int j = 0; j < t.patternCount; ++j) {
            if (state.results[j] >= 0 || (patternHits && ((patternHits[j] >> bit) & 1) == 0)) continue;
            const std::size_t start = last + 1 - t.length[j];
            if (!Verify(t, j, window + start)) continue;
            state.results[j] = static_cast<std::int32_t>(state.windowOffset + static_cast<std::int64_t>(start));
            if (--state.unfound == 0) return true;
        }
    }
    return false;
}

// The fast loop: kShared probes that every pattern has (the markers all end
// in '="') sift the positions, and only the few left are verified.
template <typename Vec, int kShared>
bool SearchShared(const SearchTables& t, const unsigned char* window, std::size_t begin, std::size_t end,
                  SearchState& state) {
    std::size_t distance[kShared];
    unsigned char mask[kShared];
    unsigned char value[kShared];
    for (int k = 0; k < kShared; ++k) {
        distance[k] = t.probeDistance[t.sharedProbe[k]];
        mask[k] = t.probeMask[t.sharedProbe[k]];
        value[k] = t.probeValue[t.sharedProbe[k]];
    }
    for (std::size_t at = begin; at < end; at += kStep) {
        const unsigned char* here = window + at;
        Mask candidates = StepHits<Vec>(here, distance[0], mask[0], value[0]);
        for (int k = 1; k < kShared; ++k) candidates &= StepHits<Vec>(here, distance[k], mask[k], value[k]);
        if (candidates == 0) continue;
        if (TestCandidates(t, window, at, candidates & ValidBits(at, end), nullptr, state)) return true;
    }
    return false;
}

// For patterns that share no probe: each pattern's own probes, OR-ed.
template <typename Vec>
bool SearchEach(const SearchTables& t, const unsigned char* window, std::size_t begin, std::size_t end,
                SearchState& state) {
    Mask probeHits[kMaxProbes];
    Mask patternHits[kMaxPatterns];
    for (std::size_t at = begin; at < end; at += kStep) {
        const unsigned char* here = window + at;
        for (int p = 0; p < t.probeCount; ++p)
            probeHits[p] = StepHits<Vec>(here, t.probeDistance[p], t.probeMask[p], t.probeValue[p]);
        const Mask valid = ValidBits(at, end);
        Mask any = 0;
        for (int j = 0; j < t.patternCount; ++j) {
            Mask hits = 0;
            if (state.results[j] < 0) {
                hits = valid;
                for (int k = 0; k < t.patternProbeCount[j]; ++k) hits &= probeHits[t.patternProbe[j][k]];
            }
            patternHits[j] = hits;
            any |= hits;
        }
        if (any != 0 && TestCandidates(t, window, at, any, patternHits, state)) return true;
    }
    return false;
}

template <typename Vec>
bool SearchWith(const SearchTables& t, const unsigned char* window, std::size_t begin, std::size_t end,
                SearchState& state) {
    switch (t.sharedProbeCount) {
    case 1: return SearchShared<Vec, 1>(t, window, begin, end, state);
    case 2: return SearchShared<Vec, 2>(t, window, begin, end, state);
    default: return SearchEach<Vec>(t, window, begin, end, state);
    }
}

}  // namespace
}  // namespace kesp::scan
