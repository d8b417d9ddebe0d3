// Drives the form logic as a window would, without any window: ticks are
// clicked in the picture, handlers run through the error boundary, and the
// open dialog answers as the test says.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FormDriver.h"
#include "KESPForm.h"

namespace kesp::testing {

class ScriptedDialog : public kesp::form::OpenDialog {
public:
    std::vector<std::string> answer;  // the paths the user picks; none: cancel
    std::vector<std::string> titles;  // the title of each showing
    std::vector<std::string> Choose(const std::string& title) override {
        titles.push_back(title);
        return answer;
    }
};

class LogicDriver : public FormDriver {
public:
    ScriptedDialog dialog;
    TKESPMainForm form{dialog};
    std::vector<std::string> errors;  // texts of the error boxes shown

    void StartWith(const std::vector<std::string>& arguments) override;
    using FormDriver::Start;
    void Click(kesp::form::ControlId id) override;
    using FormDriver::Click;
    Shown Read() override;
    std::vector<std::string> Errors() override { return errors; }
    ListShown ReadList() override;
    WindowShape Shape() override;
    void ClickListHeader(std::size_t column) override;
    void SelectListRows(const std::vector<std::size_t>& rows) override;
    void PressInList(ListKey key) override;
    std::vector<std::string> Hints() override;
    // A status line as wide as 40 bytes of text stands in for a window's.
    std::string StatusTip() override;

    void Open(const std::string& path);
    void Open(const std::vector<std::string>& paths);
    std::vector<std::string> Ticked();
    std::vector<std::string> Mixed();
    std::vector<std::string> Enabled();  // in the order of kControls
    const std::string& Status() const { return form.view.StatusBar1; }
    kesp::form::Control& ControlNamed(const std::string& name);

private:
    void Run(const std::function<void()>& handler);
};

}  // namespace kesp::testing
