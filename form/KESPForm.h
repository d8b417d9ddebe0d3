// The main window's logic, the same behind every window toolkit: start-up,
// loading a track's five options into the check boxes, the map view filter
// group, and saving the ticks back in place. It owns a plain picture of what
// the window shows; a window copies the user's ticks into it before each
// event and draws it after.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Controls.h"
#include "kesp/Entries.h"
#include "kesp/TrackWriter.h"
#include "kesp/Values.h"

namespace kesp::form {

// The open dialog as each window shows it; tests answer it themselves.
class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    // Shows the dialog titled `title`; the path chosen, or nothing when cancelled.
    virtual std::optional<std::string> Choose(const std::string& title) = 0;
};

// The application's default error handler: runs an event handler and
// returns the text of the error box to show, if it raised anything. No
// exception goes further.
std::optional<std::string> Guarded(const std::function<void()>& handler);

// What a drop on the window would open: the one item dropped, when it is a
// local file and no directory. `items` holds each dropped item's local
// path, or nothing for one that is no local file (a web address, say).
std::optional<std::string> DroppedTrack(const std::vector<std::optional<std::string>>& items);

// The text after the last path separator of this system: "/" on POSIX
// systems; "\", "/" and the drive colon on Windows.
std::string FileNamePart(const std::string& path);

}  // namespace kesp::form

// The window state, shared by the event handlers for the whole run. The
// track's name is made absolute when it is named, so that a change of the
// working directory (an open dialog makes one) cannot redirect a save.
extern std::string TrackFileName;
extern std::int32_t AircraftSwitchingPos;
extern std::int32_t LabelsPos;
extern std::int32_t ExternalViewsPos;
extern std::int32_t MapViewsPos;
extern std::int32_t ViewFiltersPos;

class TKESPMainForm {
public:
    explicit TKESPMainForm(kesp::form::OpenDialog& dialog);

    kesp::form::View view;

    // Start-up: loads the track named by `firstArgument` when it is an
    // existing file.
    void FormCreate(const std::optional<std::string>& firstArgument);
    void BT_OpenClick();
    // A track dropped on the window: opened as if chosen in the open dialog.
    void FileDropped(const std::string& path);
    void BT_SaveClick();
    void CB_MapViewClick();
    // A click on any control, as every window passes it on: the handler of
    // that control, if it has one.
    void ControlClicked(kesp::form::ControlId id);
    void ReadOptionsFromFile();

    // The file-access operations. The readers read what their arguments
    // name and note which file, in which version, each of them reached, so
    // that a load reads one file and a save writes only into it; the
    // writers write through the one open of a save.
    std::int32_t ScanFile(const std::string& FileName, const std::string& Pattern, bool MatchCase);
    // ScanFile for several patterns in one pass over the file: what a load
    // uses, so that a track is read once whatever entries it lacks.
    std::vector<std::int32_t> ScanFileForAll(const std::string& FileName, const std::vector<std::string_view>& Patterns,
                                             bool MatchCase);
    bool GetOption(const std::string& FileName, std::int32_t Position, kesp::ValueRead* Read);
    std::int32_t GetValue(const std::string& FileName, std::int32_t Position, kesp::ValueRead* Read);
    void SetOption(kesp::TrackWriter& Track, std::int32_t Position, bool Value);
    void SetValue(kesp::TrackWriter& Track, std::int32_t Position, std::int32_t Value);

    // The per-option writers, in the order a save calls them.
    void SetAircraftSwitching(kesp::TrackWriter& Track, bool Value);
    void SetLabels(kesp::TrackWriter& Track, bool Value);
    void SetExternalViews(kesp::TrackWriter& Track, bool Value);
    void SetMapViews(kesp::TrackWriter& Track, bool Value);
    void SetViewFilters(kesp::TrackWriter& Track, bool MyPlane, bool Allied, bool Enemy);

private:
    struct FlagOption {
        const kesp::Entry& entry;
        kesp::form::Control& box;
        std::int32_t& position;
    };
    FlagOption Flag(kesp::Option option);
    void WriteFlag(kesp::TrackWriter& track, kesp::Option option, bool value);
    void ShowFileName(const std::string& prefix);
    void SetFilterBoxesEnabled(bool enabled, const std::string& hint);
    void OpenTrack(const std::string& path);
    // Every read of one load, and the save after it, must reach one file.
    void NoteFileRead(const kesp::sys::ChangeStamp& version);
    template <typename Reader>
    auto Noted(Reader read);

    kesp::form::OpenDialog& OpenDialog1;
    // Per entry, in the order of kesp::kEntries: the value byte a save must
    // find there, the one the load read or this window last saved. Anything
    // else was put there by another program.
    std::array<unsigned char, 5> expectedBytes_{};
    // The file the last load read, in the version it read or this window
    // last saved, whatever its name means by now.
    std::optional<kesp::sys::ChangeStamp> loadedVersion_;
    // A save failed once it had begun to write: the track is not written
    // again until it is opened again.
    bool saveInDoubt_ = false;
};
