// kesp-cli: shows and sets the replay options of many tracks at once, in
// place, with the same file operations and safety checks as the window.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <mutex>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "KESPVersion.h"
#include "StartUp.h"
#include "kesp/FileError.h"
#include "kesp/TrackOptions.h"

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

std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The switch a value names, in any letter case, or the text of what is
// wrong with it.
std::variant<bool, std::string> ParseSwitch(const std::string& value) {
    const std::string word = Lowered(value);
    for (const char* on : {"on", "true", "yes", "1"})
        if (word == on) return true;
    for (const char* off : {"off", "false", "no", "0"})
        if (word == off) return false;
    return "\"" + value + "\" is neither on nor off (nor true, false, yes, no, 1, 0)";
}

// The filter a list names, in any letter case, or the text of what is wrong
// with it.
std::variant<kesp::ViewFilter, std::string> ParseFilter(const std::string& value) {
    constexpr const char* kKnown = "none, all, own, allied, enemy";
    const std::string list = Lowered(value);
    if (list == "none") return kesp::ViewFilter{};
    if (list == "all") return kesp::ViewFilter{true, true, true};
    for (const char* alone : {"none", "all"})
        if (("," + list + ",").find("," + std::string(alone) + ",") != std::string::npos)
            return "\"" + std::string(alone) + "\" stands alone; name it, or some of own, allied, enemy";
    kesp::ViewFilter filter;
    std::stringstream items(list + ",");
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item == "own")
            filter.myPlane = true;
        else if (item == "allied")
            filter.allied = true;
        else if (item == "enemy")
            filter.enemy = true;
        else if (item.empty())
            return "\"" + value + "\" has an empty item; name some of " + kKnown;
        else
            return "\"" + item + "\" is not one of " + kKnown;
    }
    return filter;
}

std::string ValueText(const OptionState& state) {
    if (state.value.shape == kesp::ValueShape::Missing) return "no value";
    // A byte this program does not understand, or a value that is no single
    // character, is shown as it stands, never decoded.
    if (state.unknownValue()) return kesp::QuotedByte(state.value.byte);
    if (state.value.shape == kesp::ValueShape::Empty) return "\"\"";
    if (!state.stored.empty())
        return "\"" + state.stored + (state.stored.back() == '"' ? "" : "...");
    if (state.entry->encoding == Encoding::Flag) return kesp::DecodeFlag(state.value.byte) ? "on" : "off";
    return FilterText(kesp::FilterFromDigit(kesp::DecodeDigit(state.value.byte)));
}

std::string ByteText(const kesp::Entry& entry, unsigned char byte) {
    OptionState state;
    state.entry = &entry;
    state.markerPosition = 0;
    state.value = {kesp::ValueShape::SingleCharacter, byte};
    return ValueText(state);
}

