// The kernel for any processor: 64 bytes per step as eight 64-bit words.
// It has no byte lookup, so the class tables are looked up a byte at a time
// after the compares.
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

// The class search's operations on 64 bytes at a time, as eight words.
struct WordClasses {
    using Vec = Word;
    struct Bytes {
        std::uint64_t w[8];
    };
    struct Table {};
    static constexpr bool kShifts = false;
    static constexpr bool kLooks = false;
    // A compare costs a gathering of flags into bits: the compares are
    // better merged first, and gathered once.
    static constexpr bool kComparesToMask = false;
    template <typename Each>
    static Bytes Each8(const Bytes& a, const Bytes& b, Each each) {
        Bytes out;
        for (int i = 0; i < 8; ++i) out.w[i] = each(a.w[i], b.w[i]);
        return out;
    }
    static Bytes Load(const unsigned char* p) {
        Bytes out;
        for (int i = 0; i < 8; ++i) out.w[i] = Word::Load(p + 8 * i);
        return out;
    }
    static Bytes Splat(unsigned char byte) {
        Bytes out;
        for (auto& w : out.w) w = byte * 0x0101010101010101ULL;
        return out;
    }
    static Bytes Or(const Bytes& a, const Bytes& b) { return Each8(a, b, [](auto x, auto y) { return x | y; }); }
    static Bytes Xor(const Bytes& a, const Bytes& b) { return Each8(a, b, [](auto x, auto y) { return x ^ y; }); }
    static Bytes OrXor(const Bytes& a, const Bytes& b, const Bytes& c) { return Xor(Or(a, b), c); }
    template <typename Flags>
    static Mask Gather(const Bytes& bytes, Flags flags) {
        Mask bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<Mask>(Word::Bits(flags(bytes.w[i]))) << (8 * i);
        return bits;
    }
    static Mask ZeroBits(const Bytes& bytes) { return Gather(bytes, Word::ZeroFlags); }
    // The compares only sift, so they may take a byte for zero that is not:
    // the borrow of a zero byte flags a 0x01 above it too, and verification
    // sorts that out. This costs two instructions a word less.
    static Mask MaybeZeroBits(const Bytes& bytes) {
        return Gather(bytes, [](std::uint64_t x) { return (x - 0x0101010101010101ULL) & ~x & Word::kTop; });
    }
    static Mask Equal(Mask gated, const Bytes& a, const Bytes& b) { return gated & MaybeZeroBits(Xor(a, b)); }
    static Mask Zero(Mask gated, const Bytes& bytes) { return gated & MaybeZeroBits(bytes); }
    static Mask NonZero(Mask gated, const Bytes& bytes) { return gated & ~ZeroBits(bytes); }
};

}  // namespace

bool SearchPlain(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchByClasses<WordClasses>(t, w, begin, end, s);
}

}  // namespace kesp::scan
