// AVX-512 (F, BW, VL and VBMI): 64 bytes per step, compared straight into
// mask registers, with the class probes looked up in 128-byte tables. This
// file alone is built for AVX-512; it runs only where the processor and the
// system say it can.
#include <immintrin.h>

#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
// What the verification needs.
struct Avx512 {
    static std::uint32_t Same(const unsigned char* p, const unsigned char* mask, const unsigned char* value) {
        const auto load = [](const unsigned char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); };
        return _mm256_cmpeq_epi8_mask(_mm256_or_si256(load(p), load(mask)), load(value));
    }
};

// The class search's operations on 64 bytes at a time.
struct Avx512Classes {
    using Vec = Avx512;
    using Bytes = __m512i;
    static constexpr std::size_t kWidth = 64;
    struct Table {
        __m512i low, high;
    };
    static Bytes Load(const unsigned char* p) { return _mm512_loadu_si512(p); }
    static Bytes Splat(unsigned char byte) { return _mm512_set1_epi8(static_cast<char>(byte)); }
    static Bytes Or(Bytes a, Bytes b) { return _mm512_or_si512(a, b); }
    static Bytes Xor(Bytes a, Bytes b) { return _mm512_xor_si512(a, b); }
    static Bytes OrXor(Bytes a, Bytes b, Bytes c) { return _mm512_ternarylogic_epi64(a, b, c, 0x56); }
    static Bytes And(Bytes a, Bytes b) { return _mm512_and_si512(a, b); }
    static Bytes And3(Bytes a, Bytes b, Bytes c) { return _mm512_ternarylogic_epi64(a, b, c, 0x80); }
    static Table MakeTable(const SearchTables& t, int k, Bytes live) {
        return {And(Load(t.classTable[k]), live), And(Load(t.classTable[k] + 64), live)};
    }
    static constexpr bool kLooks = true;
    static constexpr bool kComparesToMask = true;
    // The byte's low seven bits index the table's 128 entries.
    static Bytes Look(const Table& table, Bytes bytes) { return _mm512_permutex2var_epi8(table.low, bytes, table.high); }
    static Mask Equal(Mask gated, Bytes a, Bytes b) { return _mm512_mask_cmpeq_epi8_mask(gated, a, b); }
    static Mask Zero(Mask gated, Bytes bytes) { return _mm512_mask_testn_epi8_mask(gated, bytes, bytes); }
    static Mask NonZero(Mask gated, Bytes bytes) { return _mm512_mask_test_epi8_mask(gated, bytes, bytes); }
};
}  // namespace

bool SearchAvx512(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchByClasses<Avx512Classes>(t, w, begin, end, s);
}

}  // namespace kesp::scan
