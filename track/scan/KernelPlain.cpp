// The kernel for any processor: eight bytes at a time in a 64-bit word.
#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {

// The lanes of a step are flags, the top bit of each byte; a byte's flag is
// exact, whatever its neighbours hold.
struct Word {
    static constexpr std::size_t kWidth = 8;
    using Bytes = std::uint64_t;
    using Lanes = std::uint64_t;
    static constexpr Bytes kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    static constexpr Bytes kTop = 0x8080808080808080ULL;

    static Bytes Splat(unsigned char byte) { return byte * 0x0101010101010101ULL; }
    static Bytes Load(const unsigned char* p) {
        Bytes bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        // The lanes are in memory order, the first byte in the lowest bits.
        if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
        return bytes;
    }
    static Bytes Fold(const unsigned char* p, const Bytes& mask) { return Load(p) | mask; }
    // The flag of each byte that is zero: adding 0x7F to its low seven bits
    // carries into the top bit for every byte but zero, and no byte's sum
    // reaches its neighbour.
    static Lanes Equal(const Bytes& a, const Bytes& b) {
        const Bytes x = a ^ b;
        return ~(((x & kLow7) + kLow7) | x) & kTop;
    }
    static std::uint32_t Same(const unsigned char* p, const unsigned char* mask, const unsigned char* value) {
        std::uint32_t same = 0;
        for (std::size_t i = 0; i < kShortPattern; i += kWidth)
            same |= static_cast<std::uint32_t>(Bits(Equal(Fold(p + i, Load(mask + i)), Load(value + i)))) << i;
        return same;
    }
    static Lanes And(Lanes a, Lanes b) { return a & b; }
    // The eight flags as the low eight bits, byte i's as bit i: each flag,
    // moved to bit 8i, is multiplied to bit 56 + i, and no two products
    // meet or carry.
    static std::uint32_t Bits(Lanes lanes) {
        return static_cast<std::uint32_t>(((lanes >> 7) * 0x0102040810204080ULL) >> 56);
    }
};

// The compares (for several patterns, the bytes they all share: the
// markers' '="') a word at a time; then each position they leave is looked
// up byte by byte in the class tables, where one lookup serves every
// pattern, and verified with the patterns of the buckets that remain. On
// text where '="' comes every few bytes, a lookup a position costs less than
// testing every pattern's own bytes at every position.
template <int kCompares>
bool SearchCompares(const SearchTables& t, const unsigned char* window, std::size_t begin, std::size_t end,
                    SearchState& state) {
    Ready<Word> compare[kCompares > 0 ? kCompares : 1];
    for (int k = 0; k < kCompares; ++k) compare[k] = Prepare<Word>(t.compare[k]);
    unsigned live = LiveBuckets(t, state);
    for (std::size_t at = begin; at < end; at += kStep) {
        Mask candidates = GateHits<Word, kCompares>(window + at, compare) & ValidBits(at, end);
        while (candidates != 0) {
            const std::size_t last = at + static_cast<std::size_t>(__builtin_ctzll(candidates));
            candidates &= candidates - 1;
            unsigned buckets = live;
            for (int k = 0; k < t.classCount; ++k)
                buckets &= t.classTable[k][window[last - t.classDistance[k]] & 0x7F];
            if (buckets == 0) continue;
            for (int j = 0; j < t.patternCount; ++j) {
                if (state.results[j] >= 0 || (buckets >> (j % kBuckets) & 1) == 0) continue;
                const std::size_t start = last + 1 - t.length[j];
                if (!Verify<Word>(t, j, window + start)) continue;
                state.results[j] = static_cast<std::int32_t>(state.windowOffset + static_cast<std::int64_t>(start));
                if (--state.unfound == 0) return true;
                // A bucket stays live while a pattern of it is unfound.
                live = LiveBuckets(t, state);
            }
        }
    }
    return false;
}

}  // namespace

bool SearchPlain(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    CheckContract(t, w, begin, end, s);
    switch (t.compareCount) {
    case 0: return SearchCompares<0>(t, w, begin, end, s);
    case 1: return SearchCompares<1>(t, w, begin, end, s);
    case 2: return SearchCompares<2>(t, w, begin, end, s);
    default: return SearchCompares<3>(t, w, begin, end, s);
    }
}

}  // namespace kesp::scan
