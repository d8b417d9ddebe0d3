// The main window: loads a track's five options into its check boxes and
// saves them back in place.
#pragma once

#include <QString>
#include <QWidget>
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

    // The file-access operations; they use only their arguments.
    std::int32_t ScanFile(const QString& FileName, const QString& Pattern, bool MatchCase);
    bool GetOption(const QString& FileName, std::int32_t Position, kesp::ValueShape* Shape);
    std::int32_t GetValue(const QString& FileName, std::int32_t Position, kesp::ValueShape* Shape);
    void SetOption(const QString& FileName, std::int32_t Position, bool Value, std::string_view Guard);
    void SetValue(const QString& FileName, std::int32_t Position, std::int32_t Value, std::string_view Guard);

    // The per-option writers.
    void SetAircraftSwitching(bool Value);
    void SetLabels(bool Value);
    void SetExternalViews(bool Value);
    void SetMapViews(bool Value);
    void SetViewFilters(bool MyPlane, bool Allied, bool Enemy);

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
    void WriteFlag(kesp::Option option, bool value);
    void ShowFileName(const QString& prefix);

    Ui::TKESPMainForm* ui;
    QFileDialog* OpenDialog1;
};
