/*
 * Runs the shared cases against a window through the FormDriver interface, so the same checks
 * serve any toolkit. A runner writes the tracks into a temporary folder, starts the window on
 * them, performs the steps, reads back what is shown and compares it with the case. Mismatches are
 * collected as texts and not stopped at, so one run reports all that it finds; an empty result
 * means the case passed. Mistakes in a case itself, such as an unknown control or column, throw
 * instead.
 */
#include "FormDriver.h"

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "KESPForm.h"
#include "TrackFixtures.h"
#include "kesp/FileError.h"
#include "kesp/Entries.h"

namespace kesp::testing {

// Looks the name up and hands over to the overload that takes a ControlId. An unknown name throws,
// since a misspelt click that did nothing could let a case pass wrongly.
void FormDriver::Click(const std::string& name) {
    const std::optional<kesp::form::ControlId> id = kesp::form::ControlNamed(name);
    if (!id) throw std::invalid_argument("no control named " + name);
    Click(*id);
}

void FormDriver::Start(const std::optional<std::string>& firstArgument) {
    // No argument becomes an empty list, not a list with one empty string: the window then starts
    // without any track.
    StartWith(firstArgument ? std::vector<std::string>{*firstArgument} : std::vector<std::string>{});
}

namespace {

// Gives "{a, b}", or "{}" for an empty list. The text is longer than its opening brace once a name
// is in it, and that is when a comma is due.
std::string Listed(const std::vector<std::string>& names) {
    std::string text = "{";
    for (const std::string& name : names) text += (text.size() > 1 ? ", " : "") + name;
    return text + "}";
}

// Serves lists of names, as Listed takes nothing else. The comparison includes the order, so the
// right names in the wrong order are a difference as well.
template <typename T>
void Expect(std::vector<std::string>& differences, const char* what, const T& shown, const T& expected) {
    if (shown != expected) differences.push_back(std::string(what) + ": shows " + Listed(shown) + ", expected " + Listed(expected));
}

// Takes single texts. A call that passes a string literal as the expected text ends up here too,
// because the template cannot deduce one T from a string and a literal.
void Expect(std::vector<std::string>& differences, const char* what, const std::string& shown,
            const std::string& expected) {
    if (shown != expected) differences.push_back(std::string(what) + ": \"" + shown + "\", expected \"" + expected + "\"");
}

// The tracks of a case, as a.trk, b.trk, ... in `dir`.
std::vector<std::string> WriteTracks(const TempDir& dir, const std::vector<std::string>& tracks) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        // Index 0 becomes a.trk, 1 becomes b.trk. The names are letters only up to 26 tracks. The
        // cases' expected rows and messages are written for these names.
        paths.push_back(dir / (std::string(1, static_cast<char>('a' + i)) + ".trk"));
        WriteFile(paths.back(), tracks[i]);
    }
    return paths;
}

// Each track holds its bytes of `after`, or where none are given, those it had.
void ExpectBytes(std::vector<std::string>& differences, const std::vector<std::string>& paths,
                 const std::vector<std::string>& after, const std::vector<std::string>& before) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The choice is made per track: with an empty `after` each file is compared with its
        // starting bytes, which catches a write that should not have happened.
        const std::string& expected = i < after.size() ? after[i] : before[i];
        if (ReadFile(paths[i]) != expected) differences.push_back(paths[i] + " holds other bytes than expected");
    }
}

}  // namespace

// The file has to exist before Start, as the window reads it then. Its name contains a space, so a
// driver that passes it on a command line must keep it in one piece.
std::vector<std::string> RunLoadCase(FormDriver& driver, const LoadCase& c) {
    TempDir dir;
    WriteFile(dir / "Track one.trk", c.contents);
    driver.Start(dir / "Track one.trk");
    const Shown shown = driver.Read();
    std::vector<std::string> differences;
    Expect(differences, "ticked", shown.ticked, c.ticked);
    Expect(differences, "usable", shown.enabled, c.enabled);
    Expect(differences, "status", shown.status, "Track one.trk");
    Expect(differences, "errors", driver.Errors(), std::vector<std::string>{});
    return differences;
}

