// The kernel for any processor: one byte at a time, eight per step.
#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
struct Bytes {
    static constexpr std::size_t kWidth = 8;
    static std::uint32_t Hits(const unsigned char* p, unsigned char mask, unsigned char value) {
        std::uint32_t hits = 0;
        for (std::size_t i = 0; i < kWidth; ++i) hits |= static_cast<std::uint32_t>((p[i] | mask) == value) << i;
        return hits;
    }
};
}  // namespace

bool SearchPlain(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchWith<Bytes>(t, w, begin, end, s);
}

}  // namespace kesp::scan
