// The one error the track operations raise: what went wrong (its kind),
// with which file, the system's own cause, and for a save how far it got.
// Its words come from Wording() alone, so that every program says the same.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "kesp/File.h"

namespace kesp {

enum class FileProblem {
    NotFound,            // no such file
    InvalidName,         // no such folder, or a name no file can have
    TooManyOpenFiles,
    AccessDenied,        // the file cannot be read
    NotRegularFile,      // a folder or a device
    InputOutput,         // any other failure of the system
    CannotOpen,          // an existing file that cannot be opened or locked for writing
    NameTooLong,         // a name longer than the system takes
    NotUnicode,          // a name that is no valid UTF-16, so it names no file
    TooLarge,            // a track of 2 GiB or more
    Gone,                // the track vanished before a save
    Replaced,            // the name means another file than the one read
    ReplacedWhileRead,   // ... since an earlier read of the same load
    ChangedSinceOpened,  // the track, or an entry in it, changed since it was read
    ShrankWhileRead,
    CannotWrite,         // a write, flush or close failed
    OpenedWhileSaved,    // another program opened the track while it was written
    ReplacedWhileSaved,  // found after the writes: the name means another file
    ChangedWhileSaved,   // found after the writes: another program changed or cut the track
    TimeNotKept,         // the values were saved, the modification time asked for was not kept
};

// How far a save had come when it failed, for the kinds that tell it.
struct SaveProgress {
    std::size_t written = 0;  // value bytes written
    std::size_t values = 0;   // value bytes to write
    bool committing = false;  // every write was made: the flush, checks and close were under way
};

// Where the words stand, which decides what they must say themselves.
enum class MessagePlace {
    Window,  // an error box under the track's name: a failed open's cause in a sentence of its own
    Record,  // beside the track's name, as in a document of many tracks: a failed open's cause after a colon
    Line,    // a line among other tracks': the track's name too, where the words do not hold it
};

// The words for a problem of `kind` with `fileName`, the system's `cause`.
std::string Wording(FileProblem kind, const std::string& fileName, sys::Error cause, MessagePlace place,
                    const SaveProgress& progress = {});

class FileError : public std::runtime_error {
public:
    // what() gives the words for a window.
    FileError(FileProblem kind, std::string fileName, sys::Error cause = {}, SaveProgress progress = {})
        : std::runtime_error(Wording(kind, fileName, cause, MessagePlace::Window, progress)),
          kind_(kind), fileName_(std::move(fileName)), cause_(cause), progress_(progress) {}

    FileProblem kind() const { return kind_; }
    const std::string& fileName() const { return fileName_; }
    sys::Error cause() const { return cause_; }
    const SaveProgress& progress() const { return progress_; }

private:
    FileProblem kind_;
    std::string fileName_;
    sys::Error cause_;
    SaveProgress progress_;
};

// Why a call failed, in a few words of the same on every system ("permission
// denied", "the disk is full"); a number the program has no words for is
// given as it is ("I/O error 5").
std::string CauseInWords(sys::Error cause);

// An error's text as the user reads it: a full stop is added when the last
// character sorts after ".".
std::string AsSentence(std::string text);

// A failed call of the file layer on `fileName`, of the kind its cause tells:
// NotFound, AccessDenied, InputOutput, ...
FileError FileErrorOf(const std::string& fileName, sys::Error cause);
[[noreturn]] void ThrowFileError(const std::string& fileName, sys::Error cause);

}  // namespace kesp
