// kesp-cli: shows and sets the replay options of many tracks at once, in
// place, with the same file operations and safety checks as the window.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <array>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FileError.h"
#include "TrackOptions.h"

namespace {

using kesp::Encoding;
using kesp::OptionState;

constexpr const char* kProgram = "kesp-cli";

// Names on the command line, in the order of kesp::kEntries.
constexpr std::array<const char*, 5> kOptionNames = {"aircraft-switching", "labels", "external-views", "map-view",
                                                     "map-filter"};

std::string FilterText(const kesp::ViewFilter& filter) {
    std::string text;
    for (const auto& [set, name] : {std::pair{filter.myPlane, "own"}, {filter.allied, "allied"}, {filter.enemy, "enemy"}})
        if (set) text += (text.empty() ? "" : ",") + std::string(name);
    return text.empty() ? "none" : text;
}

std::optional<kesp::ViewFilter> ParseFilter(const std::string& list) {
    if (list == "none") return kesp::ViewFilter{};
    kesp::ViewFilter filter;
    std::stringstream items(list);
    std::string item;
    bool any = false;
    while (std::getline(items, item, ',')) {
        if (item == "own")
            filter.myPlane = true;
        else if (item == "allied")
            filter.allied = true;
        else if (item == "enemy")
            filter.enemy = true;
        else
            return std::nullopt;
        any = true;
    }
    if (!any || list.back() == ',') return std::nullopt;
    return filter;
}

std::string ValueText(const OptionState& state) {
    if (!state.valueByte) return "no value";
    if (state.entry->encoding == Encoding::Flag) return kesp::DecodeFlag(*state.valueByte) ? "on" : "off";
    return FilterText(kesp::FilterFromDigit(kesp::DecodeDigit(*state.valueByte)));
}

// Standard error carries the messages and, on a terminal, a progress line.
class Reporter {
public:
    explicit Reporter(std::size_t tracks) : total_(tracks), live_(tracks > 1 && ::isatty(STDERR_FILENO) == 1) {}
    ~Reporter() { ClearProgress(); }
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    void Starting(std::size_t index) {
        if (!live_) return;
        std::cerr << "\r" << kProgram << ": " << index + 1 << "/" << total_ << std::flush;
        shown_ = true;
    }
    void Complain(const std::string& track, const std::string& message) {
        ClearProgress();
        std::cerr << kProgram << ": " << track << ": " << kesp::AsSentence(message) << "\n";
        failed_ = true;
    }
    bool failed() const { return failed_; }

private:
    void ClearProgress() {
        if (shown_) std::cerr << "\r\033[K" << std::flush;
        shown_ = false;
    }
    std::size_t total_;
    bool live_;
    bool shown_ = false;
    bool failed_ = false;
};

// The scanner reads nothing for an empty name; here that is a name of no file.
std::array<OptionState, 5> ReadTrack(const std::string& track) {
    if (track.empty()) throw kesp::FileError("File not found", track);
    return kesp::ReadTrackOptions(track);
}

nlohmann::ordered_json OptionJson(const OptionState& state) {
    nlohmann::ordered_json option = {{"found", state.found()}};
    option["position"] = state.found() ? nlohmann::ordered_json(state.markerPosition) : nlohmann::ordered_json(nullptr);
    option["valueByte"] = state.valueByte ? nlohmann::ordered_json(*state.valueByte) : nlohmann::ordered_json(nullptr);
    if (!state.valueByte) {
        option["value"] = nullptr;
    } else if (state.entry->encoding == Encoding::Flag) {
        option["value"] = kesp::DecodeFlag(*state.valueByte);
    } else {
        const kesp::ViewFilter filter = kesp::FilterFromDigit(kesp::DecodeDigit(*state.valueByte));
        option["value"] = {{"own", filter.myPlane}, {"allied", filter.allied}, {"enemy", filter.enemy}};
    }
    option["editable"] = state.editable();
    if (state.found() && !state.editable()) option["reason"] = kesp::DescribeShape(state.shape);
    return option;
}

int Show(const std::vector<std::string>& tracks, bool json) {
    Reporter reporter(tracks.size());
    nlohmann::ordered_json documents = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        reporter.Starting(i);
        const std::string& track = tracks[i];
        try {
            const auto states = ReadTrack(track);
            if (json) {
                nlohmann::ordered_json options = nlohmann::ordered_json::object();
                for (std::size_t k = 0; k < states.size(); ++k) options[kOptionNames[k]] = OptionJson(states[k]);
                documents.push_back({{"path", track}, {"options", options}});
                continue;
            }
            std::cout << track << "\n";
            for (std::size_t k = 0; k < states.size(); ++k) {
                const OptionState& state = states[k];
                std::cout << "  " << kOptionNames[k] << ": " << (state.found() ? ValueText(state) : "not found");
                if (state.found() && !state.editable()) std::cout << " [read-only: " << kesp::DescribeShape(state.shape) << "]";
                std::cout << "\n";
            }
        } catch (const std::exception& error) {
            reporter.Complain(track, error.what());
            if (json) documents.push_back({{"path", track}, {"error", kesp::AsSentence(error.what())}});
        }
    }
    // Paths are bytes: what is not UTF-8 is shown replaced rather than refused.
    if (json) std::cout << documents.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return reporter.failed() ? 1 : 0;
}

