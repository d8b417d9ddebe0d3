// The search loop shared by all kernels, instantiated once per instruction
// set in its own file. Everything here has internal linkage, so no code built
// for a wider instruction set can be picked by the linker for another file.
#include <cstring>

#include "scan/SearchTables.h"

namespace kesp::scan {
namespace {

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

// Vec gives kWidth and Hits(p, mask, value): bit i set when
// (p[i] | mask) == value, for i below kWidth.
template <typename Vec>
bool SearchWith(const SearchTables& t, const unsigned char* window, std::size_t begin, std::size_t end,
                SearchState& state) {
    constexpr std::size_t kWidth = Vec::kWidth;
    using Mask = typename Vec::Mask;
    Mask probeHits[kMaxProbes];
    Mask patternHits[kMaxPatterns];
    for (std::size_t at = begin; at < end; at += kWidth) {
        const unsigned char* here = window + at;
        for (int p = 0; p < t.probeCount; ++p)
            probeHits[p] = Vec::Hits(here - t.probeDistance[p], t.probeMask[p], t.probeValue[p]);
        const Mask valid = end - at >= kWidth ? static_cast<Mask>(~Mask{0})
                                              : static_cast<Mask>((Mask{1} << (end - at)) - 1);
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
        while (any != 0) {
            const int bit = __builtin_ctzll(static_cast<unsigned long long>(any));
            any &= static_cast<Mask>(any - 1);
            const std::size_t last = at + static_cast<std::size_t>(bit);
            for (int j = 0; j < t.patternCount; ++j) {
                if (((patternHits[j] >> bit) & 1) == 0 || state.results[j] >= 0) continue;
                const std::size_t start = last + 1 - t.length[j];
                if (!Verify(t, j, window + start)) continue;
                state.results[j] = static_cast<std::int32_t>(state.windowOffset + static_cast<std::int64_t>(start));
                if (--state.unfound == 0) return true;
            }
        }
    }
    return false;
}

}  // namespace
}  // namespace kesp::scan
