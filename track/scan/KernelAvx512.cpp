// AVX-512 (F, BW, VL and VBMI): 64 bytes per step, compared straight into
// mask registers, with the class probes looked up in 128-byte tables. This
// file alone is built for AVX-512; it runs only where the processor and the
// system say it can.
#include <immintrin.h>

#include <initializer_list>

#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
struct Avx512 {
    static constexpr std::size_t kWidth = 64;
    using Bytes = __m512i;
    using Lanes = __mmask64;
    static Bytes Splat(unsigned char byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
    static Bytes Fold(const unsigned char* p, Bytes mask) { return _mm512_or_si512(_mm512_loadu_si512(p), mask); }
    static Lanes Equal(Bytes a, Bytes b) { return _mm512_cmpeq_epi8_mask(a, b); }
    static std::uint32_t Same(const unsigned char* p, const unsigned char* mask, const unsigned char* value) {
        const auto load = [](const unsigned char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); };
        return _mm256_cmpeq_epi8_mask(_mm256_or_si256(load(p), load(mask)), load(value));
    }
    static Lanes And(Lanes a, Lanes b) { return a & b; }
    static Lanes Or(Lanes a, Lanes b) { return a | b; }
    static Lanes None() { return 0; }
    static std::uint64_t Bits(Lanes lanes) { return lanes; }
};

// The buckets of the patterns still unfound.
unsigned char LiveBuckets(const SearchTables& t, const SearchState& state) {
    unsigned live = 0;
    for (int j = 0; j < t.patternCount; ++j)
        if (state.results[j] < 0) live |= 1u << (j % kBuckets);
    return static_cast<unsigned char>(live);
}

// Verifies each candidate of one step with the unfound patterns of the
// buckets its lookups left, in file order. Returns true once all are found.
__attribute__((noinline)) bool TestBuckets(const SearchTables& t, const unsigned char* window, std::size_t at,
                                           Mask candidates, __m512i buckets, SearchState& state) {
    alignas(64) unsigned char bucketsOf[64];
    _mm512_store_si512(bucketsOf, buckets);
    while (candidates != 0) {
        const int bit = __builtin_ctzll(candidates);
        candidates &= candidates - 1;
        const std::size_t last = at + static_cast<std::size_t>(bit);
        for (int j = 0; j < t.patternCount; ++j) {
            if (state.results[j] >= 0 || (bucketsOf[bit] >> (j % kBuckets) & 1) == 0) continue;
            const std::size_t start = last + 1 - t.length[j];
            if (!Verify<Avx512>(t, j, window + start)) continue;
            state.results[j] = static_cast<std::int32_t>(state.windowOffset + static_cast<std::int64_t>(start));
            if (--state.unfound == 0) return true;
        }
    }
    return false;
}

// The positions of a step before `end`.
inline Mask Within(std::size_t at, std::size_t end) {
    const std::size_t left = end > at ? end - at : 0;
    return left >= kStep ? ~Mask{0} : (Mask{1} << left) - 1;
}

// How often the gate held somewhere in a group of steps.
struct GateCount {
    std::size_t groups = 0;
    std::size_t passed = 0;
};

// The gate and class probes made ready for the registers. The gate's exact
// probes come first, then the kFolded ones compared without regard to case,
// which cost one more instruction each. The buckets still live are folded
// into the first class's table, which costs nothing per step.
template <int kGate, int kFolded, int kClasses>
struct Classes {
    __m512i gateMask[kGate > 0 ? kGate : 1], gate[kGate > 0 ? kGate : 1];
    std::size_t gateDistance[kGate > 0 ? kGate : 1];
    __m512i low[kClasses > 0 ? kClasses : 1], high[kClasses > 0 ? kClasses : 1];
    std::size_t distance[kClasses > 0 ? kClasses : 1];
    __m512i live;

    Classes(const SearchTables& t, unsigned char liveBuckets) : live(_mm512_set1_epi8(static_cast<char>(liveBuckets))) {
        int slot = 0;
        for (bool folded : {false, true})
            for (int k = 0; k < t.gateCount; ++k) {
                if ((t.gate[k].mask != 0) != folded) continue;
                gateMask[slot] = _mm512_set1_epi8(static_cast<char>(t.gate[k].mask));
                gate[slot] = _mm512_set1_epi8(static_cast<char>(t.gate[k].value));
                gateDistance[slot++] = t.gate[k].distance;
            }
        for (int k = 0; k < kClasses; ++k) {
            low[k] = _mm512_loadu_si512(t.classTable[k]);
            high[k] = _mm512_loadu_si512(t.classTable[k] + 64);
            distance[k] = t.classDistance[k];
        }
        if (kClasses > 0) {
            low[0] = _mm512_and_si512(low[0], live);
            high[0] = _mm512_and_si512(high[0], live);
        }
    }

    __mmask64 Gate(const unsigned char* here) const {
        __mmask64 gated = ~__mmask64{0};
#pragma GCC unroll 2
        for (int k = 0; k < kGate; ++k) {
            __m512i bytes = _mm512_loadu_si512(here - gateDistance[k]);
            if (k >= kGate - kFolded) bytes = _mm512_or_si512(bytes, gateMask[k]);
            gated = _mm512_mask_cmpeq_epi8_mask(gated, bytes, gate[k]);
        }
        return gated;
    }

