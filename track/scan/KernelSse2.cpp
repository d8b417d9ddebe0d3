// SSE2, which every x86-64 processor has, and nearly every 32-bit one. SSE2
// has no byte lookup, so the compares' candidates go straight to the tail's
// hash. This file alone is built for SSE2 (32-bit code assumes
// none); a 32-bit program runs it only where the processor says it has it.
#include "scan/Lanes128.inl"

namespace kesp::scan {

bool SearchSse2(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchByClasses<Sse2Classes>(t, w, begin, end, s);
}

}  // namespace kesp::scan
