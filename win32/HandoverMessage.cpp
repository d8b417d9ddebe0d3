/*
 * Turns a list of tracks into the bytes of one message, and such bytes back into the list.
 * Building joins the strings into UTF-16 units and then splits each unit in two; reading undoes
 * both steps and refuses the whole message if one check fails. No state is kept between calls.
 */
#include "HandoverMessage.h"

#include <cstdint>

#include "kesp/NameRules.h"

namespace kesp::win32 {
namespace {

constexpr std::u16string_view kGreeting = u"KESP tracks";
constexpr char16_t kTaken = u'K';

void Append(std::string& bytes, char16_t unit) {
    // Low byte first: 0x0416 becomes 0x16, 0x04.
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
}

std::string BytesOf(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) Append(bytes, unit);
    return bytes;
}

// Every high surrogate followed by a low one, and no low one alone.
bool IsValidUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool high = text[i] >= 0xD800 && text[i] <= 0xDBFF;
        const bool low = text[i] >= 0xDC00 && text[i] <= 0xDFFF;
        if (low) return false;
        if (!high) continue;
        if (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
        // Steps over the low half just checked, so the test above meets only lone ones.
        ++i;
    }
    return true;
}

}  // namespace

std::string HandoverMessage(const std::vector<std::u16string>& tracks) {
    std::u16string units(kGreeting);
    units += u'\0';
    for (const std::u16string& track : tracks) {
        units += track;
        units += u'\0';
    }
    return BytesOf(units);
}

std::optional<std::vector<std::u16string>> TracksHandedOver(std::string_view message) {
    // The limit counts the greeting and the NULs too.
    if (message.size() % 2 != 0 || message.size() / 2 > kHandoverUnitLimit) return std::nullopt;
    std::u16string units(message.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<std::uint8_t>(message[2 * i]) |
                                         static_cast<std::uint8_t>(message[2 * i + 1]) << 8);
    // With a NUL at the end, each find below succeeds and there is a first item to compare.
    if (units.empty() || units.back() != u'\0') return std::nullopt;
    std::vector<std::u16string> items;
    for (std::size_t start = 0; start < units.size();) {
        const std::size_t end = units.find(u'\0', start);
        items.emplace_back(units.substr(start, end - start));
        // For AB, NUL, C, NUL the starts are 0 and 3; the next, 5, is the size and ends the loop.
        start = end + 1;
    }
    if (items.front() != kGreeting) return std::nullopt;
    // A greeting alone leaves an empty list, which is not a refusal.
    items.erase(items.begin());
    for (const std::u16string& item : items)
        if (!IsValidUtf16(item) || !sys::names::IsAbsolute(item)) return std::nullopt;
    return items;
}

std::string TakenReply() { return BytesOf(std::u16string_view(&kTaken, 1)); }

}  // namespace kesp::win32
