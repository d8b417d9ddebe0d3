// show: each track's five options, as text or JSON.

#include "Commands.h"
#include "TrackNames.h"
#include "JsonRecords.h"
#include "OptionText.h"
#include "Printable.h"
#include "Report.h"

namespace kesp::cli {
// Reads the tracks through the reporter, which puts their parts in order, and returns its exit
// status. An option the track lacks is shown as not found and is no failure; an exception is, but
// it ends only that track's part.
int Show(const Tracks& tracks, const ShowAsked& asked, StartTime started) {
    Reporter reporter(tracks.names.size(), asked.quiet, started);
    // May run for several tracks at once, so it writes only to the report it is handed.
    const auto read = [&](std::size_t i, TrackReport& report) {
        const std::string& track = tracks.names[i];
        try {
            CheckNamesAFile(tracks, track);
            const auto states = kesp::ReadTrackOptions(track);
            if (asked.json) {
                nlohmann::ordered_json options = nlohmann::ordered_json::object();
                for (std::size_t k = 0; k < states.size(); ++k) options[kOptionNames[k]] = OptionJson(states[k]);
                nlohmann::ordered_json document = PathJson(track);
                document["options"] = options;
                report.Document(document);
                return;
            }
            // The name is escaped here because Emit passes text on as it is; Say would escape the
            // line breaks between the options too.
            std::string lines = Printable(track) + "\n";
            for (std::size_t k = 0; k < states.size(); ++k) {
                const kesp::OptionState& state = states[k];
                lines += "  " + std::string(kOptionNames[k]) + ": " + (state.found() ? ValueText(state) : "not found");
                if (state.found() && !state.editable()) lines += " [read-only: " + state.whyNotEditable + "]";
                lines += "\n";
            }
            if (!asked.quiet) report.Emit(lines);
        } catch (const std::exception& error) {
            report.Complain(track, error);
            // A failed track still gets its element in the array.
            if (asked.json) report.Document(ErrorJson(track, MessageOf(error)));
        }
    };
    reporter.Run(tracks.names.size(), read);
    if (asked.json) reporter.EndDocuments();
    return reporter.Finish();
}

}  // namespace kesp::cli
