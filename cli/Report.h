// What a run says: each track's part, kept until its turn comes, and the
// run's report on standard output and error, with its exit status.
#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "kesp/FileError.h"

namespace kesp::cli {

inline constexpr const char* kProgram = "kesp-cli";

// An error's words as they stand beside the track's name, or on a line of
// their own; any other error says only what it is.
std::string MessageOf(const std::exception& error, kesp::MessagePlace place = kesp::MessagePlace::Record);

// What one track's part of a run says, kept until its turn comes: results
// for standard output and messages for standard error in the order they
// were said, whether its changes were saved, and its JSON document.
class TrackReport {
public:
    // One line of results, shown escaped.
    void Say(const std::string& line);
    // Text for scripts, already escaped as its format wants.
    void Emit(std::string text) { said_.push_back({false, std::move(text)}); }
    // A file error's words say which track themselves.
    void Complain(const std::string& track, const std::exception& error);
    void Complain(const std::string& track, const std::string& message) { Tell(track + ": " + message); }
    // Its changes were written.
    void Saved() { saved_ = true; }
    // Its JSON document, written out here as an element of the array the
    // run prints, so that a part waiting its turn holds only its text.
    void Document(const nlohmann::ordered_json& document);

private:
    friend class Reporter;
    void Tell(const std::string& message);
    struct Said {
        bool message;  // for standard error; else results
        std::string text;
    };
    std::vector<Said> said_;
    bool saved_ = false;
    std::optional<std::string> document_;
};

// When the program started, from which a run's progress is timed.
using StartTime = std::chrono::steady_clock::time_point;

// Standard output carries the results, standard error the messages and, on
// a terminal, once a run has gone on for a second and unless it is quiet, a
// line that counts the tracks done, rewritten in place and cleared before
// anything else is shown.
class Reporter {
public:
    Reporter(std::size_t tracks, bool quiet, StartTime started);
    ~Reporter() { ClearProgress(); }
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // Works on `count` tracks, several at once, and reports each one's part
    // in the order the tracks were named.
    void Run(std::size_t count, const std::function<void(std::size_t, TrackReport&)>& work);
    // Closes the JSON array of a run that writes one.
    void EndDocuments() { Emit(documents_ == 0 ? "[]\n" : "\n]\n"); }
    // The exit status: 1 when a track failed, and when the results could not
    // be written out, which is as much a failure. The message then says what
    // was saved all the same, so that nobody takes the failure for an undone
    // change.
    int Finish();

private:
    void Starting(std::size_t index);
    // A track's part, in its turn. JSON documents are written out one by one
    // as parts of one array, exactly as the whole array would be written.
    void Report(const TrackReport& report);
    void ClearProgress();
    void Emit(const std::string& text);
    void NoteOutputError();
    std::size_t documents_ = 0;
    std::size_t total_;
    bool live_;
    StartTime started_;
    StartTime shownAt_;
    std::size_t shownWidth_ = 0;  // of the progress line on the screen, if any
    bool shown_ = false;
    bool failed_ = false;
    int outputError_ = 0;
    std::size_t saved_ = 0;
};

}  // namespace kesp::cli
