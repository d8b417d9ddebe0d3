/*
 * Scans text one UTF-8 sequence at a time, to tell whether all of it is well formed or to build a
 * copy fit for a terminal. Both public functions step by the length that one strict check returns,
 * where 0 means malformed. The terminal copy also decodes each sequence, since C1 controls and
 * direction marks are known by code point, not by byte.
 */
#include "Printable.h"

#include <cstdio>

namespace kesp::cli {
namespace {

// The length of the well-formed UTF-8 sequence at `at`, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // Only the second byte's range depends on the lead: after E0 it starts at A0, since E0 9F BF
    // would spell U+07FF, which fits in two bytes.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    // Must come before any later byte is read, or a sequence cut off at the end would be read past
    // the text.
    if (length == 0 || at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return length;
}

char32_t CodePointOf(std::string_view sequence) {
    if (sequence.size() == 1) return static_cast<unsigned char>(sequence[0]);
    // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    // C2 9B gives 2, then 2 << 6 | 0x1B = 0x9B. The sequence must be well formed already.
    char32_t point = static_cast<unsigned char>(sequence[0]) & (0x7F >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k) point = (point << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    return point;
}

// The C1 controls, CSI among them.
bool IsC1Control(char32_t point) { return point >= 0x80 && point <= 0x9F; }

// The marks that turn the direction of text, which would make a name read
// as another.
bool TurnsDirection(char32_t point) {
    return point == 0x061C || point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

}  // namespace

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::string Printable(std::string_view text) {
    std::string shown;
    auto escape = [&](unsigned char byte) {
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte == '\r') {
            shown += "\\r";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            shown += hex;
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceAt(text, i);
        const char32_t point = length == 0 ? 0 : CodePointOf(text.substr(i, length));
        if (length == 0 || (length == 1 && (byte < 0x20 || byte == 0x7F))) {
            escape(byte);
            // Skips one byte only, so that a good character after a broken lead survives: E2 41
            // becomes \xE2A.
            ++i;
            continue;
        }
        if (IsC1Control(point)) {
            // Escaped byte by byte, so U+009B shows as \xC2\x9B.
            for (std::size_t k = 0; k < length; ++k) escape(static_cast<unsigned char>(text[i + k]));
            i += length;
            continue;
        }
        if (TurnsDirection(point)) {
            char code[12];
            std::snprintf(code, sizeof code, "\\u{%04X}", static_cast<unsigned>(point));
            shown += code;
        } else {
            shown.append(text.substr(i, length));
        }
        i += length;
    }
    return shown;
}

}  // namespace kesp::cli
