#include "FormDriver.h"

#include <algorithm>
#include <stdexcept>

#include "TrackFixtures.h"

namespace kesp::testing {

void FormDriver::Click(const std::string& name) {
    const std::optional<kesp::form::ControlId> id = kesp::form::ControlNamed(name);
    if (!id) throw std::invalid_argument("no control named " + name);
    Click(*id);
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

}  // namespace kesp::testing
