// SSE2, which every x86-64 processor has, and nearly every 32-bit one: 16
// bytes per step. This file alone is built for SSE2 (32-bit code assumes
// none); a 32-bit program runs it only where the processor says it has it.
#include <emmintrin.h>

#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
struct Sse2 {
    static constexpr std::size_t kWidth = 16;
    using Bytes = __m128i;
    using Lanes = __m128i;
    static Bytes Splat(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
    static __m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Bytes Fold(const unsigned char* p, Bytes mask) { return _mm_or_si128(Load(p), mask); }
    static Lanes Equal(Bytes a, Bytes b) { return _mm_cmpeq_epi8(a, b); }
    static std::uint32_t Same(const unsigned char* p, const unsigned char* mask, const unsigned char* value) {
        const auto half = [&](std::size_t at) {
            return static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(Load(p + at), Load(mask + at)), Load(value + at))));
        };
        return half(0) | half(16) << 16;
    }
    static Lanes And(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
    static Lanes Or(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
    static Lanes None() { return _mm_setzero_si128(); }
    static std::uint32_t Bits(Lanes lanes) { return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes)); }
};
}  // namespace

bool SearchSse2(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchWith<Sse2>(t, w, begin, end, s);
}

}  // namespace kesp::scan
