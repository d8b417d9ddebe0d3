// The search loop shared by all kernels, instantiated once per instruction
// set in its own file. Everything here has internal linkage, so no code built
// for a wider instruction set can be picked by the linker for another file.
//
// How the scan sifts. A candidate is a position where a pattern's last byte
// could be; only candidates are verified, with whole-vector compares. Each
// 64-byte step is tested against the gate, the bytes every pattern shares
// (for the markers, the closing '="'), and, in the kernels that can look a
// byte up in a table (AVX2 by nibble in 16-entry tables, AVX-512 in 128-entry
// ones), a few more bytes are looked up in class tables that give, for each
// byte value, the patterns it may belong to at that distance: the byte two
// before the end, and a byte near each pattern's front (its first byte, one
// lookup for patterns of like length). One lookup tests every pattern at
// once, and the front byte tells a marker from an attribute whose name is
// only the end of the marker's ('Labels="' for 'ExternalLabels="'). One
// pattern alone needs no table: its last byte, its first and the one two
// before its last are compared, each giving the bits in which it differs, and
// one test for zero takes all three. The AVX-512 kernel loads each step once,
// shifts the bytes of that step and the one before into place, and keeps
// each step's candidates without a branch, to verify them after a run of
// steps, so that text full of near misses costs no mispredicted branches.
// Where the first groups of a block say that two compares, or all of them,
// seldom hold, as in binary data, four steps where they hold nowhere are
// passed over after those compares alone; elsewhere every step is tested
// whole, without that branch. The SSE2 kernel (SearchWith) tests the gate,
// then each pattern's first byte and the byte before '='. The plain kernel
// tests the compares a 64-bit word at a time and looks each position they
// leave up in the class tables, a byte at a time (KernelPlain.cpp).
//
// What every kernel may rely on, checked in debug builds (CheckContract):
// the window is on a 64-byte boundary; before `begin` it holds at least one
// step and the longest pattern's length less one readable bytes, so that a
// candidate's start and a probe's byte are never before the window; after
// `end` lie 256 readable bytes, so that four whole steps may be loaded past
// it (what lies there never counts: candidates past `end` are masked off);
// and `unfound` counts the patterns whose result is still -1.
#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "scan/SearchTables.h"

