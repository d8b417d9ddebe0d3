/*
 * Drives a form without a real window, by calling its handlers as user actions would and reading
 * back what its view holds. Handler calls go through Guarded, so a failure it reports lands in the
 * shared errors list and the test carries on. Clicks pass a usability check first, while list
 * actions call the form directly. The readers look controls up by name, and their results follow
 * the order of kBoxes or kControls.
 */
#include "LogicDriver.h"

#include <stdexcept>

namespace kesp::testing {

using kesp::form::ControlId;

void LogicDriver::StartWith(const std::vector<std::string>& arguments) {
    if (auto error = kesp::form::Guarded([&] { form.FormCreate(arguments); })) errors.push_back(*error);
}

void LogicDriver::Click(ControlId id) {
    // A click on an unusable control does nothing: no tick changes and no error is recorded.
    if (!kesp::form::Usable(form.view, id)) return;
    const kesp::form::ControlRow& row = kesp::form::RowOf(id);
    // A check box changes its tick before the window hears of the click;
    // a mixed one is the logic's to change.
    if (row.kind == kesp::form::ControlKind::CheckBox) {
        kesp::form::Control& box = form.view.*row.state;
        if (!box.mixed) box.ticked = !box.ticked;
    }
    // If the handler fails, the tick flipped above stays flipped.
    if (auto error = kesp::form::Guarded([&] { form.ControlClicked(id); })) errors.push_back(*error);
}

void LogicDriver::Open(const std::string& path) { Open(std::vector<std::string>{path}); }

void LogicDriver::Open(const std::vector<std::string>& paths) {
    dialog.answer = paths;
    Click(ControlId::BT_Open);
    // Cleared so that these paths can't answer a later click on BT_Open. If the button was
    // unusable, they are simply dropped.
    dialog.answer.clear();
}

kesp::form::Control& LogicDriver::ControlNamed(const std::string& name) {
    const std::optional<ControlId> id = kesp::form::ControlNamed(name);
    // This throw does not pass through Guarded, so a misspelt name reaches the caller instead of
    // the errors list.
    if (!id || !kesp::form::RowOf(*id).state) throw std::invalid_argument("no control named " + name);
    return form.view.*kesp::form::RowOf(*id).state;
}

std::vector<std::string> LogicDriver::Ticked() {
    std::vector<std::string> ticked;
    for (const std::string& name : kBoxes)
        if (ControlNamed(name).ticked) ticked.push_back(name);
    return ticked;
}

std::vector<std::string> LogicDriver::Mixed() {
    std::vector<std::string> mixed;
    for (const std::string& name : kBoxes)
        if (ControlNamed(name).mixed) mixed.push_back(name);
    return mixed;
}

std::vector<std::string> LogicDriver::Enabled() {
    std::vector<std::string> enabled;
    for (const std::string& name : kControls)
        if (kesp::form::Usable(form.view, *kesp::form::ControlNamed(name))) enabled.push_back(name);
    return enabled;
}

void LogicDriver::Run(const std::function<void()>& handler) {
    if (auto error = kesp::form::Guarded(handler)) errors.push_back(*error);
}

ListShown LogicDriver::ReadList() {
    ListShown list;
    const std::vector<kesp::form::TrackRow> rows = form.TrackRows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        list.rows.emplace_back(rows[i].texts.begin(), rows[i].texts.end());
        list.tips.push_back(rows[i].path);
        // Holds positions in rows, not paths: with the first and third of three rows selected,
        // this gives 0 and 2.
        if (rows[i].selected) list.selected.push_back(i);
    }
    return list;
}

// The window's shape as every window takes it from the control table.
WindowShape LogicDriver::Shape() {
    const bool listShown = !form.TrackRows().empty();
    const kesp::form::Place& place = listShown ? kesp::form::kWindowWithListPlace : kesp::form::kWindowPlace;
    return {place.width, place.height, listShown, listShown};
}

void LogicDriver::ClickListHeader(std::size_t column) {
    Run([&] { form.TrackColumnClicked(column); });
}

void LogicDriver::SelectListRows(const std::vector<std::size_t>& rows) {
    Run([&] { form.SelectRows(rows); });
}

void LogicDriver::PressInList(ListKey key) {
    // Any key other than Delete selects the whole list; three tracks give 0, 1, 2.
    if (key == ListKey::Delete) return Run([&] { form.RemoveSelectedTracks(); });
    std::vector<std::size_t> every(form.TrackRows().size());
    for (std::size_t i = 0; i < every.size(); ++i) every[i] = i;
    SelectListRows(every);
}

std::vector<std::string> LogicDriver::Hints() {
    std::vector<std::string> hints;
    for (const std::string& name : kControls) hints.push_back(ControlNamed(name).hint);
    return hints;
}

}  // namespace kesp::testing

namespace kesp::testing {

namespace {
std::string StatusShown(const std::string& status) {
    // The limit counts bytes, not characters: 40 fit, 41 do not.
    return kesp::form::ShortenedInTheMiddle(status, [](const std::string& text) { return text.size() <= 40; });
}
}  // namespace

Shown LogicDriver::Read() { return {Ticked(), Enabled(), StatusShown(Status()), Mixed()}; }

// Empty when the status is shown whole, so a tip appears only for a shortened one.
std::string LogicDriver::StatusTip() { return StatusShown(Status()) == Status() ? std::string() : Status(); }

}  // namespace kesp::testing
