// The message a process hands its tracks over in, and the first's checks of
// it: built and run on every system, so a fault in them shows on Linux too.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "HandoverMessage.h"

namespace kesp::win32 {
namespace {

using Tracks = std::vector<std::u16string>;

// Units as the pipe carries them, low byte first, written out here so that
// the byte order is checked and not only taken from the code.
std::string Bytes(std::u16string_view units) {
    std::string bytes;
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// A literal's units, the NULs within it too.
template <std::size_t N>
std::string Bytes(const char16_t (&units)[N]) {
    return Bytes(std::u16string_view(units, N - 1));
}

std::string Shown(const std::u16string& text) {
    std::string shown;
    for (const char16_t unit : text)
        shown += unit < 0x80 ? std::string(1, static_cast<char>(unit)) : "\\u" + std::to_string(unit);
    return shown;
}

TEST(HandoverMessage, IsTheGreetingThenEachTrackEndingInNulLowByteFirst) {
    EXPECT_EQ(HandoverMessage({u"C:\\a.trk", u"\\\\s\\h\\\u00FC.trk"}),
              Bytes(u"KESP tracks\0C:\\a.trk\0\\\\s\\h\\\u00FC.trk\0"));
    EXPECT_EQ(TakenReply(), std::string("K\0", 2));
}

// What a sender makes is taken as it was given: names that mean the same file
// in every folder, with letters beyond ASCII (a pair of surrogates too), a
// part that ends in a dot or a space, "/" and the \\?\ form, up to a command
// line's length. Anything else is refused whole.
TEST(HandoverMessage, TheFirstTakesOnlyWhatASenderMakes) {
    const std::u16string pair = {u'C', u':', u'\\', char16_t(0xD83D), char16_t(0xDE80), u'.', u't', u'r', u'k'};
    const std::u16string loneHigh = {u'C', u':', u'\\', u't', char16_t(0xD800), u'.', u't', u'r', u'k'};
    const std::u16string highAtEnd = {u'C', u':', u'\\', u't', char16_t(0xDBFF)};
    const std::u16string loneLow = {u'C', u':', u'\\', char16_t(0xDC00), u't'};
    // The greeting and its NUL take 12 units, the track's NUL one more.
    const std::u16string longest = u"C:\\" + std::u16string(kHandoverUnitLimit - 13 - 3, u'x');
    const std::u16string tooLong = longest + u'x';
    const Tracks several = {u"C:\\a.\\b.trk", u"c:/x /y.trk", u"\\\\server\\share\\\u00DCberflug.trk",
                            u"\\\\?\\C:\\e.trk.", pair};
    const std::string greeting = Bytes(u"KESP tracks\0");
    const struct {
        const char* what;
        std::string message;
        std::optional<Tracks> taken;
    } cases[] = {
        {"one track", HandoverMessage({u"C:\\a.trk"}), Tracks{u"C:\\a.trk"}},
        {"several tracks", HandoverMessage(several), several},
        {"a command line's length", HandoverMessage({longest}), Tracks{longest}},
        {"the greeting alone", greeting, Tracks{}},
        {"empty", "", std::nullopt},
        {"an odd byte count", HandoverMessage({u"C:\\a.trk"}) + 'x', std::nullopt},
        {"no NUL after the last track", greeting + Bytes(u"C:\\a.trk"), std::nullopt},
        {"no NUL after the greeting", Bytes(u"KESP tracks"), std::nullopt},
        {"another greeting", Bytes(u"KESP track\0C:\\a.trk\0"), std::nullopt},
        {"no greeting", Bytes(u"C:\\a.trk\0"), std::nullopt},
        {"a relative name", HandoverMessage({u"C:\\a.trk", u"a.trk"}), std::nullopt},
        {"the current drive's root", HandoverMessage({u"\\a.trk"}), std::nullopt},
        {"a drive's working directory", HandoverMessage({u"C:a.trk"}), std::nullopt},
        {"a device", HandoverMessage({u"CON"}), std::nullopt},
        {"an empty track", HandoverMessage({u""}), std::nullopt},
        {"beyond a command line's length", HandoverMessage({tooLong}), std::nullopt},
        {"a lone high surrogate", HandoverMessage({loneHigh}), std::nullopt},
        {"a high surrogate at the end", HandoverMessage({highAtEnd}), std::nullopt},
        {"a lone low surrogate", HandoverMessage({loneLow}), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<Tracks> taken = TracksHandedOver(c.message);
        ASSERT_EQ(taken.has_value(), c.taken.has_value()) << c.what;
        if (!taken) continue;
        ASSERT_EQ(taken->size(), c.taken->size()) << c.what;
        for (std::size_t i = 0; i < taken->size(); ++i)
            EXPECT_EQ((*taken)[i], (*c.taken)[i]) << c.what << ": " << Shown((*taken)[i]);
    }
}

}  // namespace
}  // namespace kesp::win32
