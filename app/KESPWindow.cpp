#include "KESPWindow.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGroupBox>
#include <QStatusBar>

#include "KESPApplication.h"
#include "KESPVersion.h"
#include "ui_KESPWindow.h"

namespace {

TQtOpenDialog::Hook openDialogHook;

QFont WindowFont() {
    const QString classic = QStringLiteral("MS Sans Serif");
    QFont font = QFontDatabase::families().contains(classic) ? QFont(classic)
                                                             : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(11);
    return font;
}

// Names are the system's bytes; Qt shows them decoded.
QString Shown(const std::string& text) { return QFile::decodeName(QByteArray::fromStdString(text)); }

}  // namespace

TQtOpenDialog::TQtOpenDialog(QWidget* owner) : owner_(owner) {}

void TQtOpenDialog::SetHook(Hook hook) { openDialogHook = std::move(hook); }

std::optional<std::string> TQtOpenDialog::Choose(const std::string& title) {
    // Made anew for each showing, so that it starts from the path chosen
    // last and not from wherever a cancelled showing was left.
    QFileDialog OpenDialog1(owner_);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setNameFilter(QStringLiteral("LOMAC track file (*.trk)"));
    OpenDialog1.setDefaultSuffix(QStringLiteral("trk"));
    OpenDialog1.setFileMode(QFileDialog::ExistingFile);
    OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1.setSizeGripEnabled(true);
    OpenDialog1.setWindowTitle(QString::fromStdString(title));
    if (!chosenLast_.isEmpty()) {
        OpenDialog1.setDirectory(QFileInfo(chosenLast_).absolutePath());
        OpenDialog1.selectFile(chosenLast_);
    }
    std::optional<QString> chosen;
    if (openDialogHook) {
        chosen = openDialogHook(OpenDialog1);
    } else if (OpenDialog1.exec() == QDialog::Accepted && !OpenDialog1.selectedFiles().isEmpty()) {
        chosen = OpenDialog1.selectedFiles().constFirst();
    }
    if (!chosen) return std::nullopt;
    chosenLast_ = *chosen;
    return QFile::encodeName(*chosen).toStdString();
}

TKESPQtWindow::TKESPQtWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      ui(new Ui::TKESPQtWindow),
      dialog_(this),
      form_(dialog_) {
    setFont(WindowFont());
    ui->setupUi(this);
    setWindowTitle(QString::fromLatin1(kesp::kWindowTitle));
    setFixedSize(192, 277);
    move(228, 126);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    Draw();

    setAcceptDrops(true);
    connect(ui->BT_Open, &QPushButton::clicked, this, [this] { Run([this] { form_.BT_OpenClick(); }); });
    connect(ui->BT_Save, &QPushButton::clicked, this, [this] { Run([this] { form_.BT_SaveClick(); }); });
    // A tick set by a load reaches the group through the logic itself.
    connect(ui->CB_MapView, &QCheckBox::clicked, this, [this] { Run([this] { form_.CB_MapViewClick(); }); });
}

TKESPQtWindow::~TKESPQtWindow() { delete ui; }

void TKESPQtWindow::FormCreate(const std::optional<std::string>& firstArgument) {
    CopyTicksIn();
    const auto error = kesp::form::Guarded([&] { form_.FormCreate(firstArgument); });
    Draw();
    if (error) kesp::app::ShowError(Shown(*error));
}

void TKESPQtWindow::Run(const std::function<void()>& handler) {
    CopyTicksIn();
    const auto error = kesp::form::Guarded(handler);
    // Drawn first, so that a load that stopped part-way shows what it did.
    Draw();
    if (error) kesp::app::ShowError(Shown(*error));
}

namespace {
std::optional<std::string> DroppedTrack(const QMimeData* data) {
    std::vector<std::optional<std::string>> items;
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            items.push_back(url.isLocalFile() ? std::optional<std::string>(QFile::encodeName(url.toLocalFile()).toStdString())
                                              : std::nullopt);
    return kesp::form::DroppedTrack(items);
}
}  // namespace

void TKESPQtWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppedTrack(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void TKESPQtWindow::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppedTrack(event->mimeData())) event->acceptProposedAction();
    else event->ignore();
}

void TKESPQtWindow::dropEvent(QDropEvent* event) {
    const std::optional<std::string> track = DroppedTrack(event->mimeData());
    if (!track) return event->ignore();
    event->acceptProposedAction();
    Run([&] { form_.FileDropped(*track); });
}

void TKESPQtWindow::CopyTicksIn() {
    kesp::form::View& view = form_.view;
    view.CB_Aircraftswitching.ticked = ui->CB_Aircraftswitching->isChecked();
    view.CB_Labels.ticked = ui->CB_Labels->isChecked();
    view.CB_ExternalViews.ticked = ui->CB_ExternalViews->isChecked();
    view.CB_MapView.ticked = ui->CB_MapView->isChecked();
    view.CB_ViewsFilterMy.ticked = ui->CB_ViewsFilterMy->isChecked();
    view.CB_ViewsFilterAllied.ticked = ui->CB_ViewsFilterAllied->isChecked();
    view.CB_ViewsFilterEnemy.ticked = ui->CB_ViewsFilterEnemy->isChecked();
}

void TKESPQtWindow::Draw() {
    const kesp::form::View& view = form_.view;
    const std::pair<QCheckBox*, const kesp::form::Control*> boxes[] = {
        {ui->CB_Aircraftswitching, &view.CB_Aircraftswitching}, {ui->CB_Labels, &view.CB_Labels},
        {ui->CB_ExternalViews, &view.CB_ExternalViews},         {ui->CB_MapView, &view.CB_MapView},
        {ui->CB_ViewsFilterMy, &view.CB_ViewsFilterMy},         {ui->CB_ViewsFilterAllied, &view.CB_ViewsFilterAllied},
        {ui->CB_ViewsFilterEnemy, &view.CB_ViewsFilterEnemy},
    };
    for (const auto& [box, control] : boxes) {
        box->setChecked(control->ticked);
        box->setEnabled(control->enabled);
        box->setToolTip(Shown(control->hint));
    }
    // A disabled group makes its boxes unusable as well.
    ui->GB_Mapviewfilter->setEnabled(view.GB_Mapviewfilter.enabled);
    ui->GB_Mapviewfilter->setToolTip(Shown(view.GB_Mapviewfilter.hint));
    ui->BT_Open->setEnabled(view.BT_Open.enabled);
    ui->BT_Save->setEnabled(view.BT_Save.enabled);
    ui->StatusBar1->showMessage(Shown(view.StatusBar1));
}
