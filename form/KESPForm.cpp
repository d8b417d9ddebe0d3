#include "KESPForm.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <unordered_set>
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

std::vector<std::string> DroppedTracks(const std::vector<std::optional<std::string>>& items) {
    std::vector<std::string> tracks;
    for (const std::optional<std::string>& item : items) {
        if (!item || item->empty()) return {};
        tracks.push_back(*item);
    }
    return tracks;
}

bool IsTrackName(const std::string& path) {
    constexpr std::string_view kSuffix = ".trk";
    if (path.size() < kSuffix.size()) return false;
    return std::equal(kSuffix.begin(), kSuffix.end(), path.end() - kSuffix.size(), [](char suffix, char c) {
        return suffix == (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    });
}

std::vector<std::string> TracksNamed(const std::vector<std::string>& paths) {
    std::vector<std::string> tracks;
    for (const std::string& path : paths) {
        if (kesp::sys::Classify(path) != kesp::sys::PathKind::Directory) {
            tracks.push_back(path);
            continue;
        }
        std::vector<std::string> found;
        for (std::string& file : kesp::sys::FilesBelow(path))
            if (IsTrackName(file)) found.push_back(std::move(file));
        std::sort(found.begin(), found.end());
        tracks.insert(tracks.end(), found.begin(), found.end());
    }
    return tracks;
}

std::string ShortenedInTheMiddle(const std::string& text, const std::function<bool(const std::string&)>& fits) {
    if (fits(text)) return text;
    std::vector<std::size_t> starts;  // where each character begins
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 || starts.empty()) starts.push_back(i);
    const auto keeping = [&](std::size_t kept) {
        const std::size_t tail = kept / 2;
        const std::size_t head = kept - tail;
        const std::size_t headEnd = head < starts.size() ? starts[head] : text.size();
        const std::size_t tailStart = tail == 0 ? text.size() : starts[starts.size() - tail];
        return text.substr(0, headEnd) + "\u2026" + text.substr(tailStart);
    };
    // The most characters kept that still fit; none kept at the least.
    std::size_t fitting = 0, tooMany = starts.size();
    while (tooMany - fitting > 1) {
        const std::size_t middle = (fitting + tooMany) / 2;
        (fits(keeping(middle)) ? fitting : tooMany) = middle;
    }
    return keeping(fitting);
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

using kesp::Option;
using kesp::form::Control;
using kesp::form::Track;
using kesp::form::View;

constexpr Option kFlags[] = {Option::AircraftSwitching, Option::Labels, Option::ExternalViews, Option::MapView};
constexpr Control View::*kFilterBoxes[] = {&View::CB_ViewsFilterMy, &View::CB_ViewsFilterAllied,
                                           &View::CB_ViewsFilterEnemy};

std::size_t IndexOf(Option option) { return static_cast<std::size_t>(option); }

Control View::*BoxOf(Option option) {
    switch (option) {
    case Option::AircraftSwitching: return &View::CB_Aircraftswitching;
    case Option::Labels: return &View::CB_Labels;
    case Option::ExternalViews: return &View::CB_ExternalViews;
    case Option::MapView: return &View::CB_MapView;
    case Option::MapViewFilter: break;
    }
    throw std::logic_error("the map view filter is no on/off option");
}

std::int32_t& PositionOf(Option option) {
    switch (option) {
    case Option::AircraftSwitching: return AircraftSwitchingPos;
    case Option::Labels: return LabelsPos;
    case Option::ExternalViews: return ExternalViewsPos;
    case Option::MapView: return MapViewsPos;
    case Option::MapViewFilter: break;
    }
    return ViewFiltersPos;
}

std::string Hint(const std::string& text) { return kesp::AsSentence(text); }

std::string NoEntryHint(const kesp::Entry& entry) {
    return Hint("This track has no \"" + std::string(entry.name()) + "\" entry");
}

// How the tracks open hold one entry.
struct Tally {
    std::size_t editable = 0;
    std::size_t missing = 0;
    std::size_t notUnderstood = 0;  // held, with a value that may not be rewritten
    // What the box shows: the editable values, or where there is none, the
    // values as the reading rules give them.
    std::vector<std::int32_t> shown;
};

Tally TallyOf(const std::vector<const Track*>& tracks, Option option) {
    Tally tally;
    std::vector<std::int32_t> held;
    for (const Track* track : tracks) {
        const kesp::form::EntryRead& entry = track->entries[IndexOf(option)];
        if (!entry.settled) continue;
        if (!entry.found()) {
            ++tally.missing;
        } else if (entry.editable()) {
            ++tally.editable;
            tally.shown.push_back(entry.value);
        } else {
            ++tally.notUnderstood;
            held.push_back(entry.value);
        }
    }
    if (tally.shown.empty()) tally.shown = held;
    return tally;
}

// Where not every one of several tracks holds the entry editable: "In 9 of
// 12 tracks; 2 have no such entry, 1 a value KESP does not understand".
std::string CountHint(const Tally& tally, std::size_t tracks) {
    std::string text = tally.editable == 0 ? "In none of " + std::to_string(tracks) + " tracks"
                                           : "In " + std::to_string(tally.editable) + " of " + std::to_string(tracks) +
                                                 " tracks";
    std::vector<std::string> why;
    const auto counted = [&why](std::size_t count, const char* what) {
        if (count == 0) return;
        const char* verb = why.empty() ? (count == 1 ? " has " : " have ") : " ";
        why.push_back(std::to_string(count) + verb + what);
    };
    counted(tally.missing, "no such entry");
    counted(tally.notUnderstood, "a value KESP does not understand");
    for (std::size_t i = 0; i < why.size(); ++i) text += (i == 0 ? "; " : ", ") + why[i];
    return Hint(text);
}

// A box's tooltip of several tracks: how many hold it on and off, "On in
// 27, off in 13.", and where not every track holds the entry editable, in
// how many it does. `values` are the editable ones, if any.
std::string TracksHint(const Tally& tally, std::size_t tracks, const std::vector<bool>& values) {
    std::string text;
    if (tally.editable > 0) {
        const auto on = static_cast<std::size_t>(std::count(values.begin(), values.end(), true));
        text = Hint("On in " + std::to_string(on) + ", off in " + std::to_string(values.size() - on));
    }
    if (tally.editable < tracks) text += (text.empty() ? "" : " ") + CountHint(tally, tracks);
    return text;
}

// Ticked or clear where the values agree, mixed where they differ; as it
// was where no track holds a value.
void ShowAgreement(Control& box, const std::vector<bool>& values) {
    if (values.empty()) return;
    bool agree = true;
    for (bool value : values) agree = agree && value == values.front();
    box.mixed = !agree;
    box.mixable = !agree;
    box.ticked = agree && values.front();
}

// A track's reason, naming the track where the reason does not.
std::string Reason(const std::string& trackName, const std::string& text) {
    return text.find(trackName) != std::string::npos ? text : kesp::form::FileNamePart(trackName) + ": " + text;
}

// One box's text for several tracks of which some failed.
std::string FailedTracks(std::size_t total, const std::vector<std::string>& reasons, const char* oneFailed,
                         const char* severalFailed) {
    // A box of about ten lines still fits a screen; the list tells every one.
    constexpr std::size_t kMostListed = 10;
    std::string text = std::to_string(reasons.size()) + " of " + std::to_string(total) + " tracks " +
                       (reasons.size() == 1 ? oneFailed : severalFailed) + ":";
    const std::size_t listed = reasons.size() > kMostListed + 1 ? kMostListed : reasons.size();
    for (std::size_t i = 0; i < listed; ++i) text += "\n" + reasons[i];
    if (listed < reasons.size()) text += "\nand " + std::to_string(reasons.size() - listed) + " more";
    return text;
}

// An option's column: "on", "off", the filter's units ("own, allied,
// enemy", "off" for none of them), "none" where the track has no such
// entry, and a value KESP does not understand as it stands, quoted ("x",
// "1... for one longer than a character).
std::string ValueText(const kesp::Entry& entry, const kesp::form::EntryRead& read) {
    if (!read.settled) return {};
    if (!read.found()) return "none";
    if (read.shape == kesp::ValueShape::Missing) return "no value";
    if (read.shape == kesp::ValueShape::Empty) return "\"\"";
    const bool single = read.shape == kesp::ValueShape::SingleCharacter;
    if (single && kesp::Understood(entry.encoding, read.expected)) {
        if (entry.encoding == kesp::Encoding::Flag) return kesp::DecodeFlag(read.expected) ? "on" : "off";
        const kesp::ViewFilter filter = kesp::FilterFromDigit(kesp::DecodeDigit(read.expected));
        std::string units;
        for (const auto& [shown, name] : {std::pair{filter.myPlane, "own"}, {filter.allied, "allied"}, {filter.enemy, "enemy"}})
            if (shown) units += (units.empty() ? "" : ", ") + std::string(name);
        return units.empty() ? "off" : units;
    }
    const std::string quoted = kesp::QuotedByte(read.expected);
    return single ? quoted : quoted.substr(0, quoted.size() - 1) + "...";
}

struct FileIdHash {
    std::size_t operator()(const kesp::sys::FileId& id) const {
        return std::hash<std::uint64_t>{}(id.file ^ (id.volume * 0x9E3779B97F4A7C15u));
    }
};

// A track as it is named, before its load.
Track Unread(const std::string& name) {
    Track track;
    track.name = name;
    return track;
}

bool Changes(const std::vector<kesp::ValueChange>& plan) {
    return std::any_of(plan.begin(), plan.end(), [](const kesp::ValueChange& change) {
        return change.value != change.expected;
    });
}

}  // namespace

