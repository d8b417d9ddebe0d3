// The kernel for any processor: a 64-bit word at a time, eight to a step.
// It has no byte lookup, so the compares' candidates go straight to the
// tail's hash.
#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {

// A word's lanes are flags, the top bit of each byte; a byte's flag is
// exact, whatever its neighbours hold.
struct Word {
    static constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
    static constexpr std::uint64_t kTop = 0x8080808080808080ULL;

    static std::uint64_t Load(const unsigned char* p) {
        std::uint64_t bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        // The lanes are in memory order, the first byte in the lowest bits.
        if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
        return bytes;
    }
    // The flag of each byte that is zero: adding 0x7F to its low seven bits
    // carries into the top bit for every byte but zero, and no byte's sum
    // reaches its neighbour.
    static std::uint64_t ZeroFlags(std::uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & kTop; }
    // The eight flags as the low eight bits, byte i's as bit i: each flag,
    // moved to bit 8i, is multiplied to bit 56 + i, and no two products
    // meet or carry.
    static std::uint32_t Bits(std::uint64_t flags) {
        return static_cast<std::uint32_t>(((flags >> 7) * 0x0102040810204080ULL) >> 56);
    }
    static std::uint32_t Same(const unsigned char* p, const unsigned char* mask, const unsigned char* value) {
        std::uint32_t same = 0;
        for (std::size_t i = 0; i < kShortPattern; i += 8)
            same |= Bits(ZeroFlags((Load(p + i) | Load(mask + i)) ^ Load(value + i))) << i;
        return same;
    }
};

// The class search's operations on a word at a time, eight to a step.
struct WordClasses {
    using Vec = Word;
    using Bytes = std::uint64_t;
    struct Table {};
    static constexpr std::size_t kWidth = 8;
    static constexpr bool kLooks = false;
    // A compare costs a gathering of flags into bits: the compares are
    // better merged first, and gathered once.
    static constexpr bool kComparesToMask = false;
    static Bytes Load(const unsigned char* p) { return Word::Load(p); }
    static Bytes Splat(unsigned char byte) { return byte * 0x0101010101010101ULL; }
    static Bytes Or(Bytes a, Bytes b) { return a | b; }
    static Bytes Xor(Bytes a, Bytes b) { return a ^ b; }
    static Bytes OrXor(Bytes a, Bytes b, Bytes c) { return (a | b) ^ c; }
    // The compares only sift, so they may take a byte for zero that is not:
    // the borrow of a zero byte flags a 0x01 above it too, and verification
    // sorts that out. This costs two instructions a word less.
    static Mask Zero(Mask gated, Bytes x) { return gated & Word::Bits((x - 0x0101010101010101ULL) & ~x & Word::kTop); }
    static Mask Equal(Mask gated, Bytes a, Bytes b) { return Zero(gated, a ^ b); }
};
}  // namespace

bool SearchPlain(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchByClasses<WordClasses>(t, w, begin, end, s);
}

}  // namespace kesp::scan