// Clicks everything first and judges afterwards: no errors, the exact bytes on disk, the status of
// a save, and Save still usable.
std::vector<std::string> RunSaveCase(FormDriver& driver, const SaveCase& c) {
    TempDir dir;
    WriteFile(dir / "t.trk", c.before);
    driver.Start(dir / "t.trk");
    for (const std::string& name : c.clicks) driver.Click(name);
    std::vector<std::string> differences;
    Expect(differences, "errors", driver.Errors(), std::vector<std::string>{});
    if (ReadFile(dir / "t.trk") != c.after) differences.push_back("the track holds other bytes than expected");
    const Shown shown = driver.Read();
    Expect(differences, "status", shown.status, "Saved t.trk");
    if (std::find(shown.enabled.begin(), shown.enabled.end(), "BT_Save") == shown.enabled.end())
        differences.push_back("Save cannot be used after a save");
    return differences;
}

std::vector<std::string> RunTracksCase(FormDriver& driver, const TracksCase& c) {
    TempDir dir;
    const std::vector<std::string> paths = WriteTracks(dir, c.tracks);
    driver.StartWith(paths);
    std::vector<std::string> expectedErrors;
    for (std::size_t k = 0; k < c.clicks.size(); ++k) {
        // Another program writes into that track right before the last click.
        if (c.changedMeanwhile && k + 1 == c.clicks.size()) {
            WriteFile(paths[c.changedMeanwhile->track], c.changedMeanwhile->contents);
            // The message is built from the program's own wording, while ListCases spells the same
            // sentence out. It counts one track, as a case can name one change at most.
            expectedErrors.push_back("1 of " + std::to_string(paths.size()) + " tracks was not saved:\n" +
                                     AsSentence(Wording(FileProblem::ChangedSinceOpened, paths[c.changedMeanwhile->track], {}, MessagePlace::Window)));
        }
        driver.Click(c.clicks[k]);
    }
    const Shown shown = driver.Read();
    std::vector<std::string> differences;
    Expect(differences, "ticked", shown.ticked, c.ticked);
    Expect(differences, "mixed", shown.mixed, c.mixed);
    Expect(differences, "usable", shown.enabled, c.enabled);
    Expect(differences, "status", shown.status, c.status);
    Expect(differences, "errors", driver.Errors(), expectedErrors);
    ExpectBytes(differences, paths, c.after, c.tracks);
    return differences;
}

namespace {

// Replaces every "{dir}", which is 5 characters long. The search goes on behind the inserted
// folder: in "The file {dir}/b.trk" the mark is at 9, and with the folder "/tmp/x" the next search
// starts at 9 + 6 = 15. A folder whose own name held "{dir}" would otherwise be replaced without
// end.
std::string WithFolder(std::string text, const std::string& folder) {
    for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + folder.size()))
        text.replace(at, 5, folder);
    return text;
}

// Works on a copy, so the case keeps its "{dir}" marks and can be run again in another folder.
std::vector<std::string> WithFolder(std::vector<std::string> texts, const std::string& folder) {
    for (std::string& text : texts) text = WithFolder(text, folder);
    return texts;
}