TKESPMainForm::TKESPMainForm(kesp::form::OpenDialog& dialog) : OpenDialog1(dialog) {}

void TKESPMainForm::FormCreate(const std::vector<std::string>& arguments) {
    std::vector<std::string> names;
    for (const std::string& argument : arguments) names.push_back(kesp::sys::AbsolutePath(argument));
    TrackFileName = names.empty() ? kesp::sys::AbsolutePath(std::string()) : names.front();
    if (names.size() == 1) {
        // Such a name names no file, yet the user named one: say why nothing opened.
        if (kesp::sys::Classify(TrackFileName) == kesp::sys::PathKind::TooLong)
            throw kesp::FileError(kesp::FileProblem::NameTooLong, TrackFileName);
    }
    // Of several, those that name no file are left out, as one alone would open nothing.
    std::vector<std::string> existing;
    for (const std::string& name : kesp::form::TracksNamed(names))
        if (kesp::sys::Classify(name) != kesp::sys::PathKind::TooLong && kesp::FileExists(name))
            existing.push_back(name);
    if (!existing.empty()) OpenTracks(existing);
}

void TKESPMainForm::BT_OpenClick() {
    const std::vector<std::string> chosen = OpenDialog1.Choose("Open LOMAc track file");
    if (!chosen.empty()) OpenTracks(chosen);
}