struct Wanted {
    std::array<std::optional<unsigned char>, 5> values;  // the new value byte of each option asked for
    bool dryRun = false;
    bool quiet = false;
};

std::string ByteText(const kesp::Entry& entry, unsigned char byte) {
    OptionState state;
    state.entry = &entry;
    state.valueByte = byte;
    return ValueText(state);
}

int Set(const std::vector<std::string>& tracks, const Wanted& wanted) {
    Reporter reporter(tracks.size());
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        reporter.Starting(i);
        const std::string& track = tracks[i];
        try {
            const auto states = ReadTrack(track);
            std::vector<kesp::ValueChange> changes;
            std::vector<std::pair<bool, std::string>> said;  // whether it is a change, and what
            for (std::size_t k = 0; k < states.size(); ++k) {
                if (!wanted.values[k]) continue;
                const OptionState& state = states[k];
                const unsigned char value = *wanted.values[k];
                if (!state.found()) {
                    reporter.Complain(track, std::string("the track has no ") + kOptionNames[k] + " entry");
                } else if (!state.editable()) {
                    reporter.Complain(track, std::string(kOptionNames[k]) + ": " + kesp::DescribeShape(state.shape));
                } else if (state.valueByte == value) {
                    said.emplace_back(false, std::string(kOptionNames[k]) + " already " + ByteText(*state.entry, value));
                } else {
                    changes.push_back({state.entry, state.markerPosition, value});
                    said.emplace_back(true, std::string(kOptionNames[k]) + " " + ValueText(state) + " -> " +
                                                ByteText(*state.entry, value));
                }
            }
            if (!wanted.dryRun && !changes.empty()) kesp::WriteTrackOptions(track, changes);
            if (!wanted.quiet)
                for (const auto& [change, line] : said)
                    std::cout << track << ": " << (wanted.dryRun && change ? "would set " : "") << line << "\n";
        } catch (const std::exception& error) {
            reporter.Complain(track, error.what());
        }
    }
    return reporter.failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Shows and sets the replay options of tracks, in place.", kProgram};
    app.set_version_flag("--version", std::string(kProgram) + " 2.0.0.0");
    app.require_subcommand(1);

    std::vector<std::string> tracks;
    bool json = false;
    CLI::App* show = app.add_subcommand("show", "List the five options of each track");
    show->add_flag("--json", json, "Print one JSON document for scripts");
    show->add_option("TRACK", tracks, "Track files")->required();

    Wanted wanted;
    std::array<std::string, 5> asked;
    CLI::App* set = app.add_subcommand("set", "Set options in every track named");
    const CLI::Validator filterList(
        [](std::string& list) { return ParseFilter(list) ? std::string() : "not none or a list of own,allied,enemy"; },
        "LIST");
    for (std::size_t k = 0; k < kOptionNames.size(); ++k) {
        const std::string flag = std::string("--") + kOptionNames[k];
        if (kesp::kEntries[k].encoding == Encoding::Flag)
            set->add_option(flag, asked[k], "on or off")->check(CLI::IsMember({"on", "off"}));
        else
            set->add_option(flag, asked[k], "none, or a comma list of own, allied, enemy")->check(filterList);
    }
    set->add_flag("--dry-run", wanted.dryRun, "Say what would change and write nothing");
    set->add_flag("-q,--quiet", wanted.quiet, "Print nothing but errors");
    set->add_option("TRACK", tracks, "Track files")->required();

    try {
        app.parse(argc, argv);
        if (set->parsed()) {
            bool any = false;
            for (std::size_t k = 0; k < asked.size(); ++k) {
                if (set->get_option(std::string("--") + kOptionNames[k])->count() == 0) continue;
                any = true;
                wanted.values[k] = kesp::kEntries[k].encoding == Encoding::Flag
                                       ? kesp::EncodeFlag(asked[k] == "on")
                                       : static_cast<unsigned char>('0' + kesp::DigitFromFilter(*ParseFilter(asked[k])));
            }
            if (!any) throw CLI::ValidationError("set", "name at least one option to set");
        }
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? 0 : 2;
    }
    return show->parsed() ? Show(tracks, json) : Set(tracks, wanted);
}
