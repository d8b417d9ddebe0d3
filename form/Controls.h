// The window's controls, once for every window toolkit: what the logic
// decides for each (the view), and the one table that the Qt and the Win32
// window build, copy in, draw and dispatch clicks from, and the tests read.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kesp::form {

// A check box, the group box or a button as the window shows it.
struct Control {
    bool ticked = false;
    bool enabled = false;
    std::string hint;  // why it cannot be used, or in how many tracks it can; or empty
    // A check box in its third state: each track keeps its own value.
    bool mixed = false;
    // The tracks differ: a click turns the box from mixed to ticked, to
    // clear and to mixed again.
    bool mixable = false;
};

struct View {
    Control CB_Aircraftswitching;
    Control CB_Labels;
    Control CB_ExternalViews;
    Control CB_MapView;
    Control GB_Mapviewfilter;
    // The filter boxes can be used while both they and their group are enabled.
    Control CB_ViewsFilterMy{false, true, {}, false, false};
    Control CB_ViewsFilterAllied{false, true, {}, false, false};
    Control CB_ViewsFilterEnemy{false, true, {}, false, false};
    Control BT_Open{false, true, {}, false, false};
    Control BT_Save;
    std::string StatusBar1;  // names as the file layer takes them: UTF-8, or a POSIX name's own bytes
};

// Every control, in the order of kControls.
enum class ControlId {
    CB_Aircraftswitching,
    CB_Labels,
    CB_ExternalViews,
    CB_MapView,
    CB_ViewsFilterMy,
    CB_ViewsFilterAllied,
    CB_ViewsFilterEnemy,
    GB_Mapviewfilter,
    BT_Open,
    BT_Save,
    StatusBar1,
};

enum class ControlKind { CheckBox, GroupBox, Button, StatusLine };

// Left, top, width and height at 96 dots per inch; other resolutions scale.
struct Place {
    int left, top, width, height;
};

struct ControlRow {
    ControlId id;
    const char* name;  // the object name, as tests and the Qt window know it
    const char* caption;
    ControlKind kind;
    Place place;    // in the parent's client area
    bool inGroup;   // inside the map view filter group, else on the window
    int tabOrder;   // where Tab reaches it; the group and the status line, which Tab skips, have their place too
    Control View::*state;  // the logic's picture of it; none for the status line, whose text is View::StatusBar1
};

// The window's client area and where it opens on the screen.
inline constexpr Place kWindowPlace{228, 126, 192, 277};

inline constexpr std::array<ControlRow, 11> kControls{{
    {ControlId::CB_Aircraftswitching, "CB_Aircraftswitching", "Aircraft switching", ControlKind::CheckBox,
     {16, 8, 121, 17}, false, 4, &View::CB_Aircraftswitching},
    {ControlId::CB_Labels, "CB_Labels", "Labels", ControlKind::CheckBox, {16, 32, 113, 17}, false, 1, &View::CB_Labels},
    {ControlId::CB_ExternalViews, "CB_ExternalViews", "External views", ControlKind::CheckBox, {16, 56, 113, 17},
     false, 2, &View::CB_ExternalViews},
    {ControlId::CB_MapView, "CB_MapView", "Map view", ControlKind::CheckBox, {16, 80, 113, 17}, false, 5,
     &View::CB_MapView},
    {ControlId::CB_ViewsFilterMy, "CB_ViewsFilterMy", "My plane", ControlKind::CheckBox, {8, 24, 97, 17}, true, 7,
     &View::CB_ViewsFilterMy},
    {ControlId::CB_ViewsFilterAllied, "CB_ViewsFilterAllied", "Allied units", ControlKind::CheckBox, {8, 48, 97, 17},
     true, 8, &View::CB_ViewsFilterAllied},
    {ControlId::CB_ViewsFilterEnemy, "CB_ViewsFilterEnemy", "Enemy units", ControlKind::CheckBox, {8, 72, 97, 17},
     true, 9, &View::CB_ViewsFilterEnemy},
    {ControlId::GB_Mapviewfilter, "GB_Mapviewfilter", "Map view filter", ControlKind::GroupBox, {32, 104, 137, 97},
     false, 6, &View::GB_Mapviewfilter},
    {ControlId::BT_Open, "BT_Open", "Open", ControlKind::Button, {24, 216, 57, 25}, false, 3, &View::BT_Open},
    {ControlId::BT_Save, "BT_Save", "Save", ControlKind::Button, {112, 216, 57, 25}, false, 0, &View::BT_Save},
    {ControlId::StatusBar1, "StatusBar1", "", ControlKind::StatusLine, {0, 258, 192, 19}, false, 10, nullptr},
}};

// The list of the tracks open, shown only while two or more are: to the
// right of the controls above, which keep their places; the window grows by
// it and can then be resized, the list with it. Tab reaches it after them.
struct TrackListRow {
    const char* name;
    Place place;   // in the window's client area, at the window's first size with the list
    int tabOrder;
};
inline constexpr TrackListRow kTrackList{"LV_Tracks", {192, 8, 440, 261}, 11};

// The window's client area while the list is shown, at first and at its smallest.
inline constexpr Place kWindowWithListPlace{kWindowPlace.left, kWindowPlace.top,
                                            kTrackList.place.left + kTrackList.place.width + 8, kWindowPlace.height};

// The list's columns: the track's file name, one per option in the order of
// kesp::kEntries, and what became of the track.
inline constexpr std::array<const char*, 7> kTrackColumns{
    {"Track", "Aircraft switching", "Labels", "External views", "Map view", "Map view filter", "State"}};
inline constexpr std::size_t kNameColumn = 0;
inline constexpr std::size_t kStateColumn = kTrackColumns.size() - 1;

constexpr std::size_t IndexOf(ControlId id) { return static_cast<std::size_t>(id); }
constexpr const ControlRow& RowOf(ControlId id) { return kControls[IndexOf(id)]; }

// Each row stands at its id's place, and the tab order is each place once.
constexpr bool IsWellFormed(const std::array<ControlRow, kControls.size()>& table) {
    std::array<bool, kControls.size()> taken{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto order = static_cast<std::size_t>(table[i].tabOrder);
        if (IndexOf(table[i].id) != i || order >= table.size() || taken[order]) return false;
        taken[order] = true;
    }
    return true;
}
static_assert(IsWellFormed(kControls));

// The table in the order of its tab stops; a group comes before its boxes,
// so a window can create its controls in this order.
std::array<const ControlRow*, kControls.size()> InTabOrder();

// The control of that object name, if there is one.
std::optional<ControlId> ControlNamed(std::string_view name);

// Whether the user can use the control: enabled, and inside an enabled group
// if it is in the group.
bool Usable(const View& view, ControlId id);

// The control that takes the focus first: the first usable one in the tab
// order (Save with a track, Open without one).
std::optional<ControlId> FirstFocus(const View& view);

}  // namespace kesp::form
