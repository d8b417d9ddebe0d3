// The main window's logic, the same behind every window toolkit: start-up,
// loading the five options of one track or of several into the check boxes,
// the map view filter group, and saving the ticks back in place. It owns a plain picture of what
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
#include "kesp/TrackOptions.h"
#include "kesp/TrackWriter.h"
#include "kesp/Values.h"

namespace kesp::form {

// The open dialog as each window shows it; tests answer it themselves.
class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    // Shows the dialog titled `title`; the paths chosen, in the dialog's
    // order, or none when cancelled.
    virtual std::vector<std::string> Choose(const std::string& title) = 0;
};

// The application's default error handler: runs an event handler and
// returns the text of the error box to show, if it raised anything. No
// exception goes further.
std::optional<std::string> Guarded(const std::function<void()>& handler);

// What a drop on the window would open: every item dropped, when each is a
// local file or folder; nothing otherwise, so that the cursor refuses the
// drop before it is made rather than the window taking part of it. `items`
// holds each dropped item's local path, or nothing for one that is no local
// file (a web address, say). A folder stays a folder here: it is listed
// when the drop is made, not while the cursor passes over the window.
std::vector<std::string> DroppedTracks(const std::vector<std::optional<std::string>>& items);

// Whether a file's name makes it a track: it ends in ".trk", any letter case.
bool IsTrackName(const std::string& path);

// The tracks `paths` name, in their order: a folder stands for the tracks
// in it and in its subfolders, sorted by path byte for byte (links to
// folders not followed); any other name stays as it is.
std::vector<std::string> TracksNamed(const std::vector<std::string>& paths);

// `text` as a line of a window shows it where `fits` says it fits: whole,
// or shortened in the middle with an ellipsis ("\u2026"), as much of its
// start and end kept as fit. It is cut between characters only (UTF-8); a
// stray continuation byte of a name stays with the character before it.
std::string ShortenedInTheMiddle(const std::string& text, const std::function<bool(const std::string&)>& fits);

// The text after the last path separator of this system: "/" on POSIX
// systems; "\", "/" and the drive colon on Windows.
std::string FileNamePart(const std::string& path);

// What a load made of one entry of one track.
struct EntryRead {
    // The load is done with the entry: it found none, or it read its value.
    // An entry whose value could not be read is not settled, and counts
    // nowhere.
    bool settled = false;
    std::int32_t markerPosition = -1;  // -1: the track holds no such entry
    // As the reading rules give it: 0 or 1 for an on/off option, the digit
    // for the filter.
    std::int32_t value = 0;
    std::string whyNotEditable;  // empty when the value may be rewritten
    // The value byte a save must find there: the one the load read or this
    // window last saved. Anything else was put there by another program.
    unsigned char expected = 0;
    kesp::ValueShape shape = kesp::ValueShape::Missing;  // what stands from the value byte on

    bool found() const { return settled && markerPosition >= 0; }
    bool editable() const { return found() && whyNotEditable.empty(); }
};

// One track of the window, from its open to the next open.
struct Track {
    std::string name;  // absolute: a change of the working directory cannot redirect a save
    std::array<EntryRead, 5> entries;  // in the order of kesp::kEntries
    // The file the load read, in the version it read or this window last
    // saved, whatever its name means by now: its stamp, and the digest of
    // all it held.
    std::optional<kesp::TrackVersion> loadedVersion;
    // A save failed once it had begun to write: the track is not written
    // again until it is opened again.
    bool saveInDoubt = false;
    // What the last save of this window did with it: nothing yet, saved it,
    // or failed, for the reason given.
    enum class Saved { NotYet, Yes, No };
    Saved saved = Saved::NotYet;
    std::string notSavedWhy;
    bool selected = false;  // a row of the list the user selected
};

// A row of the track list, as every window draws it.
struct TrackRow {
    std::size_t track = 0;  // its place in the tracks open
    std::array<std::string, kTrackColumns.size()> texts;  // names as the file layer takes them
    std::string path;  // the whole name, the file name's tooltip
    bool selected = false;
    bool operator==(const TrackRow&) const = default;
};

// The column the list is sorted by, none for the order the tracks were named in.
struct TrackSort {
    std::optional<std::size_t> column;
    bool descending = false;
};

}  // namespace kesp::form

