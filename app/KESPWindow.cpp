/*
 * Puts Qt widgets in front of the form logic in form_, which decides what each event means. An
 * event copies the ticks from the check boxes into form_.view, runs one handler of the logic,
 * redraws the widgets from the view and last shows any error. Clicks, header clicks, list
 * selections, the Delete key and drops all take that path through Run. The track list is a table
 * over a copy of the logic's rows, and its selection is set anew at each redraw. Paths travel as
 * the system's bytes and are decoded only for display.
 */
#include "KESPWindow.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QUrl>

#include "KESPApplication.h"
#include "KESPVersion.h"

namespace {

// One hook serves all dialogs. An empty list from it counts as a cancelled showing.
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

// What the status line keeps of its width beside its message.
constexpr int kStatusLinePadding = 18;

QRect Rect(const kesp::form::Place& place) { return {place.left, place.top, place.width, place.height}; }

// Builds the widget for one row of the control table, owned by its parent. Every ControlKind needs
// a case here, since the pointer is used right after the switch.
QWidget* MakeControl(const kesp::form::ControlRow& row, QWidget* parent) {
    using kesp::form::ControlKind;
    const QString caption = QString::fromUtf8(row.caption);
    QWidget* control = nullptr;
    switch (row.kind) {
    case ControlKind::CheckBox: control = new QCheckBox(caption, parent); break;
    case ControlKind::GroupBox: control = new QGroupBox(caption, parent); break;
    case ControlKind::Button: {
        // Neither button is a default one: Enter presses nothing.
        auto* button = new QPushButton(caption, parent);
        button->setAutoDefault(false);
        control = button;
        break;
    }
    case ControlKind::StatusLine: {
        auto* line = new QStatusBar(parent);
        line->setSizeGripEnabled(false);
        control = line;
        break;
    }
    }
    control->setObjectName(QString::fromUtf8(row.name));
    control->setGeometry(Rect(row.place));
    return control;
}

}  // namespace

TQtOpenDialog::TQtOpenDialog(QWidget* owner) : owner_(owner) {}

void TQtOpenDialog::SetHook(Hook hook) { openDialogHook = std::move(hook); }

// Returns the chosen paths in the system's encoding, or an empty vector when the dialog is
// cancelled; the remembered path then stays as it was.
std::vector<std::string> TQtOpenDialog::Choose(const std::string& title) {
    // Made anew for each showing, so that it starts from the path chosen
    // last and not from wherever a cancelled showing was left.
    QFileDialog OpenDialog1(owner_);
    OpenDialog1.setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1.setNameFilter(QStringLiteral("LOMAC track file (*.trk)"));
    OpenDialog1.setDefaultSuffix(QStringLiteral("trk"));
    OpenDialog1.setFileMode(QFileDialog::ExistingFiles);
    OpenDialog1.setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1.setSizeGripEnabled(true);
    OpenDialog1.setWindowTitle(QString::fromStdString(title));
    if (!chosenLast_.isEmpty()) {
        OpenDialog1.setDirectory(QFileInfo(chosenLast_).absolutePath());
        OpenDialog1.selectFile(chosenLast_);
    }
    QStringList chosen;
    if (openDialogHook)
        chosen = openDialogHook(OpenDialog1);
    else if (OpenDialog1.exec() == QDialog::Accepted)
        chosen = OpenDialog1.selectedFiles();
    if (chosen.isEmpty()) return {};
    // Of several chosen files the first is remembered, and the next showing opens in its folder
    // with it selected.
    chosenLast_ = chosen.constFirst();
    std::vector<std::string> paths;
    for (const QString& path : chosen) paths.push_back(QFile::encodeName(path).toStdString());
    return paths;
}

