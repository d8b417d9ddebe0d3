// set: the options asked for, saved in every track named.
#include <utility>
#include <vector>

#include "Commands.h"
#include "JsonRecords.h"
#include "OptionText.h"
#include "Report.h"
#include "TrackNames.h"
#include "kesp/TrackOptions.h"

namespace kesp::cli {

int Set(const Tracks& tracks, const SetAsked& wanted, StartTime started) {
    using json = nlohmann::ordered_json;
    Reporter reporter(tracks.names.size(), wanted.quiet, started);
    const auto save = [&](std::size_t i, TrackReport& report) {
        const std::string& track = tracks.names[i];
        try {
            CheckNamesAFile(tracks, track);
            // One shared read first: a track that needs no change is never
            // opened for writing, which would break another program's
            // lease on it. The save then writes only into the version read
            // here, its stamp and its content.
            kesp::TrackVersion read;
            const std::array<kesp::OptionState, 5> states =
                kesp::ReadTrackOptions(track, &read.stamp, &read.digest.emplace());
            std::vector<kesp::ValueChange> changes;
            std::vector<std::pair<bool, std::string>> said;  // whether it is a change, and what
            json options = json::object();
            for (std::size_t k = 0; k < states.size(); ++k) {
                if (!wanted.values[k]) continue;
                const kesp::OptionState& state = states[k];
                const unsigned char value = *wanted.values[k];
                json& option = options[kOptionNames[k]];
                if (!state.found()) {
                    report.Complain(track, std::string("the track has no ") + kOptionNames[k] + " entry");
                    option = {{"result", "not found"}};
                } else if (!state.editable()) {
                    report.Complain(track, std::string(kOptionNames[k]) + ": " + state.whyNotEditable);
                    option = {{"result", "read-only"}, {"value", ValueText(state)}, {"reason", state.whyNotEditable}};
                } else if (state.value.byte == value) {
                    said.emplace_back(false, std::string(kOptionNames[k]) + " already " + ByteText(*state.entry, value));
                    option = {{"result", "already"}, {"value", ByteText(*state.entry, value)}};
                } else {
                    changes.push_back({state.entry, state.markerPosition, state.value.byte, value});
                    said.emplace_back(true, std::string(kOptionNames[k]) + " " + ValueText(state) + " -> " +
                                                ByteText(*state.entry, value));
                    option = {{"result", wanted.dryRun ? "would change" : "changed"},
                              {"from", ValueText(state)},
                              {"to", ByteText(*state.entry, value)}};
                }
            }
            // A dry run opens, locks and checks the track as a real one would.
            if (!changes.empty()) {
                kesp::WriteTrackOptions(track, changes, wanted.dryRun, read, wanted.keepTime);
                if (!wanted.dryRun) report.Saved();
            }
            // Only a save that went through is told as one.
            if (wanted.json) {
                json document = PathJson(track);
                document["options"] = options;
                document["saved"] = !changes.empty() && !wanted.dryRun;
                report.Document(document);
            } else if (!wanted.quiet) {
                for (const auto& [change, line] : said)
                    report.Say(track + ": " + (wanted.dryRun && change ? "would set " : "") + line);
            }
        } catch (const std::exception& error) {
            report.Complain(track, error);
            if (wanted.json) report.Document(ErrorJson(track, MessageOf(error)));
        }
    };
    // One track at a time: each save holds its track's lease to the end.
    reporter.Run(tracks.names.size(), 1, save);
    if (wanted.json) reporter.EndDocuments();
    return reporter.Finish();
}

}  // namespace kesp::cli
