/*
 * Looks up the control table by tab order and by name, and tells from a view's state which
 * controls can be used and which takes the focus first.
 */
#include "Controls.h"

namespace kesp::form {

std::array<const ControlRow*, kControls.size()> InTabOrder() {
    std::array<const ControlRow*, kControls.size()> ordered{};
    // IsWellFormed, asserted at compile time, makes each tabOrder a distinct index, so no slot
    // stays null.
    for (const ControlRow& row : kControls) ordered[static_cast<std::size_t>(row.tabOrder)] = &row;
    return ordered;
}

std::optional<ControlId> ControlNamed(std::string_view name) {
    for (const ControlRow& row : kControls)
        if (name == row.name) return row.id;
    return std::nullopt;
}

bool Usable(const View& view, ControlId id) {
    const ControlRow& row = RowOf(id);
    // The status line's state is null and must not reach the member access below.
    if (!row.state) return false;
    return (view.*row.state).enabled && (!row.inGroup || view.GB_Mapviewfilter.enabled);
}

std::optional<ControlId> FirstFocus(const View& view) {
    for (const ControlRow* row : InTabOrder()) {
        const bool tabStop = row->kind == ControlKind::CheckBox || row->kind == ControlKind::Button;
        if (tabStop && Usable(view, row->id)) return row->id;
    }
    return std::nullopt;
}

}  // namespace kesp::form