TKESPQtWindow::TKESPQtWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dialog_(this),
      form_(dialog_) {
    using kesp::form::ControlId;
    setObjectName(QStringLiteral("KESPMainForm"));
    setFont(WindowFont());
    setWindowTitle(QString::fromLatin1(kesp::kWindowTitle));
    setFixedSize(kesp::form::kWindowPlace.width, kesp::form::kWindowPlace.height);
    move(kesp::form::kWindowPlace.left, kesp::form::kWindowPlace.top);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    // Made in tab order, the group before its boxes; Tab walks the order
    // of making.
    QWidget* previous = nullptr;
    for (const kesp::form::ControlRow* row : kesp::form::InTabOrder()) {
        // A box inside the group looks up the group as its parent, so the group's row has to come
        // earlier in the order.
        QWidget* control = MakeControl(*row, row->inGroup ? Widget(ControlId::GB_Mapviewfilter) : this);
        controls_[kesp::form::IndexOf(row->id)] = control;
        // Controls that Tab does not reach are left out of the chain. Afterwards previous holds
        // the last tab stop, behind which MakeTrackList places the list.
        if (control->focusPolicy() & Qt::TabFocus) {
            if (previous) setTabOrder(previous, control);
            previous = control;
        }
        // Every click reaches the logic; a tick set by a load reaches the
        // group through the logic itself.
        if (auto* button = qobject_cast<QAbstractButton*>(control))
            connect(button, &QAbstractButton::clicked, this,
                    [this, id = row->id] { Run([this, id] { form_.ControlClicked(id); }); });
    }
    // The list must exist before the first Draw, which ends by using trackList_.
    MakeTrackList(previous);
    Draw();
    setAcceptDrops(true);
}

void TTrackListModel::SetRows(std::vector<kesp::form::TrackRow> rows) {
    // A model reset makes the view drop its selection and current cell, so it is spared when the
    // rows are equal, as after an event that did not touch the list.
    if (rows == rows_) return;
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int TTrackListModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invalid root index has rows, and a cell has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TTrackListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(kesp::form::kTrackColumns.size());
}

QVariant TTrackListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const kesp::form::TrackRow& row = rows_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    if (role == Qt::DisplayRole) return Shown(row.texts[column]);
    // Only the name column carries the full path as its tooltip.
    if (role == Qt::ToolTipRole && column == kesp::form::kNameColumn) return Shown(row.path);
    return {};
}

QVariant TTrackListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromUtf8(kesp::form::kTrackColumns[static_cast<std::size_t>(section)]);
}

void TTrackListView::keyPressEvent(QKeyEvent* event) {
    // Delete is taken before the table sees it and becomes a signal; all other keys keep their
    // usual effect in the table.
    if (event->matches(QKeySequence::Delete)) return emit deletePressed();
    QTableView::keyPressEvent(event);
}

void TKESPQtWindow::MakeTrackList(QWidget* previousTabStop) {
    trackList_ = new TTrackListView(this);
    trackList_->setObjectName(QString::fromUtf8(kesp::form::kTrackList.name));
    // setModel gives the view a new selection model, so it has to come before the connection to
    // selectionChanged below.
    trackList_->setModel(&trackRows_);
    trackList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    trackList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    trackList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    trackList_->setWordWrap(false);
    trackList_->verticalHeader()->hide();
    trackList_->horizontalHeader()->setSectionsClickable(true);
    trackList_->setGeometry(Rect(kesp::form::kTrackList.place));
    trackList_->hide();
    // The list starts hidden and out of the Tab order; DrawTrackList changes both once the logic
    // has rows to show.
    trackList_->setFocusPolicy(Qt::NoFocus);
    setTabOrder(previousTabStop, trackList_);
    // The logic sorts: a click on a header is an event of its own.
    connect(trackList_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        Run([this, column] { form_.TrackColumnClicked(static_cast<std::size_t>(column)); });
    });
    // The logic is sent the whole selection each time, not the difference, so it needs no memory
    // of earlier signals. The redraw that follows sets the selection with signals blocked, which
    // keeps this from calling itself.
    connect(trackList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        std::vector<std::size_t> rows;
        for (const QModelIndex& index : trackList_->selectionModel()->selectedRows())
            rows.push_back(static_cast<std::size_t>(index.row()));
        Run([this, rows] { form_.SelectRows(rows); });
    });
    connect(trackList_, &TTrackListView::deletePressed, this, [this] { Run([this] { form_.RemoveSelectedTracks(); }); });
}

