// One face for every driver of the window: the logic's own, the Qt window's
// and the Win32 window's. The shared load and save cases run through it, so
// each is written once for all three.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Controls.h"
#include "FormCases.h"

namespace kesp::testing {

struct Shown {
    std::vector<std::string> ticked;   // check boxes ticked, in the order of kBoxes
    std::vector<std::string> enabled;  // controls that can be used, in the order of kControls
    std::string status;                // the status line, as UTF-8
    std::vector<std::string> mixed;    // check boxes in their third state, in the order of kBoxes
};

class FormDriver {
public:
    virtual ~FormDriver() = default;
    // The window's start-up, as the program makes it on these command-line
    // arguments: a new window, where the driver has one.
    virtual void StartWith(const std::vector<std::string>& arguments) = 0;
    // Started on one argument, or on none.
    void Start(const std::optional<std::string>& firstArgument);
    // A click as the user makes it: nothing happens on a control that cannot be used.
    virtual void Click(kesp::form::ControlId id) = 0;
    virtual Shown Read() = 0;
    // The texts of the error boxes shown since the window started.
    virtual std::vector<std::string> Errors() = 0;

    void Click(const std::string& name);
};

// Each runs one shared case through `driver` in a directory of its own and
// returns what differed from the case, nothing when it passed.
std::vector<std::string> RunLoadCase(FormDriver& driver, const LoadCase& c);
std::vector<std::string> RunSaveCase(FormDriver& driver, const SaveCase& c);
std::vector<std::string> RunTracksCase(FormDriver& driver, const TracksCase& c);

}  // namespace kesp::testing
