/*
 * Turns a failed file operation into the text a user reads. FileErrorOf sorts a system cause into
 * a FileProblem, and Wording builds the message from the problem, the file name, the cause and,
 * for a failed save, how far it got. The place where the message is shown matters too: it decides
 * how the cause of a failed open is joined on, and whether the file name is put in front.
 */
#include "kesp/FileError.h"

namespace kesp {

// Adds a full stop only after a character above '.' in ASCII, such as a letter or digit: "disk
// full" becomes "disk full.", while a text ending in '.', '!' or ')' stays as it is. The cast
// makes the bytes of non-ASCII UTF-8 letters count as above '.' where char is signed.
std::string AsSentence(std::string text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

// The words start in lower case so that they can follow a colon; CauseAsSentence capitalises them
// to stand alone. None gives an empty text, and Other falls through to the system's number.
std::string CauseInWords(sys::Error cause) {
    switch (cause.cause) {
    case sys::Cause::None: return {};
    case sys::Cause::NotFound: return "no such file";
    case sys::Cause::BadPath: return "no such folder";
    case sys::Cause::TooManyOpenFiles: return "too many open files";
    case sys::Cause::AccessDenied: return "permission denied";
    case sys::Cause::Locked: return "another program is using it; close the replay in the simulator first";
    case sys::Cause::NotRegularFile: return "not a regular file";
    case sys::Cause::InvalidName: return "the name is not valid UTF-8";
    case sys::Cause::InvalidSyntax: return "the name is not valid";
    case sys::Cause::NameTooLong: return "the name is too long";
    case sys::Cause::FileSizeLimit: return "the file is larger than the file-size limit of this process";
    case sys::Cause::DiskFull: return "the disk is full";
    case sys::Cause::Disconnected: return "the file system is disconnected";
    case sys::Cause::Other: break;
    }
    return "I/O error " + std::to_string(cause.code);
}

namespace {

// A cause that stands as a sentence of its own.
std::string CauseAsSentence(sys::Error cause) {
    std::string words = CauseInWords(cause);
    if (!words.empty() && words[0] >= 'a' && words[0] <= 'z') words[0] = static_cast<char>(words[0] - 'a' + 'A');
    return words;
}

// What a save that failed at a write, flush or close leaves.
std::string Outcome(const SaveProgress& progress) {
    // Zero is tested first, so it wins even when committing. With 2 of 5 values written, a failure
    // before the commit says "2 of the 5 values were written before it"; one during the commit
    // says the values were written but may not have reached the disk.
    if (progress.written == 0) return "nothing was written";
    if (!progress.committing)
        return std::to_string(progress.written) + " of the " + std::to_string(progress.values) +
               " values were written before it";
    return "the values were written but may not have reached the disk";
}

// The words as a window gives them, and whether they hold the file's name.
struct Words {
    std::string text;
    bool naming;
};

Words WordsFor(FileProblem kind, const std::string& name, sys::Error cause, const SaveProgress& progress) {
    switch (kind) {
    case FileProblem::NotFound: return {"File not found", false};
    case FileProblem::InvalidName: return {"Invalid filename", false};
    case FileProblem::TooManyOpenFiles: return {"Too many open files", false};
    case FileProblem::AccessDenied: return {"File access denied", false};
    case FileProblem::NotRegularFile: return {name + " is not a regular file", true};
    case FileProblem::InputOutput: return {CauseAsSentence(cause), false};
    case FileProblem::CannotOpen: return {"Cannot open file " + name, true};
    case FileProblem::NameTooLong: return {"File name too long", false};
    case FileProblem::NotUnicode: return {"\"" + name + "\" is not valid Unicode, so it names no file", true};
    case FileProblem::TooLarge: return {name + " is too large: a track must be smaller than 2 GiB", true};
    case FileProblem::Gone: return {"The file " + name + " no longer exists; nothing was saved", false};
    case FileProblem::Replaced:
        return {"The file " + name + " was replaced since it was opened; open it again before saving", false};
    case FileProblem::ReplacedWhileRead:
        return {"The file " + name + " was replaced while it was read; open it again", false};
    case FileProblem::ChangedSinceOpened:
        return {"The file " + name + " has changed since it was opened; open it again before saving", false};
    case FileProblem::ShrankWhileRead:
        return {"The track " + name + " was cut shorter while it was read; read it again", false};
    case FileProblem::CannotWrite:
        return {"Cannot write file " + name + ": " + CauseInWords(cause) + "; " + Outcome(progress), true};
    case FileProblem::OpenedWhileSaved:
        return {"Another program opened " + name + " while it was saved; " +
                    (progress.written > 0 ? "the values were written, but open it again and check it"
                                          : "nothing was written"),
                true};
    case FileProblem::ReplacedWhileSaved:
        return {"The file " + name +
                    " was replaced while it was saved, so the file it names now was not changed; open it again and "
                    "check it",
                false};
    case FileProblem::ChangedWhileSaved:
        return {"The track " + name + " changed while it was saved; open it again and check it", false};
    case FileProblem::TimeNotKept:
        return {"The changes to " + name + " were written, but its modification time could not be kept: " +
                    CauseInWords(cause),
                true};
    }
    return {"I/O error " + std::to_string(cause.code), false};
}

}  // namespace

// For CannotOpen with AccessDenied, a window says "Cannot open file a.trk. Permission denied" and
// other places "Cannot open file a.trk: permission denied"; with no cause the first part stands
// alone.
std::string Wording(FileProblem kind, const std::string& fileName, sys::Error cause, MessagePlace place,
                    const SaveProgress& progress) {
    Words words = WordsFor(kind, fileName, cause, progress);
    // A window keeps its first sentence as it has always been and gives the
    // cause in one of its own, for the player to act on.
    if (kind == FileProblem::CannotOpen && cause)
        words.text += place == MessagePlace::Window ? ". " + CauseAsSentence(cause) : ": " + CauseInWords(cause);
    if (place == MessagePlace::Window) return words.text;
    // NotFound becomes "a.trk: File not found" on a line, while NotRegularFile already opens with
    // the name and is left alone.
    if (place == MessagePlace::Line && !words.naming) return fileName + ": " + words.text;
    return words.text;
}

// Causes without a case of their own here, such as Locked or DiskFull, become InputOutput, whose
// text is the cause's own words, so the user still learns what happened.
FileError FileErrorOf(const std::string& fileName, sys::Error cause) {
    switch (cause.cause) {
    // With the folder missing, the result is the same InvalidName that BadPath gives, so the
    // message does not vary with the system.
    case sys::Cause::NotFound:
        // Some systems say "not found" for a missing directory too.
        return FileError(sys::ParentDirectoryExists(fileName) ? FileProblem::NotFound : FileProblem::InvalidName,
                         fileName, cause);
    case sys::Cause::BadPath:
    case sys::Cause::InvalidName:
    case sys::Cause::InvalidSyntax: return FileError(FileProblem::InvalidName, fileName, cause);
    case sys::Cause::TooManyOpenFiles: return FileError(FileProblem::TooManyOpenFiles, fileName, cause);
    case sys::Cause::AccessDenied: return FileError(FileProblem::AccessDenied, fileName, cause);
    case sys::Cause::NotRegularFile: return FileError(FileProblem::NotRegularFile, fileName, cause);
    default: return FileError(FileProblem::InputOutput, fileName, cause);
    }
}

// Throws whatever the cause, so a caller tests the error first; a cause of None would give an
// InputOutput problem, whose wording is then empty.
void ThrowFileError(const std::string& fileName, sys::Error cause) { throw FileErrorOf(fileName, cause); }

}  // namespace kesp