// Splits a step into its first word and the rest, and performs it. `tracks` are the bytes the case
// began with and `paths` the files, both in the order named.
void RunListStep(FormDriver& driver, const std::string& step, const std::vector<std::string>& tracks,
                 const std::vector<std::string>& paths) {
    std::istringstream words(step);
    std::string verb;
    words >> verb;
    std::string rest;
    // Takes the whole remainder, so a column title with spaces stays in one piece. For a bare
    // "select" nothing is left and `rest` stays empty.
    std::getline(words >> std::ws, rest);
    if (verb == "sort") {
        const auto column = std::find(kesp::form::kTrackColumns.begin(), kesp::form::kTrackColumns.end(), rest);
        if (column == kesp::form::kTrackColumns.end()) throw std::invalid_argument("no column " + rest);
        return driver.ClickListHeader(static_cast<std::size_t>(column - kesp::form::kTrackColumns.begin()));
    }
    if (verb == "select") {
        std::vector<std::size_t> rows;
        std::istringstream numbers(rest);
        // Reading stops at the end of the text. "0 2" gives the rows 0 and 2; an empty text gives
        // no rows, which is how a case clears the selection.
        for (std::size_t row; numbers >> row;) rows.push_back(row);
        return driver.SelectListRows(rows);
    }
    if (verb == "rewrite") {
        const std::size_t track = std::stoul(rest);
        // The added "!" makes the file differ from what the window opened. at() throws for a track
        // that the case does not have.
        return WriteFile(paths.at(track), tracks.at(track) + "!");
    }
    if (verb == "Ctrl+A") return driver.PressInList(ListKey::SelectAll);
    if (verb == "Delete") return driver.PressInList(ListKey::Delete);
    // Anything else is taken as a control's name, and Click throws if there is none.
    driver.Click(step);
}

}  // namespace

std::vector<std::string> RunListCase(FormDriver& driver, const ListCase& c) {
    TempDir dir;
    const std::vector<std::string> paths = WriteTracks(dir, c.tracks);
    driver.StartWith(paths);
    for (const std::string& step : c.steps) RunListStep(driver, step, c.tracks, paths);
    std::vector<std::string> differences;
    const ListShown list = driver.ReadList();
    // An expected row names its first columns, the file name at least.
    std::vector<std::vector<std::string>> shown;
    for (std::size_t i = 0; i < list.rows.size(); ++i) {
        // An expected row of {"a.trk", "on", "off"} cuts the shown row to its first three texts. A
        // row beyond the expected ones is kept whole, so it makes the comparison fail and appears
        // in the message.
        const std::size_t named = i < c.rows.size() ? c.rows[i].size() : list.rows[i].size();
        // The smaller count guards against an expected row with more texts than the window shows,
        // which would run past the end of the row.
        shown.emplace_back(list.rows[i].begin(), list.rows[i].begin() + std::min(named, list.rows[i].size()));
    }
    std::vector<std::vector<std::string>> expected;
    // Only the expected texts need the folder put in, since the shown ones already hold the real
    // path.
    for (const std::vector<std::string>& row : c.rows) expected.push_back(WithFolder(row, dir.path()));
    if (shown != expected) {
        std::string text = "rows:";
        for (const auto& row : shown) text += " " + Listed(row);
        differences.push_back(text);
    }
    // A tooltip is the track's full path. Joining the folder and the first column is enough here,
    // as WriteTracks puts the files directly into it. Different counts are reported by the check
    // after the loop.
    for (std::size_t i = 0; i < list.rows.size() && i < list.tips.size(); ++i)
        if (list.tips[i] != dir / list.rows[i].front()) differences.push_back("tooltip \"" + list.tips[i] + "\"");
    if (list.tips.size() != list.rows.size()) differences.push_back("a tooltip for each row wanted");
    // Expected rows decide the window's shape too: with none it is the small window of fixed size
    // without a list, otherwise the larger one, resizable and with the list shown.
    const kesp::form::Place& place = c.rows.empty() ? kesp::form::kWindowPlace : kesp::form::kWindowWithListPlace;
    const WindowShape shape = driver.Shape();
    if (shape != WindowShape{place.width, place.height, !c.rows.empty(), !c.rows.empty()})
        differences.push_back("window of " + std::to_string(shape.width) + "x" + std::to_string(shape.height) +
                              (shape.resizable ? ", resizable" : ", fixed") + (shape.listShown ? ", list shown" : ""));
    const Shown boxes = driver.Read();
    Expect(differences, "status", boxes.status, c.status);
    Expect(differences, "mixed", boxes.mixed, c.mixed);
    if (list.selected != c.selected) differences.push_back("other rows selected");
    Expect(differences, "errors", driver.Errors(), WithFolder(c.errors, dir.path()));
    ExpectBytes(differences, paths, c.after, c.tracks);
    return differences;
}

