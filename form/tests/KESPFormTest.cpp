// The form logic without any window: the load and save cases every window
// shares, errors part-way, failures injected at every system call, hostile
// paths, and the safety of a save against other programs.
#include "KESPForm.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>

#include <csignal>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "kesp/FileError.h"
#include "FormCases.h"
#include "LogicDriver.h"
#include "kesp/MarkerScanner.h"
#include "TrackFixtures.h"
#include "sys/Faults.h"

namespace kesp::testing {
namespace {

using sys::faults::Call;
using sys::faults::Fault;
using Names = std::vector<std::string>;

// What the window's error box shows for a file error of `kind`.
std::string Shown(FileProblem kind, const std::string& path) {
    return AsSentence(Wording(kind, path, {}, MessagePlace::Window));
}

class FormLoads : public ::testing::TestWithParam<LoadCase> {};

TEST_P(FormLoads, ShowTheTrack) {
    LogicDriver window;
    EXPECT_EQ(RunLoadCase(window, GetParam()), Names{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FormLoads, ::testing::ValuesIn(LoadCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

class FormSaves : public ::testing::TestWithParam<SaveCase> {};

TEST_P(FormSaves, WriteTheTicksInPlace) {
    LogicDriver window;
    EXPECT_EQ(RunSaveCase(window, GetParam()), Names{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FormSaves, ::testing::ValuesIn(SaveCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

class FormTracks : public ::testing::TestWithParam<TracksCase> {};

TEST_P(FormTracks, ShowAndSaveSeveralTracks) {
    LogicDriver window;
    EXPECT_EQ(RunTracksCase(window, GetParam()), Names{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FormTracks, ::testing::ValuesIn(TracksCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

class FormList : public ::testing::TestWithParam<ListCase> {};

TEST_P(FormList, ShowsSortsAndTakesOutTracks) {
    LogicDriver window;
    EXPECT_EQ(RunListCase(window, GetParam()), Names{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FormList, ::testing::ValuesIn(ListCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

TEST(FormFolder, OpensTheTracksBelowIt) {
    LogicDriver window;
    EXPECT_EQ(RunFolderCase(window), Names{});
}

TEST(FormTracks, NamesOfOneTrackAreCountedInTheStatusLine) {
    LogicDriver window;
    EXPECT_EQ(RunMergedNamesCase(window), Names{});
}

TEST(FormStatus, ALongNameIsShortenedInTheMiddle) {
    LogicDriver window;
    EXPECT_EQ(RunLongNameCase(window), Names{});
}

// Kept are as many characters as fit, the start's one more where they are
// odd; never part of a character.
TEST(FormStatus, ShortenedBetweenCharacters) {
    struct Case {
        std::string text;
        std::size_t room;  // bytes that fit
        std::string shown;
    };
    const Case cases[] = {
        {"abcdefgh", 8, "abcdefgh"},
        {"abcdefgh", 7, "ab\u2026gh"},
        {"abcdefgh", 6, "ab\u2026h"},
        {"abcdefgh", 3, "\u2026"},
        {"\xC3\x9C\xC3\x9C\xC3\x9C\xC3\x9C.trk", 10, "\xC3\x9C\xC3\x9C\u2026rk"},
        {"ab\xFF\xFFgh", 5, "a\u2026h"},
        {"a\x80\x80" "bcdef", 7, "a\x80\x80\u2026f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kesp::form::ShortenedInTheMiddle(c.text, [&](const std::string& t) { return t.size() <= c.room; }),
                  c.shown)
            << c.text << " in " << c.room;
}

TEST(FormList, AnOpenSelectsNoRow) {
    TempDir dir;
    const Names paths = {dir / "a.trk", dir / "b.trk", dir / "c.trk"};
    for (const std::string& path : paths) WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
    LogicDriver window;
    window.StartWith(paths);
    window.SelectListRows({1});
    EXPECT_EQ(window.Status(), "1 of 3 tracks");
    window.Open(paths);
    EXPECT_EQ(window.ReadList().selected, std::vector<std::size_t>{});
    EXPECT_EQ(window.Status(), "3 tracks");
}

class FormHints : public ::testing::TestWithParam<HintsCase> {};

TEST_P(FormHints, CountTheTracks) {
    LogicDriver window;
    EXPECT_EQ(RunHintsCase(window, GetParam()), Names{});
}

INSTANTIATE_TEST_SUITE_P(Cases, FormHints, ::testing::ValuesIn(HintsCases()),
                         [](const auto& caseInfo) { return TestName(caseInfo.param.name); });

// With several tracks a tooltip counts the tracks that hold the option on and
// off, and says in how many the box can be used, and why not in the others.
TEST(FormTracks, HintsCountTheTracksThatHoldAnEntry) {
    TempDir dir;
    WriteFile(dir / "a.trk", Entry("AircraftSwitching", "1") + Entry("ExternalLabels", "1") + Entry("ExternalView", "x"));
    WriteFile(dir / "b.trk", Entry("AircraftSwitching", "0") + Entry("ExternalView", "5"));
    WriteFile(dir / "c.trk", Entry("AircraftSwitching", "1") + Entry("ExternalLabels", "") + Entry("ExternalView", "1"));
    LogicDriver window;
    window.StartWith({dir / "a.trk", dir / "b.trk", dir / "c.trk"});
    const std::pair<const char*, const char*> hints[] = {
        {"CB_Aircraftswitching", "On in 2, off in 1."},
        {"CB_Labels", "On in 1, off in 0. In 1 of 3 tracks; 1 has no such entry, 1 a value KESP does not understand."},
        {"CB_ExternalViews", "On in 1, off in 0. In 1 of 3 tracks; 2 have a value KESP does not understand."},
        {"CB_MapView", "In none of 3 tracks; 3 have no such entry."},
        {"GB_Mapviewfilter", "These tracks have no \"AwacsViewFilter\" entry, so the map view filter is not saved."},
        {"CB_ViewsFilterMy", "In none of 3 tracks; 3 have no such entry."},
    };
    for (const auto& [name, hint] : hints) EXPECT_EQ(window.ControlNamed(name).hint, hint) << name;
    EXPECT_EQ(window.Mixed(), Names{"CB_Aircraftswitching"});
    EXPECT_EQ(window.Ticked(), (Names{"CB_Labels", "CB_ExternalViews"}));
    EXPECT_EQ(window.errors, Names{});

    // Only the one track's hints are worded for one track.
    window.Open(dir / "b.trk");
    EXPECT_EQ(window.ControlNamed("CB_Labels").hint, "This track has no \"ExternalLabels\" entry.");
    EXPECT_EQ(window.Status(), "b.trk");
}

// A track that cannot be read at the open is left out and said; the others open.
TEST(FormTracks, ATrackThatCannotBeReadIsLeftOut) {
    TempDir dir;
    for (const char* name : {"a.trk", "b.trk", "c.trk"}) WriteFile(dir / name, FullTrack("1", "0", "1", "1", "6"));
    LogicDriver window;
    {
        LockedByOtherProcess holder(dir / "b.trk", kesp::testing::Hold::Exclusively);
        window.StartWith({dir / "a.trk", dir / "b.trk", dir / "missing.trk", dir / "c.trk"});
    }
    EXPECT_EQ(window.errors, Names{"1 of 3 tracks was not read:\nb.trk: " + std::string(kHeldText) + "."});
    EXPECT_EQ(window.Status(), "2 tracks") << "a name that names no file is left out, as alone";
    ASSERT_EQ(window.form.Tracks().size(), 2u);
    EXPECT_EQ(window.form.Tracks().back().name, dir / "c.trk");
    window.errors.clear();
    window.Click("CB_Labels");
    window.Click("BT_Save");
    EXPECT_EQ(window.errors, Names{});
    EXPECT_EQ(window.Status(), "Saved 2 tracks");
    EXPECT_EQ(ReadFile(dir / "b.trk"), FullTrack("1", "0", "1", "1", "6"));
    EXPECT_EQ(ReadFile(dir / "c.trk"), FullTrack("1", "1", "1", "1", "6"));

    // None that can be read: the window shows none.
    {
        LockedByOtherProcess holder(dir / "b.trk", kesp::testing::Hold::Exclusively);
        window.Open({dir / "b.trk", dir / "missing.trk"});
    }
    EXPECT_EQ(window.Status(), "");
    EXPECT_EQ(window.Enabled(), Names{"BT_Open"});
}

// A track named twice opens once, so that its saves cannot refuse each other.
TEST(FormTracks, ATrackNamedTwiceIsOneTrack) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    LogicDriver window;
    window.StartWith({dir / "a.trk", dir / "a.trk"});
    EXPECT_EQ(window.Status(), "a.trk");
    window.Click("CB_Labels");
    window.Click("BT_Save");
    EXPECT_EQ(window.errors, Names{});
    EXPECT_EQ(window.Status(), "Saved a.trk");
}

// Under other names, a link or another spelling, it is one track too: a second
// save of it would find it changed by the first and say so.
TEST(FormTracks, ATrackNamedTwiceUnderOtherNamesIsOneTrack) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    std::filesystem::create_hard_link(PathOf(dir / "a.trk"), PathOf(dir / "hard.trk"));
    std::filesystem::create_directory(PathOf(dir / "sub"));
    Names others = {dir / "hard.trk", dir / "sub/../a.trk"};
#ifdef _WIN32
    others.push_back(dir / "A.TRK");  // one name to Windows, in either case
#else
    std::filesystem::create_symlink(PathOf(dir / "a.trk"), PathOf(dir / "soft.trk"));
    others.push_back(dir / "soft.trk");
#endif
    for (const std::string& other : others) {
        WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
        LogicDriver window;
        window.StartWith({dir / "a.trk", other});
        EXPECT_EQ(window.Status(), "a.trk") << other;
        window.Click("CB_Labels");
        window.Click("BT_Save");
        EXPECT_EQ(window.errors, Names{}) << other;
        EXPECT_EQ(window.Status(), "Saved a.trk") << other;
        EXPECT_EQ(ReadFile(dir / "a.trk"), FullTrack("1", "1", "1", "1", "6")) << other;
    }
}

// A track that holds nothing the save writes is not opened for writing: held
// by another program meanwhile, it fails nothing.
TEST(FormTracks, ATrackWithNothingToWriteIsLeftAlone) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    WriteFile(dir / "b.trk", "no entries here");
    LogicDriver window;
    window.StartWith({dir / "a.trk", dir / "b.trk"});
    window.Click("CB_Labels");
    {
        LockedByOtherProcess holder(dir / "b.trk", kesp::testing::Hold::ForReading);
        window.Click("BT_Save");
    }
    EXPECT_EQ(window.errors, Names{});
    EXPECT_EQ(window.Status(), "Saved 2 tracks");
    EXPECT_EQ(ReadFile(dir / "a.trk"), FullTrack("1", "1", "1", "1", "6"));
}

// A track whose save failed part-way is not written again until it is
// opened again, as with one track; the others save each time.
TEST(FormTracks, ATrackWhoseSaveFailedPartWayWaitsForTheNextOpen) {
    TempDir dir;
    const std::vector<std::string> paths = {dir / "a.trk", dir / "b.trk", dir / "c.trk"};
    for (const std::string& path : paths) WriteFile(path, FullTrack("1", "1", "1", "1", "7"));
    LogicDriver window;
    window.StartWith(paths);
    window.Click("CB_Aircraftswitching");
    // Each track takes five writes: the seventh is the second of b.trk's.
    sys::faults::Arm(7, Fault::Fail, Call::Write);
    window.Click("BT_Save");
    sys::faults::Disarm();
    ASSERT_EQ(window.errors.size(), 1u);
    EXPECT_EQ(window.errors[0].rfind("1 of 3 tracks was not saved:\n", 0), 0u) << window.errors[0];
    EXPECT_NE(window.errors[0].find(paths[1]), std::string::npos) << window.errors[0];
    EXPECT_EQ(window.Status(), "Saved 2 of 3 tracks");
    const std::string saved = FullTrack("0", "1", "1", "1", "7");
    EXPECT_EQ(ReadFile(paths[0]), saved);
    EXPECT_EQ(ReadFile(paths[1]), saved) << "the first write went through";
    EXPECT_EQ(ReadFile(paths[2]), saved);

    window.errors.clear();
    window.Click("CB_Labels");
    window.Click("BT_Save");
    EXPECT_EQ(window.errors,
              Names{"1 of 3 tracks was not saved:\n" + Shown(FileProblem::ChangedSinceOpened, paths[1])});
    EXPECT_EQ(ReadFile(paths[0]), FullTrack("0", "0", "1", "1", "7"));
    EXPECT_EQ(ReadFile(paths[1]), saved);

    window.errors.clear();
    window.Open(paths);
    EXPECT_EQ(window.Mixed(), Names{"CB_Labels"});
    window.Click("CB_Labels");  // ticked
    window.Click("CB_Labels");  // clear
    window.Click("BT_Save");
    EXPECT_EQ(window.errors, Names{});
    EXPECT_EQ(window.Status(), "Saved 3 tracks");
    EXPECT_EQ(ReadFile(paths[1]), FullTrack("0", "0", "1", "1", "7"));
}

TEST(FormStart, WithoutATrackOnlyOpenCanBeUsed) {
    LogicDriver window;
    window.Start(std::nullopt);
    EXPECT_EQ(window.Enabled(), Names{"BT_Open"});
    EXPECT_EQ(window.Ticked(), Names{});
    EXPECT_EQ(window.Status(), "");
    EXPECT_EQ(TrackFileName, "");
}

TEST(FormStart, OnANameThatIsNoFileNothingIsReported) {
    TempDir dir;
    LogicDriver window;
    window.Start(dir / "missing.trk");
    EXPECT_EQ(window.Status(), "");
    EXPECT_EQ(TrackFileName, dir / "missing.trk");
    EXPECT_EQ(window.errors, Names{});
}

#ifndef _WIN32
// Started on a name longer than the system takes, the window says so rather
// than opening as if no track had been named. (Windows takes names of up to
// 32767 characters through the \\?\ form, and its error for a longer one
// varies: Wine reports the path as not found.)
TEST(FormStart, OnANameTooLongForTheSystemTheErrorSaysSo) {
    TempDir dir;
    LogicDriver window;
    window.Start(dir / std::string(40000, 'n'));
    EXPECT_EQ(window.errors, Names{Shown(FileProblem::NameTooLong, {})});
    EXPECT_EQ(window.Enabled(), Names{"BT_Open"});
}
#endif

TEST(FormStart, TheStatusShowsTheNameAfterThisSystemsLastSeparator) {
#ifdef _WIN32
    EXPECT_EQ(kesp::form::FileNamePart("C:\\Tracks\\a.trk"), "a.trk");
    EXPECT_EQ(kesp::form::FileNamePart("C:/Tracks/b.trk"), "b.trk");
    EXPECT_EQ(kesp::form::FileNamePart("C:c.trk"), "c.trk");
#else
    // ":" and "\" are ordinary characters in a POSIX name.
    EXPECT_EQ(kesp::form::FileNamePart("/tracks/Track 12:30.trk"), "Track 12:30.trk");
    EXPECT_EQ(kesp::form::FileNamePart("/tracks/back\\slash.trk"), "back\\slash.trk");
#endif
    EXPECT_EQ(kesp::form::FileNamePart("plain.trk"), "plain.trk");
}

TEST(FormLoad, HintsSayWhyABoxCannotBeUsed) {
    TempDir dir;
    WriteFile(dir / "t.trk", Entry("ExternalLabels", "") + Entry("AwacsViewFilter", "10") +
                                 Entry("AircraftSwitching", "x") + Entry("AwacsView", "1"));
    LogicDriver window;
    window.Start(dir / "t.trk");
    const kesp::form::View& v = window.form.view;
    EXPECT_NE(v.CB_Labels.hint.find("empty"), std::string::npos);
    EXPECT_NE(v.GB_Mapviewfilter.hint.find("longer than one character"), std::string::npos);
    EXPECT_NE(v.CB_ViewsFilterMy.hint.find("longer than one character"), std::string::npos);
    EXPECT_EQ(v.CB_Aircraftswitching.hint, "The value \"x\" is neither \"0\" nor \"1\", so it cannot be changed.");
    EXPECT_EQ(v.CB_ExternalViews.hint, "This track has no \"ExternalView\" entry.");
    EXPECT_EQ(v.CB_MapView.hint, "");
    EXPECT_EQ(ViewFiltersPos, -1);
    EXPECT_EQ(LabelsPos, -1);

    // The next track's boxes start afresh.
    WriteFile(dir / "u.trk", FullTrack("1", "0", "1", "1", "6"));
    window.Open(dir / "u.trk");
    for (const std::string& name : kBoxes) EXPECT_EQ(window.ControlNamed(name).hint, "") << name;
    EXPECT_TRUE(v.CB_ViewsFilterMy.enabled);
}

// Windows' plain names end at 259 characters; longer ones, given whole or
// relative to the working directory, load and save all the same. Wine takes
// long plain names as well, so there this shows that the long form the file
// layer uses reaches the file, not that Windows needs it.
TEST(FormLoad, APathOfMoreThan260CharactersLoadsAndSaves) {
    TempDir dir;
    std::string folder = dir.path();
    std::string relative;  // the same folder, from `dir`
    for (char letter = 'a'; folder.size() < 300; ++letter) {
        const std::string part(60, letter);
        folder += "/" + part;
        relative += part + "/";
        std::filesystem::create_directory(PathOf(folder));
    }
    const std::string last = folder.substr(folder.rfind('/') + 1);
    struct WorkingDirectory {
        std::filesystem::path before = std::filesystem::current_path();
        ~WorkingDirectory() { std::filesystem::current_path(before); }
    } restored;
    std::filesystem::current_path(PathOf(dir.path()));
    // ".." is a part of the name the system resolves.
    for (const std::string& name : {folder + "/long.trk", relative + "../" + last + "/long.trk"}) {
        WriteFile(folder + "/long.trk", FullTrack("1", "0", "1", "1", "6"));
        LogicDriver window;
        window.Start(name);
        window.Click("CB_Labels");
        window.Click("BT_Save");
        EXPECT_EQ(window.errors, Names{}) << name;
        EXPECT_EQ(window.Status(), "Saved long.trk") << name;
        EXPECT_TRUE(ReadFile(folder + "/long.trk") == FullTrack("1", "1", "1", "1", "6")) << name;
    }
}

TEST(FormLoad, ASecondTrackForgetsTheFirst) {
    TempDir dir;
    WriteFile(dir / "first.trk", FullTrack("1", "1", "1", "1", "7"));
    WriteFile(dir / "second.trk", Entry("AircraftSwitching", "0") + Entry("AwacsView", "1"));
    LogicDriver window;
    window.Start(dir / "first.trk");
    window.Open(dir / "second.trk");
    EXPECT_EQ(window.Enabled(), (Names{"CB_Aircraftswitching", "CB_MapView", "CB_ViewsFilterMy", "CB_ViewsFilterAllied",
                                       "CB_ViewsFilterEnemy", "GB_Mapviewfilter", "BT_Open", "BT_Save"}));
    EXPECT_EQ(window.Status(), "second.trk");
    EXPECT_EQ(LabelsPos, -1);
    EXPECT_EQ(ViewFiltersPos, -1);
}

TEST(FormLoad, TheOpenDialogIsTitledAndCancelChangesNothing) {
    TempDir dir;
    WriteFile(dir / "t.trk", FullTrack("1", "0", "1", "1", "6"));
    LogicDriver window;
    window.Start(dir / "t.trk");
    const Names ticked = window.Ticked();
    const Names enabled = window.Enabled();
    window.Click("BT_Open");  // no answer: cancelled
    EXPECT_EQ(window.dialog.titles, Names{"Open LOMAc track file"});
    EXPECT_EQ(window.Ticked(), ticked);
    EXPECT_EQ(window.Enabled(), enabled);
    EXPECT_EQ(window.Status(), "t.trk");
}

TEST(FormLoad, MapViewGovernsTheFilterGroup) {
    TempDir dir;
    WriteFile(dir / "t.trk", FullTrack("1", "0", "1", "1", "6"));
    LogicDriver window;
    window.Start(dir / "t.trk");
    EXPECT_TRUE(window.form.view.GB_Mapviewfilter.enabled);
    window.Click("CB_MapView");
    EXPECT_FALSE(window.form.view.GB_Mapviewfilter.enabled);
    window.Click("CB_ViewsFilterMy");  // cannot be used while the group is disabled
    EXPECT_FALSE(window.form.view.CB_ViewsFilterMy.ticked);
    window.Click("CB_MapView");
    EXPECT_TRUE(window.form.view.GB_Mapviewfilter.enabled);
}

// One pass over the track finds all five entries: a load reads each block
// once, then each entry's value, however few entries the track holds. Five
// scans, one per entry, would read a track that lacks them five times over.
// A long track is searched in parts at once, and each part reads on past its
// end the few bytes a marker that begins there needs: one read more a part.
TEST(FormLoad, ReadsTheTrackOnce) {
    constexpr std::size_t kBlocks = 10, kLong = 40;
    const struct {
        const char* what;
        std::string track;
        long valueReads;
        long partReads;
    } cases[] = {
        {"a track without any entry", Junk(kBlocks * kesp::kBlockSize, 6), 0, 0},
        {"a track with every entry at its end",
         Junk(kBlocks * kesp::kBlockSize - 200, 6) + SmallTrack("1", "0", "1", "1", "6"), 5, 0},
        {"a long track with every entry at its end",
         Junk(kLong * kesp::kBlockSize - 200, 7) + SmallTrack("1", "0", "1", "1", "6"), 5, 3},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir / "t.trk";
        WriteFile(path, c.track);
        LogicDriver window;
        window.Start(std::nullopt);
        sys::faults::Arm(1L << 30, Fault::Fail, Call::Read);  // counts the reads, never fires
        window.Open(path);
        const long reads = sys::faults::CallsSeen();
        sys::faults::Disarm();
        EXPECT_EQ(window.errors, Names{}) << c.what;
        const long blocks = static_cast<long>((c.track.size() + kesp::kBlockSize - 1) / kesp::kBlockSize);
        // Each block, perhaps one read that finds the end, each value.
        EXPECT_LE(reads, blocks + 1 + c.valueReads + c.partReads) << c.what;
        EXPECT_GE(reads, blocks + c.valueReads) << c.what;
    }
}

// The value reads come after the one scan: a value that cannot be read keeps
// the boxes read before it, and every later one stays as the load began.
TEST(FormLoad, AnErrorPartWayKeepsWhatWasDone) {
    TempDir dir;
    const std::string path = dir / "held.trk";
    WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
    LogicDriver window;
    {
        // The scans share the file; the first value read wants it alone.
        LockedByOtherProcess holder(path, kesp::testing::Hold::ForReading);
        window.Start(path);
    }
    EXPECT_EQ(window.errors, Names{"Cannot open file " + path + ". " + kHeldText + "."});
    EXPECT_EQ(window.Status(), "held.trk");
    EXPECT_EQ(window.Enabled(), Names{"BT_Open"});
}

// Generated tracks and random ticks: a save changes exactly the value bytes
// of the entries that can be written, to the ticks shown.
TEST(FormSave, ChangesOnlyTheValueBytesOfEditableEntries) {
    struct Placed {
        kesp::Option option;
        std::size_t markerAt;
        bool editable;
    };
    std::mt19937 random(77);
    TempDir dir;
    const std::string path = dir / "g.trk";
    for (unsigned round = 0; round < 40; ++round) {
        std::string contents = Junk(random() % 200, round);
        std::vector<Placed> placed;
        std::vector<kesp::Entry> entries(kesp::kEntries.begin(), kesp::kEntries.end());
        std::shuffle(entries.begin(), entries.end(), random);
        for (const kesp::Entry& entry : entries) {
            if (random() % 5 == 0) continue;  // missing
            if (random() % 3 == 0) {
                // Straddle the first block boundary.
                const std::size_t want = kesp::kBlockSize - 1 - random() % entry.marker.size();
                if (contents.size() < want) contents += Junk(want - contents.size(), round + 100);
            }
            std::string marker(entry.marker);
            for (char& c : marker)
                if (std::isalpha(static_cast<unsigned char>(c)) && random() % 2) c = static_cast<char>(c ^ 0x20);
            const char* values[] = {"0", "1", "5", "7", "", "10", "x"};
            const std::string value = values[random() % 7];
            placed.push_back({entry.option, contents.size(),
                              value.size() == 1 && kesp::Understood(entry.encoding, static_cast<unsigned char>(value[0]))});
            contents += marker + value + "\"" + Junk(random() % 100, round + 200);
        }
        WriteFile(path, contents);
        LogicDriver window;
        window.Start(path);
        for (const std::string& name : kBoxes)
            if (random() % 2) window.Click(name);
        window.Click("BT_Save");
        ASSERT_EQ(window.errors, Names{}) << "round " << round;

        const kesp::form::View& v = window.form.view;
        std::string expected = contents;
        for (const Placed& p : placed) {
            if (!p.editable) continue;
            const std::size_t valueAt = p.markerAt + kesp::EntryFor(p.option).marker.size();
            if (p.option == kesp::Option::MapViewFilter) {
                expected[valueAt] = static_cast<char>(
                    '0' + kesp::DigitFromFilter({v.CB_ViewsFilterMy.ticked, v.CB_ViewsFilterAllied.ticked,
                                                 v.CB_ViewsFilterEnemy.ticked}));
            } else {
                const kesp::form::Control& box = window.ControlNamed(kBoxes[static_cast<std::size_t>(p.option)]);
                ASSERT_TRUE(box.enabled);
                expected[valueAt] = box.ticked ? '1' : '0';
            }
        }
        ASSERT_EQ(ReadFile(path), expected) << "round " << round;
    }
}

// Another program switched Labels off after the load: a save of other ticks
// must not switch it on again, nor write anything else.
TEST(FormSave, AValueChangedByAnotherProgramIsNotReverted) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, FullTrack("0", "1", "1", "1", "6"));
    LogicDriver window;
    window.Start(path);
    window.Click("CB_Aircraftswitching");
    window.Click("BT_Save");  // this window's own write is no change by another
    EXPECT_EQ(window.Status(), "Saved t.trk");
    const std::string changed = FullTrack("1", "0", "1", "1", "6");
    WriteFile(path, changed);
    window.Click("CB_ExternalViews");
    window.Click("BT_Save");
    EXPECT_EQ(window.errors, Names{Shown(FileProblem::ChangedSinceOpened, path)});
    EXPECT_EQ(ReadFile(path), changed);
    EXPECT_EQ(window.Status(), "Saved t.trk");

    // Opened again, the window shows the change and saves from there.
    window.errors.clear();
    window.Open(path);
    EXPECT_FALSE(window.form.view.CB_Labels.ticked);
    window.Click("CB_ExternalViews");
    window.Click("BT_Save");
    EXPECT_EQ(window.errors, Names{});
    EXPECT_EQ(ReadFile(path), FullTrack("1", "0", "0", "1", "6"));
}

TEST(FormSave, RefusesATrackThatChangedVanishedOrIsHeld) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> meanwhile;
        std::function<std::string(const std::string& path)> error;
    };
    const Case cases[] = {
        {"recorded anew", [](const std::string& path) { WriteFile(path, Junk(1000, 9) + FullTrack("0", "0", "0", "0", "0")); },
         [](const std::string& path) { return Shown(FileProblem::ChangedSinceOpened, path); }},
        {"gone", [](const std::string& path) { std::filesystem::remove(PathOf(path)); },
         [](const std::string& path) { return Shown(FileProblem::Gone, path); }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir / "t.trk";
        WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
        LogicDriver window;
        window.Start(path);
        c.meanwhile(path);
        const bool exists = std::filesystem::exists(PathOf(path));
        const std::string before = exists ? ReadFile(path) : "";
        window.Click("CB_Labels");
        window.Click("BT_Save");
        EXPECT_EQ(window.errors, Names{c.error(path)}) << c.name;
        EXPECT_EQ(window.Status(), "t.trk") << c.name;
        EXPECT_EQ(std::filesystem::exists(PathOf(path)), exists) << c.name;
        if (exists) {
            EXPECT_EQ(ReadFile(path), before) << c.name;
        }
    }

    TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = FullTrack("1", "0", "1", "1", "6");
    WriteFile(path, before);
    LogicDriver window;
    window.Start(path);
    window.Click("CB_Labels");
    {
        LockedByOtherProcess holder(path, kesp::testing::Hold::ForReading);
        window.Click("BT_Save");
    }
    EXPECT_EQ(window.errors, Names{"Cannot open file " + path + ". " + kHeldText + "."});
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(window.Status(), "t.trk");

    window.errors.clear();
    const int status = RunWithReadOnlyFile(path, [&] {
        window.Click("BT_Save");
        const Names denied{"Cannot open file " + path + ". Permission denied."};
        return window.errors == denied && window.Status() == "t.trk" ? 0 : 1;
    });
    EXPECT_EQ(ReadFile(path), before);
    if (status == kReadOnlyNotEnforced) GTEST_SKIP() << "this system lets root write a read-only file";
    EXPECT_EQ(status, 0);
}

// File systems stamp times from a clock that ticks every few milliseconds
// (Windows: about 16): a change within the tick of the track's last one
// leaves its times as they were.
void LetTheFileClockTick() { std::this_thread::sleep_for(std::chrono::milliseconds(40)); }

// By the time of the save the name means another version of the track,
// though its identity may say otherwise: deleted and written anew, which on
// many file systems gives back the old inode number, or rewritten in place
// with its entries where they were, as the simulator does when it records
// the same mission again. Nothing is written into it.
TEST(FormSave, NeverIntoAnotherVersionOfTheTrack) {
    const std::string before = FullTrack("1", "0", "1", "1", "6");
    std::string recordedAgain = before;
    recordedAgain[100] = static_cast<char>(recordedAgain[100] ^ 0x5A);  // in the recording, not an entry
    struct Case {
        const char* name;
        // Replaces the track; returns whether its identity stayed the same.
        std::function<bool(const std::string& path, const sys::FileId& was)> replace;
    };
    const auto identityOf = [](const std::string& path) {
        sys::FileId id;
        EXPECT_FALSE(sys::IdentityOf(path, id));
        return id;
    };
    const Case cases[] = {
        {"deleted and written anew",
         [&](const std::string& path, const sys::FileId& was) {
             // Until the file system gives the old number back, or gives up.
             for (int attempt = 0; attempt < 50; ++attempt) {
                 std::filesystem::remove(PathOf(path));
                 WriteFile(path, recordedAgain);
                 if (identityOf(path) == was) return true;
             }
             return false;
         }},
        {"rewritten in place",
         [&](const std::string& path, const sys::FileId&) {
             std::fstream file(PathOf(path), std::ios::in | std::ios::out | std::ios::binary);
             file.write(recordedAgain.data(), static_cast<std::streamsize>(recordedAgain.size()));
             return true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "t.trk";
        WriteFile(path, before);
        LogicDriver window;
        window.Start(path);
        LetTheFileClockTick();
        const bool sameIdentity = c.replace(path, identityOf(path));
        window.Click("CB_Labels");
        window.Click("BT_Save");
        EXPECT_EQ(window.errors, Names{Shown(sameIdentity ? FileProblem::ChangedSinceOpened : FileProblem::Replaced, path)});
        EXPECT_EQ(window.Status(), "t.trk");
        EXPECT_TRUE(ReadFile(path) == recordedAgain) << "the track was written";
        if (!sameIdentity) std::cout << c.name << ": the file system gave no old number back\n";
    }
}

// A save that failed once it had begun to write leaves the track in doubt:
// the window writes into it again only once it is opened again.
TEST(FormSave, AfterASaveThatFailedPartWayOnlyOpeningAgainSaves) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, FullTrack("1", "1", "1", "1", "7"));
    LogicDriver window;
    window.Start(path);
    window.Click("CB_Aircraftswitching");
    window.Click("CB_Labels");
    sys::faults::Arm(2, Fault::Fail, Call::Write);
    window.Click("BT_Save");
    sys::faults::Disarm();
    ASSERT_EQ(window.errors.size(), 1u);
    const std::string partly = ReadFile(path);
    EXPECT_EQ(partly, FullTrack("0", "1", "1", "1", "7"));

    window.errors.clear();
    window.Click("BT_Save");
    EXPECT_EQ(window.errors, Names{Shown(FileProblem::ChangedSinceOpened, path)});
    EXPECT_EQ(ReadFile(path), partly);
    EXPECT_EQ(window.Status(), "t.trk");

    window.errors.clear();
    window.Open(path);
    window.Click("CB_Labels");
    window.Click("BT_Save");
    EXPECT_EQ(window.errors, Names{});
    EXPECT_EQ(ReadFile(path), FullTrack("0", "0", "1", "1", "7"));
    EXPECT_EQ(window.Status(), "Saved t.trk");
}

TEST(FormSave, AFailedWriteIsNeverReportedAsSaved) {
    struct Case {
        Call call;
        long nth;
        const char* outcome;  // what the error says was written
    };
    const Case cases[] = {
        {Call::Write, 1, "nothing was written."},
        {Call::Write, 3, "2 of the 5 values were written before it."},
        {Call::Sync, 1, "the values were written but may not have reached the disk."},
        {Call::Close, 1, "the values were written but may not have reached the disk."},
        {Call::Seek, 2, "1 of the 5 values were written before it."},  // the seek to the second value
    };
    const std::string before = FullTrack("1", "1", "1", "1", "7");
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir / "t.trk";
        WriteFile(path, before);
        LogicDriver window;
        window.Start(path);
        for (const std::string& name : kBoxes) window.Click(name);
        sys::faults::Arm(c.nth, Fault::Fail, c.call);
        window.Click("BT_Save");
        EXPECT_TRUE(sys::faults::Fired());
        sys::faults::Disarm();
        EXPECT_EQ(window.errors, Names{"Cannot write file " + path + ": I/O error 5; " + c.outcome});
        EXPECT_EQ(window.Status(), "t.trk");
        EXPECT_TRUE(OldOrNew(ReadFile(path), before, FullTrack("0", "0", "0", "0", "0")));
    }
}

// A failure the system reports by a number the player cannot act on is
// said in words, at the load and at each step of a save; the track holds
// what the message says.
TEST(FormSave, ASystemFailureIsSaidInWords) {
#ifdef _WIN32
    const long disconnected = ERROR_NETNAME_DELETED;
    const long diskFull = ERROR_DISK_FULL;
#else
    const long disconnected = ENOTCONN;
    const long diskFull = ENOSPC;
#endif
    struct Case {
        bool atLoad;  // else at the save
        Call call;
        long code;
        const char* error;  // "{path}" stands for the track's name
    };
    const Case cases[] = {
        {true, Call::Read, disconnected, "The file system is disconnected."},
        {false, Call::Open, disconnected, "Cannot open file {path}. The file system is disconnected."},
        {false, Call::Write, disconnected,
         "Cannot write file {path}: the file system is disconnected; nothing was written."},
        {false, Call::Sync, diskFull,
         "Cannot write file {path}: the disk is full; the values were written but may not have reached the disk."},
    };
    const std::string before = FullTrack("1", "1", "1", "1", "7");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        TempDir dir;
        const std::string path = dir / "t.trk";
        WriteFile(path, before);
        LogicDriver window;
        if (c.atLoad) sys::faults::Arm(1, Fault::Fail, sys::faults::SystemError(c.code), c.call);
        window.Start(path);
        if (!c.atLoad) {
            for (const std::string& name : kBoxes) window.Click(name);
            sys::faults::Arm(1, Fault::Fail, sys::faults::SystemError(c.code), c.call);
            window.Click("BT_Save");
        }
        EXPECT_TRUE(sys::faults::Fired());
        sys::faults::Disarm();
        std::string error = c.error;
        if (const std::size_t at = error.find("{path}"); at != std::string::npos) error.replace(at, 6, path);
        EXPECT_EQ(window.errors, Names{error});
        EXPECT_EQ(window.Status(), "t.trk");
        if (c.call == Call::Sync)
            EXPECT_TRUE(OldOrNew(ReadFile(path), before, FullTrack("0", "0", "0", "0", "0")));
        else
            EXPECT_EQ(ReadFile(path), before);
    }
}

#ifndef _WIN32
// A save past the process's file-size limit (ulimit -f), with SIGXFSZ
// ignored as the window ignores it, says so in words and tells what it
// wrote; the track holds just that.
TEST(FormSave, AFileSizeLimitIsSaidInWords) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = FullTrack("1", "1", "1", "1", "7");
    WriteFile(path, before);
    // Past the first value, before the second.
    const rlim_t limit = 1024;
    ASSERT_LT(before.find("AircraftSwitching"), limit);
    ASSERT_GT(before.find("ExternalLabels"), limit);
    const int status = RunInChild([&] {
        LogicDriver window;
        window.Start(path);
        for (const std::string& name : kBoxes) window.Click(name);
        const rlimit fileSize{limit, limit};
        if (std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &fileSize) != 0) return 2;
        window.Click("BT_Save");
        const Names expected{"Cannot write file " + path +
                             ": the file is larger than the file-size limit of this process; 1 of the 5 "
                             "values were written before it."};
        if (window.errors != expected) {
            for (const std::string& error : window.errors) std::cerr << error << "\n";
            return 1;
        }
        return window.Status() == "t.trk" ? 0 : 3;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), FullTrack("0", "1", "1", "1", "7"));
}
#endif

const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::Fail: return "failure";
    case Fault::Interrupt: return "interruption";
    case Fault::ShortRead: return "short read";
    case Fault::Action: return "action";
    }
    return "?";
}

// A failure injected at every system call of a whole load: the user gets one
// clear text, no descriptor is left open and the track is untouched; an
// interruption or a short read changes nothing at all.
TEST(FormFaults, AtAnyCallOfALoad) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string track = FullTrack("1", "0", "1", "1", "6");
    WriteFile(path, track);
    LogicDriver clean;
    clean.Start(path);

    for (Fault fault : {Fault::Fail, Fault::Interrupt, Fault::ShortRead}) {
        long nth = 1;
        for (;; ++nth) {
            LogicDriver window;
            window.Start(std::nullopt);
            const int descriptors = OpenDescriptorCount(dir.path());
            sys::faults::Arm(nth, fault);
            window.Open(path);
            const bool fired = sys::faults::Fired();
            sys::faults::Disarm();
            const std::string where = std::string(FaultName(fault)) + " at call " + std::to_string(nth);
            ASSERT_EQ(OpenDescriptorCount(dir.path()), descriptors) << where;
            ASSERT_EQ(ReadFile(path), track) << where;
            if (!fired) break;
            ASSERT_EQ(window.Status(), "t.trk") << where;
            if (fault == Fault::Fail) {
                ASSERT_EQ(window.errors.size(), 1u) << where;
                ASSERT_EQ(window.errors[0].back(), '.') << where;
            } else {
                ASSERT_EQ(window.errors, Names{}) << where;
                ASSERT_EQ(window.Enabled(), clean.Enabled()) << where;
            }
        }
        EXPECT_GT(nth, 20) << "a load makes more calls than that";
    }
}

// The same through a whole save: every value byte is old or new, and the
// message says which.
TEST(FormFaults, AtAnyCallOfASave) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = FullTrack("1", "0", "1", "1", "6");
    const std::string saved = FullTrack("0", "1", "0", "1", "1");
    for (Fault fault : {Fault::Fail, Fault::Interrupt, Fault::ShortRead}) {
        long nth = 1;
        for (;; ++nth) {
            WriteFile(path, before);
            LogicDriver window;
            window.Start(path);
            for (const char* name : {"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_ViewsFilterMy",
                                     "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"})
                window.Click(name);
            const int descriptors = OpenDescriptorCount(dir.path());
            sys::faults::Arm(nth, fault);
            window.Click("BT_Save");
            const bool fired = sys::faults::Fired();
            sys::faults::Disarm();
            const std::string where = std::string(FaultName(fault)) + " at call " + std::to_string(nth);
            ASSERT_EQ(OpenDescriptorCount(dir.path()), descriptors) << where;
            const std::string now = ReadFile(path);
            ASSERT_TRUE(OldOrNew(now, before, saved)) << where;
            if (!fired) {
                ASSERT_EQ(now, saved);
                break;
            }
            if (fault == Fault::Fail && window.errors.empty()) {
                // Only the version taken once the track was closed could not
                // be read: the save went through (the next one will refuse).
                ASSERT_EQ(now, saved) << where;
                ASSERT_EQ(window.Status(), "Saved t.trk") << where;
            } else if (fault == Fault::Fail) {
                ASSERT_EQ(window.errors.size(), 1u) << where;
                ASSERT_EQ(window.Status(), "t.trk") << where;
                // Bytes changed only where the message says the writes had begun.
                if (now != before) {
                    ASSERT_EQ(window.errors[0].rfind("Cannot write file", 0), 0u) << where << ": " << window.errors[0];
                }
            } else {
                ASSERT_EQ(window.errors, Names{}) << where;
                ASSERT_EQ(window.Status(), "Saved t.trk") << where;
                ASSERT_EQ(now, saved) << where;
            }
        }
        EXPECT_GT(nth, 10) << "a save makes more calls than that";
    }
}

TEST(FormFaults, HostilePathsGiveAClearErrorOrWork) {
    TempDir dir;
    const HostilePaths hostile(dir);
    const std::string track = FullTrack("1", "0", "1", "1", "6");
    std::vector<std::pair<std::string, std::string>> cases = {{"", ""}};
#ifdef _WIN32
    const char* const names[] = {"with spaces.trk", "with 'ticks' & a caret^.trk", "Übung ñ.trk", "-dash.trk"};
#else
    const char* const names[] = {"with spaces.trk", "with \"quotes\" and 'ticks'.trk", "Übung ñ.trk", "-dash.trk"};
#endif
    for (const char* name : names) {
        WriteFile(dir / name, track);
        cases.emplace_back(dir / name, "");
    }
    for (const auto& c : hostile.cases()) cases.emplace_back(c.path, c.error + ".");
    for (const auto& [path, error] : cases) {
        LogicDriver window;
        window.Start(std::nullopt);
        window.Open(path);
        EXPECT_EQ(window.errors, error.empty() ? Names{} : Names{error}) << path;
        EXPECT_EQ(window.Status(), kesp::form::FileNamePart(path)) << path;
        EXPECT_EQ(window.form.view.CB_Aircraftswitching.enabled, error.empty() && !path.empty()) << path;
    }

    WriteFile(dir / "held.trk", track);
    LogicDriver window;
    {
        LockedByOtherProcess holder(dir / "held.trk", kesp::testing::Hold::Exclusively);
        window.Open(dir / "held.trk");
    }
    EXPECT_EQ(window.errors, Names{std::string(kHeldText) + "."});
}

TEST(FormFaults, ATrackThatShrinksOrGrowsWhileItIsScanned) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string track = FullTrack("1", "0", "1", "1", "6");
    // Right before the scan's second read, the track is cut short or another
    // recording is appended to it.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"shrinks", [&] { std::filesystem::resize_file(PathOf(path), kesp::kBlockSize + 2232); }},
        {"grows", [&] { WriteFile(path, track + Junk(100000, 8) + track); }},
    };
    for (const auto& [what, change] : changes) {
        WriteFile(path, track);
        LogicDriver window;
        window.Start(std::nullopt);
        sys::faults::ArmAction(2, change, Call::Read);
        window.Open(path);
        EXPECT_TRUE(sys::faults::Fired()) << what;
        sys::faults::Disarm();
        EXPECT_EQ(window.errors, Names{}) << what;
        EXPECT_TRUE(window.form.view.CB_Aircraftswitching.enabled) << what;
        EXPECT_EQ(window.form.view.CB_Labels.enabled, what == "grows") << what;
    }
}

TEST(FormDrop, LocalFilesOpenAsFromTheDialog) {
    TempDir dir;
    WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
    WriteFile(dir / "b.trk", FullTrack("0", "0", "0", "0", "0"));
    std::filesystem::create_directory(PathOf(dir / "folder"));
    using Items = std::vector<std::optional<std::string>>;
    EXPECT_EQ(kesp::form::DroppedTracks(Items{dir / "a.trk"}), Names{dir / "a.trk"});
    EXPECT_EQ(kesp::form::DroppedTracks(Items{dir / "missing.trk"}), Names{dir / "missing.trk"})
        << "opened, and then reported like any missing file";
    EXPECT_EQ(kesp::form::DroppedTracks(Items{dir / "a.trk", dir / "b.trk"}), (Names{dir / "a.trk", dir / "b.trk"}));
    EXPECT_EQ(kesp::form::DroppedTracks(Items{dir / "a.trk", dir / "folder"}), (Names{dir / "a.trk", dir / "folder"}))
        << "a folder is listed when the drop is made";
    // Anything among them that is no local file refuses the whole drop, so
    // that the cursor says so before it is made.
    for (const Items& refused : {Items{}, Items{std::nullopt}, Items{dir / "a.trk", std::nullopt},
                                 Items{dir / "folder", std::nullopt}, Items{std::string()}})
        EXPECT_EQ(kesp::form::DroppedTracks(refused), Names{}) << refused.size();

    LogicDriver window;
    window.Start(dir / "b.trk");
    window.form.FileDropped({dir / "a.trk"});
    EXPECT_EQ(TrackFileName, dir / "a.trk");
    EXPECT_EQ(window.Status(), "a.trk");
    EXPECT_EQ(window.Ticked(), (Names{"CB_Aircraftswitching", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterAllied",
                                      "CB_ViewsFilterEnemy"}));
    window.form.FileDropped({dir / "a.trk", dir / "b.trk"});
    EXPECT_EQ(window.Status(), "2 tracks");
    EXPECT_EQ(window.Mixed(), (Names{"CB_Aircraftswitching", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterAllied",
                                     "CB_ViewsFilterEnemy"}));
    // A folder without a track leaves the tracks open; one with tracks opens
    // them, after the files dropped with it.
    window.form.FileDropped({dir / "folder"});
    EXPECT_EQ(window.Status(), "2 tracks");
    WriteFile(dir / "folder/c.trk", FullTrack("1", "0", "1", "1", "6"));
    window.form.FileDropped({dir / "b.trk", dir / "folder"});
    EXPECT_EQ(window.Status(), "2 tracks");
    EXPECT_EQ(window.form.Tracks().back().name, kesp::form::TracksNamed({dir / "folder"}).front());
    EXPECT_EQ(window.errors, Names{});
}

// A track named relative to the working directory stays that file when the
// directory changes (an open dialog that browsed elsewhere and was
// cancelled changes it), and a name that comes to mean another file is not
// saved into.
TEST(FormSave, OnlyIntoTheFileTheLoadRead) {
    TempDir dir;
    const std::string before = FullTrack("1", "0", "1", "1", "6");
    const std::string saved = FullTrack("0", "0", "1", "1", "6");
    std::filesystem::create_directory(PathOf(dir / "elsewhere"));
    WriteFile(dir / "t.trk", before);
    WriteFile(dir / "elsewhere/t.trk", before);
    const std::filesystem::path start = std::filesystem::current_path();
    std::filesystem::current_path(PathOf(dir.path()));
    {
        LogicDriver window;
        window.Start("t.trk");
        std::filesystem::current_path(PathOf(dir / "elsewhere"));
        window.Click("BT_Open");  // the dialog, cancelled
        window.Click("CB_Aircraftswitching");
        window.Click("BT_Save");
        EXPECT_EQ(window.errors, Names{});
        EXPECT_EQ(window.Status(), "Saved t.trk");
    }
    std::filesystem::current_path(start);
    EXPECT_EQ(ReadFile(dir / "t.trk"), saved);
    EXPECT_EQ(ReadFile(dir / "elsewhere/t.trk"), before) << "a file never loaded";

    LogicDriver window;
    window.Start(dir / "t.trk");
    WriteFile(dir / "other.trk", before);
    std::filesystem::rename(PathOf(dir / "other.trk"), PathOf(dir / "t.trk"));
    window.Click("CB_Labels");
    window.Click("BT_Save");
    EXPECT_EQ(window.errors, Names{Shown(FileProblem::Replaced, dir / "t.trk")});
    EXPECT_EQ(window.Status(), "t.trk");
    EXPECT_EQ(ReadFile(dir / "t.trk"), before);
}

TEST(FormErrors, TextsEndWithAFullStopWhenTheLastCharacterSortsAfterIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"File not found", "File not found."}, {"I/O error 32", "I/O error 32."}, {"Already.", "Already."},
        {"Done!", "Done!"}, {"Why?", "Why?."},  // "?" sorts after "."
        {"(dash)-", "(dash)-"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(kesp::form::Guarded([&] { throw std::runtime_error(text); }), std::optional<std::string>(shown));
    EXPECT_EQ(kesp::form::Guarded([] {}), std::nullopt);
}

}  // namespace
}  // namespace kesp::testing