// The length of the well-formed UTF-8 sequence at `at`, or 0: no overlong
// forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0 || at + length > text.size()) return 0;
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(k) & 0xC0) != 0x80) return 0;
    return length;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8SequenceAt(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

char32_t CodePointOf(std::string_view sequence) {
    if (sequence.size() == 1) return static_cast<unsigned char>(sequence[0]);
    char32_t point = static_cast<unsigned char>(sequence[0]) & (0x7F >> sequence.size());
    for (std::size_t k = 1; k < sequence.size(); ++k) point = (point << 6) | (static_cast<unsigned char>(sequence[k]) & 0x3F);
    return point;
}

// The C1 controls, CSI among them.
bool IsC1Control(char32_t point) { return point >= 0x80 && point <= 0x9F; }

// The marks that turn the direction of text, which would make a name read
// as another.
bool TurnsDirection(char32_t point) {
    return point == 0x061C || point == 0x200E || point == 0x200F || (point >= 0x202A && point <= 0x202E) ||
           (point >= 0x2066 && point <= 0x2069);
}

// Text for a terminal: control characters, C1 controls, direction marks and
// bytes that are not well-formed UTF-8 are shown escaped, so that a name can
// neither forge a line, read as another nor send the terminal a command.
std::string Printable(std::string_view text) {
    std::string shown;
    auto escape = [&](unsigned char byte) {
        if (byte == '\n') {
            shown += "\\n";
        } else if (byte == '\t') {
            shown += "\\t";
        } else if (byte == '\r') {
            shown += "\\r";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            shown += hex;
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t length = Utf8SequenceAt(text, i);
        const char32_t point = length == 0 ? 0 : CodePointOf(text.substr(i, length));
        if (length == 0 || (length == 1 && (byte < 0x20 || byte == 0x7F))) {
            escape(byte);
            ++i;
            continue;
        }
        if (IsC1Control(point)) {
            for (std::size_t k = 0; k < length; ++k) escape(static_cast<unsigned char>(text[i + k]));
            i += length;
            continue;
        }
        if (TurnsDirection(point)) {
            char code[12];
            std::snprintf(code, sizeof code, "\\u{%04X}", static_cast<unsigned>(point));
            shown += code;
        } else {
            shown.append(text.substr(i, length));
        }
        i += length;
    }
    return shown;
}

// An error's words as they stand beside the track's name, or on a line of
// their own; any other error says only what it is.
std::string MessageOf(const std::exception& error, kesp::MessagePlace place = kesp::MessagePlace::Record) {
    const auto* fileError = dynamic_cast<const kesp::FileError*>(&error);
    if (!fileError) return error.what();
    return kesp::Wording(fileError->kind(), fileError->fileName(), fileError->cause(), place, fileError->progress());
}

// What one track's part of a run says, kept until its turn comes: results
// for standard output and messages for standard error in the order they
// were said, whether its changes were saved, and its JSON document.
class TrackReport {
public:
    // One line of results, shown escaped.
    void Say(const std::string& line) { Emit(Printable(line) + "\n"); }
    // Text for scripts, already escaped as its format wants.
    void Emit(std::string text) { said_.push_back({false, std::move(text)}); }
    // A file error's words say which track themselves.
    void Complain(const std::string& track, const std::exception& error) {
        if (dynamic_cast<const kesp::FileError*>(&error))
            Tell(MessageOf(error, kesp::MessagePlace::Line));
        else
            Complain(track, error.what());
    }
    void Complain(const std::string& track, const std::string& message) { Tell(track + ": " + message); }
    // Its changes were written.
    void Saved() { saved_ = true; }
    // Its JSON document, written out here as an element of the array the
    // run prints, so that a part waiting its turn holds only its text.
    void Document(const nlohmann::ordered_json& document) {
        std::string text = document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 3) text.insert(at + 1, "  ");
        document_ = std::move(text);
    }

private:
    friend class Reporter;
    void Tell(const std::string& message) {
        said_.push_back({true, kProgram + std::string(": ") + Printable(kesp::AsSentence(message)) + "\n"});
    }
    struct Said {
        bool message;  // for standard error; else results
        std::string text;
    };
    std::vector<Said> said_;
    bool saved_ = false;
    std::optional<std::string> document_;
};

// Standard output carries the results, standard error the messages and, on
// a terminal, a progress line that is cleared before anything else is shown.
class Reporter {
public:
    explicit Reporter(std::size_t tracks) : total_(tracks), live_(tracks > 1 && kesp::cli::StandardErrorIsATerminal()) {}
    ~Reporter() { ClearProgress(); }
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    void Starting(std::size_t index) {
        if (!live_) return;
        std::cerr << "\r" << kProgram << ": " << index + 1 << "/" << total_ << std::flush;
        shown_ = true;
    }
    // A track's part, in its turn. JSON documents are written out one by one
    // as parts of one array, exactly as the whole array would be written.
    void Report(const TrackReport& report) {
        for (const TrackReport::Said& said : report.said_) {
            if (said.message) {
                ClearProgress();
                std::cerr << said.text;
                failed_ = true;
            } else {
                Emit(said.text);
            }
        }
        if (report.saved_) ++saved_;
        if (report.document_) Emit((documents_++ == 0 ? "[\n  " : ",\n  ") + *report.document_);
    }
    // Closes the JSON array of a run that writes one.
    void EndDocuments() { Emit(documents_ == 0 ? "[]\n" : "\n]\n"); }
    // The exit status: 1 when a track failed, and when the results could not
    // be written out, which is as much a failure. The message then says what
    // was saved all the same, so that nobody takes the failure for an undone
    // change.
    int Finish() {
        ClearProgress();
        std::cout.flush();
        NoteOutputError();
        if (outputError_ != 0) {
            std::cerr << kProgram << ": cannot write the results to standard output: " << std::strerror(outputError_)
                      << ".";
            if (saved_ > 0)
                std::cerr << " The changes to " << saved_ << (saved_ == 1 ? " track were" : " tracks were") << " saved.";
            std::cerr << "\n";
            return 1;
        }
        return failed_ ? 1 : 0;
    }

private:
    void ClearProgress() {
        if (shown_) std::cerr << "\r\033[K" << std::flush;
        shown_ = false;
    }
    void Emit(const std::string& text) {
        ClearProgress();
        std::cout << text;
        if (live_) std::cout.flush();
        NoteOutputError();
    }
    void NoteOutputError() {
        if (!std::cout && outputError_ == 0) outputError_ = errno != 0 ? errno : EIO;
    }
    std::size_t documents_ = 0;
    std::size_t total_;
    bool live_;
    bool shown_ = false;
    bool failed_ = false;
    int outputError_ = 0;
    std::size_t saved_ = 0;
};

// The scanner reads nothing for an empty name; here that is a name of no
// file, as is a pattern that matched none.
std::array<OptionState, 5> ReadTrack(const kesp::cli::Tracks& tracks, const std::string& track) {
    if (track.empty() || tracks.unmatched.count(track) > 0) throw kesp::FileError(kesp::FileProblem::NotFound, track);
    return kesp::ReadTrackOptions(track);
}

// A track's document begins with its name as JSON keeps it: as a string
// when it is UTF-8; otherwise, since a string could only hold it changed,
// null, with its bytes in hexadecimal beside it under "pathBytes".
nlohmann::ordered_json PathJson(const std::string& track) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    if (IsUtf8(track)) {
        document["path"] = track;
        return document;
    }
    std::string hex;
    for (unsigned char byte : track) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    document["path"] = nullptr;
    document["pathBytes"] = hex;
    return document;
}

