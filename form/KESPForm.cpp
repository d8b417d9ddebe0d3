#include "KESPForm.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "kesp/FileError.h"
#include "kesp/MarkerScanner.h"

std::string TrackFileName;
std::int32_t AircraftSwitchingPos = -1;
std::int32_t LabelsPos = -1;
std::int32_t ExternalViewsPos = -1;
std::int32_t MapViewsPos = -1;
std::int32_t ViewFiltersPos = -1;

namespace kesp::form {

std::optional<std::string> Guarded(const std::function<void()>& handler) {
    try {
        handler();
        return std::nullopt;
    } catch (const std::exception& error) {
        return AsSentence(error.what());
    } catch (...) {
        return std::string("Unknown error.");
    }
}

std::optional<std::string> DroppedTrack(const std::vector<std::optional<std::string>>& items) {
    if (items.size() != 1 || !items.front() || items.front()->empty()) return std::nullopt;
    if (kesp::sys::Classify(*items.front()) == kesp::sys::PathKind::Directory) return std::nullopt;
    return items.front();
}

std::string FileNamePart(const std::string& path) {
#ifdef _WIN32
    const auto cut = path.find_last_of("\\/:");
#else
    const auto cut = path.find_last_of('/');
#endif
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace kesp::form

namespace {

std::string Hint(const std::string& text) { return kesp::AsSentence(text); }

std::string NoEntryHint(const kesp::Entry& entry) {
    const std::string_view name = entry.marker.substr(0, entry.marker.size() - 2);
    return Hint("This track has no \"" + std::string(name) + "\" entry");
}

std::size_t IndexOf(kesp::Option option) { return static_cast<std::size_t>(option); }

}  // namespace

TKESPMainForm::TKESPMainForm(kesp::form::OpenDialog& dialog) : OpenDialog1(dialog) {}

void TKESPMainForm::FormCreate(const std::optional<std::string>& firstArgument) {
    TrackFileName = kesp::sys::AbsolutePath(firstArgument.value_or(std::string()));
    // Such a name names no file, yet the user named one: say why nothing opened.
    if (kesp::sys::Classify(TrackFileName) == kesp::sys::PathKind::TooLong)
        throw kesp::FileError(kesp::FileProblem::NameTooLong, TrackFileName);
    if (kesp::FileExists(TrackFileName)) ReadOptionsFromFile();
}

void TKESPMainForm::BT_OpenClick() {
    const std::optional<std::string> chosen = OpenDialog1.Choose("Open LOMAc track file");
    if (chosen) OpenTrack(*chosen);
}

void TKESPMainForm::FileDropped(const std::string& path) { OpenTrack(path); }

void TKESPMainForm::OpenTrack(const std::string& path) {
    TrackFileName = kesp::sys::AbsolutePath(path);
    view.BT_Save.enabled = false;
    ReadOptionsFromFile();
}

void TKESPMainForm::ControlClicked(kesp::form::ControlId id) {
    using kesp::form::ControlId;
    switch (id) {
    case ControlId::BT_Open: return BT_OpenClick();
    case ControlId::BT_Save: return BT_SaveClick();
    case ControlId::CB_MapView: return CB_MapViewClick();
    default: return;
    }
}

void TKESPMainForm::CB_MapViewClick() { view.GB_Mapviewfilter.enabled = view.CB_MapView.ticked; }

TKESPMainForm::FlagOption TKESPMainForm::Flag(kesp::Option option) {
    using kesp::Option;
    switch (option) {
    case Option::AircraftSwitching: return {kesp::EntryFor(option), view.CB_Aircraftswitching, AircraftSwitchingPos};
    case Option::Labels: return {kesp::EntryFor(option), view.CB_Labels, LabelsPos};
    case Option::ExternalViews: return {kesp::EntryFor(option), view.CB_ExternalViews, ExternalViewsPos};
    case Option::MapView: return {kesp::EntryFor(option), view.CB_MapView, MapViewsPos};
    case Option::MapViewFilter: break;
    }
    throw std::logic_error("the map view filter is no on/off option");
}

void TKESPMainForm::ShowFileName(const std::string& prefix) {
    view.StatusBar1 = prefix + kesp::form::FileNamePart(TrackFileName);
}

void TKESPMainForm::SetFilterBoxesEnabled(bool enabled, const std::string& hint) {
    for (kesp::form::Control* box : {&view.CB_ViewsFilterMy, &view.CB_ViewsFilterAllied, &view.CB_ViewsFilterEnemy}) {
        box->enabled = enabled;
        box->hint = hint;
    }
}

void TKESPMainForm::ReadOptionsFromFile() {
    using kesp::Option;
    const Option flags[] = {Option::AircraftSwitching, Option::Labels, Option::ExternalViews, Option::MapView};
    for (Option option : flags) {
        FlagOption flag = Flag(option);
        flag.box.enabled = false;
        flag.box.hint.clear();
        flag.position = -1;
    }
    view.GB_Mapviewfilter.enabled = false;
    view.GB_Mapviewfilter.hint.clear();
    SetFilterBoxesEnabled(true, {});
    ViewFiltersPos = -1;
    expectedBytes_.fill(0);
    loadedVersion_.reset();
    saveInDoubt_ = false;
    ShowFileName({});

    // One pass finds every entry's first occurrence, as a scan for each would;
    // if it fails, every entry stays as reset above.
    const kesp::Entry& filter = kesp::EntryFor(Option::MapViewFilter);
    std::vector<std::string_view> markers;
    for (Option option : flags) markers.push_back(kesp::EntryFor(option).marker);
    markers.push_back(filter.marker);
    const std::vector<std::int32_t> found = ScanFileForAll(TrackFileName, markers, false);

    for (std::size_t i = 0; i < std::size(flags); ++i) {
        const Option option = flags[i];
        FlagOption flag = Flag(option);
        const std::int32_t p = found[i];
        if (p < 0) {
            flag.box.hint = NoEntryHint(flag.entry);
            continue;
        }
        kesp::ValueRead read;
        const bool value = GetOption(TrackFileName, p + flag.entry.markerLength(), &read);
        flag.box.ticked = value;
        // Only a value this program understands, a single character, may be
        // rewritten; any other is shown as read but left alone.
        const std::string why = kesp::WhyNotEditable(flag.entry, read);
        if (why.empty()) {
            flag.box.enabled = true;
            flag.position = p;
            expectedBytes_[IndexOf(option)] = read.byte;
            view.BT_Save.enabled = true;
        } else {
            flag.box.hint = Hint(why);
        }
        // The group follows the tick whenever it changes, a load's too.
        if (option == Option::MapView) CB_MapViewClick();
    }

    const std::int32_t p = found.back();
    if (p < 0) {
        // The boxes stay usable with Map view, but nothing of them is saved.
        view.GB_Mapviewfilter.hint =
            Hint("This track has no \"AwacsViewFilter\" entry, so the map view filter is not saved");
        return;
    }
    kesp::ValueRead read;
    const kesp::ViewFilter v = kesp::FilterFromDigit(GetValue(TrackFileName, p + filter.markerLength(), &read));
    view.CB_ViewsFilterMy.ticked = v.myPlane;
    view.CB_ViewsFilterAllied.ticked = v.allied;
    view.CB_ViewsFilterEnemy.ticked = v.enemy;
    const std::string why = kesp::WhyNotEditable(filter, read);
    if (why.empty()) {
        ViewFiltersPos = p;
        expectedBytes_[IndexOf(Option::MapViewFilter)] = read.byte;
        view.BT_Save.enabled = true;
    } else {
        // Whatever Map view says, ticks that would not be saved are not offered.
        view.GB_Mapviewfilter.hint = Hint(why);
        SetFilterBoxesEnabled(false, Hint(why));
    }
}

void TKESPMainForm::BT_SaveClick() {
    using kesp::Option;
    struct Planned {
        Option option;
        std::int32_t markerPosition;
        unsigned char value;
    };
    std::vector<Planned> planned;
    for (Option option : {Option::AircraftSwitching, Option::Labels, Option::ExternalViews, Option::MapView}) {
        const FlagOption flag = Flag(option);
        if (flag.box.enabled) planned.push_back({option, flag.position, kesp::EncodeFlag(flag.box.ticked)});
    }
    const kesp::ViewFilter filter{view.CB_ViewsFilterMy.ticked, view.CB_ViewsFilterAllied.ticked,
                                  view.CB_ViewsFilterEnemy.ticked};
    if (ViewFiltersPos >= 0)
        planned.push_back({Option::MapViewFilter, ViewFiltersPos,
                           static_cast<unsigned char>('0' + kesp::DigitFromFilter(filter))});

    // After a save that failed part-way the track may hold some new bytes
    // beside old ones, and nothing tells them from another program's.
    if (saveInDoubt_) throw kesp::FileError(kesp::FileProblem::ChangedSinceOpened, TrackFileName);
    // One open for the whole save. Nothing is written unless the track is
    // the version the load read or this window last saved, and every entry
    // still stands where the load found it with the value expected there.
    kesp::TrackWriter track(TrackFileName, loadedVersion_);
    for (const Planned& p : planned) {
        const char expected = static_cast<char>(expectedBytes_[IndexOf(p.option)]);
        track.Check(kesp::EntryFor(p.option), p.markerPosition, std::string_view(&expected, 1));
    }
    try {
        if (view.CB_Aircraftswitching.enabled) SetAircraftSwitching(track, view.CB_Aircraftswitching.ticked);
        if (view.CB_Labels.enabled) SetLabels(track, view.CB_Labels.ticked);
        if (view.CB_ExternalViews.enabled) SetExternalViews(track, view.CB_ExternalViews.ticked);
        if (view.CB_MapView.enabled) SetMapViews(track, view.CB_MapView.ticked);
        if (ViewFiltersPos >= 0) SetViewFilters(track, filter.myPlane, filter.allied, filter.enemy);
        track.Commit();
    } catch (...) {
        if (track.BeganWriting()) saveInDoubt_ = true;
        throw;
    }
    for (const Planned& p : planned) expectedBytes_[IndexOf(p.option)] = p.value;
    loadedVersion_ = track.Stamp();
    ShowFileName("Saved ");
}

// The version kept is the first read's: a track that changes later in the
// load is shown as read, but a save finds it changed and refuses.
void TKESPMainForm::NoteFileRead(const kesp::sys::ChangeStamp& version) {
    if (!loadedVersion_)
        loadedVersion_ = version;
    else if (loadedVersion_->id != version.id)
        throw kesp::FileError(kesp::FileProblem::ReplacedWhileRead, TrackFileName);
}

// The readers note which file each of them read, in which version; one that
// opens nothing (an empty name, a file gone) leaves the note as it was.
template <typename Reader>
auto TKESPMainForm::Noted(Reader read) {
    kesp::sys::ChangeStamp version = loadedVersion_.value_or(kesp::sys::ChangeStamp{});
    const auto result = read(&version);
    NoteFileRead(version);
    return result;
}

std::int32_t TKESPMainForm::ScanFile(const std::string& FileName, const std::string& Pattern, bool MatchCase) {
    return Noted([&](kesp::sys::ChangeStamp* version) { return kesp::ScanFile(FileName, Pattern, MatchCase, version); });
}

std::vector<std::int32_t> TKESPMainForm::ScanFileForAll(const std::string& FileName,
                                                        const std::vector<std::string_view>& Patterns,
                                                        bool MatchCase) {
    return Noted([&](kesp::sys::ChangeStamp* version) {
        return kesp::ScanFileForAll(FileName, Patterns, MatchCase, kesp::BestKernel(), version);
    });
}

bool TKESPMainForm::GetOption(const std::string& FileName, std::int32_t Position, kesp::ValueRead* Read) {
    return Noted([&](kesp::sys::ChangeStamp* version) { return kesp::GetOption(FileName, Position, Read, version); });
}

std::int32_t TKESPMainForm::GetValue(const std::string& FileName, std::int32_t Position, kesp::ValueRead* Read) {
    return Noted([&](kesp::sys::ChangeStamp* version) { return kesp::GetValue(FileName, Position, Read, version); });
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
    SetValue(Track, ViewFiltersPos + filter.markerLength(), kesp::DigitFromFilter({MyPlane, Allied, Enemy}));
}
