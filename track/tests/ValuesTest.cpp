/*
 * Pins down how a value byte is read from a file, decoded as a flag or a view filter, and judged
 * fit for editing. The first two tests write a tiny file and read it back by position; the last
 * hands ValueRead objects straight to WhyNotEditable, with no file involved.
 */
#include "kesp/Values.h"

#include <gtest/gtest.h>

#include "TrackFixtures.h"

namespace kesp {
namespace {

using testing::TempDir;
using testing::WriteFile;

TEST(Encodings, ValueBytesDecode) {
    struct Case {
        char byte;
        bool flag;
        ViewFilter filter;
    };
    // The filters follow the byte's low three bits, lowest first, whether or not it is a digit: A
    // is 0x41, ending in 001, so just the first member is true; the quotation mark is 0x22, ending
    // in 010, so just the second is.
    const Case cases[] = {
        {'1', true, {true, false, false}},  {'0', false, {false, false, false}}, {'A', false, {true, false, false}},
        {'"', false, {false, true, false}}, {'5', false, {true, false, true}},   {'7', false, {true, true, true}},
        {'6', false, {false, true, true}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir / "t.trk", std::string("v=\"") + c.byte + "\"");
        EXPECT_EQ(GetOption(dir / "t.trk", 3), c.flag) << c.byte;
        EXPECT_EQ(FilterFromDigit(GetValue(dir / "t.trk", 3)), c.filter) << c.byte;
    }
    // The way back adds 1, 2 and 4 for the members that are true: 1 + 4 = 5, and 2 + 4 = 6 below.
    EXPECT_EQ(DigitFromFilter({true, false, true}), 5);
    EXPECT_EQ(DigitFromFilter({false, true, true}), 6);
}

TEST(Encodings, ValueShapes) {
    struct Case {
        const char* contents;
        ValueShape shape;
        bool flag;
    };
    const Case cases[] = {
        {"ExternalLabels=\"1\"", ValueShape::SingleCharacter, true},
        {"ExternalLabels=\"\"", ValueShape::Empty, false},
        {"ExternalLabels=\"10\"", ValueShape::Longer, true},
        {"ExternalLabels=\"1", ValueShape::Unclosed, true},
        {"ExternalLabels=\"", ValueShape::Missing, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir / "t.trk", c.contents);
        ValueRead read;
        // The flag comes from the first value byte alone, so "10" and an unclosed 1 both read as
        // on. Whether the value is well formed shows in the shape, which the optional third
        // argument receives.
        EXPECT_EQ(GetOption(dir / "t.trk", 16, &read), c.flag) << c.contents;
        EXPECT_EQ(read.shape, c.shape) << c.contents;
    }
    // The marker is 17 bytes long, so position 17 is just past the end. The result is the number
    // 0, not the digit, whose code is 48.
    WriteFile(dir / "t.trk", "AwacsViewFilter=\"");
    EXPECT_EQ(GetValue(dir / "t.trk", 17), 0) << "a marker that ends the file reads as 0";
}

TEST(Encodings, OnlyUnderstoodSingleCharactersAreEditable) {
    struct Case {
        Option option;
        ValueRead value;
        const char* why;  // what the reason must say; empty: editable
    };
    using enum ValueShape;
    // The shape is judged before the byte: a 7 is a valid filter digit, yet as the start of a
    // longer value it is refused for the length. Bytes that cannot be printed must appear in the
    // reason as hexadecimal.
    const Case cases[] = {
        {Option::Labels, {SingleCharacter, '0'}, ""},
        {Option::Labels, {SingleCharacter, '1'}, ""},
        {Option::Labels, {SingleCharacter, 'x'}, "The value \"x\" is neither \"0\" nor \"1\""},
        {Option::MapView, {SingleCharacter, '5'}, "The value \"5\" is neither"},
        {Option::MapView, {SingleCharacter, '\0'}, "The value \"\\x00\" is neither"},
        {Option::MapViewFilter, {SingleCharacter, '0'}, ""},
        {Option::MapViewFilter, {SingleCharacter, '7'}, ""},
        {Option::MapViewFilter, {SingleCharacter, '8'}, "The value \"8\" is not a digit from \"0\" to \"7\""},
        {Option::MapViewFilter, {SingleCharacter, '9'}, "The value \"9\" is not a digit"},
        {Option::MapViewFilter, {SingleCharacter, 0xE9}, "The value \"\\xE9\" is not a digit"},
        {Option::MapViewFilter, {Longer, '7'}, "longer than one character"},
        {Option::Labels, {Empty, '"'}, "empty"},
        {Option::Labels, {Missing, 0}, "ends the file"},
    };
    for (const Case& c : cases) {
        const std::string why = WhyNotEditable(EntryFor(c.option), c.value);
        // The empty case needs a comparison of its own, since find() with an empty string succeeds
        // in any text and would let every reason pass.
        if (*c.why == '\0')
            EXPECT_EQ(why, "") << c.value.byte;
        else
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

}  // namespace
}  // namespace kesp
