// set: the options asked for, saved in every track named.
#include <atomic>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Commands.h"
#include "JsonRecords.h"
#include "OptionText.h"
#include "OrderedPool.h"
#include "Report.h"
#include "TrackNames.h"
#include "kesp/File.h"
#include "kesp/TrackOptions.h"

namespace kesp::cli {
namespace {

// Saves of tracks named more than once, under one name or by links: the
// later waits until the earlier is over, as in a run of one track after the
// other, so that no two saves hold one file at once. Files are told by their
// identity before the run; a name that means no file now waits for nothing.
class SaveOrder {
public:
    explicit SaveOrder(const Tracks& tracks) : earlier_(tracks.names.size(), kNone), done_(tracks.names.size()) {
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> lastOf;
        for (std::size_t i = 0; i < tracks.names.size(); ++i) {
            kesp::sys::FileId id;
            if (tracks.unreadable.count(tracks.names[i]) > 0 || kesp::sys::IdentityOf(tracks.names[i], id)) continue;
            const auto [last, first] = lastOf.try_emplace({id.volume, id.file}, i);
            if (!first) earlier_[i] = std::exchange(last->second, i);
        }
    }
    void WaitForEarlier(std::size_t i) {
        if (earlier_[i] == kNone) return;
        std::atomic<bool>& done = done_[earlier_[i]];
        changed_.WaitUntil([&] { return done.load(); });
    }
    void Done(std::size_t i) {
        done_[i].store(true);
        changed_.Notify();
    }

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::vector<std::size_t> earlier_;  // the name of the same file just before, or kNone
    std::vector<std::atomic<bool>> done_;
    Wakeup changed_;
};

}  // namespace

int Set(const Tracks& tracks, const SetAsked& wanted, StartTime started) {
    using json = nlohmann::ordered_json;
    Reporter reporter(tracks.names.size(), wanted.quiet, started);
    SaveOrder order(tracks);
    const auto save = [&](std::size_t i, TrackReport& report) {
        const std::string& track = tracks.names[i];
        order.WaitForEarlier(i);
        struct Over {
            SaveOrder& order;
            std::size_t i;
            ~Over() { order.Done(i); }
        } over{order, i};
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
    // Each save holds its own track's lease and lock to its end; saves of
    // different tracks go on at once.
    reporter.Run(tracks.names.size(), save);
    if (wanted.json) reporter.EndDocuments();
    return reporter.Finish();
}

}  // namespace kesp::cli
