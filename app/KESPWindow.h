// The Qt window: builds its controls from the window's control table,
// passes their events to the form logic and draws what the logic decided.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KESPForm.h"

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QFileDialog;
class QMimeData;

// The open dialog: the system's file dialog as Qt shows it.
class TQtOpenDialog : public kesp::form::OpenDialog {
public:
    explicit TQtOpenDialog(QWidget* owner);
    std::vector<std::string> Choose(const std::string& title) override;

    // Tests choose files, or cancel, here instead of on a screen; the hook
    // gets the dialog as it would be shown and returns the chosen paths,
    // none for a cancel.
    using Hook = std::function<QStringList(QFileDialog&)>;
    static void SetHook(Hook hook);

private:
    QWidget* owner_;
    QString chosenLast_;  // each showing starts here (the first of several), even after a cancelled one
};

// The track list's rows as the form logic made them, for a table view.
class TTrackListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Takes the logic's rows; the view is told only when they changed.
    void SetRows(std::vector<kesp::form::TrackRow> rows);
    const std::vector<kesp::form::TrackRow>& Rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<kesp::form::TrackRow> rows_;
};

// The table view of the track list; Delete takes the selected tracks out.
class TTrackListView : public QTableView {
    Q_OBJECT

public:
    using QTableView::QTableView;

signals:
    void deletePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TKESPQtWindow : public QWidget {
    Q_OBJECT

public:
    explicit TKESPQtWindow(QWidget* parent = nullptr);
    // The list goes first, while the logic its last signals reach still stands.
    ~TKESPQtWindow() override;

    // Start-up: the command-line arguments, as the system gave their bytes.
    void FormCreate(const std::vector<std::string>& arguments);

    const TKESPMainForm& logic() const { return form_; }

protected:
    // Local files dropped on the window open as if chosen in the dialog;
    // anything else is refused, and the cursor says so.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Runs one event through the form logic and the error boundary.
    void Run(const std::function<void()>& handler);
    void CopyTicksIn();
    void Draw();
    void DrawTrackList();
    void MakeTrackList(QWidget* previousTabStop);
    QWidget* Widget(kesp::form::ControlId id) const { return controls_[kesp::form::IndexOf(id)]; }

    // Each control of the table, at its place in the table; Qt's parents own them.
    std::array<QWidget*, kesp::form::kControls.size()> controls_{};
    TTrackListModel trackRows_;
    TTrackListView* trackList_ = nullptr;  // the window owns it
    TQtOpenDialog dialog_;
    TKESPMainForm form_;
};
