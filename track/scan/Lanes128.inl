// The 128-bit operations of SSE2, which the SSE2 and SSSE3 kernels share: 16
// bytes at a time, four to a step. Each of those files includes this, built
// for its own instruction set; as in Kernel.inl, everything has internal
// linkage.
#include <emmintrin.h>

#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
// What the verification needs.
struct Sse2 {
    static __m128i Load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static std::uint32_t Same(const unsigned char* p, const unsigned char* mask, const unsigned char* value) {
        const auto half = [&](std::size_t at) {
            return static_cast<std::uint32_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(Load(p + at), Load(mask + at)), Load(value + at))));
        };
        return half(0) | half(16) << 16;
    }
};

// The class search's operations on 16 bytes at a time, four to a step,
// without byte lookups: the compares' candidates go straight to the tail's
// hash.
struct Sse2Classes : LaneMasks<Sse2Classes> {
    using Vec = Sse2;
    using Bytes = __m128i;
    struct Table {};
    static constexpr std::size_t kWidth = 16;
    static constexpr bool kLooks = false;
    static constexpr bool kComparesToMask = true;
    static Bytes Load(const unsigned char* p) { return Sse2::Load(p); }
    static Bytes Splat(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
    static Bytes Or(Bytes a, Bytes b) { return _mm_or_si128(a, b); }
    static Bytes Xor(Bytes a, Bytes b) { return _mm_xor_si128(a, b); }
    static Bytes OrXor(Bytes a, Bytes b, Bytes c) { return Xor(Or(a, b), c); }
    static Mask Bits(Bytes lanes) { return static_cast<std::uint32_t>(_mm_movemask_epi8(lanes)); }
    static Bytes Same(Bytes a, Bytes b) { return _mm_cmpeq_epi8(a, b); }
};
}  // namespace
}  // namespace kesp::scan
