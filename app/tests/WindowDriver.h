// Drives the Qt window on the offscreen platform for tests: finds controls by
// object name, clicks them, answers the open dialog, and collects what the
// error box would have shown.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FormDriver.h"
#include "KESPWindow.h"

class WindowDriver : public kesp::testing::FormDriver {
public:
    void StartWith(const std::vector<std::string>& arguments) override;  // a new window, as the program starts it
    using FormDriver::Start;
    void Click(kesp::form::ControlId id) override;
    using FormDriver::Click;
    kesp::testing::Shown Read() override;
    std::vector<std::string> Errors() override;
    kesp::testing::ListShown ReadList() override;
    kesp::testing::WindowShape Shape() override;
    void ClickListHeader(std::size_t column) override;
    void SelectListRows(const std::vector<std::size_t>& rows) override;
    void PressInList(kesp::testing::ListKey key) override;
    std::vector<std::string> Hints() override;
    std::string StatusTip() override;

protected:
    std::unique_ptr<TKESPQtWindow> form;
    QStringList errors;  // texts of the error boxes shown
    QString errorTitle;

    void Initialise();  // once, before the first test
    void BeforeEach();  // clears the errors and the file layer's hook
    void AfterEach();

    template <typename T>
    T* Find(const QString& name) {
        T* widget = form->findChild<T*>(name);
        if (!widget) qFatal("no control named %s", qPrintable(name));
        return widget;
    }

    QString Status();
    void Open(const QStringList& paths);  // through the Open button and its dialog
};
