#include "LogicDriver.h"

#include <stdexcept>

#include "FormCases.h"

namespace kesp::testing {

void LogicDriver::Start(const std::optional<std::string>& firstArgument) {
    if (auto error = kesp::form::Guarded([&] { form.FormCreate(firstArgument); })) errors.push_back(*error);
}

void LogicDriver::Run(void (TKESPMainForm::*handler)()) {
    if (auto error = kesp::form::Guarded([&] { (form.*handler)(); })) errors.push_back(*error);
}

void LogicDriver::Open(const std::string& path) {
    dialog.answer = path;
    Click("BT_Open");
    dialog.answer.reset();
}

kesp::form::Control& LogicDriver::ControlNamed(const std::string& name) {
    kesp::form::View& v = form.view;
    if (name == "CB_Aircraftswitching") return v.CB_Aircraftswitching;
    if (name == "CB_Labels") return v.CB_Labels;
    if (name == "CB_ExternalViews") return v.CB_ExternalViews;
    if (name == "CB_MapView") return v.CB_MapView;
    if (name == "GB_Mapviewfilter") return v.GB_Mapviewfilter;
    if (name == "CB_ViewsFilterMy") return v.CB_ViewsFilterMy;
    if (name == "CB_ViewsFilterAllied") return v.CB_ViewsFilterAllied;
    if (name == "CB_ViewsFilterEnemy") return v.CB_ViewsFilterEnemy;
    if (name == "BT_Open") return v.BT_Open;
    if (name == "BT_Save") return v.BT_Save;
    throw std::invalid_argument("no control named " + name);
}

bool LogicDriver::Usable(const std::string& name) {
    const bool inGroup = name.rfind("CB_ViewsFilter", 0) == 0;
    return ControlNamed(name).enabled && (!inGroup || form.view.GB_Mapviewfilter.enabled);
}

void LogicDriver::Click(const std::string& name) {
    if (!Usable(name)) return;
    if (name == "BT_Open") return Run(&TKESPMainForm::BT_OpenClick);
    if (name == "BT_Save") return Run(&TKESPMainForm::BT_SaveClick);
    kesp::form::Control& box = ControlNamed(name);
    box.ticked = !box.ticked;
    if (name == "CB_MapView") Run(&TKESPMainForm::CB_MapViewClick);
}

std::vector<std::string> LogicDriver::Ticked() {
    std::vector<std::string> ticked;
    for (const std::string& name : kBoxes)
        if (ControlNamed(name).ticked) ticked.push_back(name);
    return ticked;
}

std::vector<std::string> LogicDriver::Enabled() {
    std::vector<std::string> enabled;
    for (const std::string& name : kControls)
        if (Usable(name)) enabled.push_back(name);
    return enabled;
}

}  // namespace kesp::testing