void TKESPMainForm::FileDropped(const std::vector<std::string>& paths) {
    // A folder without a track opens nothing, and leaves the tracks open as they are.
    const std::vector<std::string> tracks = kesp::form::TracksNamed(paths);
    if (!tracks.empty()) OpenTracks(tracks);
}

void TKESPMainForm::OpenTracks(const std::vector<std::string>& paths) {
    tracks_.clear();
    // A track named twice is one track: two saves into it would refuse each other.
    for (const std::string& path : paths) {
        const std::string name = kesp::sys::AbsolutePath(path);
        if (std::find_if(tracks_.begin(), tracks_.end(), [&](const Track& t) { return t.name == name; }) == tracks_.end())
            tracks_.push_back(Unread(name));
    }
    TrackFileName = tracks_.front().name;
    view.BT_Save.enabled = false;
    ReadOptionsFromFile();
}

void TKESPMainForm::ControlClicked(kesp::form::ControlId id) {
    using kesp::form::ControlId;
    const kesp::form::ControlRow& row = kesp::form::RowOf(id);
    if (row.kind == kesp::form::ControlKind::CheckBox) {
        // The window has turned a two-state box already; clear turned ticked
        // is mixed where the tracks differ.
        Control& box = view.*row.state;
        if (box.mixed) {
            box.mixed = false;
            box.ticked = true;
        } else if (box.mixable && box.ticked) {
            box.mixed = true;
            box.ticked = false;
        }
    }
    switch (id) {
    case ControlId::BT_Open: return BT_OpenClick();
    case ControlId::BT_Save: return BT_SaveClick();
    case ControlId::CB_MapView: CB_MapViewClick(); break;
    default: break;
    }
    // Of several tracks, the status line says whether the boxes now hold
    // anything a save would write; a save's count goes with the first change after it.
    if (row.kind == kesp::form::ControlKind::CheckBox && tracks_.size() > 1) ShowCount({});
}

