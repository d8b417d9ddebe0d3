/*
 * Loads five option values from a track file into check boxes and writes the editable ones back in
 * place. A load clears what the previous one left, finds each entry's marker, reads the value byte
 * behind it and records the marker's position and that byte. A save goes by those records: it
 * plans the new bytes, checks every planned entry against the file, then writes and commits
 * through a single writer. The path and positions are globals while the expected bytes belong to
 * the window, so a load has to fill both before a save has anything to write.
 */
#include "KESPForm.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QStatusBar>

#include "FileError.h"
#include "KESPApplication.h"
#include "MarkerScanner.h"
#include "ui_KESPForm.h"

QString TrackFileName;
// Each position is where an entry's marker starts, not where its value stands; the value lies
// markerLength() further on. -1 means the last load found no entry, or one whose value may not be
// rewritten.
std::int32_t AircraftSwitchingPos = -1;
std::int32_t LabelsPos = -1;
std::int32_t ExternalViewsPos = -1;
std::int32_t MapViewsPos = -1;
// A save tests the sign of this one instead of looking at the filter boxes, because those stay
// usable when the track has no filter entry.
std::int32_t ViewFiltersPos = -1;

namespace {

// Shared by all instances of the form; while it is empty the real dialog is shown.
TKESPMainForm::OpenDialogHook openDialogHook;

// Names reach the file layer in the system's encoding.
std::string Encoded(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

// The text after the last path separator or drive colon.
QString FileNamePart(const QString& path) {
    // lastIndexOf gives -1 for a separator that is absent, so a bare name has cut = -1 and mid(0)
    // returns it whole. For C:\a\b.trk the cut is 4 and mid(5) gives b.trk.
    const auto cut = std::max({path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')),
                               path.lastIndexOf(QLatin1Char('/'))});
    return path.mid(cut + 1);
}

QFont WindowFont() {
    const QString classic = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(classic) ? QFont(classic)
                                                             : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // Set in pixels, not points, so that the text does not grow with the screen's DPI inside a
    // window of fixed pixel size.
    font.setPixelSize(11);
    return font;
}

}  // namespace

TKESPMainForm::TKESPMainForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TKESPMainForm),
      OpenDialog1(new QFileDialog(this)) {
    setFont(WindowFont());
    ui->setupUi(this);
    setFixedSize(192, 277);
    move(228, 126);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setNameFilter(QStringLiteral("LOMAC track file (*.trk)"));
    OpenDialog1->setDefaultSuffix(QStringLiteral("trk"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setSizeGripEnabled(true);

    using kesp::app::Guarded;
    connect(ui->BT_Open, &QPushButton::clicked, this, [this] { Guarded([this] { BT_OpenClick(); }); });
    connect(ui->BT_Save, &QPushButton::clicked, this, [this] { Guarded([this] { BT_SaveClick(); }); });
    // toggled also fires when a load changes the tick through setChecked, so the group follows
    // both the user and the file. It stays silent when the tick does not change.
    connect(ui->CB_MapView, &QCheckBox::toggled, this, [this] { Guarded([this] { CB_MapViewClick(); }); });
}

// The generated ui object is no QObject and has no parent, so it is deleted by hand; the dialog is
// a child of the window and goes with it.
TKESPMainForm::~TKESPMainForm() { delete ui; }

void TKESPMainForm::SetOpenDialogHook(OpenDialogHook hook) { openDialogHook = std::move(hook); }

// The name is kept even when no such file exists; only the load is skipped then. No argument
// counts as an empty name.
void TKESPMainForm::FormCreate(const std::optional<QString>& firstArgument) {
    TrackFileName = firstArgument.value_or(QString());
    if (kesp::FileExists(Encoded(TrackFileName))) ReadOptionsFromFile();
}

void TKESPMainForm::BT_OpenClick() {
    OpenDialog1->setWindowTitle(QStringLiteral("Open LOMAc track file"));
    std::optional<QString> chosen;
    if (openDialogHook) {
        chosen = openDialogHook(*OpenDialog1);
    } else if (OpenDialog1->exec() == QDialog::Accepted && !OpenDialog1->selectedFiles().isEmpty()) {
        chosen = OpenDialog1->selectedFiles().constFirst();
    }
    // A cancelled dialog leaves the loaded track, its positions and the boxes as they were.
    if (!chosen) return;
    OpenDialog1->selectFile(*chosen);  // the next showing starts from here
    TrackFileName = *chosen;
    // The load never disables this button, it only enables it at the first editable entry.
    // Disabling it here keeps a track without one, or a load that fails before reaching one, from
    // being saved.
    ui->BT_Save->setEnabled(false);
    ReadOptionsFromFile();
}

void TKESPMainForm::CB_MapViewClick() { ui->GB_Mapviewfilter->setEnabled(ui->CB_MapView->isChecked()); }

// Ties an option to its entry, its box and its global position. The position is a reference, so
// assigning to the result's member changes the global itself.
TKESPMainForm::FlagOption TKESPMainForm::Flag(kesp::Option option) {
    using kesp::Option;
    switch (option) {
    case Option::AircraftSwitching: return {kesp::EntryFor(option), ui->CB_Aircraftswitching, AircraftSwitchingPos};
    case Option::Labels: return {kesp::EntryFor(option), ui->CB_Labels, LabelsPos};
    case Option::ExternalViews: return {kesp::EntryFor(option), ui->CB_ExternalViews, ExternalViewsPos};
    case Option::MapView: return {kesp::EntryFor(option), ui->CB_MapView, MapViewsPos};
    case Option::MapViewFilter: break;
    }
    throw std::logic_error("the map view filter is no on/off option");
}

void TKESPMainForm::ShowFileName(const QString& prefix) {
    ui->StatusBar1->showMessage(prefix + FileNamePart(TrackFileName));
}

namespace {

QString Hint(const std::string& text) { return QString::fromLatin1(kesp::AsSentence(text)); }

QString NoEntryHint(const kesp::Entry& entry) {
    // The hint leaves off the marker's last two characters: a marker of 12 characters is named by
    // its first 10.
    const std::string_view name = entry.marker.substr(0, entry.marker.size() - 2);
    return Hint("This track has no \"" + std::string(name) + "\" entry");
}

// The enum's value is the index into expectedBytes_, so the options must keep the values 0 to 4,
// in the order of the entries.
std::size_t IndexOf(kesp::Option option) { return static_cast<std::size_t>(option); }

}  // namespace

void TKESPMainForm::SetFilterBoxesEnabled(bool enabled, const QString& hint) {
    for (QCheckBox* box : {ui->CB_ViewsFilterMy, ui->CB_ViewsFilterAllied, ui->CB_ViewsFilterEnemy}) {
        box->setEnabled(enabled);
        box->setToolTip(hint);
    }
}

// Works in two passes: everything is reset before the file is first read, so an error part-way
// leaves no position or expected byte of the previous track behind for a save to use.
void TKESPMainForm::ReadOptionsFromFile() {
    using kesp::Option;
    const Option flags[] = {Option::AircraftSwitching, Option::Labels, Option::ExternalViews, Option::MapView};
    for (Option option : flags) {
        FlagOption flag = Flag(option);
        flag.box->setEnabled(false);
        flag.box->setToolTip(QString());
        flag.position = -1;
    }
    ui->GB_Mapviewfilter->setEnabled(false);
    ui->GB_Mapviewfilter->setToolTip(QString());
    SetFilterBoxesEnabled(true, QString());
    ViewFiltersPos = -1;
    for (std::string& expected : expectedBytes_) expected.clear();
    ShowFileName(QString());

    for (Option option : flags) {
        FlagOption flag = Flag(option);
        const std::int32_t p = ScanFile(TrackFileName, QString::fromLatin1(flag.entry.marker), false);
        if (p < 0) {
            flag.box->setToolTip(NoEntryHint(flag.entry));
            continue;
        }
        kesp::ValueRead read;
        // The value is read directly behind the marker: a marker of length 12 found at 100 has its
        // value at 112. The byte as it stands in the file comes back through read.
        const bool value = GetOption(TrackFileName, p + flag.entry.markerLength(), &read);
        flag.box->setChecked(value);
        // Only a value this program understands, a single character, may be
        // rewritten; any other is shown as read but left alone.
        const std::string why = kesp::WhyNotEditable(flag.entry, read);
        if (why.empty()) {
            flag.box->setEnabled(true);
            // Position, expected byte and enabled box are set together; BT_SaveClick takes an
            // enabled box as proof that the other two are valid.
            flag.position = p;
            expectedBytes_[IndexOf(option)] = std::string(1, static_cast<char>(read.byte));
            ui->BT_Save->setEnabled(true);
        } else {
            flag.box->setToolTip(Hint(why));
        }
        // Needed beside the toggled signal: if the box was ticked for the last track and is ticked
        // for this one, no signal comes, and the group would stay disabled from the reset above.
        if (option == Option::MapView) ui->GB_Mapviewfilter->setEnabled(ui->CB_MapView->isChecked());
    }

    const kesp::Entry& filter = kesp::EntryFor(Option::MapViewFilter);
    const std::int32_t p = ScanFile(TrackFileName, QString::fromLatin1(filter.marker), false);
    if (p < 0) {
        // The boxes stay usable with Map view, but nothing of them is saved.
        ui->GB_Mapviewfilter->setToolTip(
            Hint("This track has no \"AwacsViewFilter\" entry, so the map view filter is not saved"));
        return;
    }
    kesp::ValueRead read;
    const kesp::ViewFilter v = kesp::FilterFromDigit(GetValue(TrackFileName, p + filter.markerLength(), &read));
    ui->CB_ViewsFilterMy->setChecked(v.myPlane);
    ui->CB_ViewsFilterAllied->setChecked(v.allied);
    ui->CB_ViewsFilterEnemy->setChecked(v.enemy);
    const std::string why = kesp::WhyNotEditable(filter, read);
    if (why.empty()) {
        ViewFiltersPos = p;
        expectedBytes_[IndexOf(Option::MapViewFilter)] = std::string(1, static_cast<char>(read.byte));
        ui->BT_Save->setEnabled(true);
    } else {
        // Whatever Map view says, ticks that would not be saved are not offered.
        ui->GB_Mapviewfilter->setToolTip(Hint(why));
        // Disabling the group alone would not last, since ticking Map view enables it again; the
        // boxes are therefore disabled one by one.
        SetFilterBoxesEnabled(false, Hint(why));
    }
}

void TKESPMainForm::BT_SaveClick() {
    using kesp::Option;
    // The value is the byte as it will stand in the file, kept so that expectedBytes_ can be
    // brought up to date after the write.
    struct Planned {
        Option option;
        std::int32_t markerPosition;
        unsigned char value;
    };
    std::vector<Planned> planned;
    for (Option option : {Option::AircraftSwitching, Option::Labels, Option::ExternalViews, Option::MapView}) {
        const FlagOption flag = Flag(option);
        if (flag.box->isEnabled()) planned.push_back({option, flag.position, kesp::EncodeFlag(flag.box->isChecked())});
    }
    const kesp::ViewFilter filter{ui->CB_ViewsFilterMy->isChecked(), ui->CB_ViewsFilterAllied->isChecked(),
                                  ui->CB_ViewsFilterEnemy->isChecked()};
    // The digit must stay within 0 to 9 to fit the one byte of the entry: 5 is planned as the
    // character '5', not as the number.
    if (ViewFiltersPos >= 0)
        planned.push_back({Option::MapViewFilter, ViewFiltersPos,
                           static_cast<unsigned char>('0' + kesp::DigitFromFilter(filter))});

    // One open for the whole save. Nothing is written unless every entry
    // still stands where the load found it, with the value the load read or
    // this window last wrote: another program may have changed it meanwhile.
    kesp::TrackWriter track(Encoded(TrackFileName));
    // All checks come before the first write, and outside the try block: if one throws,
    // expectedBytes_ stays as it was, because nothing has been written.
    for (const Planned& p : planned)
        track.Check(kesp::EntryFor(p.option), p.markerPosition, expectedBytes_[IndexOf(p.option)]);
    try {
        // These conditions must match the ones that built the plan, or a byte would be written
        // without having been checked.
        if (ui->CB_Aircraftswitching->isEnabled()) SetAircraftSwitching(track, ui->CB_Aircraftswitching->isChecked());
        if (ui->CB_Labels->isEnabled()) SetLabels(track, ui->CB_Labels->isChecked());
        if (ui->CB_ExternalViews->isEnabled()) SetExternalViews(track, ui->CB_ExternalViews->isChecked());
        if (ui->CB_MapView->isEnabled()) SetMapViews(track, ui->CB_MapView->isChecked());
        if (ViewFiltersPos >= 0) SetViewFilters(track, filter.myPlane, filter.allied, filter.enemy);
        track.Commit();
    } catch (...) {
        // Some of the new bytes may stand in the file now, beside old ones.
        for (const Planned& p : planned) expectedBytes_[IndexOf(p.option)] += static_cast<char>(p.value);
        throw;
    }
    // After a commit only the written byte is expected, so the next save needs no new load.
    for (const Planned& p : planned) expectedBytes_[IndexOf(p.option)] = std::string(1, static_cast<char>(p.value));
    ShowFileName(QStringLiteral("Saved "));
}

std::int32_t TKESPMainForm::ScanFile(const QString& FileName, const QString& Pattern, bool MatchCase) {
    // Callers decode the marker as Latin-1 and it is encoded as UTF-8 here; the bytes come out the
    // same only for ASCII markers.
    return kesp::ScanFile(Encoded(FileName), Pattern.toStdString(), MatchCase);
}

bool TKESPMainForm::GetOption(const QString& FileName, std::int32_t Position, kesp::ValueRead* Read) {
    return kesp::GetOption(Encoded(FileName), Position, Read);
}

std::int32_t TKESPMainForm::GetValue(const QString& FileName, std::int32_t Position, kesp::ValueRead* Read) {
    return kesp::GetValue(Encoded(FileName), Position, Read);
}

void TKESPMainForm::SetOption(kesp::TrackWriter& Track, std::int32_t Position, bool Value) {
    kesp::SetOption(Track, Position, Value);
}

void TKESPMainForm::SetValue(kesp::TrackWriter& Track, std::int32_t Position, std::int32_t Value) {
    kesp::SetValue(Track, Position, Value);
}

// Each writer puts its value byte right after its entry's marker, at the
// position the last load found.
void TKESPMainForm::WriteFlag(kesp::TrackWriter& track, kesp::Option option, bool value) {
    const FlagOption flag = Flag(option);
    SetOption(track, flag.position + flag.entry.markerLength(), value);
}

void TKESPMainForm::SetAircraftSwitching(kesp::TrackWriter& Track, bool Value) {
    WriteFlag(Track, kesp::Option::AircraftSwitching, Value);
}

void TKESPMainForm::SetLabels(kesp::TrackWriter& Track, bool Value) { WriteFlag(Track, kesp::Option::Labels, Value); }

void TKESPMainForm::SetExternalViews(kesp::TrackWriter& Track, bool Value) {
    WriteFlag(Track, kesp::Option::ExternalViews, Value);
}

void TKESPMainForm::SetMapViews(kesp::TrackWriter& Track, bool Value) { WriteFlag(Track, kesp::Option::MapView, Value); }

void TKESPMainForm::SetViewFilters(kesp::TrackWriter& Track, bool MyPlane, bool Allied, bool Enemy) {
    const kesp::Entry& filter = kesp::EntryFor(kesp::Option::MapViewFilter);
    // BT_SaveClick plans its byte from the same three ticks through DigitFromFilter; both must
    // keep doing so, or the expected byte would differ from the written one.
    SetValue(Track, ViewFiltersPos + filter.markerLength(), kesp::DigitFromFilter({MyPlane, Allied, Enemy}));
}
