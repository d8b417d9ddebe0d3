// The main window: loads a track's five options into its check boxes and
// saves them back in place.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "OptionFields.h"

class QCheckBox;
class QFileDialog;

namespace Ui {
class TKESPMainForm;
}

// The window state, shared by the event handlers for the whole run.
extern QString TrackFileName;
extern std::int32_t AircraftSwitchingPos;
extern std::int32_t LabelsPos;
extern std::int32_t ExternalViewsPos;
extern std::int32_t MapViewsPos;
extern std::int32_t ViewFiltersPos;

class TKESPMainForm : public QWidget {
    Q_OBJECT

public:
    explicit TKESPMainForm(QWidget* parent = nullptr);
    ~TKESPMainForm() override;

    // Start-up: loads the track named by `firstArgument` when it is an
    // existing file.
    void FormCreate(const std::optional<QString>& firstArgument);

    void BT_OpenClick();
    void BT_SaveClick();
    void CB_MapViewClick();
    void ReadOptionsFromFile();

    // The file-access operations; they use only their arguments. The
    // writers write through the one open of a save.
    std::int32_t ScanFile(const QString& FileName, const QString& Pattern, bool MatchCase);
    bool GetOption(const QString& FileName, std::int32_t Position, kesp::ValueRead* Read);
    std::int32_t GetValue(const QString& FileName, std::int32_t Position, kesp::ValueRead* Read);
    void SetOption(kesp::TrackWriter& Track, std::int32_t Position, bool Value);
    void SetValue(kesp::TrackWriter& Track, std::int32_t Position, std::int32_t Value);

    // The per-option writers, in the order a save calls them.
    void SetAircraftSwitching(kesp::TrackWriter& Track, bool Value);
    void SetLabels(kesp::TrackWriter& Track, bool Value);
    void SetExternalViews(kesp::TrackWriter& Track, bool Value);
    void SetMapViews(kesp::TrackWriter& Track, bool Value);
    void SetViewFilters(kesp::TrackWriter& Track, bool MyPlane, bool Allied, bool Enemy);

    // Tests choose a file, or cancel, here instead of on a screen; the hook
    // gets the dialog as it would be shown and returns the chosen path.
    using OpenDialogHook = std::function<std::optional<QString>(QFileDialog&)>;
    static void SetOpenDialogHook(OpenDialogHook hook);

private:
    struct FlagOption {
        const kesp::Entry& entry;
        QCheckBox* box;
        std::int32_t& position;
    };
    FlagOption Flag(kesp::Option option);
    void WriteFlag(kesp::TrackWriter& track, kesp::Option option, bool value);
    void ShowFileName(const QString& prefix);
    void SetFilterBoxesEnabled(bool enabled, const QString& hint);

    // Per entry, in the order of kesp::kEntries: the value bytes a save may
    // find there, namely the one the load read and the one this window last
    // wrote. Anything else was put there by another program.
    std::array<std::string, 5> expectedBytes_;

    Ui::TKESPMainForm* ui;
    QFileDialog* OpenDialog1;
};