void TKESPMainForm::CB_MapViewClick() {
    view.GB_Mapviewfilter.enabled = view.CB_MapView.ticked || view.CB_MapView.mixed;
}

void TKESPMainForm::ShowCount(const std::string& prefix) {
    if (tracks_.empty()) return void(view.StatusBar1.clear());
    const std::size_t edited = EditedTracks().size();
    const std::string selected = edited < tracks_.size() ? std::to_string(edited) + " of " : "";
    // Names that were one track with another: said with every count but a
    // save's, which counts tracks written, until a removal.
    const std::string names =
        mergedNames_ > 0 && prefix.empty() ? std::to_string(tracks_.size() + mergedNames_) + " names, " : "";
    const bool pending = std::any_of(tracks_.begin(), tracks_.end(), [this](const Track& t) { return Changes(PlanOf(t)); });
    view.StatusBar1 = prefix + (tracks_.size() == 1 ? kesp::form::FileNamePart(tracks_.front().name)
                                                     : names + selected + std::to_string(tracks_.size()) + " tracks" +
                                                           (pending ? ", not saved" : ""));
}

void TKESPMainForm::ResetOptionControls() {
    for (Option option : kFlags) {
        Control& box = view.*BoxOf(option);
        box.enabled = false;
        box.hint.clear();
        box.mixed = false;
        box.mixable = false;
    }
    view.GB_Mapviewfilter.enabled = false;
    view.GB_Mapviewfilter.hint.clear();
    for (Control View::*box : kFilterBoxes) {
        (view.*box).enabled = true;
        (view.*box).hint.clear();
        (view.*box).mixed = false;
        (view.*box).mixable = false;
    }
    for (const kesp::Entry& entry : kesp::kEntries) PositionOf(entry.option) = -1;
}

void TKESPMainForm::ReadOptionsFromFile() {
    ResetOptionControls();
    mergedNames_ = 0;
    for (Track& track : tracks_) track = Unread(track.name);
    if (tracks_.size() == 1) {
        // An error ends the load where it happened; the boxes show what was
        // read before it.
        try {
            ReadTrack(tracks_.front());
        } catch (...) {
            ShowTracks();
            throw;
        }
        return ShowTracks();
    }
    // Of several, a track that cannot be read is left out; the others open.
    // A file read before under another name (a link, another spelling) is
    // that track: a second save of it would find it changed by the first. An
    // identity of 0, which a file system that keeps none may give every file,
    // tells nothing. The identities read go in a set, so that many tracks
    // are not each compared with every other.
    std::vector<std::string> reasons;
    std::vector<Track> read;
    std::unordered_set<kesp::sys::FileId, FileIdHash> identities;
    const auto readBefore = [&identities](const Track& track) {
        const kesp::sys::FileId& id = track.loadedVersion->stamp.id;
        return id.file != 0 && !identities.insert(id).second;
    };
    for (Track& track : tracks_) {
        if (const auto error = kesp::form::Guarded([&] { ReadTrack(track); }))
            reasons.push_back(Reason(track.name, *error));
        else if (readBefore(track))
            ++mergedNames_;
        else
            read.push_back(std::move(track));
    }
    const std::size_t named = tracks_.size();
    tracks_ = std::move(read);
    ShowTracks();
    if (!reasons.empty()) throw std::runtime_error(FailedTracks(named, reasons, "was not read", "were not read"));
}