// The list is a child widget and would be deleted only by QWidget's destructor, after the member
// trackRows_ is gone. Deleting it here keeps the view from outliving its model.
TKESPQtWindow::~TKESPQtWindow() { delete trackList_; }

void TKESPQtWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!trackList_) return;
    // The list takes what the window gains; the controls stay where they are.
    const kesp::form::Place& list = kesp::form::kTrackList.place;
    const kesp::form::Place& window = kesp::form::kWindowWithListPlace;
    // The gaps to the right and below are taken from the table's own measures. If the window were
    // 500 wide with a list at 200 of width 290, the margin would be 10, and at 600 the list would
    // get 390. It never shrinks below its size in the table.
    const int margin = window.width - list.left - list.width;
    trackList_->setGeometry(list.left, list.top, std::max(width() - list.left - margin, list.width),
                            std::max(height() - list.top - (window.height - list.top - list.height), list.height));
}

// main calls this before it shows the window, so the box for an error in the first load appears
// ahead of the window.
void TKESPQtWindow::FormCreate(const std::vector<std::string>& arguments) {
    CopyTicksIn();
    const auto error = kesp::form::Guarded([&] { form_.FormCreate(arguments); });
    Draw();
    if (error) kesp::app::ShowError(Shown(*error));
}

void TKESPQtWindow::Run(const std::function<void()>& handler) {
    // The logic works on form_.view and not on the widgets, so the user's ticks have to be copied
    // in before the handler reads them.
    CopyTicksIn();
    const auto error = kesp::form::Guarded(handler);
    // Drawn first, so that a load that stopped part-way shows what it did.
    Draw();
    if (error) kesp::app::ShowError(Shown(*error));
}

namespace {
std::vector<std::string> DroppedTracks(const QMimeData* data) {
    std::vector<std::optional<std::string>> items;
    // An item that is no local file is kept as an empty entry, not dropped, so the form logic can
    // judge the drop as a whole: two files and a web link make three items, one of them empty.
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            items.push_back(url.isLocalFile() ? std::optional<std::string>(QFile::encodeName(url.toLocalFile()).toStdString())
                                              : std::nullopt);
    return kesp::form::DroppedTracks(items);
}
}  // namespace

void TKESPQtWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedTracks(event->mimeData()).empty()) event->acceptProposedAction();
    else event->ignore();
}

void TKESPQtWindow::dragMoveEvent(QDragMoveEvent* event) {
    // The pointer's position plays no part; the answer is that of dragEnterEvent, decided by the
    // dragged items alone.
    if (!DroppedTracks(event->mimeData()).empty()) event->acceptProposedAction();
    else event->ignore();
}

void TKESPQtWindow::dropEvent(QDropEvent* event) {
    const std::vector<std::string> tracks = DroppedTracks(event->mimeData());
    if (tracks.empty()) return event->ignore();
    event->acceptProposedAction();
    // The reference to tracks is good because Run finishes the handler before it returns.
    Run([&] { form_.FileDropped(tracks); });
}

// A box the logic shows mixed is the logic's to change: a click on it
// reaches the logic as a click.
void TKESPQtWindow::CopyTicksIn() {
    for (const kesp::form::ControlRow& row : kesp::form::kControls) {
        // This test comes before the state is used: a row without one, such as the status line,
        // has no Control to refer to.
        if (row.kind != kesp::form::ControlKind::CheckBox) continue;
        kesp::form::Control& box = form_.view.*row.state;
        if (!box.mixed) box.ticked = static_cast<QCheckBox*>(Widget(row.id))->isChecked();
    }
}

