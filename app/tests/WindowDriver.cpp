/*
 * Works the real window for the tests with mouse clicks and key presses, and turns what it shows
 * into plain strings, numbers and flags that can be compared. Hooks answer the open dialog and
 * collect the error boxes, so no test waits for a user. Initialise comes first, then BeforeEach,
 * and StartWith must have made the window before anything is clicked or read; AfterEach destroys
 * it. The window and the collected errors are the state these methods share.
 */
#include "WindowDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QTableView>
#include <QMessageBox>
#include <QStatusBar>
#include <QTest>

#include "KESPApplication.h"
#include "sys/Faults.h"

// May be called again to put this hook back after a test has set its own. The hook keeps a pointer
// to the driver, which must therefore outlive its use.
void WindowDriver::Initialise() {
    kesp::app::InitialiseApplication(*qApp);
    kesp::app::SetErrorBoxHook([this](QMessageBox& box) {
        errorTitle = box.windowTitle();
        // A box of the wrong kind adds an extra line to the errors, so any test that compares the
        // list exactly, or expects it empty, fails without a check of its own.
        if (box.icon() != QMessageBox::Critical || box.standardButtons() != QMessageBox::Ok)
            errors << "(not an error box with an OK button)";
        // With automatic text format, a path containing something like "<b>" could be shown as
        // markup.
        if (box.textFormat() != Qt::PlainText) errors << "(text that may be taken for markup)";
        errors << box.text();
    });
}

void WindowDriver::BeforeEach() {
    errors.clear();
    kesp::sys::faults::Disarm();
}

// Clears the dialog hook too, since a test's hook may refer to locals of a test that has ended,
// and disarms faults left over when a test stopped early.
void WindowDriver::AfterEach() {
    form.reset();
    TQtOpenDialog::SetHook({});
    kesp::sys::faults::Disarm();
}

void WindowDriver::StartWith(const std::vector<std::string>& arguments) {
    // The window is stored before FormCreate runs, so an error hook called during loading can
    // already look into it.
    form = std::make_unique<TKESPQtWindow>();
    form->FormCreate(arguments);
    form->show();
}

// Names come in the order of kControls. A mixed box is listed under mixed and not under ticked,
// and a disabled box still reports its tick.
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

// Plays a user who picks these paths; an empty list is a cancel. The hook holds the paths by
// reference, so it is removed right after the click, together with any hook the test had set
// before.
void WindowDriver::Open(const QStringList& paths) {
    TQtOpenDialog::SetHook([&](QFileDialog&) { return paths; });
    Click(kesp::form::ControlId::BT_Open);
    TQtOpenDialog::SetHook({});
}

kesp::testing::ListShown WindowDriver::ReadList() {
    kesp::testing::ListShown list;
    auto* view = Find<QTableView>(kesp::form::kTrackList.name);
    // A hidden list reads as no rows, whatever its model holds.
    if (!view->isVisible()) return list;
    const QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        std::vector<std::string>& texts = list.rows.emplace_back();
        for (int column = 0; column < model->columnCount(); ++column)
            texts.push_back(model->index(row, column).data().toString().toStdString());
        // The tip of a row is taken from its first column only.
        list.tips.push_back(model->index(row, 0).data(Qt::ToolTipRole).toString().toStdString());
        if (view->selectionModel()->isRowSelected(row)) list.selected.push_back(static_cast<std::size_t>(row));
    }
    return list;
}

kesp::testing::WindowShape WindowDriver::Shape() {
    return {form->width(), form->height(), form->minimumSize() != form->maximumSize(),
            Find<QTableView>(kesp::form::kTrackList.name)->isVisible()};
}

void WindowDriver::ClickListHeader(std::size_t column) {
    auto* view = Find<QTableView>(kesp::form::kTrackList.name);
    const int section = static_cast<int>(column);
    // Brings the column into view first, because the position below is relative to the visible
    // part. It needs at least one row, as an index into an empty model is invalid and scrolls
    // nothing.
    view->scrollTo(view->model()->index(0, section));
    QHeaderView* header = view->horizontalHeader();
    const QPoint middle(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, middle);
}

void WindowDriver::SelectListRows(const std::vector<std::size_t>& rows) {
    auto* view = Find<QTableView>(kesp::form::kTrackList.name);
    view->clearSelection();
    for (std::size_t row : rows) {
        const QModelIndex index = view->model()->index(static_cast<int>(row), 0);
        view->scrollTo(index);
        // Control keeps the rows clicked before selected. The place is worked out after scrolling,
        // when the row is visible.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, view->visualRect(index).center());
    }
}

void WindowDriver::PressInList(kesp::testing::ListKey key) {
    auto* view = Find<QTableView>(kesp::form::kTrackList.name);
    if (key == kesp::testing::ListKey::SelectAll)
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    else
        QTest::keyClick(view, Qt::Key_Delete);
}

// Qt shows a widget's tooltip whether it is enabled or not.
std::vector<std::string> WindowDriver::Hints() {
    std::vector<std::string> hints;
    for (const std::string& name : kesp::testing::kControls)
        hints.push_back(Find<QWidget>(QString::fromStdString(name))->toolTip().toStdString());
    return hints;
}

std::string WindowDriver::StatusTip() { return Find<QStatusBar>("StatusBar1")->toolTip().toStdString(); }