void TKESPMainForm::ReadTrack(Track& track) {
    // The readers note what they reached for this track alone, however the read ends.
    struct Reading {
        Track*& slot;
        ~Reading() { slot = nullptr; }
    } reading{reading_ = &track};
    // One pass finds every entry's first occurrence, as a scan for each
    // would; if it fails, every entry stays unsettled.
    std::vector<std::string_view> markers;
    for (const kesp::Entry& entry : kesp::kEntries) markers.push_back(entry.marker);
    const std::vector<std::int32_t> found = ScanFileForAll(track.name, markers, false);
    for (std::size_t i = 0; i < kesp::kEntries.size(); ++i) {
        const kesp::Entry& entry = kesp::kEntries[i];
        kesp::form::EntryRead& read = track.entries[i];
        if (found[i] < 0) {
            read.settled = true;
            continue;
        }
        // An entry counts once its value has been read, so that an error
        // while reading leaves it unwritable.
        kesp::ValueRead value;
        const std::int32_t at = entry.valuePosition(found[i]);
        const std::int32_t decoded = entry.encoding == kesp::Encoding::Flag
                                         ? (GetOption(track.name, at, &value) ? 1 : 0)
                                         : GetValue(track.name, at, &value);
        // Only a value this program understands, a single character, may be
        // rewritten; any other is shown as read but left alone.
        read = {true, found[i], decoded, kesp::WhyNotEditable(entry, value), value.byte, value.shape};
    }
}

void TKESPMainForm::ShowTracks() {
    for (Option option : kFlags) ShowFlag(option);
    ShowFilter();
    ShowCount({});
    if (tracks_.empty()) return;
    const Track& first = tracks_.front();
    TrackFileName = first.name;
    for (const kesp::Entry& entry : kesp::kEntries) {
        const kesp::form::EntryRead& read = first.entries[IndexOf(entry.option)];
        PositionOf(entry.option) = read.editable() ? read.markerPosition : -1;
    }
}

void TKESPMainForm::ShowFlag(Option option) {
    Control& box = view.*BoxOf(option);
    const std::vector<const Track*> edited = EditedTracks();
    const Tally tally = TallyOf(edited, option);
    box.enabled = tally.editable > 0;
    if (box.enabled) view.BT_Save.enabled = true;
    ShowAgreement(box, std::vector<bool>(tally.shown.begin(), tally.shown.end()));
    if (tracks_.size() == 1) {
        const kesp::form::EntryRead& read = tracks_.front().entries[IndexOf(option)];
        if (!read.settled) return;
        if (!read.found()) return void(box.hint = NoEntryHint(kesp::EntryFor(option)));
        if (!read.editable()) box.hint = Hint(read.whyNotEditable);
    } else {
        box.hint = TracksHint(tally, edited.size(), std::vector<bool>(tally.shown.begin(), tally.shown.end()));
    }
    // The group follows the tick whenever it changes, a load's too.
    if (option == Option::MapView && !tally.shown.empty()) CB_MapViewClick();
}

void TKESPMainForm::ShowFilter() {
    const std::vector<const Track*> edited = EditedTracks();
    const Tally tally = TallyOf(edited, Option::MapViewFilter);
    if (tally.editable > 0) view.BT_Save.enabled = true;
    for (std::size_t bit = 0; bit < std::size(kFilterBoxes); ++bit) {
        std::vector<bool> values;
        for (std::int32_t digit : tally.shown) values.push_back(((digit >> bit) & 1) != 0);
        ShowAgreement(view.*kFilterBoxes[bit], values);
    }
    const auto filterBoxesEnabled = [this](bool enabled, const std::string& hint) {
        for (Control View::*box : kFilterBoxes) {
            (view.*box).enabled = enabled;
            (view.*box).hint = hint;
        }
    };
    // Of several tracks each box counts its own unit's bit.
    const auto countBits = [&] {
        for (std::size_t bit = 0; bit < std::size(kFilterBoxes); ++bit) {
            std::vector<bool> values;
            for (std::int32_t digit : tally.shown) values.push_back(((digit >> bit) & 1) != 0);
            (view.*kFilterBoxes[bit]).hint = TracksHint(tally, edited.size(), values);
        }
    };
    // The boxes stay usable with Map view where no track holds the entry, but
    // nothing of them is saved.
    if (tracks_.size() == 1) {
        const kesp::form::EntryRead& read = tracks_.front().entries[IndexOf(Option::MapViewFilter)];
        if (!read.settled || read.editable()) return;
        if (!read.found()) {
            view.GB_Mapviewfilter.hint =
                Hint("This track has no \"" + std::string(kesp::EntryFor(Option::MapViewFilter).name()) +
                     "\" entry, so the map view filter is not saved");
            return;
        }
        // Whatever Map view says, ticks that would not be saved are not offered.
        view.GB_Mapviewfilter.hint = Hint(read.whyNotEditable);
        return filterBoxesEnabled(false, Hint(read.whyNotEditable));
    }
    if (tally.editable == edited.size()) return countBits();
    if (tally.editable + tally.notUnderstood == 0) {
        view.GB_Mapviewfilter.hint =
            Hint("These tracks have no \"" + std::string(kesp::EntryFor(Option::MapViewFilter).name()) +
                 "\" entry, so the map view filter is not saved");
        return countBits();
    }
    view.GB_Mapviewfilter.hint = CountHint(tally, edited.size());
    filterBoxesEnabled(tally.editable > 0, view.GB_Mapviewfilter.hint);
    countBits();
}