    // The buckets each position may still end a pattern of: the lookups
    // ANDed three at a time.
    __m512i Buckets(const unsigned char* here) const {
        if constexpr (kClasses == 0) {
            return live;
        } else {
            const auto lookUp = [&](int k) {
                return _mm512_permutex2var_epi8(low[k], _mm512_loadu_si512(here - distance[k]), high[k]);
            };
            __m512i buckets = lookUp(0);
            int k = 1;
#pragma GCC unroll 8
            for (; k + 1 < kClasses; k += 2)
                buckets = _mm512_ternarylogic_epi64(buckets, lookUp(k), lookUp(k + 1), 0x80);  // a & b & c
            if (k < kClasses) buckets = _mm512_and_si512(buckets, lookUp(k));
            return buckets;
        }
    }
};

// Steps from `at` to the first step with a candidate, or to `end`. Where the
// gate held in fewer than half the groups of the last block, a group of four
// steps where it holds nowhere is passed over after its compares; elsewhere
// every step is tested whole, with no branch but the one on candidates.
// Nothing is called in the loops, so the probes stay in registers.
template <int kGate, int kFolded, int kClasses>
std::size_t NextCandidates(const SearchTables& t, const unsigned char* window, std::size_t at, std::size_t end,
                           const SearchState& state, GateCount& count, Mask& found, __m512i& foundBuckets) {
    const Classes<kGate, kFolded, kClasses> c(t, LiveBuckets(t, state));
    constexpr int kSteps = 4;
    constexpr std::size_t kGroup = kSteps * kStep;
    // Tested before the gate, so that text where groups are never passed
    // over takes no branch on what the gate found.
    const bool skipOnGate = state.skipOnGate;
    // Tests one group; true where it has a candidate. Only the last group
    // reaches past `end`, into the padding, and is masked there.
    const auto group = [&](std::size_t groupAt, bool last) {
        __mmask64 gated[kSteps];
        __mmask64 anyGate = 0;
#pragma GCC unroll 4
        for (int step = 0; step < kSteps; ++step) {
            gated[step] = c.Gate(window + groupAt + step * kStep);
            anyGate |= gated[step];
        }
        ++count.groups;
        count.passed += anyGate != 0;
        if (skipOnGate && anyGate == 0) return false;
#pragma GCC unroll 4
        for (int step = 0; step < kSteps; ++step) {
            const std::size_t stepAt = groupAt + step * kStep;
            const __m512i buckets = c.Buckets(window + stepAt);
            Mask candidates = _mm512_mask_test_epi8_mask(gated[step], buckets, buckets);
            if (last) candidates &= Within(stepAt, end);
            if (candidates != 0) {
                found = candidates;
                foundBuckets = buckets;
                at = stepAt;
                return true;
            }
        }
        return false;
    };
    for (; end - at > kGroup; at += kGroup)
        if (group(at, false)) return at;
    if (at < end && group(at, true)) return at;
    return end;
}

template <int kGate, int kFolded, int kClasses>
bool SearchClasses(const SearchTables& t, const unsigned char* window, std::size_t begin, std::size_t end,
                   SearchState& state) {
    GateCount count;
    bool done = false;
    for (std::size_t at = begin; at < end && !done; at += kStep) {
        Mask candidates = 0;
        __m512i buckets;
        at = NextCandidates<kGate, kFolded, kClasses>(t, window, at, end, state, count, candidates, buckets);
        if (at < end) done = TestBuckets(t, window, at, candidates, buckets, state);
    }
    state.skipOnGate = count.passed * 2 < count.groups;
    return done;
}

template <int kGate, int kFolded>
bool SearchGated(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    switch (t.classCount) {
    case 0: return SearchClasses<kGate, kFolded, 0>(t, w, begin, end, s);
    case 1: return SearchClasses<kGate, kFolded, 1>(t, w, begin, end, s);
    case 2: return SearchClasses<kGate, kFolded, 2>(t, w, begin, end, s);
    case 3: return SearchClasses<kGate, kFolded, 3>(t, w, begin, end, s);
    case 4: return SearchClasses<kGate, kFolded, 4>(t, w, begin, end, s);
    case 5: return SearchClasses<kGate, kFolded, 5>(t, w, begin, end, s);
    case 6: return SearchClasses<kGate, kFolded, 6>(t, w, begin, end, s);
    case 7: return SearchClasses<kGate, kFolded, 7>(t, w, begin, end, s);
    default: return SearchClasses<kGate, kFolded, 8>(t, w, begin, end, s);
    }
}

}  // namespace

bool SearchAvx512(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    int folded = 0;
    for (int k = 0; k < t.gateCount; ++k) folded += t.gate[k].mask != 0;
    switch (t.gateCount * 3 + folded) {
    case 0: return SearchGated<0, 0>(t, w, begin, end, s);
    case 3: return SearchGated<1, 0>(t, w, begin, end, s);
    case 4: return SearchGated<1, 1>(t, w, begin, end, s);
    case 6: return SearchGated<2, 0>(t, w, begin, end, s);
    case 7: return SearchGated<2, 1>(t, w, begin, end, s);
    default: return SearchGated<2, 2>(t, w, begin, end, s);
    }
}

}  // namespace kesp::scan
