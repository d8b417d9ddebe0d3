#include "OptionFields.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FileError.h"
#include "TrackFixtures.h"

namespace kesp {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

const std::string kLabels(EntryFor(Option::Labels).marker);  // ExternalLabels="

TEST(Encodings, ValueBytesDecode) {
    struct Case {
        char byte;
        bool flag;
        ViewFilter filter;
    };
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
        ValueShape shape{};
        EXPECT_EQ(GetOption(dir / "t.trk", 16, &shape), c.flag) << c.contents;
        EXPECT_EQ(shape, c.shape) << c.contents;
    }
    WriteFile(dir / "t.trk", "AwacsViewFilter=\"");
    EXPECT_EQ(GetValue(dir / "t.trk", 17), 0) << "a marker that ends the file reads as 0";
}

TEST(Accessors, WritesChangeOnlyTheValueByte) {
    TempDir dir;
    const std::string before = std::string(100, '\0') + "externallabels=\"1\"" + "AwacsViewFilter=\"0\"" + "tail";
    WriteFile(dir / "t.trk", before);
    SetOption(dir / "t.trk", 116, false, kLabels);
    SetValue(dir / "t.trk", 118 + 17, 5, "AwacsViewFilter=\"");
    std::string expected = before;
    expected[116] = '0';
    expected[135] = '5';
    EXPECT_EQ(ReadFile(dir / "t.trk"), expected);
    SetOption(dir / "t.trk", 116, true, kLabels);
    expected[116] = '1';
    EXPECT_EQ(ReadFile(dir / "t.trk"), expected);
}

TEST(Accessors, AGuardedWriteRefusesAnEntryThatMoved) {
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        {"another entry there", "ExternalView=\"1\"xx"},
        {"the value grew", "ExternalLabels=\"10\""},
        {"the value is empty", "ExternalLabels=\"\"x"},
        {"the file got shorter", "ExternalLabels=\""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir / "t.trk", c.contents);
        try {
            SetOption(dir / "t.trk", 16, true, kLabels);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), ChangedSinceOpenedMessage(dir / "t.trk")) << c.name;
        }
        EXPECT_EQ(ReadFile(dir / "t.trk"), c.contents) << c.name;
    }
}

TEST(Accessors, MissingFilesAndDirectories) {
    TempDir dir;
    ::mkdir((dir / "d.trk").c_str(), 0755);
    for (const std::string& path : {dir / "missing.trk", dir / "d.trk"}) {
        EXPECT_FALSE(FileExists(path));
        EXPECT_FALSE(GetOption(path, 0));
        EXPECT_EQ(GetValue(path, 0), 0);
        try {
            SetOption(path, 16, true, kLabels);
            ADD_FAILURE() << "a write to a missing file must not pass silently";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), GoneMessage(path));
        }
    }
}

TEST(Accessors, AFileHeldByAnotherProcessCannotBeOpened) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "ExternalLabels=\"1\"");
    for (bool exclusive : {true, false}) {
        testing::LockedByOtherProcess holder(path, exclusive);
        for (const auto& access : std::vector<std::function<void()>>{
                 [&] { GetOption(path, 16); }, [&] { GetValue(path, 16); },
                 [&] { SetOption(path, 16, false, kLabels); }, [&] { CheckEntriesUnchanged(path, {}); }}) {
            try {
                access();
                ADD_FAILURE() << "no error while another process holds the file";
            } catch (const FileError& error) {
                EXPECT_EQ(std::string(error.what()), "Cannot open file " + path);
            }
        }
    }
    EXPECT_EQ(ReadFile(path), "ExternalLabels=\"1\"");
}

TEST(Accessors, AReadOnlyFileCannotBeWritten) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "ExternalLabels=\"1\"");
    ::chmod(path.c_str(), 0644);
    const int status = testing::RunAsNobody([&] {
        if (!GetOption(path, 16)) return 2;
        try {
            SetOption(path, 16, false, kLabels);
        } catch (const FileError& error) {
            return std::string(error.what()) == "Cannot open file " + path ? 0 : 3;
        }
        return 4;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), "ExternalLabels=\"1\"");
}

TEST(Accessors, CheckEntriesUnchanged) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, "..ExternalLabels=\"1\"..AwacsView=\"0\"");
    const Entry& labels = EntryFor(Option::Labels);
    const Entry& map = EntryFor(Option::MapView);
    EXPECT_NO_THROW(CheckEntriesUnchanged(path, {{&labels, 2}, {&map, 22}}));
    EXPECT_THROW(CheckEntriesUnchanged(path, {{&labels, 2}, {&map, 21}}), FileError);
    EXPECT_THROW(CheckEntriesUnchanged(path, {{&labels, -1}}), FileError);
    EXPECT_THROW(CheckEntriesUnchanged(dir / "gone.trk", {{&labels, 2}}), FileError);
}

}  // namespace
}  // namespace kesp
