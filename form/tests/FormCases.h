// The load and save cases that every window must pass, whatever its
// toolkit: the form logic's own test and each window's test run them, each
// through its own driver. Controls are named by their object names.
#pragma once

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

// The window's title for a version "2.0.0.0": "KESP ver 2.0".
std::string TitleOfVersion(const std::string& version);

}  // namespace kesp::testing
