#include "FormDriver.h"

#include <algorithm>
#include <stdexcept>

#include "TrackFixtures.h"
#include "kesp/FileError.h"
#include "kesp/Entries.h"

namespace kesp::testing {

void FormDriver::Click(const std::string& name) {
    const std::optional<kesp::form::ControlId> id = kesp::form::ControlNamed(name);
    if (!id) throw std::invalid_argument("no control named " + name);
    Click(*id);
}

void FormDriver::Start(const std::optional<std::string>& firstArgument) {
    StartWith(firstArgument ? std::vector<std::string>{*firstArgument} : std::vector<std::string>{});
}

namespace {

std::string Listed(const std::vector<std::string>& names) {
    std::string text = "{";
    for (const std::string& name : names) text += (text.size() > 1 ? ", " : "") + name;
    return text + "}";
}

template <typename T>
void Expect(std::vector<std::string>& differences, const char* what, const T& shown, const T& expected) {
    if (shown != expected) differences.push_back(std::string(what) + ": shows " + Listed(shown) + ", expected " + Listed(expected));
}

void Expect(std::vector<std::string>& differences, const char* what, const std::string& shown,
            const std::string& expected) {
    if (shown != expected) differences.push_back(std::string(what) + ": \"" + shown + "\", expected \"" + expected + "\"");
}

}  // namespace

std::vector<std::string> RunLoadCase(FormDriver& driver, const LoadCase& c) {
    TempDir dir;
    WriteFile(dir / "Track one.trk", c.contents);
    driver.Start(dir / "Track one.trk");
    const Shown shown = driver.Read();
    std::vector<std::string> differences;
    Expect(differences, "ticked", shown.ticked, c.ticked);
    Expect(differences, "usable", shown.enabled, c.enabled);
    Expect(differences, "status", shown.status, "Track one.trk");
    Expect(differences, "errors", driver.Errors(), std::vector<std::string>{});
    return differences;
}

std::vector<std::string> RunSaveCase(FormDriver& driver, const SaveCase& c) {
    TempDir dir;
    WriteFile(dir / "t.trk", c.before);
    driver.Start(dir / "t.trk");
    for (const std::string& name : c.clicks) driver.Click(name);
    std::vector<std::string> differences;
    Expect(differences, "errors", driver.Errors(), std::vector<std::string>{});
    if (ReadFile(dir / "t.trk") != c.after) differences.push_back("the track holds other bytes than expected");
    const Shown shown = driver.Read();
    Expect(differences, "status", shown.status, "Saved t.trk");
    if (std::find(shown.enabled.begin(), shown.enabled.end(), "BT_Save") == shown.enabled.end())
        differences.push_back("Save cannot be used after a save");
    return differences;
}

std::vector<std::string> RunTracksCase(FormDriver& driver, const TracksCase& c) {
    TempDir dir;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.tracks.size(); ++i) {
        paths.push_back(dir / (std::string(1, static_cast<char>('a' + i)) + ".trk"));
        WriteFile(paths.back(), c.tracks[i]);
    }
    driver.StartWith(paths);
    std::vector<std::string> expectedErrors;
    for (std::size_t k = 0; k < c.clicks.size(); ++k) {
        // Another program writes into that track right before the last click.
        if (c.changedMeanwhile && k + 1 == c.clicks.size()) {
            WriteFile(paths[c.changedMeanwhile->track], c.changedMeanwhile->contents);
            expectedErrors.push_back("1 of " + std::to_string(paths.size()) + " tracks was not saved:\n" +
                                     AsSentence(Wording(FileProblem::ChangedSinceOpened, paths[c.changedMeanwhile->track], {}, MessagePlace::Window)));
        }
        driver.Click(c.clicks[k]);
    }
    const Shown shown = driver.Read();
    std::vector<std::string> differences;
    Expect(differences, "ticked", shown.ticked, c.ticked);
    Expect(differences, "mixed", shown.mixed, c.mixed);
    Expect(differences, "usable", shown.enabled, c.enabled);
    Expect(differences, "status", shown.status, c.status);
    Expect(differences, "errors", driver.Errors(), expectedErrors);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& expected = i < c.after.size() ? c.after[i] : c.tracks[i];
        if (ReadFile(paths[i]) != expected) differences.push_back(paths[i] + " holds other bytes than expected");
    }
    return differences;
}

}  // namespace kesp::testing
