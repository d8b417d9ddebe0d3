// AVX2: 32 bytes at a time, two to a step, with the class probes looked
// up by nibble. This file alone is built for AVX2; it runs only where the
// processor says it has it.
#include <immintrin.h>

#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
struct Avx2 {
    static __m256i Splat(unsigned char byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
    static __m256i Load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static std::uint32_t Same(const unsigned char* p, const unsigned char* mask, const unsigned char* value) {
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(Load(p), Load(mask)), Load(value))));
    }
};
// The class search's operations on 32 bytes at a time, two to a step; the
// tables are looked up by nibble.
struct Avx2Classes : LaneMasks<Avx2Classes>, NibbleLookups<Avx2Classes> {
    using Vec = Avx2;
    using Bytes = __m256i;
    struct Table {
        Bytes low, high;  // by low and by high nibble, in both 128-bit lanes
    };
    static constexpr std::size_t kWidth = 32;
    static constexpr bool kLooks = true;
    static constexpr bool kComparesToMask = true;
    static Bytes Load(const unsigned char* p) { return Avx2::Load(p); }
    static Bytes Splat(unsigned char byte) { return Avx2::Splat(byte); }
    static Bytes Or(Bytes a, Bytes b) { return _mm256_or_si256(a, b); }
    static Bytes And(Bytes a, Bytes b) { return _mm256_and_si256(a, b); }
    static Bytes And3(Bytes a, Bytes b, Bytes c) { return And(And(a, b), c); }
    static Bytes Xor(Bytes a, Bytes b) { return _mm256_xor_si256(a, b); }
    static Bytes OrXor(Bytes a, Bytes b, Bytes c) { return Xor(Or(a, b), c); }
    static Bytes Spread(const unsigned char* sixteen) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(sixteen)));
    }
    static Bytes Shuffle(Bytes table, Bytes index) { return _mm256_shuffle_epi8(table, index); }
    static Bytes Nibbles(Bytes bytes) { return _mm256_srli_epi16(bytes, 4); }
    static Mask Bits(Bytes lanes) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes)); }
    static Bytes Same(Bytes a, Bytes b) { return _mm256_cmpeq_epi8(a, b); }
};
}  // namespace

bool SearchAvx2(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchByClasses<Avx2Classes>(t, w, begin, end, s);
}

}  // namespace kesp::scan
