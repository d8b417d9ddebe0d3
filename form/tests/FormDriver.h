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

// The track list as a window shows it.
struct ListShown {
    std::vector<std::vector<std::string>> rows;  // each row's texts, top to bottom, in the order of kTrackColumns
    std::vector<std::string> tips;               // each row's file name tooltip
    std::vector<std::size_t> selected;           // the rows selected, top to bottom
};

// The window's client area, and whether the user can resize it.
struct WindowShape {
    int width = 0, height = 0;
    bool resizable = false;
    bool listShown = false;
    bool operator==(const WindowShape&) const = default;
};

enum class ListKey { SelectAll, Delete };  // Ctrl+A and Delete in the list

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

    virtual ListShown ReadList() = 0;  // nothing while the list is hidden
    virtual WindowShape Shape() = 0;
    // A click on the header of a column of kTrackColumns.
    virtual void ClickListHeader(std::size_t column) = 0;
    // Selects these rows, by their places top to bottom, as clicks with Ctrl would.
    virtual void SelectListRows(const std::vector<std::size_t>& rows) = 0;
    virtual void PressInList(ListKey key) = 0;
    // Each control's tooltip, in the order of kControls, as the mouse over
    // it, clear of any control inside it, would show it.
    virtual std::vector<std::string> Hints() = 0;
    virtual std::string StatusTip() = 0;
};

// Each runs one shared case through `driver` in a directory of its own and
// returns what differed from the case, nothing when it passed.
std::vector<std::string> RunLoadCase(FormDriver& driver, const LoadCase& c);
std::vector<std::string> RunSaveCase(FormDriver& driver, const SaveCase& c);
std::vector<std::string> RunTracksCase(FormDriver& driver, const TracksCase& c);
std::vector<std::string> RunListCase(FormDriver& driver, const ListCase& c);
std::vector<std::string> RunHintsCase(FormDriver& driver, const HintsCase& c);
// A folder named on the command line: its tracks and its subfolders' open,
// sorted by path, and nothing else in it, nor what a link in it leads to;
// a folder of one track opens as that track alone.
std::vector<std::string> RunFolderCase(FormDriver& driver);
// Four names of three tracks, one a hard link of another: the status line
// says so with every count but a save's, until a track is taken out.
std::vector<std::string> RunMergedNamesCase(FormDriver& driver);
// A long name in the status line, with one track and after its save: shortened
// in the middle, whole in the tooltip; a short one whole, with none.
std::vector<std::string> RunLongNameCase(FormDriver& driver);

}  // namespace kesp::testing
