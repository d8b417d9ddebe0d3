// SSE2, which every x86-64 processor has: 16 bytes per step.
#include <emmintrin.h>

#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
struct Sse2 {
    static constexpr std::size_t kWidth = 16;
    static std::uint32_t Hits(const unsigned char* p, unsigned char mask, unsigned char value) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(static_cast<char>(mask)));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(folded, _mm_set1_epi8(static_cast<char>(value)))));
    }
};
}  // namespace

bool SearchSse2(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchWith<Sse2>(t, w, begin, end, s);
}

}  // namespace kesp::scan
