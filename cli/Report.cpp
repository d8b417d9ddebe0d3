#include "Report.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <utility>

#include "OrderedPool.h"
#include "Printable.h"
#include "StartUp.h"
#include "kesp/Processors.h"

namespace kesp::cli {

std::string MessageOf(const std::exception& error, kesp::MessagePlace place) {
    const auto* fileError = dynamic_cast<const kesp::FileError*>(&error);
    if (!fileError) return error.what();
    return kesp::Wording(fileError->kind(), fileError->fileName(), fileError->cause(), place, fileError->progress());
}

void TrackReport::Say(const std::string& line) { Emit(Printable(line) + "\n"); }

void TrackReport::Complain(const std::string& track, const std::exception& error) {
    if (dynamic_cast<const kesp::FileError*>(&error))
        Tell(MessageOf(error, kesp::MessagePlace::Line));
    else
        Complain(track, error.what());
}

void TrackReport::Document(const nlohmann::ordered_json& document) {
    std::string text = document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 3) text.insert(at + 1, "  ");
    document_ = std::move(text);
}

void TrackReport::Tell(const std::string& message) {
    said_.push_back({true, kProgram + std::string(": ") + Printable(kesp::AsSentence(message)) + "\n"});
}

namespace {

// A count as people read it: 20,000.
std::string Counted(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::string counted;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) counted += ',';
        counted += digits[i];
    }
    return counted;
}

}  // namespace

Reporter::Reporter(std::size_t tracks, bool quiet, StartTime started)
    : total_(tracks), live_(tracks > 1 && !quiet && StandardErrorIsATerminal()), started_(started) {}

// A short run shows no progress, and a long one rewrites its line a few
// times a second, not for every track.
void Reporter::Starting(std::size_t index) {
    if (!live_) return;
    const StartTime now = std::chrono::steady_clock::now();
    if (now - started_ < std::chrono::seconds(1) || (shown_ && now - shownAt_ < std::chrono::milliseconds(100))) return;
    const std::string line = Counted(index) + " of " + Counted(total_) + " tracks";
    // Spaces, not a terminal's command, clear what the last line left: every
    // console understands them.
    std::cerr << "\r" << line << std::string(shownWidth_ > line.size() ? shownWidth_ - line.size() : 0, ' ')
              << std::flush;
    shownWidth_ = std::max(shownWidth_, line.size());
    shownAt_ = now;
    shown_ = true;
}

// Each track is read, and saved, by itself, so several are worked on at
// once: a batch of small tracks waits on the system more than on the search,
// and the system serves each thread's calls about as fast as one thread's.
void Reporter::Run(std::size_t count, const std::function<void(std::size_t, TrackReport&)>& work) {
    constexpr unsigned kMostThreads = 8;
    const auto threads = static_cast<unsigned>(std::min<std::size_t>({kMostThreads, kesp::ProcessorsToRunOn(), count}));
    if (count > 0) Starting(0);
    InOrder<TrackReport>(count, threads, work, [&](std::size_t i, TrackReport& report) {
        Report(report);
        if (i + 1 < count) Starting(i + 1);
    });
}

void Reporter::Report(const TrackReport& report) {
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

int Reporter::Finish() {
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

void Reporter::ClearProgress() {
    if (shown_) std::cerr << "\r" << std::string(shownWidth_, ' ') << "\r" << std::flush;
    shown_ = false;
    shownWidth_ = 0;
}

void Reporter::Emit(const std::string& text) {
    ClearProgress();
    std::cout << text;
    if (live_) std::cout.flush();
    NoteOutputError();
}

void Reporter::NoteOutputError() {
    if (!std::cout && outputError_ == 0) outputError_ = errno != 0 ? errno : EIO;
}

}  // namespace kesp::cli
