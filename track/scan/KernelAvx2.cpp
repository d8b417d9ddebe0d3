// AVX2: 32 bytes per step. This file alone is built for AVX2; it runs only
// where the processor says it has it.
#include <immintrin.h>

#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
struct Avx2 {
    static constexpr std::size_t kWidth = 32;
    using Bytes = __m256i;
    using Lanes = __m256i;
    static Bytes Splat(unsigned char byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
    static __m256i Load(const unsigned char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Bytes Fold(const unsigned char* p, Bytes mask) { return _mm256_or_si256(Load(p), mask); }
    static Lanes Equal(Bytes a, Bytes b) { return _mm256_cmpeq_epi8(a, b); }
    static std::uint32_t Same(const unsigned char* p, const unsigned char* mask, const unsigned char* value) {
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_or_si256(Load(p), Load(mask)), Load(value))));
    }
    static Lanes And(Lanes a, Lanes b) { return _mm256_and_si256(a, b); }
    static Lanes Or(Lanes a, Lanes b) { return _mm256_or_si256(a, b); }
    static Lanes None() { return _mm256_setzero_si256(); }
    static std::uint32_t Bits(Lanes lanes) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes)); }
};
}  // namespace

bool SearchAvx2(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchWith<Avx2>(t, w, begin, end, s);
}

}  // namespace kesp::scan
