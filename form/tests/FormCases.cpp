/*
 * Builds the tables of expected window behaviour: the bytes a track starts with, the steps to
 * take, and the ticks, usable controls, status, rows, tooltips and bytes that must follow.
 * FullTrack's five arguments stand for aircraft switching, labels, external views, map view and
 * the filter digit, in that order. The runners compare lists of names as ordered vectors, so names
 * in a case must follow the order of the control table. The shared name lists are filled once at
 * program start, while each function builds its cases afresh when called.
 */
#include "FormCases.h"

#include "Controls.h"
#include "TrackFixtures.h"

namespace kesp::testing {

namespace {
// Walks the form's control table once and keeps the names of the rows that `wanted` accepts, so
// the result has the table's order, which the expected lists of the cases rely on. `wanted` is a
// plain function pointer: a lambda passed here must not capture anything.
std::vector<std::string> NamesOf(bool (*wanted)(const kesp::form::ControlRow&)) {
    std::vector<std::string> names;
    // The full qualification is needed. This namespace has a kControls of its own, a vector of
    // names, and the bare name would find that one instead of the table of rows.
    for (const kesp::form::ControlRow& row : kesp::form::kControls)
        if (wanted(row)) names.push_back(row.name);
    return names;
}
}  // namespace

// This vector and the two after it are filled during static initialization. The order of that
// between source files is not fixed, so a static initializer in another file must not read them:
// it could find them still empty. Code that runs after the program has started may use them
// freely.
const std::vector<std::string> kBoxes =
    NamesOf([](const kesp::form::ControlRow& row) { return row.kind == kesp::form::ControlKind::CheckBox; });

// A row belongs here if it has a `state`, whatever its kind, which is how the group box gets in
// beside the boxes and buttons. RunHintsCase uses a name's position in this vector as the index
// into the driver's hints, so the order matters beyond comparing lists.
const std::vector<std::string> kControls =
    NamesOf([](const kesp::form::ControlRow& row) { return row.state != nullptr; });

// InTabOrder supplies the order here, not the table. Rows that are neither a check box nor a
// button are passed over, so a group box is no Tab stop even if it has a place in that order.
const std::vector<std::string> kTabStops = [] {
    std::vector<std::string> names;
    for (const kesp::form::ControlRow* row : kesp::form::InTabOrder())
        if (row->kind == kesp::form::ControlKind::CheckBox || row->kind == kesp::form::ControlKind::Button)
            names.push_back(row->name);
    return names;
}();

// RunLoadCase opens `contents` as a single track and clicks nothing. Ticked and enabled are judged
// apart: a box may show a value and still be unusable, so a case has to list both in full.
std::vector<LoadCase> LoadCases() {
    // The filter digit is a sum of bits: 1 for the own aircraft, 2 for allied units, 4 for enemy
    // units. The digit 7 therefore ticks all three boxes.
    const std::vector<std::string> filterBoxes = {"CB_ViewsFilterMy", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"};
    // In the second case the filter 5 is 4 + 1, so the own and enemy boxes are ticked, yet with
    // map view 0 neither they nor their group can be used. Save is expected to be usable once one
    // entry has a value that is understood, as with the filter alone. Entry names match whatever
    // their case: "AWACSVIEW" sets the map view box. A missing filter leaves its boxes usable
    // while map view is on, but a filter that is not understood disables the three boxes and not
    // their group.
    return {
        {"1, 0, 1, 1, 6",
         FullTrack("1", "0", "1", "1", "6"),
         {"CB_Aircraftswitching", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"},
         {"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterMy",
          "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy", "GB_Mapviewfilter", "BT_Open", "BT_Save"}},
        {"map view off keeps the filter shown",
         FullTrack("0", "1", "0", "0", "5"),
         {"CB_Labels", "CB_ViewsFilterMy", "CB_ViewsFilterEnemy"},
         {"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_MapView", "BT_Open", "BT_Save"}},
        {"no entries", Junk(70000), {}, {"BT_Open"}},
        {"only the filter", Junk(100) + Entry("awacsviewfilter", "7"), filterBoxes, {"BT_Open", "BT_Save"}},
        {"map view on, no filter",
         Entry("AWACSVIEW", "1"),
         {"CB_MapView"},
         {"CB_MapView", "CB_ViewsFilterMy", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy", "GB_Mapviewfilter",
          "BT_Open", "BT_Save"}},
        {"values that are no single character stay disabled",
         Entry("AircraftSwitching", "10") + Entry("ExternalLabels", "") + Entry("AwacsViewFilter", "12") +
             Entry("ExternalView", "1"),
         {"CB_Aircraftswitching", "CB_ExternalViews", "CB_ViewsFilterMy"},
         {"CB_ExternalViews", "BT_Open", "BT_Save"}},
        {"a marker that ends the file, so nothing can be saved", Junk(10) + "AwacsView=\"", {}, {"BT_Open"}},
        // Values this program does not understand are shown by the reading
        // rules, but their boxes cannot be used.
        {"a letter, 5 and a NUL byte for on/off options, 9 for the filter",
         Entry("AircraftSwitching", "x") + Entry("ExternalLabels", "5") + Entry("ExternalView", std::string(1, '\0')) +
             Entry("AwacsView", "1") + Entry("AwacsViewFilter", "9"),
         {"CB_MapView", "CB_ViewsFilterMy"},
         {"CB_MapView", "GB_Mapviewfilter", "BT_Open", "BT_Save"}},
        {"a filter that is no single character, map view on",
         Entry("AwacsView", "1") + Entry("AwacsViewFilter", "77"),
         {"CB_MapView", "CB_ViewsFilterMy", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"},
         {"CB_MapView", "GB_Mapviewfilter", "BT_Open", "BT_Save"}},
        {"only values not understood, so nothing can be saved",
         Entry("ExternalLabels", "2") + Entry("AwacsViewFilter", "8"),
         {},
         {"BT_Open"}},
    };
}

// Each case opens several tracks in one window, clicks, and then checks both the window and the
// bytes on disk. An empty `after` means that the tracks must be unchanged, so cases without a save
// check that too.
std::vector<TracksCase> TracksCases() {
    // For the cases in which nothing is disabled. That includes those where map view is mixed: the
    // filter group and its boxes stay usable as long as some track has map view on.
    const std::vector<std::string> all = kControls;
    // Only external views (1, 1, 1) and the allied bit agree in these three tracks. In the
    // clicking case one click on the own aircraft's box sets bit 1 everywhere, so the filters 6,
    // 3, 6 become 7, 3, 7. The enemy box is left mixed there, so the second track keeps its 3 and
    // does not turn into 7.
    const std::vector<std::string> differing = {FullTrack("1", "0", "1", "1", "6"), FullTrack("0", "0", "1", "0", "3"),
                                                FullTrack("1", "1", "1", "1", "6")};
    // Labels are off here, so one click on CB_Labels is a real change that a save has to write,
    // giving FullTrack("1", "1", "1", "1", "6").
    const std::string same = FullTrack("1", "0", "1", "1", "6");
    // In the last case the Change names track 1, counted from zero, so it is b.trk. RunTracksCase
    // writes the new contents just before BT_Save, the last click, and `after` then expects the
    // other program's bytes in that track, with external views 0 and labels still 0, while its two
    // neighbours get labels 1.
    return {
        {"three tracks that agree",
         {same, same, same},
         {},
         {"CB_Aircraftswitching", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"},
         {},
         all,
         "3 tracks",
         {},
         std::nullopt},
        // Filter digits 6, 3 and 6: the own aircraft's bit differs, the
        // allied units' agrees, the enemy units' differs.
        {"three tracks that differ",
         differing,
         {},
         {"CB_ExternalViews", "CB_ViewsFilterAllied"},
         {"CB_Aircraftswitching", "CB_Labels", "CB_MapView", "CB_ViewsFilterMy", "CB_ViewsFilterEnemy"},
         all,
         "3 tracks",
         {},
         std::nullopt},
        // A box shows the tracks that hold its entry, and a save writes only
        // into those.
        {"a track that lacks entries",
         {same, Junk(50) + Entry("AircraftSwitching", "1") + Entry("AwacsView", "1") + Junk(30, 3)},
         {"CB_Labels", "BT_Save"},
         {"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterAllied",
          "CB_ViewsFilterEnemy"},
         {},
         all,
         "Saved 2 tracks",
         {FullTrack("1", "1", "1", "1", "6"), Junk(50) + Entry("AircraftSwitching", "1") + Entry("AwacsView", "1") + Junk(30, 3)},
         std::nullopt},
        // Labels: only the second track's value is understood, so the box
        // shows it and a save writes it there alone. External views: no
        // track's value is understood, so the box cannot be used.
        {"values not understood",
         {FullTrack("1", "x", "x", "1", "9"), FullTrack("0", "1", "7", "1", "2"), FullTrack("0", "5", "x", "1", "2")},
         {"CB_Labels", "BT_Save"},
         {"CB_MapView", "CB_ViewsFilterAllied"},
         {"CB_Aircraftswitching"},
         {"CB_Aircraftswitching", "CB_Labels", "CB_MapView", "CB_ViewsFilterMy", "CB_ViewsFilterAllied",
          "CB_ViewsFilterEnemy", "GB_Mapviewfilter", "BT_Open", "BT_Save"},
         "Saved 3 tracks",
         {FullTrack("1", "x", "x", "1", "9"), FullTrack("0", "0", "7", "1", "2"), FullTrack("0", "5", "x", "1", "2")},
         std::nullopt},
        // A mixed box becomes ticked at the first click and clear at the
        // second; boxes still mixed leave each track's own value.
        {"clicking mixed boxes",
         differing,
         {"CB_Aircraftswitching", "CB_Aircraftswitching", "CB_Labels", "CB_ViewsFilterMy", "BT_Save"},
         {"CB_Labels", "CB_ExternalViews", "CB_ViewsFilterMy", "CB_ViewsFilterAllied"},
         {"CB_MapView", "CB_ViewsFilterEnemy"},
         all,
         "Saved 3 tracks",
         {FullTrack("0", "1", "1", "1", "7"), FullTrack("0", "1", "1", "0", "3"), FullTrack("0", "1", "1", "1", "7")},
         std::nullopt},
        // A third click makes a mixed box mixed again: a save then keeps
        // each track's own value, the filter's bit by bit.
        {"a mixed box turns ticked, clear and mixed again",
         differing,
         {"CB_Aircraftswitching", "CB_Aircraftswitching", "CB_Aircraftswitching", "CB_ViewsFilterMy",
          "CB_ViewsFilterMy", "CB_ViewsFilterMy", "CB_ViewsFilterEnemy", "BT_Save"},
         {"CB_ExternalViews", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"},
         {"CB_Aircraftswitching", "CB_Labels", "CB_MapView", "CB_ViewsFilterMy"},
         all,
         "Saved 3 tracks",
         {FullTrack("1", "0", "1", "1", "6"), FullTrack("0", "0", "1", "0", "7"), FullTrack("1", "1", "1", "1", "6")},
         std::nullopt},
        {"a track changed by another program meanwhile is not saved, the others are",
         {same, same, same},
         {"CB_Labels", "BT_Save"},
         {"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterAllied",
          "CB_ViewsFilterEnemy"},
         {},
         all,
         "Saved 2 of 3 tracks",
         {FullTrack("1", "1", "1", "1", "6"), FullTrack("1", "0", "0", "1", "6"), FullTrack("1", "1", "1", "1", "6")},
         TracksCase::Change{1, FullTrack("1", "0", "0", "1", "6")}},
    };
}

namespace {

// Twelve tracks that another program changed, none of them saved: the
// error box lists ten, the list every one.
ListCase TwelveNotSaved() {
    const std::string same = FullTrack("1", "0", "1", "1", "6");
    // The rows, bytes and most of the steps start empty or short and are filled in below. The
    // click on CB_Labels has to be the first step, because without a change in the window Save
    // would have nothing new to write. `errors` holds one string, as one error box is expected for
    // the whole save.
    ListCase c{"an error box of ten tracks and how many more, and the list tells every one",
               std::vector<std::string>(12, same), {"CB_Labels"}, {}, "Saved 0 of 12 tracks",
               {"12 of 12 tracks were not saved:"}, {}, {}, {}};
    // One turn per track keeps the steps, the rows and the expected bytes at the same index i,
    // which is how the runner pairs them.
    for (std::size_t i = 0; i < 12; ++i) {
        // Must give the names that WriteTracks gives the files: i = 0 is a.trk and i = 11 is
        // l.trk.
        const std::string name = std::string(1, static_cast<char>('a' + i)) + ".trk";
        // The temporary folder is not known yet, so "{dir}" stands for it until RunListCase puts
        // the real path in.
        const std::string why = "The file {dir}/" + name + " has changed since it was opened; open it again before saving.";
        c.steps.push_back("rewrite " + std::to_string(i));
        // Labels read "off" although the box was clicked: after a failed save the row shows the
        // value the track was opened with.
        c.rows.push_back({name, "on", "off", "on", "on", "allied, enemy", "Not saved: " + why});
        // The "rewrite" step writes a track's first bytes plus "!". Finding exactly these bytes at
        // the end proves that the save did not overwrite the other program's work.
        c.after.push_back(same + "!");
        // The tracks a.trk to j.trk (i from 0 to 9) get a line in the error box. The reasons for
        // k.trk and l.trk are expected in their rows alone.
        if (i < 10) c.errors.front() += "\n" + why;
    }
    // Save comes after the twelve rewrites, so that every track has already changed on disk when
    // it is tried.
    c.steps.push_back("BT_Save");
    // 12 tracks less the 10 listed leaves 2. This line has to be added after the loop, as it
    // closes the text.
    c.errors.front() += "\nand 2 more.";
    return c;
}

}  // namespace

// Covers the list that appears with several tracks. Expected rows may give just their first
// columns, since RunListCase compares no more than are given. No rows at all means the list must
// be hidden.
std::vector<ListCase> ListCases() {
    const std::string same = FullTrack("1", "0", "1", "1", "6");
    const std::string labelsOn = FullTrack("1", "1", "1", "1", "6");
    // Names b.trk, because the case that uses it has the step "rewrite 1", and tracks are counted
    // from zero.
    const std::string changed = "The file {dir}/b.trk has changed since it was opened; open it again before saving.";
    // "select" counts rows as shown, "rewrite" counts tracks as named. After "sort Labels" the
    // rows are a, c, b, so "select 0 2" and Delete take out a.trk and b.trk and leave c.trk. In
    // the case where nothing waits, labels are switched on and saved, then clicked off and on
    // again; the boxes equal the tracks once more, so the status has no "not saved".
    std::vector<ListCase> cases{
        {"a row per track with each value as it stands",
         {same, Entry("AircraftSwitching", "x") + Entry("ExternalView", "10") + Entry("AwacsView", "0") +
                    Entry("AwacsViewFilter", "0"),
          Junk(9) + Entry("ExternalLabels", "") + Entry("AwacsViewFilter", "9")},
         {},
         {{"a.trk", "on", "off", "on", "on", "allied, enemy", "As opened"},
          {"b.trk", "\"x\"", "none", "\"1...", "off", "off", "As opened"},
          {"c.trk", "none", "\"\"", "none", "none", "\"9\"", "As opened"}},
         "3 tracks",
         {},
         {},
         {},
         {"CB_MapView", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"}},
        // Rows that agree on the column keep the order they were named in.
        {"sorted by a column",
         {same, labelsOn, same},
         {"sort Labels"},
         {{"a.trk", "on", "off"}, {"c.trk", "on", "off"}, {"b.trk", "on", "on"}},
         "3 tracks",
         {},
         {},
         {},
         {"CB_Labels"}},
        {"sorted the other way at a second click, and by another column at a third",
         {same, labelsOn, same},
         {"sort Labels", "sort Labels", "sort State", "sort Track", "sort Track"},
         {{"c.trk"}, {"b.trk"}, {"a.trk"}},
         "3 tracks",
         {},
         {},
         {},
         {"CB_Labels"}},
        // The boxes of a track selected after a save show what the save wrote.
        {"a row selected after a save shows the values saved",
         {same, labelsOn},
         {"CB_Labels", "BT_Save", "select 0"},
         {{"a.trk", "on", "on", "on", "on", "allied, enemy", "Saved"}, {"b.trk", "on", "on"}},
         "1 of 2 tracks",
         {},
         {labelsOn, labelsOn},
         {0},
         {}},
        {"Ctrl+A and Delete take every track out of the window but not off the disk",
         {same, labelsOn, same},
         {"Ctrl+A", "Delete", "BT_Save"},
         {},
         "",
         {},
         {},
         {},
         {}},
        // Down to one track the window is the one-track window again.
        {"Delete takes the selected tracks out",
         {same, labelsOn, same},
         {"sort Labels", "select 0 2", "Delete"},
         {},
         "c.trk",
         {},
         {},
         {},
         {}},
        {"a change waits in the window until Save",
         {same, labelsOn},
         {"CB_Labels"},
         {{"a.trk", "on", "off", "on", "on", "allied, enemy", "Changed in the window"},
          {"b.trk", "on", "on", "on", "on", "allied, enemy", "As opened"}},
         "2 tracks, not saved",
         {},
         {},
         {},
         {}},
        {"a change among the selected tracks waits until Save",
         {same, labelsOn, same},
         {"select 0 2", "CB_Labels"},
         {{"a.trk", "on", "off", "on", "on", "allied, enemy", "Changed in the window"},
          {"b.trk", "on", "on", "on", "on", "allied, enemy", "As opened"},
          {"c.trk", "on", "off", "on", "on", "allied, enemy", "Changed in the window"}},
         "2 of 3 tracks, not saved",
         {},
         {},
         {0, 2},
         {}},
        // A save's count stays until the next click; a box turned back to
        // what the tracks hold leaves nothing to save.
        {"nothing waits once the boxes hold what the tracks do",
         {same, same},
         {"CB_Labels", "BT_Save", "CB_Labels", "CB_Labels"},
         {{"a.trk", "on", "on", "on", "on", "allied, enemy", "Saved"},
          {"b.trk", "on", "on", "on", "on", "allied, enemy", "Saved"}},
         "2 tracks",
         {},
         {labelsOn, labelsOn},
         {},
         {}},
        {"each row says whether its track was saved, and why not",
         {same, same, labelsOn},
         {"CB_Labels", "rewrite 1", "BT_Save"},
         {{"a.trk", "on", "on", "on", "on", "allied, enemy", "Saved"},
          {"b.trk", "on", "off", "on", "on", "allied, enemy", "Not saved: " + changed},
          {"c.trk", "on", "on", "on", "on", "allied, enemy", "Saved"}},
         "Saved 2 of 3 tracks",
         {"1 of 3 tracks was not saved:\n" + changed},
         {labelsOn, same + "!", labelsOn},
         {},
         {}},
        {"the boxes show the selected tracks and Save writes only them",
         {same, labelsOn, same},
         {"select 0 2", "CB_Aircraftswitching", "BT_Save"},
         {{"a.trk", "off", "off", "on", "on", "allied, enemy", "Saved"},
          {"b.trk", "on", "on", "on", "on", "allied, enemy", "As opened"},
          {"c.trk", "off", "off", "on", "on", "allied, enemy", "Saved"}},
         "Saved 2 tracks",
         {},
         {FullTrack("0", "0", "1", "1", "6"), labelsOn, FullTrack("0", "0", "1", "1", "6")},
         {0, 2},
         {}},
        {"with rows selected the status line counts them",
         {same, labelsOn, same},
         {"sort Labels", "select 2"},
         {{"a.trk"}, {"c.trk"}, {"b.trk"}},
         "1 of 3 tracks",
         {},
         {},
         {2},
         {}},
        {"with no row selected again the boxes show every track",
         {same, labelsOn, same},
         {"select 1", "select"},
         {{"a.trk"}, {"b.trk"}, {"c.trk"}},
         "3 tracks",
         {},
         {},
         {},
         {"CB_Labels"}},
    };
    cases.push_back(TwelveNotSaved());
    return cases;
}

// Only the controls a case names are checked, and a name must be one of kControls or the runner
// throws.
std::vector<HintsCase> HintsCases() {
    const std::string same = FullTrack("1", "0", "1", "1", "6");
    // The second part of the external views tooltip: the values are 1, x and 1, so two tracks
    // count and one does not.
    const std::string notUnderstood = "In 2 of 3 tracks; 1 has a value KESP does not understand.";
    // For the filters 6, 3 and 6, the own bit is set in one track, the allied bit in three and the
    // enemy bit in two. The on and off counts leave out tracks without a usable value: labels are
    // 0, absent and 1, hence on in 1 and off in 1. Where no track counts, the text begins with "In
    // none of". The group and Save are expected to have an empty tooltip.
    return {
        // Filter digits 6, 3 and 6, counted bit by bit.
        {"every box counts the tracks that hold it on and off",
         {same, Entry("AircraftSwitching", "0") + Entry("ExternalView", "x") + Entry("AwacsView", "1") +
                    Entry("AwacsViewFilter", "3"),
          FullTrack("1", "1", "1", "1", "6")},
         {},
         {{"CB_Aircraftswitching", "On in 2, off in 1."},
          {"CB_Labels", "On in 1, off in 1. In 2 of 3 tracks; 1 has no such entry."},
          {"CB_ExternalViews", "On in 2, off in 0. " + notUnderstood},
          {"CB_MapView", "On in 3, off in 0."},
          {"CB_ViewsFilterMy", "On in 1, off in 2."},
          {"CB_ViewsFilterAllied", "On in 3, off in 0."},
          {"CB_ViewsFilterEnemy", "On in 2, off in 1."},
          {"GB_Mapviewfilter", ""},
          {"BT_Save", ""}}},
        // Map view is found in no track, so the group and its boxes cannot be used.
        {"a box that cannot be used counts too",
         {Entry("ExternalLabels", "x"), Entry("ExternalLabels", "5") + Entry("AircraftSwitching", "1")},
         {},
         {{"CB_Aircraftswitching", "On in 1, off in 0. In 1 of 2 tracks; 1 has no such entry."},
          {"CB_Labels", "In none of 2 tracks; 2 have a value KESP does not understand."},
          {"CB_MapView", "In none of 2 tracks; 2 have no such entry."},
          {"CB_ViewsFilterMy", "In none of 2 tracks; 2 have no such entry."}}},
        {"the counts are the selected tracks'",
         {same, FullTrack("1", "1", "1", "1", "6"), same},
         {"select 0 2"},
         {{"CB_Labels", "On in 0, off in 2."}, {"CB_Aircraftswitching", "On in 2, off in 0."}}},
    };
}

std::string TitleOfVersion(const std::string& version) {
    const auto major = version.find('.');
    // With fewer than two dots the whole version is kept: the inner find returns npos, and substr
    // then runs to the end. With no dot at all `major` is npos itself, and npos + 1 wraps to 0, so
    // the search just starts over and finds nothing.
    return "KESP ver " + version.substr(0, version.find('.', major + 1));
}

// RunSaveCase expects the status "Saved t.trk" and a usable Save at the end, so BT_Save must be
// the last click of a case and must succeed.
std::vector<SaveCase> SaveCases() {
    // The order of clicks matters around map view, as the filter boxes work only while it is on.
    // The first case starts with it off and clicks CB_MapView before the filter boxes, which turn
    // 1 into 2 + 4 = 6. The third starts with it on, sets 2 + 4 first and then switches it off,
    // and the 6 is still written. Clicks on boxes whose entry is absent or not understood must
    // leave the bytes as they were.
    return {
        {"1, 0, 1, 1, 6",
         FullTrack("0", "1", "0", "0", "1"),
         {"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterMy",
          "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy", "BT_Save"},
         FullTrack("1", "0", "1", "1", "6")},
        {"entries not found are not written",
         Junk(20) + Entry("ExternalLabels", "0") + Junk(20, 7),
         {"CB_Aircraftswitching", "CB_Labels", "CB_MapView", "BT_Save"},
         Junk(20) + Entry("ExternalLabels", "1") + Junk(20, 7)},
        {"map view off still writes the filter",
         FullTrack("1", "1", "1", "1", "0"),
         {"CB_ViewsFilterAllied", "CB_ViewsFilterEnemy", "CB_MapView", "BT_Save"},
         FullTrack("1", "1", "1", "0", "6")},
        {"saving twice",
         FullTrack("1", "1", "1", "1", "7"),
         {"CB_Labels", "CB_ViewsFilterMy", "BT_Save", "BT_Save"},
         FullTrack("1", "0", "1", "1", "6")},
        {"values not understood are left alone",
         Entry("AircraftSwitching", "x") + Entry("ExternalLabels", "5") + Entry("AwacsView", "1") +
             Entry("AwacsViewFilter", "9"),
         {"CB_Aircraftswitching", "CB_Labels", "CB_ViewsFilterAllied", "CB_MapView", "BT_Save"},
         Entry("AircraftSwitching", "x") + Entry("ExternalLabels", "5") + Entry("AwacsView", "0") +
             Entry("AwacsViewFilter", "9")},
        {"a value that is no single character is left alone",
         Entry("AircraftSwitching", "10") + Entry("ExternalView", "") + Entry("AwacsView", "0"),
         {"CB_Aircraftswitching", "CB_ExternalViews", "CB_MapView", "BT_Save"},
         Entry("AircraftSwitching", "10") + Entry("ExternalView", "") + Entry("AwacsView", "1")},
    };
}

}  // namespace kesp::testing
