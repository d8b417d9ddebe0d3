// The search loop shared by all kernels, instantiated once per instruction
// set in its own file. Everything here has internal linkage, so no code built
// for a wider instruction set can be picked by the linker for another file.
//
// The method, its terms and a worked example of the five markers are in
// README.md beside this file; what follows is how the code is laid out.
//
// The filter's shape (how many compares, how many of them without regard to
// case, how many classes) is a template parameter, so that the probes stay
// in registers.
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

// The class search (see SearchTables), which every kernel runs: those that
// cannot look bytes up in a vector (plain, SSE2) with no classes, their
// compares' candidates going to the tail. Ops gives, for one vector of kWidth
// bytes (a divisor of the step): Bytes, Load, Splat, Or, Xor, OrXor
// ((a | b) ^ c), Equal and Zero (each ANDed into a mask of its kWidth
// positions), and Vec for the verification; kComparesToMask, whether a
// compare is best made into a mask apiece (else the differing bits of all
// are merged first, and tested once); and kLooks, whether it can look bytes
// up in a vector (then Table, MakeTable, a class table with the live buckets
// ANDed in, Look, And, And3 and NonZero).

// Equal, Zero and NonZero for kernels whose compares give lanes of all ones
// or zeros (Same), which Bits gathers into a mask of positions.
template <typename Ops>
struct LaneMasks {
    template <typename Bytes>
    static Mask Equal(Mask gated, const Bytes& a, const Bytes& b) {
        return gated & Ops::Bits(Ops::Same(a, b));
    }
    template <typename Bytes>
    static Mask Zero(Mask gated, const Bytes& bytes) {
        return gated & Ops::Bits(Ops::Same(bytes, Ops::Splat(0)));
    }
    template <typename Bytes>
    static Mask NonZero(Mask gated, const Bytes& bytes) {
        return gated & ~Ops::Bits(Ops::Same(bytes, Ops::Splat(0)));
    }
};

// MakeTable and Look for kernels that look bytes up by nibble, in a 16-entry
// table per 128-bit lane (classLow and classHigh): Ops gives Table (a low
// and a high one), And, Splat, Spread (16 bytes into every lane), Shuffle (a
// byte from each lane's table for each index) and Nibbles (each byte's high
// nibble, as the low). The types are Ops's own, known once it is complete.
template <typename Ops>
struct NibbleLookups {
    static auto MakeTable(const SearchTables& t, int k, auto live) {
        return typename Ops::Table{Ops::And(Ops::Spread(t.classLow[k]), live), Ops::Spread(t.classHigh[k])};
    }
    static auto Look(const auto& table, auto bytes) {
        const auto nibble = Ops::Splat(0x0F);
        return Ops::And(Ops::Shuffle(table.low, Ops::And(bytes, nibble)),
                        Ops::Shuffle(table.high, Ops::And(Ops::Nibbles(bytes), nibble)));
    }
};

// What a search still seeks: the patterns unfound, a bit each, and their
// buckets (pattern j is in bucket j % kBuckets).
struct Sought {
    static_assert(kMaxPatterns <= 2 * kBuckets);
    unsigned patterns = 0;
    unsigned char buckets = 0;
    Sought(const SearchTables& t, const SearchState& state) {
        for (int j = 0; j < t.patternCount; ++j) patterns |= unsigned{state.results[j] < 0} << j;
        buckets = static_cast<unsigned char>(patterns | patterns >> kBuckets);
    }
    // The patterns of `someBuckets` still sought.
    unsigned In(unsigned someBuckets) const { return (someBuckets | someBuckets << kBuckets) & patterns; }
};

// The patterns still sought whose last bytes hash as those that end at
// `last` do: the only ones a candidate there could be.
inline unsigned TailPatterns(const SearchTables& t, const unsigned char* window, std::size_t last,
                             const Sought& sought) {
    return t.tailSlot[TailHash(t, window + last + 1 - kTailBytes)] & sought.patterns;
}