// The window state, shared by the event handlers for the whole run: the
// first track named (the only one, when one is open) and the marker
// positions of its entries that hold a value KESP may rewrite, -1 for the
// others; a save writes each track at the positions its own load found. The
// name is made absolute when it is named, so that a change of the working
// directory (an open dialog makes one) cannot redirect a save. Every track's
// own state, the first's included, is its kesp::form::Track.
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

    // Start-up: loads the tracks named by the command line's arguments,
    // each that is an existing file, and those in each folder named; with
    // one argument that is a file, as with one track.
    void FormCreate(const std::vector<std::string>& arguments);
    void BT_OpenClick();
    // Tracks dropped on the window: opened as if chosen in the open dialog,
    // a folder's as if each were chosen.
    void FileDropped(const std::vector<std::string>& paths);
    void BT_SaveClick();
    void CB_MapViewClick();
    // A click on any control, as every window passes it on: a mixed box
    // becomes ticked, then the handler of that control runs, if it has one.
    void ControlClicked(kesp::form::ControlId id);
    // Loads every track of the window and shows what they hold.
    void ReadOptionsFromFile();

    // The tracks open, in the order they were named.
    const std::vector<kesp::form::Track>& Tracks() const { return tracks_; }

    // The track list: its rows in the order shown, none while fewer than two
    // tracks are open.
    std::vector<kesp::form::TrackRow> TrackRows() const;
    const kesp::form::TrackSort& Sort() const { return sort_; }
    // A click on a column's header: sorted by it, the other way round when
    // it was already.
    void TrackColumnClicked(std::size_t column);
    // The rows the user selected, by their places in TrackRows(); the boxes
    // then show those tracks alone, and Save writes only them.
    void SelectRows(const std::vector<std::size_t>& rows);
    // Takes the selected tracks out of the window; the files stay as they are.
    void RemoveSelectedTracks();

    // The file-access operations. The readers read what their arguments
    // name and note which file, in which version, each of them reached, so
    // that a load reads one file for each track and a save writes only into
    // it; the writers write through the one open of a save.
    std::int32_t ScanFile(const std::string& FileName, const std::string& Pattern, bool MatchCase);
    // ScanFile for several patterns in one pass over the file: what a load
    // uses, so that a track is read once whatever entries it lacks.
    std::vector<std::int32_t> ScanFileForAll(const std::string& FileName, const std::vector<std::string_view>& Patterns,
                                             bool MatchCase);
    bool GetOption(const std::string& FileName, std::int32_t Position, kesp::ValueRead* Read);
    std::int32_t GetValue(const std::string& FileName, std::int32_t Position, kesp::ValueRead* Read);
    // Write the byte the save's plan encoded, right after its entry's marker.
    void SetOption(kesp::TrackWriter& Track, const kesp::ValueChange& Change);
    void SetValue(kesp::TrackWriter& Track, const kesp::ValueChange& Change);

    // The per-option writers, each of its own entry's planned change.
    void SetAircraftSwitching(kesp::TrackWriter& Track, const kesp::ValueChange& Change);
    void SetLabels(kesp::TrackWriter& Track, const kesp::ValueChange& Change);
    void SetExternalViews(kesp::TrackWriter& Track, const kesp::ValueChange& Change);
    void SetMapViews(kesp::TrackWriter& Track, const kesp::ValueChange& Change);
    void SetViewFilters(kesp::TrackWriter& Track, const kesp::ValueChange& Change);

private:
    void OpenTracks(const std::vector<std::string>& paths);
    void ResetOptionControls();
    void ReadTrack(kesp::form::Track& track);
    // Draws what the tracks hold into the boxes, and names the first track
    // in the module's state.
    void ShowTracks();
    void ShowFlag(kesp::Option option);
    void ShowFilter();
    void ShowCount(const std::string& prefix);
    // The boxes as the tracks edited hold them, forgetting any tick not saved.
    void ShowStoredValues();
    // The tracks the boxes show and Save writes: the selected ones, or every
    // one while none is selected.
    std::vector<const kesp::form::Track*> EditedTracks() const;
    // The save's plan of one track: for each entry a save writes, where it
    // stands, the byte it must hold and the byte to write.
    std::vector<kesp::ValueChange> PlanOf(const kesp::form::Track& track) const;
    void SaveTrack(kesp::form::Track& track, const std::vector<kesp::ValueChange>& plan);
    void Write(kesp::TrackWriter& track, const kesp::ValueChange& change);
    // Every read of one track's load, and the save after it, must reach one file.
    void NoteFileRead(const kesp::sys::ChangeStamp& version);
    template <typename Reader>
    auto Noted(Reader read);

    kesp::form::OpenDialog& OpenDialog1;
    std::vector<kesp::form::Track> tracks_;
    kesp::form::TrackSort sort_;
    kesp::form::Track* reading_ = nullptr;  // the track a load is reading
    // How many names of the last open were tracks already open under another name.
    std::size_t mergedNames_ = 0;
};
