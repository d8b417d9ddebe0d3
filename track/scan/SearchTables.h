// What a search kernel needs, as plain data: kernels are built in files of
// their own with other instruction sets and share no code but this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kesp::scan {

// The most non-empty patterns one search takes; more are refused.
inline constexpr int kMaxPatterns = 16;
inline constexpr int kMaxClassProbes = 8;
inline constexpr int kMaxCompares = 3;
inline constexpr int kBuckets = 8;

// A probe tests one byte at a fixed distance before a candidate's last byte:
// (byte | mask) == value, where mask is 0x20 for a letter compared without
// regard to case and 0 otherwise.
struct Probe {
    std::size_t distance = 0;
    unsigned char mask = 0;
    unsigned char value = 0;
    bool operator==(const Probe&) const = default;
};

// Patterns up to this long are verified with whole-vector compares.
inline constexpr std::size_t kShortPattern = 32;

// A candidate's last bytes, up to this many, are hashed into a slot table
// of 2^kTailBits entries before any pattern is verified.
inline constexpr std::size_t kTailBytes = 8;
inline constexpr int kTailBits = 10;

// A candidate is a position where the compares hold and the class tables
// leave some pattern; only candidates are verified (see Kernel.inl).
struct SearchTables {
    int patternCount = 0;
    bool matchCase = false;
    const unsigned char* pattern[kMaxPatterns] = {};  // folded to upper case unless matchCase
    std::size_t length[kMaxPatterns] = {};
    // For a short pattern, its exact test byte by byte: (byte | mask) == value,
    // where mask is 0x20 for a letter compared without regard to case; past
    // its end both are zero, and `lengthBits` has one bit per byte in it.
    unsigned char verifyMask[kMaxPatterns][kShortPattern] = {};
    unsigned char verifyValue[kMaxPatterns][kShortPattern] = {};
    std::uint32_t lengthBits[kMaxPatterns] = {};
    // The filter. First the plain compares: the bytes all patterns share, or
    // for one pattern alone, which a table would not serve better, its last
    // byte, its first and the one two before its last.
    int compareCount = 0;
    Probe compare[kMaxCompares];
    // Then the classes: each pattern falls in bucket (index % kBuckets), and
    // for each class probe, classTable[k][byte & 0x7F] has the bit of every
    // bucket holding a pattern that byte may belong to at that distance (all
    // bits where a pattern is too short to reach it). One lookup then tests
    // every pattern at once, so each pattern is sifted by all the class
    // probes: on text where '="' comes every few bytes, the bytes before '='
    // and the first letters tell the markers from the attributes around them.
    int classCount = 0;
    std::size_t classDistance[kMaxClassProbes] = {};
    alignas(64) unsigned char classTable[kMaxClassProbes][128] = {};
    // The same tables split by nibble, for kernels whose lookups take 16
    // entries: classLow[k][byte & 15] & classHigh[k][byte >> 4] holds every
    // bit classTable[k] does and may hold more. Bytes from 0x80 up stand for
    // the bytes 0x80 below them, as in classTable.
    unsigned char classLow[kMaxClassProbes][16] = {};
    unsigned char classHigh[kMaxClassProbes][16] = {};
    // Last, the tail: the kTailBytes bytes that end at a candidate, of which
    // the last tailLength (the shortest pattern's length, at most kTailBytes)
    // are kept (tailKeep) and folded (tailFold, bit 5 of every byte where
    // some pattern has a letter compared without regard to case), then
    // hashed (TailHash); tailSlot has the bit of every pattern whose own last
    // bytes hash there. Folding more than one pattern needs makes only more
    // candidates, never fewer, and verification is exact.
    std::size_t tailLength = 0;
    std::uint64_t tailKeep = 0;
    std::uint64_t tailFold = 0;
    std::uint16_t tailSlot[std::size_t{1} << kTailBits] = {};
};
static_assert(kMaxPatterns <= 16, "a tail slot has 16 bits");

// The shape of a search's filter: how many compares, how many of them
// without regard to case, and how many class probes. Each kernel is built
// for the shapes the program searches in, and for one general shape that
// serves every other set of patterns once its tables are padded out to it.
struct Shape {
    int compares = 0;
    int folded = 0;
    int classes = 0;
    bool operator==(const Shape&) const = default;
};
// The five markers: their shared '="' compared, and three classes (the
// letter before '=', and the front letters of the short and the long ones).
inline constexpr Shape kMarkersShape{2, 0, 3};
// One marker alone: '"', its first letter and the letter before '='.
inline constexpr Shape kMarkerShape{3, 2, 0};
// The general one: every compare and class there may be, each compare
// made as one without regard to case (an exact one's mask is 0).
inline constexpr Shape kAnyShape{kMaxCompares, kMaxCompares, kMaxClassProbes};
// A compare that every byte passes, (byte | 0xFF) == 0xFF, for padding.
inline constexpr Probe kEveryByte{0, 0xFF, 0xFF};

inline Shape ShapeOf(const SearchTables& t) {
    Shape shape{t.compareCount, 0, t.classCount};
    for (int k = 0; k < t.compareCount; ++k) shape.folded += t.compare[k].mask != 0;
    return shape;
}

// The slot of the kTailBytes bytes at `bytes`. Static, so that each kernel's
// file has a copy built for its own instruction set, as the table builder has.
static inline std::uint32_t TailHash(const SearchTables& t, const unsigned char* bytes) {
    std::uint64_t tail;
    std::memcpy(&tail, bytes, sizeof tail);
    tail = (tail & t.tailKeep) | t.tailFold;
    return static_cast<std::uint32_t>((tail * 0x9E3779B97F4A7C15ull) >> (64 - kTailBits));
}

struct SearchState {
    std::int64_t windowOffset = 0;  // file offset of window[0]
    std::int32_t* results = nullptr;
    int unfound = 0;
};

// Tests every candidate whose last byte lies at window[begin..end); the
// window holds at least 64 readable bytes, and the longest pattern's length
// less one, before begin, and 256 readable bytes after end, as a kernel may
// test four 64-byte steps at a time. Returns true once all found.
using KernelFunction = bool (*)(const SearchTables& tables, const unsigned char* window, std::size_t begin,
                                std::size_t end, SearchState& state);

bool SearchPlain(const SearchTables&, const unsigned char*, std::size_t, std::size_t, SearchState&);
// The vector kernels, on x86 processors of either width: a 32-bit program
// chooses among them at run time as a 64-bit one does.
#if defined(__x86_64__) || defined(__i386__)
#define KESP_SCAN_X86 1
bool SearchSse2(const SearchTables&, const unsigned char*, std::size_t, std::size_t, SearchState&);
bool SearchSsse3(const SearchTables&, const unsigned char*, std::size_t, std::size_t, SearchState&);
bool SearchAvx2(const SearchTables&, const unsigned char*, std::size_t, std::size_t, SearchState&);
bool SearchAvx512(const SearchTables&, const unsigned char*, std::size_t, std::size_t, SearchState&);
#endif

}  // namespace kesp::scan
