// SSSE3: SSE2's 16 bytes at a time, with the class probes looked up by
// nibble in the vector (pshufb), as AVX2 does on 32. Where text is full of
// attributes, that spares the byte-at-a-time lookups of every candidate.
// This file alone is built for SSSE3; it runs only where the processor says
// it has it.
#include <tmmintrin.h>

#include "scan/Lanes128.inl"

namespace kesp::scan {
namespace {
struct Ssse3Classes : Sse2Classes, NibbleLookups<Ssse3Classes> {
    struct Table {
        Bytes low, high;  // by low and by high nibble
    };
    static constexpr bool kLooks = true;
    static Bytes And(Bytes a, Bytes b) { return _mm_and_si128(a, b); }
    static Bytes And3(Bytes a, Bytes b, Bytes c) { return And(And(a, b), c); }
    static Bytes Spread(const unsigned char* sixteen) { return Load(sixteen); }
    static Bytes Shuffle(Bytes table, Bytes index) { return _mm_shuffle_epi8(table, index); }
    static Bytes Nibbles(Bytes bytes) { return _mm_srli_epi16(bytes, 4); }
};
}  // namespace

bool SearchSsse3(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchByClasses<Ssse3Classes>(t, w, begin, end, s);
}

}  // namespace kesp::scan