std::vector<const Track*> TKESPMainForm::EditedTracks() const {
    std::vector<const Track*> edited;
    for (const Track& track : tracks_)
        if (track.selected) edited.push_back(&track);
    if (edited.empty())
        for (const Track& track : tracks_) edited.push_back(&track);
    return edited;
}

std::vector<kesp::ValueChange> TKESPMainForm::PlanOf(const Track& track) const {
    std::vector<kesp::ValueChange> plan;
    // Rows selected, the boxes stand for those tracks alone.
    const bool someSelected = std::any_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.selected; });
    if (someSelected && !track.selected) return plan;
    for (const kesp::Entry& entry : kesp::kEntries) {
        const kesp::form::EntryRead& read = track.entries[IndexOf(entry.option)];
        if (!read.editable()) continue;
        if (entry.encoding == kesp::Encoding::Flag) {
            const Control& box = view.*BoxOf(entry.option);
            if (box.enabled && !box.mixed)
                plan.push_back({&entry, read.markerPosition, read.expected, kesp::EncodeFlag(box.ticked)});
            continue;
        }
        // The filter is written whatever the group's state; a mixed box keeps
        // each track's own flag.
        const kesp::ViewFilter had = kesp::FilterFromDigit(kesp::DecodeDigit(read.expected));
        const auto flag = [this](Control View::*box, bool own) { return (view.*box).mixed ? own : (view.*box).ticked; };
        const kesp::ViewFilter filter{flag(&View::CB_ViewsFilterMy, had.myPlane),
                                      flag(&View::CB_ViewsFilterAllied, had.allied),
                                      flag(&View::CB_ViewsFilterEnemy, had.enemy)};
        plan.push_back({&entry, read.markerPosition, read.expected, kesp::EncodeFilter(filter)});
    }
    return plan;
}

void TKESPMainForm::BT_SaveClick() {
    // One plan, made before anything is written, drives both the checks and
    // the writes of every track.
    if (tracks_.empty()) return;
    std::vector<std::vector<kesp::ValueChange>> plans;
    for (const Track& track : tracks_) plans.push_back(PlanOf(track));
    if (tracks_.size() == 1) {
        SaveTrack(tracks_.front(), plans.front());
        return ShowCount("Saved ");
    }
    // Each track is a save of its own; one that fails stops none of the others.
    // One with nothing to write is not opened for writing, which might fail.
    std::vector<std::string> reasons;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        if (plans[i].empty()) continue;
        Track& track = tracks_[i];
        const auto error = kesp::form::Guarded([&] { SaveTrack(track, plans[i]); });
        track.saved = error ? Track::Saved::No : Track::Saved::Yes;
        track.notSavedWhy = error.value_or(std::string());
        if (error) reasons.push_back(Reason(track.name, *error));
    }
    const std::size_t edited = EditedTracks().size();
    const std::string total = std::to_string(edited);
    view.StatusBar1 = reasons.empty() ? "Saved " + total + " tracks"
                                      : "Saved " + std::to_string(edited - reasons.size()) + " of " + total + " tracks";
    if (!reasons.empty()) throw std::runtime_error(FailedTracks(edited, reasons, "was not saved", "were not saved"));
}

