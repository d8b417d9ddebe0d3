#include "WindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <random>

#include "KESPApplication.h"
#include "sys/Faults.h"

std::string Junk(std::size_t length, unsigned variant) {
    std::string junk(length, '\0');
    std::mt19937 random(variant);
    for (char& c : junk) c = random() % 3 == 0 ? '\0' : static_cast<char>(random() % 256);
    for (std::size_t i = 0; i + 1 < junk.size(); ++i)
        if (junk[i] == '=' && junk[i + 1] == '"') junk[i] = '-';  // no accidental entries
    return junk;
}

std::string Entry(const char* name, const char* value) { return std::string(name) + "=\"" + value + "\""; }

std::string FullTrack(const char* aircraft, const char* labels, const char* external, const char* map,
                      const char* filter) {
    return Junk(300) + Entry("AircraftSwitching", aircraft) + Junk(40000, 2) + Entry("ExternalLabels", labels) +
           Junk(50, 3) + Entry("ExternalView", external) + std::string(5, '\0') + Entry("AwacsView", map) +
           Junk(70, 4) + Entry("AwacsViewFilter", filter) + Junk(200, 5);
}

const QStringList kBoxes = {"CB_Aircraftswitching", "CB_Labels",          "CB_ExternalViews",   "CB_MapView",
                            "CB_ViewsFilterMy",     "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"};

void WindowDriver::Start() {
    kesp::app::InitialiseApplication(*qApp);
    kesp::app::SetErrorBoxHook([this](QMessageBox& box) {
        errorTitle = box.windowTitle();
        if (box.icon() != QMessageBox::Critical || box.standardButtons() != QMessageBox::Ok)
            errors << "(not an error box with an OK button)";
        errors << box.text();
    });
}

void WindowDriver::BeforeEach() {
    errors.clear();
    kesp::sys::faults::Disarm();
}

void WindowDriver::AfterEach() {
    form.reset();
    TKESPMainForm::SetOpenDialogHook({});
    kesp::sys::faults::Disarm();
}

void WindowDriver::NewWindow(const std::optional<QString>& argument) {
    form = std::make_unique<TKESPMainForm>();
    kesp::app::Guarded([&] { form->FormCreate(argument); });
    form->show();
}

Shown WindowDriver::Read() {
    Shown shown;
    for (const QString& name : kBoxes) {
        auto* box = Find<QCheckBox>(name);
        if (box->isChecked()) shown.ticked << name;
        if (box->isEnabled()) shown.enabled << name;
    }
    if (Find<QGroupBox>("GB_Mapviewfilter")->isEnabled()) shown.enabled << "GB_Mapviewfilter";
    for (const char* name : {"BT_Open", "BT_Save"})
        if (Find<QPushButton>(name)->isEnabled()) shown.enabled << name;
    shown.status = Find<QStatusBar>("StatusBar1")->currentMessage();
    return shown;
}

void WindowDriver::Click(const QString& name) {
    QWidget* widget = Find<QWidget>(name);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

void WindowDriver::Open(const QString& path) {
    TKESPMainForm::SetOpenDialogHook([&](QFileDialog&) { return std::optional<QString>(path); });
    Click("BT_Open");
    TKESPMainForm::SetOpenDialogHook({});
}