namespace kesp::scan {
namespace {

using Mask = std::uint64_t;  // one bit per candidate end position in a 64-byte step
constexpr std::size_t kStep = 64;

// The kernels' contract (see the head of this file), asserted in debug builds.
inline void CheckContract([[maybe_unused]] const SearchTables& t, [[maybe_unused]] const unsigned char* window,
                          [[maybe_unused]] std::size_t begin, [[maybe_unused]] std::size_t end,
                          [[maybe_unused]] const SearchState& state) {
#ifndef NDEBUG
    assert(reinterpret_cast<std::uintptr_t>(window) % kStep == 0);
    assert(begin <= end && begin >= kStep);
    int unfound = 0;
    for (int j = 0; j < t.patternCount; ++j) {
        assert(t.length[j] > 0 && begin >= t.length[j] - 1);
        unfound += state.results[j] < 0;
    }
    assert(unfound == state.unfound);
#endif
}

// Vec::Same(p, mask, value) gives a bit for each of 32 bytes where
// (p[i] | mask[i]) == value[i].
template <typename Vec>
inline bool Verify(const SearchTables& t, int j, const unsigned char* start) {
    const std::size_t length = t.length[j];
    if (length <= kShortPattern)
        return (Vec::Same(start, t.verifyMask[j], t.verifyValue[j]) & t.lengthBits[j]) == t.lengthBits[j];
    const unsigned char* pattern = t.pattern[j];
    if (t.matchCase) return std::memcmp(start, pattern, length) == 0;
    for (std::size_t i = 0; i < length; ++i) {
        unsigned char c = start[i];
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        if (c != pattern[i]) return false;
    }
    return true;
}

inline Mask ValidBits(std::size_t at, std::size_t end) {
    if (at >= end) return 0;
    return end - at >= kStep ? ~Mask{0} : (Mask{1} << (end - at)) - 1;
}

// A probe made ready for one instruction set: its byte spread across a
// register once per call instead of once per step.
template <typename Vec>
struct Ready {
    std::size_t distance;
    typename Vec::Bytes mask;
    typename Vec::Bytes value;
};

template <typename Vec>
inline Ready<Vec> Prepare(const Probe& probe) {
    return {probe.distance, Vec::Splat(probe.mask), Vec::Splat(probe.value)};
}

// Vec gives kWidth (a divisor of 64), Bytes (kWidth bytes), Lanes (kWidth
// results), Splat (kWidth copies of a byte), Fold (kWidth bytes from p, each
// | mask), Equal, And, Or, None and Bits (the lanes as the low bits of a mask).
template <typename Vec>
inline typename Vec::Lanes Match(const unsigned char* here, const Ready<Vec>& probe) {
    return Vec::Equal(Vec::Fold(here - probe.distance, probe.mask), probe.value);
}

// Positions where every gate probe holds; all of them when there is none.
template <typename Vec, int kGate>
Mask GateHits(const unsigned char* here, const Ready<Vec>* gate) {
    if constexpr (kGate == 0) {
        return ~Mask{0};
    } else {
        Mask hits = 0;
        for (std::size_t i = 0; i < kStep; i += Vec::kWidth) {
            typename Vec::Lanes lanes = Match<Vec>(here + i, gate[0]);
            for (int k = 1; k < kGate; ++k) lanes = Vec::And(lanes, Match<Vec>(here + i, gate[k]));
            hits |= static_cast<Mask>(Vec::Bits(lanes)) << i;
        }
        return hits;
    }
}

// Positions where, for some pattern still unfound, all its own probes hold.
template <typename Vec>
Mask OwnHits(const unsigned char* here, const Ready<Vec> (*own)[kMaxOwnProbes], const int* ownCount, int liveCount) {
    Mask hits = 0;
    for (std::size_t i = 0; i < kStep; i += Vec::kWidth) {
        typename Vec::Lanes any = Vec::None();
        for (int n = 0; n < liveCount; ++n) {
            typename Vec::Lanes lanes = Match<Vec>(here + i, own[n][0]);
            for (int k = 1; k < ownCount[n]; ++k) lanes = Vec::And(lanes, Match<Vec>(here + i, own[n][k]));
            any = Vec::Or(any, lanes);
        }
        hits |= static_cast<Mask>(Vec::Bits(any)) << i;
    }
    return hits;
}

// Verifies the candidates of one step with every pattern still unfound, in
// file order, until all are found. Kept out of the search loops, which then
// keep their probes in registers.
template <typename Vec>
__attribute__((noinline)) void TestCandidates(const SearchTables& t, const unsigned char* window, std::size_t at,
                                              Mask candidates, SearchState& state) {
    while (candidates != 0) {
        const int bit = __builtin_ctzll(candidates);
        candidates &= candidates - 1;
        const std::size_t last = at + static_cast<std::size_t>(bit);
        for (int j = 0; j < t.patternCount; ++j) {
            if (state.results[j] >= 0) continue;
            const std::size_t start = last + 1 - t.length[j];
            if (!Verify<Vec>(t, j, window + start)) continue;
            state.results[j] = static_cast<std::int32_t>(state.windowOffset + static_cast<std::int64_t>(start));
            if (--state.unfound == 0) return;
        }
    }
}

// The live patterns: those still unfound, by index.
struct Live {
    int count = 0;
    int index[kMaxPatterns];
};

inline Live LivePatterns(const SearchTables& t, const SearchState& state) {
    Live live;
    for (int j = 0; j < t.patternCount; ++j)
        if (state.results[j] < 0) live.index[live.count++] = j;
    return live;
}

// Each search below runs from `at` until `end`, or until it finds a pattern,
// and returns where it stopped: the dispatcher then goes on with the
// patterns left.

// Any number of patterns and probes, read from the tables as it goes.
template <typename Vec, int kGate>
std::size_t SearchAny(const SearchTables& t, const Live& live, const unsigned char* window, std::size_t at,
                      std::size_t end, SearchState& state) {
    Ready<Vec> gate[kGate > 0 ? kGate : 1];
    for (int k = 0; k < kGate; ++k) gate[k] = Prepare<Vec>(t.gate[k]);
    Ready<Vec> own[kMaxPatterns][kMaxOwnProbes];
    int ownCount[kMaxPatterns];
    // When a live pattern has no probe of its own, the gate alone decides.
    bool ownDecides = true;
    for (int n = 0; n < live.count; ++n) {
        const int j = live.index[n];
        ownCount[n] = t.ownCount[j];
        for (int k = 0; k < t.ownCount[j]; ++k) own[n][k] = Prepare<Vec>(t.own[j][k]);
        ownDecides = ownDecides && t.ownCount[j] > 0;
    }
    for (; at < end; at += kStep) {
        const unsigned char* here = window + at;
        Mask candidates = GateHits<Vec, kGate>(here, gate);
        if (candidates == 0) continue;
        if (ownDecides) {
            candidates &= OwnHits<Vec>(here, own, ownCount, live.count);
            if (candidates == 0) continue;
        }
        const int unfound = state.unfound;
        TestCandidates<Vec>(t, window, at, candidates & ValidBits(at, end), state);
        if (state.unfound != unfound) return at + kStep;
    }
    return at;
}

// The shape of the markers' search, with the loops laid out at compile time
// so that the probes stay in registers: two gate probes ('="'), then for each
// pattern one probe far back (its first byte) and one in a column that all
// share (the byte before '='), which is loaded once. Where the gate holds
// somewhere in four steps, all four are tested whole: text where it holds
// now and then would otherwise cost a mispredicted branch every few steps.
template <typename Vec, int kLive>
std::size_t SearchMarkers(const SearchTables& t, const Live& live, const unsigned char* window, std::size_t at,
                          std::size_t end, SearchState& state) {
    constexpr int kSteps = 4;
    const Ready<Vec> gate[2] = {Prepare<Vec>(t.gate[0]), Prepare<Vec>(t.gate[1])};
    const Probe& firstColumn = t.own[live.index[0]][1];
    const std::size_t column = firstColumn.distance;
    const typename Vec::Bytes columnMask = Vec::Splat(firstColumn.mask);
    Ready<Vec> far[kLive];
    typename Vec::Bytes columnValue[kLive];
    for (int n = 0; n < kLive; ++n) {
        far[n] = Prepare<Vec>(t.own[live.index[n]][0]);
        columnValue[n] = Vec::Splat(t.own[live.index[n]][1].value);
    }
    for (; at < end; at += kSteps * kStep) {
        Mask gateHits[kSteps];
        Mask anyGate = 0;
        for (int step = 0; step < kSteps; ++step) {
            gateHits[step] = GateHits<Vec, 2>(window + at + step * kStep, gate);
            anyGate |= gateHits[step];
        }
        if (anyGate == 0) continue;
        for (int step = 0; step < kSteps; ++step) {
            const std::size_t stepAt = at + step * kStep;
            const unsigned char* here = window + stepAt;
            Mask hits = 0;
#pragma GCC unroll 8
            for (std::size_t i = 0; i < kStep; i += Vec::kWidth) {
                const typename Vec::Bytes columnBytes = Vec::Fold(here + i - column, columnMask);
                typename Vec::Lanes any = Vec::None();
#pragma GCC unroll 8
                for (int n = 0; n < kLive; ++n)
                    any = Vec::Or(any, Vec::And(Vec::Equal(columnBytes, columnValue[n]), Match<Vec>(here + i, far[n])));
                hits |= static_cast<Mask>(Vec::Bits(any)) << i;
            }
            const Mask candidates = gateHits[step] & hits & ValidBits(stepAt, end);
            if (candidates == 0) continue;
            const int unfound = state.unfound;
            TestCandidates<Vec>(t, window, stepAt, candidates, state);
            if (state.unfound != unfound) return stepAt + kStep;
        }
    }
    return at;
}

template <typename Vec>
std::size_t SearchLive(const SearchTables& t, const Live& live, const unsigned char* window, std::size_t at,
                       std::size_t end, SearchState& state) {
    bool markerShape = t.gateCount == 2 && live.count > 0;
    for (int n = 0; n < live.count; ++n)
        markerShape = markerShape && t.ownCount[live.index[n]] == 2 &&
                      t.own[live.index[n]][1].distance == t.own[live.index[0]][1].distance &&
                      t.own[live.index[n]][1].mask == t.own[live.index[0]][1].mask;
    if (markerShape) switch (live.count) {
        case 1: return SearchMarkers<Vec, 1>(t, live, window, at, end, state);
        case 2: return SearchMarkers<Vec, 2>(t, live, window, at, end, state);
        case 3: return SearchMarkers<Vec, 3>(t, live, window, at, end, state);
        case 4: return SearchMarkers<Vec, 4>(t, live, window, at, end, state);
        case 5: return SearchMarkers<Vec, 5>(t, live, window, at, end, state);
        default: break;
        }
    switch (t.gateCount) {
    case 0: return SearchAny<Vec, 0>(t, live, window, at, end, state);
    case 1: return SearchAny<Vec, 1>(t, live, window, at, end, state);
    default: return SearchAny<Vec, 2>(t, live, window, at, end, state);
    }
}

template <typename Vec>
bool SearchWith(const SearchTables& t, const unsigned char* window, std::size_t begin, std::size_t end,
                SearchState& state) {
    CheckContract(t, window, begin, end, state);
    for (std::size_t at = begin; at < end && state.unfound > 0;)
        at = SearchLive<Vec>(t, LivePatterns(t, state), window, at, end, state);
    return state.unfound == 0;
}

// The class search (see SearchTables), shared by the kernels that can look a
// byte up in a table. Ops gives, for 64 bytes at a time: Bytes, Table, Load,
// Splat, Or, Xor, OrXor ((a | b) ^ c), And, And3, MakeTable (a class
// table with the live buckets ANDed in), Look, Zero and NonZero (each ANDed
// into a mask of positions), Store, and Vec for the verification.

// The buckets of the patterns still unfound.
inline unsigned char LiveBuckets(const SearchTables& t, const SearchState& state) {
    unsigned live = 0;
    for (int j = 0; j < t.patternCount; ++j)
        if (state.results[j] < 0) live |= 1u << (j % kBuckets);
    return static_cast<unsigned char>(live);
}

// Verifies each candidate of one step with the unfound patterns of the
// buckets its lookups left, in file order. Returns true once all are found.
template <typename Ops>
__attribute__((noinline)) bool TestBuckets(const SearchTables& t, const unsigned char* window, std::size_t at,
                                           Mask candidates, typename Ops::Bytes buckets, SearchState& state) {
    unsigned char bucketsOf[64];
    Ops::Store(buckets, bucketsOf);
    while (candidates != 0) {
        const int bit = __builtin_ctzll(candidates);
        candidates &= candidates - 1;
        const std::size_t last = at + static_cast<std::size_t>(bit);
        for (int j = 0; j < t.patternCount; ++j) {
            if (state.results[j] >= 0 || (bucketsOf[bit] >> (j % kBuckets) & 1) == 0) continue;
            const std::size_t start = last + 1 - t.length[j];
            if (!Verify<typename Ops::Vec>(t, j, window + start)) continue;
            state.results[j] = static_cast<std::int32_t>(state.windowOffset + static_cast<std::int64_t>(start));
            if (--state.unfound == 0) return true;
        }
    }
    return false;
}

// The gate and class probes made ready for the registers. The gate's exact
// probes come first, then the kFolded ones compared without regard to case.
// The buckets still live are folded into the first class's table, which
// costs nothing per step.
template <typename Ops, int kGate, int kFolded, int kClasses>
struct Classes {
    using Bytes = typename Ops::Bytes;
    Bytes gateMask[kGate > 0 ? kGate : 1], gate[kGate > 0 ? kGate : 1];
    std::size_t gateDistance[kGate > 0 ? kGate : 1];
    typename Ops::Table table[kClasses > 0 ? kClasses : 1];
    std::size_t distance[kClasses > 0 ? kClasses : 1];
    Bytes live;
    // Where there is no class, the first compare is at distance 0 and the
    // others lie within the step before, a kernel that can shift bytes across
    // two steps takes each compare's bytes from the step and the one before,
    // both loaded once: gateShift[k] picks, for each position, the byte
    // gateDistance[k] before.
    bool shifts = false;
    Bytes gateShift[kGate > 0 ? kGate : 1];