// The patterns of `wanted` (a bit each) that end at `last`, verified one
// after the other.
template <typename Ops>
inline unsigned Matches(const SearchTables& t, const unsigned char* window, std::size_t last, unsigned wanted) {
    unsigned matches = 0;
    for (unsigned left = wanted; left != 0; left &= left - 1) {
        const int j = std::countr_zero(left);
        matches |= unsigned{Verify<typename Ops::Vec>(t, j, window + last + 1 - t.length[j])} << j;
    }
    return matches;
}

// Records the patterns of `matches` (some) that end at `last`, and renews
// `sought`. Returns true once all are found.
inline bool Record(const SearchTables& t, unsigned matches, std::size_t last, Sought& sought, SearchState& state) {
    for (; matches != 0; matches &= matches - 1) {
        const int j = std::countr_zero(matches);
        const std::size_t start = last + 1 - t.length[j];
        state.results[j] = static_cast<std::int32_t>(state.windowOffset + static_cast<std::int64_t>(start));
        if (--state.unfound == 0) return true;
    }
    sought = Sought(t, state);
    return false;
}

// Verifies each candidate of one step, in file order, with the patterns its
// tail leaves. Returns true once all are found.
template <typename Ops>
__attribute__((noinline)) bool TestBuckets(const SearchTables& t, const unsigned char* window, std::size_t at,
                                           Mask candidates, SearchState& state) {
    Sought sought(t, state);
    for (; candidates != 0; candidates &= candidates - 1) {
        const std::size_t last = at + static_cast<std::size_t>(std::countr_zero(candidates));
        const unsigned wanted = TailPatterns(t, window, last, sought);
        if (wanted == 0) continue;
        const unsigned matches = Matches<Ops>(t, window, last, wanted);
        if (matches != 0 && Record(t, matches, last, sought, state)) return true;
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
    // Filled from the tables, which hold kGate compares; zeroed first, as
    // the compiler cannot tell.
    Bytes gateMask[kGate > 0 ? kGate : 1]{}, gate[kGate > 0 ? kGate : 1]{};
    std::size_t gateDistance[kGate > 0 ? kGate : 1]{};
    typename Ops::Table table[kClasses > 0 ? kClasses : 1];
    std::size_t distance[kClasses > 0 ? kClasses : 1];
    Bytes live;
    Classes(const SearchTables& t, unsigned char liveBuckets) : live(Ops::Splat(liveBuckets)) {
        int slot = 0;
        for (bool folded : {false, true})
            for (int k = 0; k < t.compareCount; ++k) {
                if ((t.compare[k].mask != 0) != folded) continue;
                gateMask[slot] = Ops::Splat(t.compare[k].mask);
                gate[slot] = Ops::Splat(t.compare[k].value);
                gateDistance[slot++] = t.compare[k].distance;
            }
        if constexpr (kClasses > 0)
            for (int k = 0; k < kClasses; ++k) {
                table[k] = Ops::MakeTable(t, k, k == 0 ? live : Ops::Splat(0xFF));
                distance[k] = t.classDistance[k];
            }
    }

    // A step is kParts vectors of Ops::kWidth bytes; each vector is sifted
    // whole, compares and lookups, before the next, so that the registers
    // hold one vector's values at a time. Everything here is forced inline:
    // left to itself, the compiler calls it in the narrower kernels, and
    // every step then pays a call.
    static constexpr int kParts = static_cast<int>(kStep / Ops::kWidth);
    static __attribute__((always_inline)) Mask PartOf(Mask bits, int part) {
        if constexpr (kParts == 1) return bits;
        else return bits >> (part * Ops::kWidth) & ((Mask{1} << Ops::kWidth) - 1);
    }

    // The compares from `first` up to `limit`, ANDed into `gated`, then,
    // with `lookUp`, the class lookups: the positions where some bucket is
    // left.
    template <bool kLookUp = false>
    __attribute__((always_inline)) Mask Sift(const unsigned char* here, int first = 0, int limit = kGate,
                                             Mask gated = ~Mask{0}) const {
        Mask sifted = 0;
#pragma GCC unroll 8
        for (int part = 0; part < kParts; ++part) {
            const unsigned char* at = here + part * Ops::kWidth;
            const auto bytes = [&](int k) __attribute__((always_inline)) { return Ops::Load(at - gateDistance[k]); };
            Mask bits = Compare(bytes, first, limit, PartOf(gated, part));
            if constexpr (kLookUp && kClasses > 0) bits = Ops::NonZero(bits, Buckets(at));
            sifted |= bits << (part * Ops::kWidth);
        }
        return sifted;
    }
    __attribute__((always_inline)) Mask Gate(const unsigned char* here, int first = 0, int limit = kGate,
                                             Mask gated = ~Mask{0}) const {
        return Sift(here, first, limit, gated);
    }
    // The compares on bytesOf(k). Where some are without regard to case,
    // each compare gives instead the bits in which its byte differs from the
    // probe's value, and one test for zero takes them all: that costs fewer
    // instructions than folding the case and comparing apiece.
    template <typename BytesOf>
    __attribute__((always_inline)) Mask Compare(const BytesOf& bytes, int first = 0, int limit = kGate,
                                                Mask gated = ~Mask{0}) const {
        if (first >= limit) return gated;
        if constexpr (kFolded == 0 && Ops::kComparesToMask) {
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

    // The buckets each byte of one vector may still end a pattern of: the
    // lookups ANDed three at a time.
    __attribute__((always_inline)) Bytes Buckets(const unsigned char* at) const {
        const auto lookUp = [&](int k) __attribute__((always_inline)) {
            return Ops::Look(table[k], Ops::Load(at - distance[k]));
        };
        Bytes buckets = lookUp(0);
        int k = 1;
#pragma GCC unroll 8
        for (; k + 1 < kClasses; k += 2) buckets = Ops::And3(buckets, lookUp(k), lookUp(k + 1));
        if (k < kClasses) buckets = Ops::And(buckets, lookUp(k));
        return buckets;
    }
};

// `m`, hidden from the optimizer. Knowing what a write-out of four
// positions holds once its mask runs out, GCC branches there instead, and
// that branch is mispredicted at nearly every step.
inline Mask Opaque(Mask m) {
    __asm__("" : "+r"(m));
    return m;
}

// The number of bits set: with the instruction where the kernel's
// processors have it, else without (the compiler would call a library
// function for it).
inline std::size_t BitCount(Mask m) {
#ifdef __POPCNT__
    return static_cast<std::size_t>(__builtin_popcountll(m));
#else
    m -= (m >> 1) & 0x5555555555555555ULL;
    m = (m & 0x3333333333333333ULL) + ((m >> 2) & 0x3333333333333333ULL);
    m = (m + (m >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::size_t>((m * 0x0101010101010101ULL) >> 56);
#endif
}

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

// Whether the class lookups leave at most half the candidates the compares
// do, in the first groups of a block. Where names are the markers' one
// letter off, they leave most, and cost more than the candidates they spare.
template <typename Ops, int kGate, int kFolded, int kClasses>
bool LookUpsSift(const Classes<Ops, kGate, kFolded, kClasses>& c, const unsigned char* window, std::size_t at,
                 std::size_t end) {
    constexpr int kSampleSteps = 32;
    std::size_t compared = 0, looked = 0;
    for (int step = 0; step < kSampleSteps && end - at >= kStep; at += kStep, ++step) {
        compared += BitCount(c.Gate(window + at));
        looked += BitCount(c.template Sift<true>(window + at));
    }
    return looked * 2 <= compared;
}

// Steps from `at` to the first step with a candidate, or to `end`, passing
// over groups: the first `sift` compares (more than none) are tested on four
// steps at a time, and a group where they hold nowhere is left there.
// Nothing is called in the loops, so the probes stay in registers.
template <typename Ops, int kGate, int kFolded, int kClasses>
std::size_t NextCandidates(const Classes<Ops, kGate, kFolded, kClasses>& c, const unsigned char* window,
                           std::size_t at, std::size_t end, int sift, Mask& found) {
    // Tests one step; true where it has a candidate. Only the last step
    // reaches past `end`, into the padding, and is masked there.
    const auto step = [&](std::size_t stepAt, Mask candidates) {
        if (end - stepAt < kStep) candidates &= ValidBits(stepAt, end);
        if (candidates == 0) return false;
        found = candidates;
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
                if (at + k * kStep < end && step(at + k * kStep, c.template Sift<true>(here, kSift, kGate, gated[k])))
                    return at;
            }
        }
        return end;
    };
    constexpr int kFew = kFewCompares<kGate>;
    assert(sift > 0);
    if (sift == kFew) return passOver.template operator()<kFew>();
    return passOver.template operator()<kGate>();
}

// Where candidates come every few bytes, as in text full of attributes,
// each step's candidates are kept without a branch, for a run of steps: for
// the kernels that look bytes up in a vector, those the lookups leave; for
// the others, those the compares leave. It stands apart from what follows so
// that the compiler holds the probes in registers.
template <typename Ops, int kGate, int kFolded, int kClasses>
__attribute__((noinline)) std::size_t KeepSteps(const Classes<Ops, kGate, kFolded, kClasses>& c,
                                                const unsigned char* window, std::size_t at, std::size_t stop,
                                                Mask* kept, std::size_t* keptAt) {
    std::size_t count = 0;
    for (; at < stop; at += kStep) {
        const Mask candidates = c.template Sift<true>(window + at);
        kept[count] = candidates;
        keptAt[count] = at;
        count += candidates != 0;
    }
    return count;
}

// Then the positions of a run's candidates are written out, four at a time
// without a branch (a step seldom holds more); those whose tail leaves some
// pattern are kept, with the patterns, again without a branch; and those are
// verified, in file order, with one branch on the outcome. A loop per step over its candidates, or a
// branch on each candidate's tail, would be mispredicted at nearly every
// step where names are the markers' one letter off.
template <typename Ops, int kGate, int kFolded, int kClasses>
bool SearchKept(const Classes<Ops, kGate, kFolded, kClasses>& c, const SearchTables& t, const unsigned char* window,
                std::size_t at, std::size_t end, SearchState& state) {
    constexpr std::size_t kRun = 32;
    Mask kept[kRun];
    std::size_t keptAt[kRun];
    // Every position of a run, and the four that the last write may pass.
    std::uint32_t positions[kRun * kStep + 4];
    std::uint32_t survivorAt[kRun * kStep];
    std::uint16_t survivorPatterns[kRun * kStep];
    Sought sought(t, state);
    while (at < end) {
        const std::size_t stop = std::min(end, at + kRun * kStep);
        const std::size_t count = KeepSteps(c, window, at, stop, kept, keptAt);
        std::size_t n = 0;
        for (std::size_t i = 0; i < count; ++i) {
            Mask m = kept[i] & ValidBits(keptAt[i], end);
            const auto base = static_cast<std::uint32_t>(keptAt[i]);
            std::uint32_t* out = positions + n;
            n += BitCount(m);
            do {
#pragma GCC unroll 4
                for (int u = 0; u < 4; ++u) {
                    // The top bit spares a test for zero; what it puts past the candidates is never read.
                    out[u] = base + static_cast<std::uint32_t>(std::countr_zero(m | Mask{1} << 63));
                    m = Opaque(m & (m - 1));
                }
                out += 4;
            } while (m != 0);
        }
        assert(n <= kRun * kStep);
        std::size_t survivors = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t last = positions[i];
            const unsigned wanted = TailPatterns(t, window, last, sought);
            survivorAt[survivors] = last;
            survivorPatterns[survivors] = static_cast<std::uint16_t>(wanted);
            survivors += wanted != 0;
        }
        for (std::size_t i = 0; i < survivors; ++i) {
            const std::size_t last = survivorAt[i];
            // Patterns found since the survivor was kept are left out.
            const unsigned wanted = survivorPatterns[i] & sought.patterns;
            if (wanted == 0) continue;
            // Nearly always one pattern, which fails: one verification
            // without a branch but the one on its outcome.
            const int j = std::countr_zero(wanted);
            const bool first = Verify<typename Ops::Vec>(t, j, window + last + 1 - t.length[j]);
            if (!(first | ((wanted & (wanted - 1)) != 0))) continue;
            const unsigned matches = Matches<Ops>(t, window, last, wanted);
            if (matches != 0 && Record(t, matches, last, sought, state)) return true;
        }
        at = stop;
    }
    return false;
}

// Searches as SearchClasses chose: with kPassOver, each step with a
// candidate after the groups passed over on `sift` compares is tested at
// once; else, where candidates come every few bytes, they are kept a run at
// a time. Each way is a function of its own, out of line, so that only the
// ways a shape takes are built, and each holds its probes in registers of
// its own.
template <typename Ops, int kGate, int kFolded, int kClasses, bool kPassOver>
__attribute__((noinline)) bool SearchSteps(const SearchTables& t, const unsigned char* window, std::size_t begin,
                                           std::size_t end, int sift, SearchState& state) {
    // The probes are made ready once a block, and again only when a
    // pattern is found, which leaves its bucket out.
    Classes<Ops, kGate, kFolded, kClasses> c(t, Sought(t, state).buckets);
    if constexpr (!kPassOver) {
        return SearchKept(c, t, window, begin, end, state);
    } else {
        for (std::size_t at = begin; at < end; at += kStep) {
            Mask candidates = 0;
            at = NextCandidates(c, window, at, end, sift, candidates);
            if (at >= end) break;
            const int unfound = state.unfound;
            if (TestBuckets<Ops>(t, window, at, candidates, state)) return true;
            if (state.unfound != unfound) c = Classes<Ops, kGate, kFolded, kClasses>(t, Sought(t, state).buckets);
        }
        return false;
    }
}

// Passes over groups on two compares where they sift well enough, else on
// all of them where those do, else not at all. With no class a step is its
// compares alone, and passing over on all of them would save nothing. Where
// the compares seldom hold, the steps they leave are few: one class looked
// up in the vector, and the tail's hash for the candidates it leaves, costs
// less than every lookup at each of those steps. Where the lookups sift
// little, they are left out.
template <typename Ops, int kGate, int kFolded, int kClasses>
bool SearchClasses(const SearchTables& t, const unsigned char* window, std::size_t begin, std::size_t end,
                   SearchState& state) {
    const Classes<Ops, kGate, kFolded, 0> compares(t, Sought(t, state).buckets);
    constexpr int kFew = kFewCompares<kGate>;
    int sift = 0;
    if (kFew > 0 && SeldomHold(compares, kFew, window, begin, end)) sift = kFew;
    else if (kClasses > 0 && kGate > kFew && SeldomHold(compares, kGate, window, begin, end)) sift = kGate;
    if (sift > 0) {
        if constexpr (kClasses > 1) return SearchSteps<Ops, kGate, kFolded, 1, true>(t, window, begin, end, sift, state);
        else return SearchSteps<Ops, kGate, kFolded, kClasses, true>(t, window, begin, end, sift, state);
    }
    if constexpr (kClasses > 0)
        if (!LookUpsSift(Classes<Ops, kGate, kFolded, kClasses>(t, Sought(t, state).buckets), window, begin, end))
            return SearchSteps<Ops, kGate, kFolded, 0, false>(t, window, begin, end, sift, state);
    return SearchSteps<Ops, kGate, kFolded, kClasses, false>(t, window, begin, end, sift, state);
}

// The class search, in the shapes it is built for: the product's two and
// the general one, which every other set of patterns is padded out to.
// Kernels without vector lookups leave the classes out, and the tail alone
// sifts what their compares leave.
template <typename Ops>
bool SearchByClasses(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end,
                     SearchState& s) {
    CheckContract(t, w, begin, end, s);
    constexpr auto classes = [](const Shape& shape) { return Ops::kLooks ? shape.classes : 0; };
    const Shape shape = ShapeOf(t);
    if (shape == kMarkersShape)
        return SearchClasses<Ops, kMarkersShape.compares, kMarkersShape.folded, classes(kMarkersShape)>(t, w, begin,
                                                                                                       end, s);
    if (shape == kMarkerShape)
        return SearchClasses<Ops, kMarkerShape.compares, kMarkerShape.folded, classes(kMarkerShape)>(t, w, begin, end,
                                                                                                    s);
    // The general search takes every compare as one without regard to case:
    // an exact one's mask is 0, and (byte | 0) == value is the same test.
    assert(shape.compares == kAnyShape.compares && shape.classes == kAnyShape.classes);
    return SearchClasses<Ops, kAnyShape.compares, kAnyShape.folded, classes(kAnyShape)>(t, w, begin, end, s);
}

}  // namespace
}  // namespace kesp::scan
