// The kernel for any processor: one byte at a time, eight per step.
#include "scan/Kernel.inl"

namespace kesp::scan {
namespace {
struct Scalar {
    static constexpr std::size_t kWidth = 8;
    struct Bytes {
        unsigned char at[kWidth];
    };
    using Lanes = std::uint32_t;
    static Bytes Splat(unsigned char byte) {
        Bytes bytes;
        for (unsigned char& b : bytes.at) b = byte;
        return bytes;
    }
    static Bytes Fold(const unsigned char* p, const Bytes& mask) {
        Bytes bytes;
        for (std::size_t i = 0; i < kWidth; ++i) bytes.at[i] = static_cast<unsigned char>(p[i] | mask.at[i]);
        return bytes;
    }
    static Lanes Equal(const Bytes& a, const Bytes& b) {
        Lanes hits = 0;
        for (std::size_t i = 0; i < kWidth; ++i) hits |= static_cast<Lanes>(a.at[i] == b.at[i]) << i;
        return hits;
    }
    static std::uint32_t Same(const unsigned char* p, const unsigned char* mask, const unsigned char* value) {
        std::uint32_t same = 0;
        for (std::size_t i = 0; i < kShortPattern; ++i)
            same |= static_cast<std::uint32_t>((p[i] | mask[i]) == value[i]) << i;
        return same;
    }
    static Lanes And(Lanes a, Lanes b) { return a & b; }
    static Lanes Or(Lanes a, Lanes b) { return a | b; }
    static Lanes None() { return 0; }
    static Lanes Bits(Lanes lanes) { return lanes; }
};
}  // namespace

bool SearchPlain(const SearchTables& t, const unsigned char* w, std::size_t begin, std::size_t end, SearchState& s) {
    return SearchWith<Scalar>(t, w, begin, end, s);
}

}  // namespace kesp::scan