    Classes(const SearchTables& t, unsigned char liveBuckets) : live(Ops::Splat(liveBuckets)) {
        int slot = 0;
        for (bool folded : {false, true})
            for (int k = 0; k < t.compareCount; ++k) {
                if ((t.compare[k].mask != 0) != folded) continue;
                gateMask[slot] = Ops::Splat(t.compare[k].mask);
                gate[slot] = Ops::Splat(t.compare[k].value);
                gateDistance[slot++] = t.compare[k].distance;
            }
        if constexpr (Ops::kShifts && kGate > 0 && kClasses == 0) {
            shifts = gateDistance[0] == 0;
            for (int k = 0; k < kGate; ++k) {
                shifts = shifts && gateDistance[k] < kStep;
                unsigned char pick[kStep];
                for (std::size_t i = 0; i < kStep; ++i)
                    pick[i] = static_cast<unsigned char>(kStep + i - gateDistance[k] % kStep);
                gateShift[k] = Ops::Load(pick);
            }
        }
        for (int k = 0; k < kClasses; ++k) {
            table[k] = Ops::MakeTable(t, k, k == 0 ? live : Ops::Splat(0xFF));
            distance[k] = t.classDistance[k];
        }
    }

    // The compares and lookups are forced inline: left to itself, the
    // compiler calls them in the AVX2 kernel, whose 64 bytes are two halves,
    // and every step then pays a call.

