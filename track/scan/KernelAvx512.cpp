// AVX-512 (F and BW): 64 bytes per step, compared straight into mask
// registers. This file alone is built for AVX-512; it runs only where the
// processor and the system say it can.
#include <immintrin.h>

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
}  // namespace

bool SearchAvx512(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchWith<Avx512>(t, w, begin, end, s);
}

}  // namespace kesp::scan
