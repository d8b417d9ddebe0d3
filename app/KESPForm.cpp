#include "KESPForm.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QStatusBar>

#include "KESPApplication.h"
#include "MarkerScanner.h"
#include "ui_KESPForm.h"

QString TrackFileName;
std::int32_t AircraftSwitchingPos = -1;
std::int32_t LabelsPos = -1;
std::int32_t ExternalViewsPos = -1;
std::int32_t MapViewsPos = -1;
std::int32_t ViewFiltersPos = -1;

namespace {

TKESPMainForm::OpenDialogHook openDialogHook;

// Names reach the file layer in the system's encoding.
std::string Encoded(const QString& fileName) { return QFile::encodeName(fileName).toStdString(); }

// The text after the last path separator or drive colon.
QString FileNamePart(const QString& path) {
    const auto cut = std::max({path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')),
                               path.lastIndexOf(QLatin1Char('/'))});
    return path.mid(cut + 1);
}

QFont WindowFont() {
    const QString classic = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(classic) ? QFont(classic)
                                                             : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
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
    connect(ui->CB_MapView, &QCheckBox::toggled, this, [this] { Guarded([this] { CB_MapViewClick(); }); });
}

TKESPMainForm::~TKESPMainForm() { delete ui; }

void TKESPMainForm::SetOpenDialogHook(OpenDialogHook hook) { openDialogHook = std::move(hook); }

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
    if (!chosen) return;
    OpenDialog1->selectFile(*chosen);  // the next showing starts from here
    TrackFileName = *chosen;
    ui->BT_Save->setEnabled(false);
    ReadOptionsFromFile();
}

void TKESPMainForm::CB_MapViewClick() { ui->GB_Mapviewfilter->setEnabled(ui->CB_MapView->isChecked()); }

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
    ViewFiltersPos = -1;
    ShowFileName(QString());

    for (Option option : flags) {
        FlagOption flag = Flag(option);
        const std::int32_t p = ScanFile(TrackFileName, QString::fromLatin1(flag.entry.marker), false);
        if (p < 0) continue;
        kesp::ValueShape shape{};
        const bool value = GetOption(TrackFileName, p + flag.entry.markerLength(), &shape);
        flag.box->setChecked(value);
        // Only a single-character value can be rewritten without breaking
        // the entry; any other is shown but left alone.
        if (shape == kesp::ValueShape::SingleCharacter) {
            flag.box->setEnabled(true);
            flag.position = p;
        } else {
            flag.box->setToolTip(QString::fromLatin1(kesp::DescribeShape(shape)));
        }
        ui->BT_Save->setEnabled(true);
        if (option == Option::MapView) ui->GB_Mapviewfilter->setEnabled(ui->CB_MapView->isChecked());
    }

    const kesp::Entry& filter = kesp::EntryFor(Option::MapViewFilter);
    const std::int32_t p = ScanFile(TrackFileName, QString::fromLatin1(filter.marker), false);
    if (p < 0) return;
    kesp::ValueShape shape{};
    const kesp::ViewFilter v = kesp::FilterFromDigit(GetValue(TrackFileName, p + filter.markerLength(), &shape));
    ui->CB_ViewsFilterMy->setChecked(v.myPlane);
    ui->CB_ViewsFilterAllied->setChecked(v.allied);
    ui->CB_ViewsFilterEnemy->setChecked(v.enemy);
    if (shape == kesp::ValueShape::SingleCharacter)
        ViewFiltersPos = p;
    else
        ui->GB_Mapviewfilter->setToolTip(QString::fromLatin1(kesp::DescribeShape(shape)));
    ui->BT_Save->setEnabled(true);
}

void TKESPMainForm::BT_SaveClick() {
    using kesp::Option;
    // Nothing is written unless every entry to be written still stands
    // where the load found it: the track may have been recorded anew.
    std::vector<kesp::EntryAt> planned;
    for (Option option : {Option::AircraftSwitching, Option::Labels, Option::ExternalViews, Option::MapView}) {
        const FlagOption flag = Flag(option);
        if (flag.box->isEnabled()) planned.push_back({&flag.entry, flag.position});
    }
    if (ViewFiltersPos >= 0) planned.push_back({&kesp::EntryFor(Option::MapViewFilter), ViewFiltersPos});
    kesp::CheckEntriesUnchanged(Encoded(TrackFileName), planned);

    if (ui->CB_Aircraftswitching->isEnabled()) SetAircraftSwitching(ui->CB_Aircraftswitching->isChecked());
    if (ui->CB_Labels->isEnabled()) SetLabels(ui->CB_Labels->isChecked());
    if (ui->CB_ExternalViews->isEnabled()) SetExternalViews(ui->CB_ExternalViews->isChecked());
    if (ui->CB_MapView->isEnabled()) SetMapViews(ui->CB_MapView->isChecked());
    if (ViewFiltersPos >= 0)
        SetViewFilters(ui->CB_ViewsFilterMy->isChecked(), ui->CB_ViewsFilterAllied->isChecked(),
                       ui->CB_ViewsFilterEnemy->isChecked());
    ShowFileName(QStringLiteral("Saved "));
}

std::int32_t TKESPMainForm::ScanFile(const QString& FileName, const QString& Pattern, bool MatchCase) {
    return kesp::ScanFile(Encoded(FileName), Pattern.toStdString(), MatchCase);
}

bool TKESPMainForm::GetOption(const QString& FileName, std::int32_t Position, kesp::ValueShape* Shape) {
    return kesp::GetOption(Encoded(FileName), Position, Shape);
}

std::int32_t TKESPMainForm::GetValue(const QString& FileName, std::int32_t Position, kesp::ValueShape* Shape) {
    return kesp::GetValue(Encoded(FileName), Position, Shape);
}

void TKESPMainForm::SetOption(const QString& FileName, std::int32_t Position, bool Value, std::string_view Guard) {
    kesp::SetOption(Encoded(FileName), Position, Value, Guard);
}

void TKESPMainForm::SetValue(const QString& FileName, std::int32_t Position, std::int32_t Value,
                             std::string_view Guard) {
    kesp::SetValue(Encoded(FileName), Position, Value, Guard);
}

// Each writer puts its value byte right after its entry's marker, at the
// position the last load found.
void TKESPMainForm::WriteFlag(kesp::Option option, bool value) {
    const FlagOption flag = Flag(option);
    SetOption(TrackFileName, flag.position + flag.entry.markerLength(), value, flag.entry.marker);
}

void TKESPMainForm::SetAircraftSwitching(bool Value) { WriteFlag(kesp::Option::AircraftSwitching, Value); }

void TKESPMainForm::SetLabels(bool Value) { WriteFlag(kesp::Option::Labels, Value); }

void TKESPMainForm::SetExternalViews(bool Value) { WriteFlag(kesp::Option::ExternalViews, Value); }

void TKESPMainForm::SetMapViews(bool Value) { WriteFlag(kesp::Option::MapView, Value); }

void TKESPMainForm::SetViewFilters(bool MyPlane, bool Allied, bool Enemy) {
    const kesp::Entry& filter = kesp::EntryFor(kesp::Option::MapViewFilter);
    SetValue(TrackFileName, ViewFiltersPos + filter.markerLength(), kesp::DigitFromFilter({MyPlane, Allied, Enemy}),
             filter.marker);
}
