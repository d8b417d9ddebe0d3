/*
 * Builds the list of tracks for a run from name lists and folders. AddNamesListedIn appends to a
 * Tracks, and WithFolders then makes a new one with folders replaced by what AddFolder finds. A
 * name that cannot be read stays in names and has its error in unreadable under the same text,
 * where CheckNamesAFile finds it and throws it when that track's turn comes.
 */
#include "TrackNames.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Report.h"
#include "kesp/File.h"

namespace kesp::cli {
namespace {

bool NamesATrack(const std::string& name) {
    constexpr std::string_view kEnd = ".trk";
    // A name that is only ".trk" is no track; the test also keeps the subtraction below from
    // wrapping round.
    if (name.size() <= kEnd.size()) return false;
    for (std::size_t k = 0; k < kEnd.size(); ++k) {
        char c = name[name.size() - kEnd.size() + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kEnd[k]) return false;
    }
    return true;
}

void AddFolder(const std::string& folder, bool recursive, Tracks& tracks) {
    std::vector<kesp::sys::DirectoryEntry> entries;
    if (const kesp::sys::Error error = kesp::sys::ListDirectory(folder, entries)) {
        tracks.names.push_back(folder);
        tracks.unreadable.insert_or_assign(folder, kesp::FileErrorOf(folder, error));
        return;
    }
    // By bytes, whatever the locale: "B.TRK" comes before "a.trk", and "Übung.trk" after both.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const kesp::sys::DirectoryEntry& entry : entries) {
        const std::string name = InFolder(folder, entry.name);
        if (entry.directory) {
            if (recursive && !entry.link) AddFolder(name, recursive, tracks);
        } else if (NamesATrack(entry.name)) {
            tracks.names.push_back(name);
            if (!entry.exactName)
                tracks.unreadable.insert_or_assign(name, kesp::FileError(kesp::FileProblem::NotUnicode, name));
        }
    }
}

}  // namespace

void AddNamesListedIn(const std::string& file, bool nulEnded, Tracks& tracks) {
    const std::string option = "--files-from ";
    if (file == "-" && StandardInputWasClosed()) throw BadArgument(option + "-: standard input is closed");
    std::string bytes;
    // Must come before the read, which takes an empty name for standard input.
    if (file.empty()) throw BadArgument(option + "\"\": " + MessageOf(kesp::FileError(kesp::FileProblem::NotFound, file)));
    if (const kesp::sys::Error error = kesp::sys::ReadToEnd(file == "-" ? "" : file, bytes))
        throw BadArgument(option + file + ": " + MessageOf(kesp::FileErrorOf(file, error)));
    const std::string text = NameListText(std::move(bytes), file);
    const char end = nulEnded ? '\0' : '\n';
    for (std::size_t at = 0; at < text.size();) {
        // With no end left, next is the text's size and the loop stops after this name. "a\n\nb"
        // gives "a" (0 to 1), nothing at 2, "b" (3 to 4), then at is 5.
        const std::size_t next = std::min(text.find(end, at), text.size());
        if (next > at) {
            std::string name = text.substr(at, next - at);
            // The system would take the name only up to its NUL, which
            // would mean another file.
            if (name.find('\0') != std::string::npos)
                tracks.unreadable.insert_or_assign(name, kesp::FileError(kesp::FileProblem::InvalidName, name));
            tracks.names.push_back(std::move(name));
        }
        at = next + 1;
    }
}

Tracks WithFolders(Tracks tracks, bool recursive) {
    Tracks found;
    found.unreadable = std::move(tracks.unreadable);
    for (std::string& name : tracks.names) {
        // The look-up comes first so that a name holding a NUL never reaches the system. A folder
        // that failed to list is in found too, so naming it again does not list it again.
        if (found.unreadable.count(name) == 0 && kesp::sys::Classify(name) == kesp::sys::PathKind::Directory)
            AddFolder(name, recursive, found);
        else
            found.names.push_back(std::move(name));
    }
    return found;
}

void CheckNamesAFile(const Tracks& tracks, const std::string& track) {
    if (track.empty()) throw kesp::FileError(kesp::FileProblem::NotFound, track);
    if (const auto unreadable = tracks.unreadable.find(track); unreadable != tracks.unreadable.end())
        throw unreadable->second;
}

}  // namespace kesp::cli
