// The load and save cases that every window must pass, whatever its
// toolkit: the form logic's own test and each window's test run them, each
// through its own driver. Controls are named by their object names.
#pragma once

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace kesp::testing {

// The seven check boxes, in the order of the window's control table.
extern const std::vector<std::string> kBoxes;

// The controls Tab stops at, in the order it walks them.
extern const std::vector<std::string> kTabStops;

struct LoadCase {
    const char* name;
    std::string contents;
    std::vector<std::string> ticked;   // check boxes ticked, in the order of kBoxes
    std::vector<std::string> enabled;  // controls that can be used, in the order of kControls
};

// Every control that can be used or not, in the order of the window's
// control table: the boxes (the filter boxes only while their group can be
// used), the group, Open and Save.
extern const std::vector<std::string> kControls;

std::vector<LoadCase> LoadCases();

struct SaveCase {
    const char* name;
    std::string before;
    std::vector<std::string> clicks;  // controls clicked in turn after the load, Save among them
    std::string after;
};

std::vector<SaveCase> SaveCases();

// Several tracks in one window, named on the command line in turn (as
// a.trk, b.trk, ...): what the window shows after the clicks, and what each
// track then holds.
struct TracksCase {
    const char* name;
    std::vector<std::string> tracks;   // each track's bytes
    std::vector<std::string> clicks;   // controls clicked in turn after the load
    std::vector<std::string> ticked;   // check boxes ticked after the clicks, in the order of kBoxes
    std::vector<std::string> mixed;    // check boxes in their third state after the clicks
    std::vector<std::string> enabled;  // controls that can be used, in the order of kControls
    std::string status;
    std::vector<std::string> after;    // each track's bytes after the clicks; none given: as before
    // Another program writes this into one track right before the last click.
    struct Change {
        std::size_t track;
        std::string contents;
    };
    std::optional<Change> changedMeanwhile;
};

std::vector<TracksCase> TracksCases();

// The list of several tracks, named on the command line as a.trk, b.trk, ...
// Steps, in turn: a control's object name (a click), "sort COLUMN" (a click on
// that column's header), "select 0 2" (those rows, top to bottom), "Ctrl+A",
// "Delete", or "rewrite N" (another program writes into the Nth track).
// Expected texts may hold "{dir}", the tracks' folder.
struct ListCase {
    const char* name;
    std::vector<std::string> tracks;
    std::vector<std::string> steps;
    std::vector<std::vector<std::string>> rows;  // the list's texts, top to bottom; none: hidden
    std::string status;
    std::vector<std::string> errors;
    std::vector<std::string> after;  // each track's bytes after the steps; none given: as before
    std::vector<std::size_t> selected;  // the rows selected after the steps
    std::vector<std::string> mixed;     // check boxes in their third state after the steps
};

std::vector<ListCase> ListCases();

// The tooltips of several tracks, named on the command line as a.trk, b.trk,
// ..., after steps as a ListCase takes them: each control named, with its text.
struct HintsCase {
    const char* name;
    std::vector<std::string> tracks;
    std::vector<std::string> steps;
    std::vector<std::pair<std::string, std::string>> hints;
};

std::vector<HintsCase> HintsCases();

// The window's title for a version "2.0.0.0": "KESP ver 2.0".
std::string TitleOfVersion(const std::string& version);

}  // namespace kesp::testing