void TKESPMainForm::SaveTrack(Track& track, const std::vector<kesp::ValueChange>& plan) {
    // After a save that failed part-way the track may hold some new bytes
    // beside old ones, and nothing tells them from another program's.
    if (track.saveInDoubt) throw kesp::FileError(kesp::FileProblem::ChangedSinceOpened, track.name);
    // A track whose bytes all hold what the save would write is only checked
    // to be as it was read: an open for writing would break another
    // program's lease on it.
    const bool changesNothing = std::all_of(plan.begin(), plan.end(), [](const kesp::ValueChange& change) {
        return change.value == change.expected;
    });
    if (changesNothing && track.loadedVersion) return kesp::CheckVersion(track.name, *track.loadedVersion);
    // One open for the whole save. Nothing is written unless the track is
    // the version the load read or this window last saved, and every entry
    // still stands where the load found it with the value expected there.
    kesp::TrackWriter writer(track.name, track.loadedVersion);
    kesp::CheckTrackOptions(writer, plan);
    try {
        for (const kesp::ValueChange& change : plan) Write(writer, change);
        writer.Commit();
    } catch (...) {
        if (writer.BeganWriting()) track.saveInDoubt = true;
        throw;
    }
    for (const kesp::ValueChange& change : plan) {
        kesp::form::EntryRead& read = track.entries[IndexOf(change.entry->option)];
        read.expected = change.value;
        // As a load would read it now: the boxes show it so when the track
        // is selected after the save.
        read.value = change.entry->encoding == kesp::Encoding::Flag ? (kesp::DecodeFlag(change.value) ? 1 : 0)
                                                                    : kesp::DecodeDigit(change.value);
    }
    track.loadedVersion = writer.Version();
}

void TKESPMainForm::Write(kesp::TrackWriter& track, const kesp::ValueChange& change) {
    switch (change.entry->option) {
    case Option::AircraftSwitching: return SetAircraftSwitching(track, change);
    case Option::Labels: return SetLabels(track, change);
    case Option::ExternalViews: return SetExternalViews(track, change);
    case Option::MapView: return SetMapViews(track, change);
    case Option::MapViewFilter: return SetViewFilters(track, change);
    }
}

// The version kept is the first read's: a track that changes later in the
// load is shown as read, but a save finds it changed and refuses.
void TKESPMainForm::NoteFileRead(const kesp::sys::ChangeStamp& version) {
    if (!reading_->loadedVersion)
        reading_->loadedVersion = kesp::TrackVersion(version);
    else if (reading_->loadedVersion->stamp.id != version.id)
        throw kesp::FileError(kesp::FileProblem::ReplacedWhileRead, reading_->name);
}

// The readers note which file each of them read, in which version, for the
// track being loaded; one that opens nothing (an empty name, a file gone)
// leaves the note as it was.
template <typename Reader>
auto TKESPMainForm::Noted(Reader read) {
    if (!reading_) return read(nullptr);
    kesp::sys::ChangeStamp version = reading_->loadedVersion ? reading_->loadedVersion->stamp : kesp::sys::ChangeStamp{};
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
    // A load's scan reads the whole track, for the digest its save checks.
    std::optional<kesp::ContentDigest> digest;
    const std::vector<std::int32_t> found = Noted([&](kesp::sys::ChangeStamp* version) {
        if (!version) return kesp::ScanFileForAll(FileName, Patterns, MatchCase);
        return kesp::ScanFileForAll(FileName, Patterns, MatchCase, kesp::BestKernel(), version, &digest.emplace());
    });
    if (reading_ && digest && reading_->loadedVersion && !reading_->loadedVersion->digest)
        reading_->loadedVersion->digest = digest;
    return found;
}

bool TKESPMainForm::GetOption(const std::string& FileName, std::int32_t Position, kesp::ValueRead* Read) {
    return Noted([&](kesp::sys::ChangeStamp* version) { return kesp::GetOption(FileName, Position, Read, version); });
}

