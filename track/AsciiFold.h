// Letter case is folded for the ASCII letters only: the markers are ASCII,
// and a byte that differs from a letter just in bit 5 ('"' and 0x02, '=' and
// 0x1D) must not match it.
#pragma once

namespace kesp {

inline bool IsAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline unsigned char FoldAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

inline bool SameBytes(unsigned char fileByte, unsigned char patternByte, bool matchCase) {
    return matchCase ? fileByte == patternByte : FoldAscii(fileByte) == FoldAscii(patternByte);
}

}  // namespace kesp
