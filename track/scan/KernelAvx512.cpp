// AVX-512 (F, BW, VL and VBMI): 64 bytes per step, compared straight into
// mask registers, with the class probes looked up in 128-byte tables. This
// file alone is built for AVX-512; it runs only where the processor and the
// system say it can.
#include <immintrin.h>

#include <algorithm>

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

// The positions of a step before `end`, without a branch: a group of steps
// may run past it into the padding.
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
// probes come first, then those compared without regard to case, which cost
// one more instruction each.
template <int kGate, int kFolded, int kClasses>
struct Classes {
    static constexpr int kSlots = kGate > 0 ? kGate : 1;
    __m512i gateMask[kSlots], gate[kSlots];
    std::size_t gateDistance[kSlots];
    __m512i low[kClasses > 0 ? kClasses : 1], high[kClasses > 0 ? kClasses : 1];
    std::size_t distance[kClasses > 0 ? kClasses : 1];

    Classes(const SearchTables& t) {
        int slot = 0;
        for (bool folded : {false, true})
            for (int k = 0; k < t.gateCount; ++k) {
                if ((t.gate[k].mask != 0) != folded) continue;
                gateMask[slot] = _mm512_set1_epi8(static_cast<char>(t.gate[k].mask));
                gate[slot] = _mm512_set1_epi8(static_cast<char>(t.gate[k].value));
                gateDistance[slot++] = t.gate[k].distance;
            }
        // Classes past the tables' count pass every byte: the count is
        // rounded up to pair the lookups.
        for (int k = 0; k < kClasses; ++k) {
            const bool used = k < t.classCount;
            low[k] = used ? _mm512_loadu_si512(t.classTable[k]) : _mm512_set1_epi8(-1);
            high[k] = used ? _mm512_loadu_si512(t.classTable[k] + 64) : _mm512_set1_epi8(-1);
            distance[k] = used ? t.classDistance[k] : 0;
        }
    }
};

// Steps from `at` to the first with a candidate, or to `end`: the gate's
// compares, then one table lookup per class probe, all ANDed into the
// buckets each position may still end a pattern of. Nothing is called in
// the loop, so the probes stay in registers.
template <int kGate, int kFolded, int kClasses>
std::size_t NextCandidates(const SearchTables& t, const unsigned char* window, std::size_t at, std::size_t end,
                           unsigned char liveBuckets, bool skipOnGate, GateCount& count, Mask& found,
                           __m512i& foundBuckets) {
    const Classes<kGate, kFolded, kClasses> c(t);
    const __m512i live = _mm512_set1_epi8(static_cast<char>(liveBuckets));
    const auto gateOf = [&](const unsigned char* here) {
        __mmask64 gated = ~__mmask64{0};
#pragma GCC unroll 2
        for (int k = 0; k < kGate; ++k) {
            __m512i bytes = _mm512_loadu_si512(here - c.gateDistance[k]);
            if (k >= kGate - kFolded) bytes = _mm512_or_si512(bytes, c.gateMask[k]);
            gated = _mm512_mask_cmpeq_epi8_mask(gated, bytes, c.gate[k]);
        }
        return gated;
    };
    const auto classesOf = [&](const unsigned char* here) {
        const auto lookUp = [&](int k) {
            return _mm512_permutex2var_epi8(c.low[k], _mm512_loadu_si512(here - c.distance[k]), c.high[k]);
        };
        __m512i buckets = live;
#pragma GCC unroll 8
        for (int k = 0; k < kClasses; k += 2)
            buckets = _mm512_ternarylogic_epi64(buckets, lookUp(k), lookUp(k + 1), 0x80);  // a & b & c
        return buckets;
    };
    constexpr int kSteps = 4;
    if (!skipOnGate) {
        for (; at < end; at += kSteps * kStep) {
            __mmask64 anyGate = 0;
            for (int step = 0; step < kSteps; ++step) {
                const std::size_t stepAt = at + step * kStep;
                const __mmask64 gated = gateOf(window + stepAt);
                anyGate |= gated;
                const __m512i buckets = classesOf(window + stepAt);
                const Mask candidates = _mm512_mask_test_epi8_mask(gated, buckets, buckets) & Within(stepAt, end);
                if (candidates != 0) {
                    found = candidates;
                    foundBuckets = buckets;
                    return stepAt;
                }
            }
            ++count.groups;
            count.passed += anyGate != 0;
        }
        return end;
    }
    for (; at < end; at += kSteps * kStep) {
        __mmask64 gated[kSteps];
        __mmask64 anyGate = 0;
#pragma GCC unroll 4
        for (int step = 0; step < kSteps; ++step) {
            gated[step] = gateOf(window + at + step * kStep);
            anyGate |= gated[step];
        }
        ++count.groups;
        if (anyGate == 0 && skipOnGate) continue;
        count.passed += anyGate != 0;
#pragma GCC unroll 4
        for (int step = 0; step < kSteps; ++step) {
            const std::size_t stepAt = at + step * kStep;
            const __m512i buckets = classesOf(window + stepAt);
            const Mask candidates = _mm512_mask_test_epi8_mask(gated[step], buckets, buckets) & Within(stepAt, end);
            if (candidates != 0) {
                found = candidates;
                foundBuckets = buckets;
                return stepAt;
            }
        }
    }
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
        at = NextCandidates<kGate, kFolded, kClasses>(t, window, at, end, LiveBuckets(t, state), state.skipOnGate,
                                                      count, candidates, buckets);
        if (at < end) done = TestBuckets(t, window, at, candidates, buckets, state);
    }
    state.skipOnGate = count.passed * 2 < count.groups;
    return done;
}

template <int kGate, int kFolded>
bool SearchGated(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    switch ((t.classCount + 1) / 2) {
    case 0: return SearchClasses<kGate, kFolded, 0>(t, w, begin, end, s);
    case 1: return SearchClasses<kGate, kFolded, 2>(t, w, begin, end, s);
    case 2: return SearchClasses<kGate, kFolded, 4>(t, w, begin, end, s);
    case 3: return SearchClasses<kGate, kFolded, 6>(t, w, begin, end, s);
    default: return SearchClasses<kGate, kFolded, 8>(t, w, begin, end, s);
    }
}

}  // namespace

bool SearchAvx512(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    const int folded = static_cast<int>(
        std::count_if(t.gate, t.gate + t.gateCount, [](const Probe& probe) { return probe.mask != 0; }));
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
