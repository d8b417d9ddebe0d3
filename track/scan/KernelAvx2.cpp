// AVX2: 32 bytes per step. This file alone is built for AVX2; it runs only
// where the processor says it has it.
#include <immintrin.h>

#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
struct Avx2 {
    static constexpr std::size_t kWidth = 32;
    static std::uint32_t Hits(const unsigned char* p, unsigned char mask, unsigned char value) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i folded = _mm256_or_si256(bytes, _mm256_set1_epi8(static_cast<char>(mask)));
        return static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(folded, _mm256_set1_epi8(static_cast<char>(value)))));
    }
};
}  // namespace

bool SearchAvx2(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchWith<Avx2>(t, w, begin, end, s);
}

}  // namespace kesp::scan