std::vector<std::string> RunFolderCase(FormDriver& driver) {
    TempDir dir;
    // Parents come before their subfolders, because create_directory makes one level at a time.
    // "tracks/y.trk" is a folder with a track's name: it must be searched and not opened as a
    // track.
    for (const char* folder : {"tracks", "tracks/sub", "tracks/sub/deeper", "tracks/y.trk", "outside", "one"})
        std::filesystem::create_directory(PathOf(dir / folder));
    const std::string track = FullTrack("1", "0", "1", "1", "6");
    // The extension counts in any case (A.TRK, d.Trk), but "x.trkbak" and a file called just "trk"
    // must be left out, which makes five tracks below "tracks".
    for (const char* name : {"tracks/b.trk", "tracks/A.TRK", "tracks/sub/c.trk", "tracks/sub/deeper/d.Trk",
                                    "tracks/y.trk/z.trk", "tracks/x.trkbak", "tracks/trk", "outside/o.trk", "one/only.trk"})
        WriteFile(dir / name, track);
    // A link to a folder outside, where the system lets us make one (Windows
    // only with the right or in developer mode); the rest holds without it.
    std::error_code noLink;
    // Passing an error code keeps a refused link from throwing. If the window followed the link,
    // o.trk would turn up as a sixth row.
    std::filesystem::create_directory_symlink(PathOf(dir / "outside"), PathOf(dir / "tracks/link"), noLink);
    std::vector<std::string> differences;

    driver.StartWith({dir / "tracks"});
    const ListShown list = driver.ReadList();
    std::vector<std::string> names, tips;
    for (const auto& row : list.rows) names.push_back(row.front());
    Expect(differences, "rows", names, std::vector<std::string>{"A.TRK", "b.trk", "c.trk", "d.Trk", "z.trk"});
    // Each row's tooltip names its track from the folder named.
    const std::vector<std::string> below{"A.TRK", "b.trk", "sub/c.trk", "sub/deeper/d.Trk", "y.trk/z.trk"};
    for (std::size_t i = 0; i < list.tips.size() && i < below.size(); ++i) {
        std::string tip = list.tips[i];
        // Windows may separate folders with backslashes, while the expected names use slashes.
        std::replace(tip.begin(), tip.end(), '\\', '/');
        if (tip != dir / ("tracks/" + below[i])) differences.push_back("tooltip \"" + list.tips[i] + "\"");
    }
    Expect(differences, "status", driver.Read().status, "5 tracks");

    // A folder that holds a single track must give the one-track window: the file's name as status
    // and no list.
    driver.StartWith({dir / "one"});
    Expect(differences, "status", driver.Read().status, "only.trk");
    if (!driver.ReadList().rows.empty()) differences.push_back("a list of one track");
    Expect(differences, "errors", driver.Errors(), std::vector<std::string>{});
    return differences;
}