nlohmann::ordered_json ErrorJson(const std::string& track, const std::string& message) {
    nlohmann::ordered_json document = PathJson(track);
    document["error"] = kesp::AsSentence(message);
    return document;
}

nlohmann::ordered_json OptionJson(const OptionState& state) {
    using json = nlohmann::ordered_json;
    const bool hasValue = state.found() && state.value.shape != kesp::ValueShape::Missing;
    json option = {{"found", state.found()}};
    option["position"] = state.found() ? json(state.markerPosition) : json(nullptr);
    option["valueByte"] = hasValue ? json(state.value.byte) : json(nullptr);
    if (!state.knownValue()) {
        option["value"] = nullptr;
    } else if (state.entry->encoding == Encoding::Flag) {
        option["value"] = kesp::DecodeFlag(state.value.byte);
    } else {
        const kesp::ViewFilter filter = kesp::FilterFromDigit(kesp::DecodeDigit(state.value.byte));
        option["value"] = {{"own", filter.myPlane}, {"allied", filter.allied}, {"enemy", filter.enemy}};
    }
    option["editable"] = state.editable();
    if (state.found() && !state.editable()) option["reason"] = state.whyNotEditable;
    return option;
}

// Where a thread waits for what others do: it sleeps only when what it waits
// for is not there yet, and a thread that makes a change takes the lock and
// wakes the sleepers only when there are any. What is waited for is told by
// atomics of the default, sequentially consistent order, so that a change
// and a sleeper's count cannot both go unseen. (std::atomic's own wait, in
// the standard library of the Windows builds, can miss a wake-up and sleep
// for ever.)
class Wakeup {
public:
    template <typename Ready>
    void WaitUntil(const Ready& ready) {
        if (ready()) return;
        std::unique_lock lock(mutex_);
        sleepers_.fetch_add(1);
        changed_.wait(lock, ready);
        sleepers_.fetch_sub(1);
    }
    // After a change that a sleeper may wait for.
    void Notify() {
        if (sleepers_.load() == 0) return;
        { const std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<int> sleepers_{0};
};

// Works on `count` tracks, up to `threads` at once (this thread among them),
// each by itself, and reports each one's part in the order the tracks were
// named as soon as it and those before it are done. At most a window of
// parts, each only its text, wait their turn, so memory stays flat however
// many tracks there are. The window is wide enough that the others go on
// while a busy machine keeps one thread off its processor for a few
// milliseconds with the track they all wait behind. The threads take tracks
// and hand parts over through atomics, and this thread works too while the
// part it waits for is not done, so that a thread seldom sleeps; one that
// must sleeps on its track's slot, so that it alone is woken: with a lock
// and a condition that all shared, the threads of a batch of small tracks
// spent more time waking each other than reading.
void InOrder(std::size_t count, unsigned threads, Reporter& reporter,
             const std::function<void(std::size_t, TrackReport&)>& work) {
    const std::size_t window = std::clamp<std::size_t>(count, 1, std::size_t{std::max(threads, 1u)} * 256);
    struct Slot {
        std::optional<TrackReport> report;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
        Wakeup changed;  // done, or free for the track a window on
    };
    std::vector<Slot> slots(window);
    std::atomic<std::size_t> next{0};      // the first track nobody took
    std::atomic<std::size_t> reported{0};  // the tracks whose parts are out
    std::atomic<bool> stopping{false};
    const auto run = [&](std::size_t i) {
        Slot& slot = slots[i % window];
        TrackReport report;
        try {
            work(i, report);
        } catch (...) {
            slot.failure = std::current_exception();
        }
        slot.report = std::move(report);
        slot.done.store(true);
        slot.changed.Notify();
    };
    const auto worker = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            // A track's slot is free once the part a window before it is out.
            slots[i % window].changed.WaitUntil([&] { return i < reported.load() + window; });
            if (stopping.load()) return;
            run(i);
        }
    };
    // This thread takes a track only where its slot is free without waiting.
    const auto runOneHere = [&](std::size_t waitingFor) {
        std::size_t i = next.load();
        do {
            if (i >= count || i >= waitingFor + window) return false;
        } while (!next.compare_exchange_weak(i, i + 1));
        run(i);
        return true;
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    const auto stop = [&] {
        stopping.store(true);
        reported.store(count);
        for (Slot& slot : slots) slot.changed.Notify();
        for (std::thread& thread : pool) thread.join();
    };
    try {
        // Where the system grants fewer threads (a task or memory limit), the
        // work goes on with those it granted, or here alone.
        for (unsigned t = 1; t < threads; ++t) {
            try {
                pool.emplace_back(worker);
            } catch (const std::system_error&) {
                break;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            reporter.Starting(i);
            Slot& slot = slots[i % window];
            const auto isDone = [&] { return slot.done.load(); };
            while (!isDone())
                if (!runOneHere(i)) slot.changed.WaitUntil(isDone);
            std::optional<TrackReport> report = std::move(slot.report);
            const std::exception_ptr failure = std::exchange(slot.failure, nullptr);
            slot.report.reset();
            slot.done.store(false, std::memory_order_relaxed);
            reported.store(i + 1);
            slot.changed.Notify();
            if (failure) std::rethrow_exception(failure);
            reporter.Report(*report);
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

// Reading is shared and each track is read by itself, so several are read at
// once: a batch of small tracks waits on the system more than on the search,
// and the system serves each thread's calls about as fast as one thread's.
unsigned ReadingThreads(std::size_t tracks) {
    constexpr unsigned kMostThreads = 8;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<std::size_t>({kMostThreads, processors, tracks}));
}

int Show(const kesp::cli::Tracks& tracks, bool json, bool quiet) {
    Reporter reporter(tracks.names.size());
    InOrder(tracks.names.size(), ReadingThreads(tracks.names.size()), reporter, [&](std::size_t i, TrackReport& report) {
        const std::string& track = tracks.names[i];
        try {
            const auto states = ReadTrack(tracks, track);
            if (json) {
                nlohmann::ordered_json options = nlohmann::ordered_json::object();
                for (std::size_t k = 0; k < states.size(); ++k) options[kOptionNames[k]] = OptionJson(states[k]);
                nlohmann::ordered_json document = PathJson(track);
                document["options"] = options;
                report.Document(document);
                return;
            }
            std::string lines = Printable(track) + "\n";
            for (std::size_t k = 0; k < states.size(); ++k) {
                const OptionState& state = states[k];
                lines += "  " + std::string(kOptionNames[k]) + ": " + (state.found() ? ValueText(state) : "not found");
                if (state.found() && !state.editable()) lines += " [read-only: " + state.whyNotEditable + "]";
                lines += "\n";
            }
            if (!quiet) report.Emit(lines);
        } catch (const std::exception& error) {
            report.Complain(track, error);
            if (json) report.Document(ErrorJson(track, MessageOf(error)));
        }
    });
    if (json) reporter.EndDocuments();
    return reporter.Finish();
}

struct Wanted {
    std::array<std::optional<unsigned char>, 5> values;  // the new value byte of each option asked for
    bool dryRun = false;
    bool quiet = false;
    bool json = false;
    bool keepTime = false;
};

int Set(const kesp::cli::Tracks& tracks, const Wanted& wanted) {
    using json = nlohmann::ordered_json;
    Reporter reporter(tracks.names.size());
    // One track at a time: each save holds its track's lease to the end.
    InOrder(tracks.names.size(), 1, reporter, [&](std::size_t i, TrackReport& report) {
        const std::string& track = tracks.names[i];
        try {
            if (track.empty() || tracks.unmatched.count(track) > 0)
                throw kesp::FileError(kesp::FileProblem::NotFound, track);
            // One shared read first: a track that needs no change is never
            // opened for writing, which would break another program's
            // lease on it. The save then writes only into the version read
            // here, its stamp and its content.
            kesp::TrackVersion read;
            const std::array<OptionState, 5> states = kesp::ReadTrackOptions(track, &read.stamp, &read.digest.emplace());
            std::vector<kesp::ValueChange> changes;
            std::vector<std::pair<bool, std::string>> said;  // whether it is a change, and what
            json options = json::object();
            for (std::size_t k = 0; k < states.size(); ++k) {
                if (!wanted.values[k]) continue;
                const OptionState& state = states[k];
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
    });
    if (wanted.json) reporter.EndDocuments();
    return reporter.Finish();
}


// Mistakes the parser would word badly, found before it runs; arguments
// after "--" are tracks. "--labels=" with nothing after it would take the
// next argument as its value, and a track whose name begins with a dash
// would be taken for an unknown option and reported as a missing track.
// `parsers`: the program's and its commands', whose options are known.
std::optional<CLI::ValidationError> MisusedArgument(int argc, char** argv, const std::vector<const CLI::App*>& parsers) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") break;
        if (argument.size() < 2 || argument.front() != '-') continue;
        const std::string name = argument.substr(0, argument.find('='));
        const CLI::Option* option = nullptr;
        for (const CLI::App* parser : parsers)
            if (!option) option = parser->get_option_no_throw(name);
        if (!option)
            return CLI::ValidationError("\"" + argument +
                                        "\" is no option; put -- before tracks whose names begin with a dash");
        if (argument == name + "=" && option->get_expected_min() > 0)
            return CLI::ValidationError(name, "needs a value after \"=\"");
    }
    return std::nullopt;
}

// What is wrong, as one sentence, then the usage line of the command it
// concerns. Arguments are outside input: shown escaped, like names.
int UsageError(const std::exception& error, const std::string& usage = {}) {
    std::cerr << kProgram << ": " << Printable(kesp::AsSentence(error.what())) << "\n"
              << usage << "Run with --help for more information.\n";
    return 2;
}

// The usage line of the command the arguments name, or the program's.
std::string UsageOf(const CLI::App& app, int argc, char** argv) {
    const CLI::App* command = &app;
    for (int i = 1; i < argc && command == &app; ++i)
        for (const CLI::App* sub : app.get_subcommands({}))
            if (sub->get_name() == argv[i]) command = sub;
    const std::string name = command == &app ? kProgram : std::string(kProgram) + " " + command->get_name();
    std::string usage = CLI::Formatter().make_usage(command, name);
    // CLI11 ends it with an empty line.
    while (usage.size() > 1 && usage[usage.size() - 1] == '\n' && usage[usage.size() - 2] == '\n') usage.pop_back();
    return usage;
}

// Started from Explorer, the program has a console of its own, which would
// close before anyone read an error: it shows the help until a key is pressed.
int HelpBeforeTheConsoleCloses(const CLI::App& app) {
    std::cout << app.help() << "\nkesp-cli works in a Command Prompt or PowerShell: open one and type, for example,\n"
              << "  kesp-cli show \"C:\\Games\\LOMAC\\Tracks\\My flight.trk\"\n\n"
              << "Press any key to close this window." << std::flush;
    kesp::cli::WaitForAKey();
    return 0;
}

// What the command line asks for.
struct Command {
    bool show = false;                 // or set
    bool json = false, quiet = false;  // of show
    Wanted wanted;                     // of set
    kesp::cli::Tracks tracks;
};

// The command, or the exit status where the parser has answered itself
// (help, the version, a usage error). The parser and the copies it made of
// the arguments go with the call: over thousands of tracks they held every
// name three times more while the tracks were read.
std::variant<Command, int> Parse(kesp::cli::CommandLine& line) {
    const int argc = line.argc();
    char** const argv = line.argv();
    CLI::App app{"Shows and sets the replay options of tracks, in place.", kProgram};
    // An argument that begins with a slash is a path (/tracks/x.trk), never
    // an option, on Windows too. Set before the commands are added, which
    // take it over.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string(kProgram) + " " + kesp::kVersion);
    // Every command's options at once: the manual page is made from it.
    app.set_help_all_flag("--help-all", "Print the help of every command and exit");
    app.require_subcommand(1);

    std::vector<std::string> tracks;
    bool json = false, quiet = false;
    CLI::App* show = app.add_subcommand("show", "List the five options of each track");
    CLI::Option* showJson = show->add_flag("--json", json, "Print one JSON document for scripts");
    show->add_flag("-q,--quiet", quiet, "Print nothing but errors; the exit status tells")->excludes(showJson);
    show->add_option("TRACK", tracks, "Track files")->required();

    Wanted wanted;
    std::array<std::string, 5> asked;
    CLI::App* set = app.add_subcommand("set", "Set options in every track named");
    // Each value's own parser says what is wrong with it.
    const auto checkedBy = [](auto parse, const char* name) {
        return CLI::Validator(
            [parse](std::string& value) {
                const auto parsed = parse(value);
                return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : std::string();
            },
            name);
    };
    const CLI::Validator onOff = checkedBy(ParseSwitch, "on|off");
    const CLI::Validator filterList = checkedBy(ParseFilter, "LIST");
    for (std::size_t k = 0; k < kOptionNames.size(); ++k) {
        const std::string flag = std::string("--") + kOptionNames[k];
        if (kesp::kEntries[k].encoding == Encoding::Flag)
            set->add_option(flag, asked[k], "on or off (also true/false, yes/no, 1/0, in any letter case)")
                ->check(onOff);
        else
            set->add_option(flag, asked[k], "none, all, or a comma list of own, allied, enemy (any letter case)")
                ->check(filterList);
    }
    set->add_flag("--dry-run", wanted.dryRun, "Say what would change and write nothing");
    set->add_flag("--preserve-time", wanted.keepTime, "Keep each track's modification time");
    CLI::Option* setJson =
        set->add_flag("--json", wanted.json, "Print one JSON document for scripts: per track what changed, or why not");
    set->add_flag("-q,--quiet", wanted.quiet, "Print nothing but errors")->excludes(setJson);
    set->add_option("TRACK", tracks, "Track files")->required();

    if (argc == 1 && kesp::cli::ConsoleIsItsOwn()) return HelpBeforeTheConsoleCloses(app);
    try {
        if (auto misused = MisusedArgument(argc, argv, {&app, show, set})) throw *misused;
        app.parse(argc, argv);
        if (set->parsed()) {
            bool any = false;
            for (std::size_t k = 0; k < asked.size(); ++k) {
                if (set->get_option(std::string("--") + kOptionNames[k])->count() == 0) continue;
                any = true;
                wanted.values[k] =
                    kesp::kEntries[k].encoding == Encoding::Flag
                        ? kesp::EncodeFlag(std::get<bool>(ParseSwitch(asked[k])))
                        : kesp::EncodeFilter(std::get<kesp::ViewFilter>(ParseFilter(asked[k])));
            }
            if (!any) throw CLI::ValidationError("set", "name at least one option to set");
        }
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
        return UsageError(error, UsageOf(app, argc, argv));
    }
    Command command;
    command.show = show->parsed();
    command.json = json;
    command.quiet = quiet;
    command.wanted = wanted;
    command.tracks = line.Expanded(std::move(tracks));
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    kesp::cli::PrepareStandardStreams();
    std::variant<Command, int> parsed;
    try {
        kesp::cli::CommandLine line(argc, argv);
        parsed = Parse(line);
    } catch (const kesp::cli::BadArgument& error) {
        return UsageError(error);
    }
    if (const int* status = std::get_if<int>(&parsed)) return *status;
    const Command& command = std::get<Command>(parsed);
    return command.show ? Show(command.tracks, command.json, command.quiet) : Set(command.tracks, command.wanted);
}
