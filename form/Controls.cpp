#include "Controls.h"

namespace kesp::form {

std::array<const ControlSpec*, kControls.size()> InTabOrder() {
    std::array<const ControlSpec*, kControls.size()> ordered{};
    for (const ControlSpec& spec : kControls) ordered[static_cast<std::size_t>(spec.tabOrder)] = &spec;
    return ordered;
}

std::optional<ControlId> ControlNamed(std::string_view name) {
    for (const ControlSpec& spec : kControls)
        if (name == spec.name) return spec.id;
    return std::nullopt;
}

bool Usable(const View& view, ControlId id) {
    const ControlSpec& spec = SpecOf(id);
    if (!spec.state) return false;
    return (view.*spec.state).enabled && (!spec.inGroup || view.GB_Mapviewfilter.enabled);
}

}  // namespace kesp::form