std::int32_t TKESPMainForm::GetValue(const std::string& FileName, std::int32_t Position, kesp::ValueRead* Read) {
    return Noted([&](kesp::sys::ChangeStamp* version) { return kesp::GetValue(FileName, Position, Read, version); });
}

// Each writer puts its value byte right after its entry's marker, at the
// position the last load found.
void TKESPMainForm::SetOption(kesp::TrackWriter& Track, const kesp::ValueChange& Change) {
    kesp::SetOption(Track, Change.entry->valuePosition(Change.markerPosition), Change.value);
}

void TKESPMainForm::SetValue(kesp::TrackWriter& Track, const kesp::ValueChange& Change) {
    kesp::SetValue(Track, Change.entry->valuePosition(Change.markerPosition), Change.value);
}

void TKESPMainForm::SetAircraftSwitching(kesp::TrackWriter& Track, const kesp::ValueChange& Change) {
    SetOption(Track, Change);
}

void TKESPMainForm::SetLabels(kesp::TrackWriter& Track, const kesp::ValueChange& Change) { SetOption(Track, Change); }

void TKESPMainForm::SetExternalViews(kesp::TrackWriter& Track, const kesp::ValueChange& Change) {
    SetOption(Track, Change);
}

void TKESPMainForm::SetMapViews(kesp::TrackWriter& Track, const kesp::ValueChange& Change) { SetOption(Track, Change); }

void TKESPMainForm::SetViewFilters(kesp::TrackWriter& Track, const kesp::ValueChange& Change) {
    SetValue(Track, Change);
}

std::vector<kesp::form::TrackRow> TKESPMainForm::TrackRows() const {
    std::vector<kesp::form::TrackRow> rows;
    if (tracks_.size() < 2) return rows;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        const Track& track = tracks_[i];
        kesp::form::TrackRow& row = rows.emplace_back();
        row.track = i;
        row.path = track.name;
        row.selected = track.selected;
        row.texts[kesp::form::kNameColumn] = kesp::form::FileNamePart(track.name);
        for (std::size_t e = 0; e < kesp::kEntries.size(); ++e)
            row.texts[e + 1] = ValueText(kesp::kEntries[e], track.entries[e]);
        // A failure is told until the next save, and a change waiting for
        // Save before a save that went through.
        std::string& state = row.texts[kesp::form::kStateColumn];
        if (track.saved == Track::Saved::No)
            state = "Not saved: " + track.notSavedWhy;
        else if (Changes(PlanOf(track)))
            state = "Changed in the window";
        else
            state = track.saved == Track::Saved::Yes ? "Saved" : "As opened";
    }
    if (!sort_.column) return rows;
    const std::size_t column = *sort_.column;
    std::stable_sort(rows.begin(), rows.end(), [&](const kesp::form::TrackRow& a, const kesp::form::TrackRow& b) {
        return sort_.descending ? b.texts[column] < a.texts[column] : a.texts[column] < b.texts[column];
    });
    return rows;
}

void TKESPMainForm::TrackColumnClicked(std::size_t column) {
    if (column >= kesp::form::kTrackColumns.size()) return;
    sort_.descending = sort_.column == column && !sort_.descending;
    sort_.column = column;
}

void TKESPMainForm::SelectRows(const std::vector<std::size_t>& rows) {
    const std::vector<kesp::form::TrackRow> shown = TrackRows();
    std::vector<bool> selected(tracks_.size(), false);
    for (std::size_t row : rows)
        if (row < shown.size()) selected[shown[row].track] = true;
    bool changed = false;
    for (std::size_t i = 0; i < tracks_.size(); ++i) changed = changed || tracks_[i].selected != selected[i];
    if (!changed) return;
    for (std::size_t i = 0; i < tracks_.size(); ++i) tracks_[i].selected = selected[i];
    // The boxes show what the tracks now edited hold.
    ShowStoredValues();
}

void TKESPMainForm::RemoveSelectedTracks() {
    const auto removed = std::remove_if(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.selected; });
    if (removed == tracks_.end()) return;
    tracks_.erase(removed, tracks_.end());
    mergedNames_ = 0;
    ShowStoredValues();
}

void TKESPMainForm::ShowStoredValues() {
    ResetOptionControls();
    view.BT_Save.enabled = false;
    ShowTracks();
}
