#include "WindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>

#include "KESPApplication.h"
#include "sys/Faults.h"

void WindowDriver::Initialise() {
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

void WindowDriver::StartWith(const std::vector<std::string>& arguments) {
    form = std::make_unique<TKESPQtWindow>();
    form->FormCreate(arguments);
    form->show();
}

kesp::testing::Shown WindowDriver::Read() {
    kesp::testing::Shown shown;
    for (const std::string& name : kesp::testing::kControls) {
        auto* widget = Find<QWidget>(QString::fromStdString(name));
        if (widget->isEnabled()) shown.enabled.push_back(name);
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            if (box->checkState() == Qt::Checked) shown.ticked.push_back(name);
            if (box->checkState() == Qt::PartiallyChecked) shown.mixed.push_back(name);
        }
    }
    shown.status = Status().toStdString();
    return shown;
}

std::vector<std::string> WindowDriver::Errors() {
    std::vector<std::string> texts;
    for (const QString& text : errors) texts.push_back(text.toStdString());
    return texts;
}

QString WindowDriver::Status() { return Find<QStatusBar>("StatusBar1")->currentMessage(); }

void WindowDriver::Click(kesp::form::ControlId id) {
    QWidget* widget = Find<QWidget>(QString::fromUtf8(kesp::form::RowOf(id).name));
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void WindowDriver::Open(const QStringList& paths) {
    TQtOpenDialog::SetHook([&](QFileDialog&) { return paths; });
    Click(kesp::form::ControlId::BT_Open);
    TQtOpenDialog::SetHook({});
}
