#include "WindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "FormCases.h"
#include "KESPApplication.h"
#include "sys/Faults.h"

void WindowDriver::Start() {
    kesp::app::InitialiseApplication(*qApp);
    kesp::app::SetErrorBoxHook([this](QMessageBox& box) {
        errorTitle = box.windowTitle();
        if (box.icon() != QMessageBox::Critical || box.standardButtons() != QMessageBox::Ok)
            errors << "(not an error box with an OK button)";
        if (box.textFormat() != Qt::PlainText) errors << "(text that may be taken for markup)";
        errors << box.text();
    });
}

void WindowDriver::BeforeEach() {
    errors.clear();
    kesp::sys::faults::Disarm();
}

void WindowDriver::AfterEach() {
    form.reset();
    TQtOpenDialog::SetHook({});
    kesp::sys::faults::Disarm();
}

void WindowDriver::NewWindow(const std::optional<std::string>& argument) {
    form = std::make_unique<TKESPQtWindow>();
    form->FormCreate(argument);
    form->show();
}

Shown WindowDriver::Read() {
    Shown shown;
    for (const std::string& name : kesp::testing::kControls) {
        auto* widget = Find<QWidget>(QString::fromStdString(name));
        if (widget->isEnabled()) shown.enabled.push_back(name);
        if (auto* box = qobject_cast<QCheckBox*>(widget); box && box->isChecked()) shown.ticked.push_back(name);
    }
    shown.status = Find<QStatusBar>("StatusBar1")->currentMessage();
    return shown;
}

void WindowDriver::Click(const QString& name) {
    QWidget* widget = Find<QWidget>(name);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void WindowDriver::Open(const QString& path) {
    TQtOpenDialog::SetHook([&](QFileDialog&) { return std::optional<QString>(path); });
    Click("BT_Open");
    TQtOpenDialog::SetHook({});
}