    // The compares from `first` up to `limit`, ANDed into `gated`.
    __attribute__((always_inline)) Mask Gate(const unsigned char* here, int first = 0, int limit = kGate,
                                             Mask gated = ~Mask{0}) const {
        const auto bytes = [&](int k) __attribute__((always_inline)) { return Ops::Load(here - gateDistance[k]); };
        return Compare(bytes, first, limit, gated);
    }
    // All compares, on the bytes of the step `here` and of the step before
    // (when `shifts` holds).
    __attribute__((always_inline)) Mask GateShifted(Bytes before, Bytes here) const {
        return Compare([&](int k) __attribute__((always_inline)) {
            return k == 0 ? here : Ops::Shift(before, here, gateShift[k]);
        });
    }
    // The compares on bytesOf(k). Where some are without regard to case,
    // each compare gives instead the bits in which its byte differs from the
    // probe's value, and one test for zero takes them all: that costs fewer
    // instructions than folding the case and comparing apiece.
    template <typename BytesOf>
    __attribute__((always_inline)) Mask Compare(const BytesOf& bytes, int first = 0, int limit = kGate,
                                                Mask gated = ~Mask{0}) const {
        if (first >= limit) return gated;
        if constexpr (kFolded == 0) {
#pragma GCC unroll 3
            for (int k = first; k < limit; ++k) gated = Ops::Equal(gated, bytes(k), gate[k]);
            return gated;
        } else {
            const auto differs = [&](int k) __attribute__((always_inline)) {
                return k >= kGate - kFolded ? Ops::OrXor(bytes(k), gateMask[k], gate[k]) : Ops::Xor(bytes(k), gate[k]);
            };
            typename Ops::Bytes any = differs(first);
#pragma GCC unroll 3
            for (int k = first + 1; k < limit; ++k) any = Ops::Or(any, differs(k));
            return Ops::Zero(gated, any);
        }
    }