// Two names for one file must count as one track, while the status still tells how many names were
// given.
std::vector<std::string> RunMergedNamesCase(FormDriver& driver) {
    TempDir dir;
    const std::vector<std::string> paths = WriteTracks(dir, {FullTrack("1", "0", "1", "1", "6"), FullTrack("1", "0", "1", "1", "6"),
                                                             FullTrack("1", "0", "1", "1", "6")});
    // A hard link makes "also a.trk" the same file as a.trk, so four names lead to three tracks.
    std::filesystem::create_hard_link(PathOf(paths[0]), PathOf(dir / "also a.trk"));
    driver.StartWith({paths[0], dir / "also a.trk", paths[1], paths[2]});
    std::vector<std::string> differences;
    if (driver.ReadList().rows.size() != 3) differences.push_back("a row for each track wanted");
    std::vector<std::string> statuses;
    statuses.push_back(driver.Read().status);
    driver.Click("CB_Labels");
    statuses.push_back(driver.Read().status);
    driver.Click("BT_Save");
    statuses.push_back(driver.Read().status);
    // Row 0 is the track with two names. Once Delete takes it out, names and tracks are equal in
    // number again and the status is a plain "2 tracks".
    driver.SelectListRows({0});
    statuses.push_back(driver.Read().status);
    driver.PressInList(ListKey::Delete);
    statuses.push_back(driver.Read().status);
    // The statuses are compared as one sequence, so a difference shows the whole course of the
    // test.
    Expect(differences, "statuses", statuses,
           std::vector<std::string>{"4 names, 3 tracks", "4 names, 3 tracks, not saved", "Saved 3 tracks",
                                    "4 names, 1 of 3 tracks", "2 tracks"});
    Expect(differences, "errors", driver.Errors(), std::vector<std::string>{});
    return differences;
}

std::vector<std::string> RunLongNameCase(FormDriver& driver) {
    TempDir dir;
    const std::string name = "A flight over the Black Sea at dusk, with four aircraft and a tanker.trk";
    WriteFile(dir / name, FullTrack("1", "0", "1", "1", "6"));
    WriteFile(dir / "t.trk", FullTrack("1", "0", "1", "1", "6"));
    std::vector<std::string> differences;
    // Reads the window at the moment it is called, so it must follow the step it judges. `whole`
    // is the text that should have been shown in full, and the tooltip must still give it.
    const auto expectShortened = [&](const std::string& whole) {
        const std::string shown = driver.Read().status;
        const std::size_t ellipsis = shown.find("\u2026");
        // What stands before the ellipsis must begin `whole` and what stands after it must end it.
        // The 3 skips the ellipsis, which takes three bytes in UTF-8. The test for npos has to
        // come first, as the later parts use the position.
        if (ellipsis == std::string::npos || shown.size() >= whole.size() ||
            whole.compare(0, ellipsis, shown, 0, ellipsis) != 0 || !whole.ends_with(shown.substr(ellipsis + 3)))
            differences.push_back("status \"" + shown + "\" for \"" + whole + "\"");
        Expect(differences, "status tooltip", driver.StatusTip(), whole);
    };
    driver.Start(dir / name);
    expectShortened(name);
    driver.Click("BT_Save");
    expectShortened("Saved " + name);
    // A name that fits is shown as it is, and the tooltip left from the long name must be gone.
    driver.Start(dir / "t.trk");
    Expect(differences, "status", driver.Read().status, "t.trk");
    Expect(differences, "status tooltip", driver.StatusTip(), "");
    Expect(differences, "errors", driver.Errors(), std::vector<std::string>{});
    return differences;
}

std::vector<std::string> RunHintsCase(FormDriver& driver, const HintsCase& c) {
    TempDir dir;
    const std::vector<std::string> paths = WriteTracks(dir, c.tracks);
    driver.StartWith(paths);
    for (const std::string& step : c.steps) RunListStep(driver, step, c.tracks, paths);
    const std::vector<std::string> hints = driver.Hints();
    std::vector<std::string> differences;
    for (const auto& [name, text] : c.hints) {
        const auto at = std::find(kControls.begin(), kControls.end(), name);
        if (at == kControls.end()) throw std::invalid_argument("no control named " + name);
        // The driver returns its hints in the order of kControls, so CB_Labels, second in that
        // list, is read at index 1. at() throws if the driver returned too few.
        Expect(differences, name.c_str(), hints.at(static_cast<std::size_t>(at - kControls.begin())), text);
    }
    Expect(differences, "errors", driver.Errors(), std::vector<std::string>{});
    return differences;
}

}  // namespace kesp::testing