// Redraws every control from the view, whichever of them changed. Setting a tick here emits no
// clicked signal, and that is the only button signal connected, so a redraw does not start another
// Run.
void TKESPQtWindow::Draw() {
    const kesp::form::View& view = form_.view;
    for (const kesp::form::ControlRow& row : kesp::form::kControls) {
        QWidget* widget = Widget(row.id);
        // A row without a state is taken to be the status line and cast to it unchecked, so no
        // other kind of control may lack one.
        if (!row.state) {
            // A long name is shortened in its middle, and whole in the tooltip.
            auto* line = static_cast<QStatusBar*>(widget);
            const QFontMetrics metrics(line->font());
            const int room = line->width() - kStatusLinePadding;
            const std::string shown = kesp::form::ShortenedInTheMiddle(
                view.StatusBar1, [&](const std::string& text) { return metrics.horizontalAdvance(Shown(text)) <= room; });
            line->showMessage(Shown(shown));
            line->setToolTip(shown == view.StatusBar1 ? QString() : Shown(view.StatusBar1));
            continue;
        }
        const kesp::form::Control& control = view.*row.state;
        // A disabled group makes its boxes unusable as well.
        widget->setEnabled(control.enabled);
        widget->setToolTip(Shown(control.hint));
        if (row.kind == kesp::form::ControlKind::CheckBox) {
            // Only a mixed box has the third state, so that a click on a
            // ticked one clears it.
            auto* box = static_cast<QCheckBox*>(widget);
            box->setTristate(control.mixed);
            // Mixed takes precedence: whatever ticked says, such a box is drawn partially checked.
            box->setCheckState(control.mixed ? Qt::PartiallyChecked : control.ticked ? Qt::Checked : Qt::Unchecked);
        }
    }
    DrawTrackList();
}

void TKESPQtWindow::DrawTrackList() {
    std::vector<kesp::form::TrackRow> rows = form_.TrackRows();
    const bool shown = !rows.empty();
    // isVisibleTo asks whether the list would show if the window did. isVisible would be false for
    // as long as the window is not yet shown, as in the constructor and in FormCreate.
    if (shown != trackList_->isVisibleTo(this)) {
        // With one track the window is the fixed one of old, and the list
        // takes no part in Tab; with more it grows by the list and can be
        // resized, down to that size.
        const kesp::form::Place& window = shown ? kesp::form::kWindowWithListPlace : kesp::form::kWindowPlace;
        if (shown) {
            // setFixedSize had set both the minimum and the maximum, so both are replaced before
            // resize, which would otherwise be held to the old size.
            setMinimumSize(window.width, window.height);
            setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
            resize(window.width, window.height);
        } else {
            setFixedSize(window.width, window.height);
        }
        trackList_->setFocusPolicy(shown ? Qt::StrongFocus : Qt::NoFocus);
        trackList_->setVisible(shown);
    }
    // The rows go in before the selection is set, because a model reset clears the selection.
    trackRows_.SetRows(std::move(rows));
    // Without the blocker, the select call below would report a change to the logic, which would
    // run and draw again. It also silences the view's own link to the selection model, so the
    // viewport is told to repaint by hand further down.
    const QSignalBlocker quiet(trackList_->selectionModel());
    QItemSelection selection;
    for (std::size_t i = 0; i < trackRows_.Rows().size(); ++i)
        if (trackRows_.Rows()[i].selected) {
            // The range spans from the first column to the last, since selectedRows reports a row
            // only when all its cells are selected.
            const int row = static_cast<int>(i);
            selection.select(trackRows_.index(row, 0), trackRows_.index(row, trackRows_.columnCount() - 1));
        }
    // With no row marked the selection is empty, and this call just clears what was selected
    // before.
    trackList_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    trackList_->viewport()->update();
    QHeaderView* header = trackList_->horizontalHeader();
    const kesp::form::TrackSort& sort = form_.Sort();
    // The header only displays the order, as the rows arrive already sorted. Without a sort column
    // the arrow is hidden and its last place does not matter.
    header->setSortIndicatorShown(sort.column.has_value());
    if (sort.column)
        header->setSortIndicator(static_cast<int>(*sort.column), sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