    // The buckets each position may still end a pattern of: the lookups
    // ANDed three at a time.
    __attribute__((always_inline)) Bytes Buckets(const unsigned char* here) const {
        if constexpr (kClasses == 0) {
            return live;
        } else {
            const auto lookUp = [&](int k) __attribute__((always_inline)) {
                return Ops::Look(table[k], Ops::Load(here - distance[k]));
            };
            Bytes buckets = lookUp(0);
            int k = 1;
#pragma GCC unroll 8
            for (; k + 1 < kClasses; k += 2) buckets = Ops::And3(buckets, lookUp(k), lookUp(k + 1));
            if (k < kClasses) buckets = Ops::And(buckets, lookUp(k));
            return buckets;
        }
    }
};

constexpr int kGroupSteps = 4;
constexpr std::size_t kGroup = kGroupSteps * kStep;
// The compares that first sift a group of steps: two, or fewer if there are.
template <int kGate>
constexpr int kFewCompares = kGate < 2 ? kGate : 2;

// Whether the first `sift` compares hold nowhere in at least half of the
// first groups of a block: then a group where they hold nowhere is worth
// passing over, at the cost of a branch that text where they mostly hold
// would mispredict.
template <typename Ops, int kGate, int kFolded, int kClasses>
bool SeldomHold(const Classes<Ops, kGate, kFolded, kClasses>& c, int sift, const unsigned char* window,
                std::size_t at, std::size_t end) {
    constexpr int kSample = 8;
    int groups = 0, held = 0;
    for (; groups < kSample && end - at >= kGroup; at += kGroup, ++groups) {
        Mask anyGate = 0;
        for (int step = 0; step < kGroupSteps; ++step) anyGate |= c.Gate(window + at + step * kStep, 0, sift);
        held += anyGate != 0;
    }
    return held * 2 < groups;
}

// Steps from `at` to the first step with a candidate, or to `end`. Passing
// over groups (`sift` > 0), the first `sift` compares are tested on four
// steps at a time, and a group where they hold nowhere is left there;
// otherwise every step is tested whole, with no branch but the one on
// candidates. Nothing is called in the loops, so the probes stay in
// registers.
template <typename Ops, int kGate, int kFolded, int kClasses>
std::size_t NextCandidates(const Classes<Ops, kGate, kFolded, kClasses>& c, const unsigned char* window,
                           std::size_t at, std::size_t end, int sift, Mask& found,
                           typename Ops::Bytes& foundBuckets) {
    // Tests one step; true where it has a candidate. Only the last step
    // reaches past `end`, into the padding, and is masked there.
    const auto step = [&](std::size_t stepAt, Mask gated) {
        const typename Ops::Bytes buckets = c.Buckets(window + stepAt);
        // With no class the compares decide alone.
        Mask candidates = kClasses == 0 ? gated : Ops::NonZero(gated, buckets);
        if (end - stepAt < kStep) candidates &= ValidBits(stepAt, end);
        if (candidates == 0) return false;
        found = candidates;
        foundBuckets = buckets;
        at = stepAt;
        return true;
    };
    const auto passOver = [&]<int kSift>() {
        for (; at < end; at += kGroup) {
            Mask gated[kGroupSteps];
            Mask anyGate = 0;
#pragma GCC unroll 4
            for (int k = 0; k < kGroupSteps; ++k) {
                gated[k] = c.Gate(window + at + k * kStep, 0, kSift);
                anyGate |= gated[k];
            }
            if (anyGate == 0) continue;
#pragma GCC unroll 4
            for (int k = 0; k < kGroupSteps; ++k) {
                const unsigned char* here = window + at + k * kStep;
                if (at + k * kStep < end && step(at + k * kStep, c.Gate(here, kSift, kGate, gated[k]))) return at;
            }
        }
        return end;
    };
    constexpr int kFew = kFewCompares<kGate>;
    if (sift > 0 && sift == kFew) return passOver.template operator()<kFew>();
    if (sift > 0) return passOver.template operator()<kGate>();
#pragma GCC unroll 1
    for (; at < end; at += kStep)
        if (step(at, c.Gate(window + at))) return at;
    return end;
}

// One run of SearchKeeping's steps, up to `stop`, from `at` and the bytes
// `before` it, both left where the next run begins. It stands apart from the
// verification, whose registers are many, so that the compiler holds the
// probes in registers: inlined, it loaded two of them again every step. It
// works on copies, as stores to `kept` could otherwise be `at`.
template <typename Ops, int kGate, int kFolded>
__attribute__((noinline)) std::size_t KeepRun(const Classes<Ops, kGate, kFolded, 0>& c, const unsigned char* window,
                                              std::size_t& at, std::size_t stop, typename Ops::Bytes& before,
                                              Mask* kept, std::size_t* keptAt) {
    std::size_t count = 0, step = at;
    typename Ops::Bytes last = before;
    for (; step < stop; step += kStep) {
        const typename Ops::Bytes here = Ops::Load(window + step);
        const Mask candidates = c.GateShifted(last, here);
        kept[count] = candidates;
        keptAt[count] = step;
        count += candidates != 0;
        last = here;
    }
    at = step;
    before = last;
    return count;
}

// Step by step on the compares alone, taking the bytes from each step and
// the one before (see Classes::shifts). Each step's candidates are kept
// without a branch and verified after a run of steps, in file order, so a
// near miss costs neither a mispredicted branch nor leaving the loop.
template <typename Ops, int kGate, int kFolded>
bool SearchKeeping(const Classes<Ops, kGate, kFolded, 0>& c, const SearchTables& t, const unsigned char* window,
                   std::size_t at, std::size_t end, SearchState& state) {
    constexpr std::size_t kRun = 512;
    Mask kept[kRun];
    std::size_t keptAt[kRun];
    typename Ops::Bytes before = Ops::Load(window + at - kStep);
    while (at < end) {
        const std::size_t count = KeepRun(c, window, at, std::min(end, at + kRun * kStep), before, kept, keptAt);
        for (std::size_t i = 0; i < count; ++i)
            if (TestBuckets<Ops>(t, window, keptAt[i], kept[i] & ValidBits(keptAt[i], end), c.live, state))
                return true;
    }
    return false;
}

// Passes over groups on two compares where they sift well enough, else on
// all of them where those do, else not at all. With no class a step is its
// compares alone, and passing over on all of them would save nothing; where
// the kernel shifts bytes across steps, such a search keeps its candidates
// instead, which costs binary data one compare a step but spares text and
// near misses their branches.
template <typename Ops, int kGate, int kFolded, int kClasses>
bool SearchClasses(const SearchTables& t, const unsigned char* window, std::size_t begin, std::size_t end,
                   SearchState& state) {
    // The probes are made ready once a block, and again only when a
    // pattern is found, which leaves its bucket out.
    Classes<Ops, kGate, kFolded, kClasses> c(t, LiveBuckets(t, state));
    if constexpr (Ops::kShifts && kClasses == 0)
        if (c.shifts) return SearchKeeping(c, t, window, begin, end, state);
    constexpr int kFew = kFewCompares<kGate>;
    int sift = 0;
    if (kFew > 0 && SeldomHold(c, kFew, window, begin, end)) sift = kFew;
    else if (kClasses > 0 && kGate > kFew && SeldomHold(c, kGate, window, begin, end)) sift = kGate;
    for (std::size_t at = begin; at < end; at += kStep) {
        Mask candidates = 0;
        typename Ops::Bytes buckets;
        at = NextCandidates(c, window, at, end, sift, candidates, buckets);
        if (at >= end) break;
        const int unfound = state.unfound;
        if (TestBuckets<Ops>(t, window, at, candidates, buckets, state)) return true;
        if (state.unfound != unfound) c = Classes<Ops, kGate, kFolded, kClasses>(t, LiveBuckets(t, state));
    }
    return false;
}

template <typename Ops, int kGate, int kFolded>
bool SearchGated(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    switch (t.classCount) {
    case 0: return SearchClasses<Ops, kGate, kFolded, 0>(t, w, begin, end, s);
    case 1: return SearchClasses<Ops, kGate, kFolded, 1>(t, w, begin, end, s);
    case 2: return SearchClasses<Ops, kGate, kFolded, 2>(t, w, begin, end, s);
    case 3: return SearchClasses<Ops, kGate, kFolded, 3>(t, w, begin, end, s);
    case 4: return SearchClasses<Ops, kGate, kFolded, 4>(t, w, begin, end, s);
    case 5: return SearchClasses<Ops, kGate, kFolded, 5>(t, w, begin, end, s);
    case 6: return SearchClasses<Ops, kGate, kFolded, 6>(t, w, begin, end, s);
    case 7: return SearchClasses<Ops, kGate, kFolded, 7>(t, w, begin, end, s);
    default: return SearchClasses<Ops, kGate, kFolded, 8>(t, w, begin, end, s);
    }
}

// The class search, for kernels that can look a byte up in a table.
template <typename Ops>
bool SearchByClasses(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end,
                     SearchState& s) {
    CheckContract(t, w, begin, end, s);
    int folded = 0;
    for (int k = 0; k < t.compareCount; ++k) folded += t.compare[k].mask != 0;
    switch (t.compareCount * 4 + folded) {
    case 0: return SearchGated<Ops, 0, 0>(t, w, begin, end, s);
    case 4: return SearchGated<Ops, 1, 0>(t, w, begin, end, s);
    case 5: return SearchGated<Ops, 1, 1>(t, w, begin, end, s);
    case 8: return SearchGated<Ops, 2, 0>(t, w, begin, end, s);
    case 9: return SearchGated<Ops, 2, 1>(t, w, begin, end, s);
    case 10: return SearchGated<Ops, 2, 2>(t, w, begin, end, s);
    // Three compares are one pattern's alone, with no class.
    case 12: return SearchClasses<Ops, 3, 0, 0>(t, w, begin, end, s);
    case 13: return SearchClasses<Ops, 3, 1, 0>(t, w, begin, end, s);
    case 14: return SearchClasses<Ops, 3, 2, 0>(t, w, begin, end, s);
    default: return SearchClasses<Ops, 3, 3, 0>(t, w, begin, end, s);
    }
}

}  // namespace
}  // namespace kesp::scan
