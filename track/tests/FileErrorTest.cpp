/*
 * Pins down the exact text of file errors, word for word, so a change of wording has to be made
 * here too. Tables of expected strings are run through both ways of getting a message:
 * FileError::what(), which gives the window's text, and Wording(), which is also told the place
 * where the text will stand. The first test goes by the kind of problem, the second takes a failed
 * open alone, and the third goes by the cause and puts each one into several kinds of message.
 */
#include "kesp/FileError.h"

#include <gtest/gtest.h>

namespace kesp {
namespace {

// Every kind's words, as a window shows them, beside the track's name in a
// document and on a line of their own: these are what users read, and the
// other tests compare kinds.
TEST(FileErrorWording, EveryKindInEveryPlace) {
    // A cause of Other has no words, so its number shows: 5 gives "I/O error 5". The 0 in `held`
    // appears in no expected text, since Locked has words of its own.
    const sys::Error io{sys::Cause::Other, 5};
    const sys::Error held{sys::Cause::Locked, 0};
    struct Case {
        FileProblem kind;
        sys::Error cause;
        // Values written, then values to write: {1, 2, false} reads "1 of the 2 values were
        // written before it" and {0, 2, false} "nothing was written". In this table the flag is
        // true only where the two counts are equal.
        SaveProgress progress;
        std::string window;
        // This follows the expected line, not whether the sentence mentions the file: the text for
        // Gone contains x.trk and still gets the prefix.
        bool namesIt;  // on a line, without "x.trk: " before it
    };
    // CannotOpen with a cause has no row here: its window text differs from its record text, while
    // the loop below expects the two to be the same. The next test covers it.
    const Case cases[] = {
        {FileProblem::NotFound, {}, {}, "File not found", false},
        {FileProblem::InvalidName, {}, {}, "Invalid filename", false},
        {FileProblem::TooManyOpenFiles, {}, {}, "Too many open files", false},
        {FileProblem::AccessDenied, {}, {}, "File access denied", false},
        {FileProblem::NotRegularFile, {}, {}, "x.trk is not a regular file", true},
        {FileProblem::InputOutput, io, {}, "I/O error 5", false},
        {FileProblem::NameTooLong, {}, {}, "File name too long", false},
        {FileProblem::NotUnicode, {}, {}, "\"x.trk\" is not valid Unicode, so it names no file", true},
        {FileProblem::TooLarge, {}, {}, "x.trk is too large: a track must be smaller than 2 GiB", true},
        {FileProblem::Gone, {}, {}, "The file x.trk no longer exists; nothing was saved", false},
        {FileProblem::Replaced, {}, {}, "The file x.trk was replaced since it was opened; open it again before saving",
         false},
        {FileProblem::ReplacedWhileRead, {}, {}, "The file x.trk was replaced while it was read; open it again", false},
        {FileProblem::ChangedSinceOpened, {}, {},
         "The file x.trk has changed since it was opened; open it again before saving", false},
        {FileProblem::ShrankWhileRead, {}, {}, "The track x.trk was cut shorter while it was read; read it again",
         false},
        {FileProblem::CannotWrite, io, {0, 2, false}, "Cannot write file x.trk: I/O error 5; nothing was written",
         true},
        {FileProblem::CannotWrite, io, {1, 2, false},
         "Cannot write file x.trk: I/O error 5; 1 of the 2 values were written before it", true},
        {FileProblem::CannotWrite, io, {2, 2, true},
         "Cannot write file x.trk: I/O error 5; the values were written but may not have reached the disk", true},
        {FileProblem::OpenedWhileSaved, held, {0, 2, false},
         "Another program opened x.trk while it was saved; nothing was written", true},
        {FileProblem::OpenedWhileSaved, held, {2, 2, true},
         "Another program opened x.trk while it was saved; the values were written, but open it again and check it",
         true},
        {FileProblem::ReplacedWhileSaved, {}, {},
         "The file x.trk was replaced while it was saved, so the file it names now was not changed; open it again "
         "and check it",
         false},
        {FileProblem::ChangedWhileSaved, {}, {},
         "The track x.trk changed while it was saved; open it again and check it", false},
        {FileProblem::TimeNotKept, io, {1, 1, true},
         "The changes to x.trk were written, but its modification time could not be kept: I/O error 5", true},
    };
    for (const Case& c : cases) {
        // The expectations do not stop the loop, so several rows can fail in one run; the trace
        // tells which row each failure belongs to.
        SCOPED_TRACE(c.window);
        const FileError error(c.kind, "x.trk", c.cause, c.progress);
        EXPECT_EQ(error.what(), c.window);
        EXPECT_EQ(Wording(c.kind, "x.trk", c.cause, MessagePlace::Record, c.progress), c.window);
        // NotFound must read "x.trk: File not found" on a line, while the text for NotRegularFile,
        // which begins with the name, must stay as it is.
        EXPECT_EQ(Wording(c.kind, "x.trk", c.cause, MessagePlace::Line, c.progress),
                  c.namesIt ? c.window : "x.trk: " + c.window);
    }
}

// A failed open says why in a window too, in a sentence after the one it has
// always had; elsewhere after a colon. With no cause it says only that.
TEST(FileErrorWording, AFailedOpenSaysItsCause) {
    const sys::Error held{sys::Cause::Locked, 0};
    // Both sides are C strings here, so EXPECT_STREQ is needed: EXPECT_EQ would compare the
    // pointers. In the tables one side is a std::string, which compares by content.
    EXPECT_STREQ(FileError(FileProblem::CannotOpen, "x.trk", held).what(),
                 "Cannot open file x.trk. Another program is using it; close the replay in the simulator first");
    for (const MessagePlace place : {MessagePlace::Record, MessagePlace::Line})
        EXPECT_EQ(Wording(FileProblem::CannotOpen, "x.trk", held, place),
                  "Cannot open file x.trk: another program is using it; close the replay in the simulator first");
    // With an empty cause the three places agree, and neither the full stop nor the colon that
    // would lead to a cause is left at the end.
    for (const MessagePlace place : {MessagePlace::Window, MessagePlace::Record, MessagePlace::Line})
        EXPECT_EQ(Wording(FileProblem::CannotOpen, "x.trk", {}, place), "Cannot open file x.trk");
}

// Each cause the file layer tells apart is given in words a player can act
// on, never as the system's number, wherever a cause is said; a number it
// has no words for is given as it is.
TEST(FileErrorWording, EveryCauseInWords) {
    struct Case {
        sys::Error cause;
        // Both forms are written out rather than derived from each other. They differ only in the
        // first letter, and not even there for "I/O error 40", which begins with a capital anyway.
        std::string words;     // after a colon
        std::string sentence;  // standing alone
    };
    // Every row carries a number, but only the one for Other may show it: NotFound with 2 must
    // still read "no such file", while Other with 40 reads "I/O error 40".
    const Case cases[] = {
        {{sys::Cause::NotFound, 2}, "no such file", "No such file"},
        {{sys::Cause::BadPath, 20}, "no such folder", "No such folder"},
        {{sys::Cause::TooManyOpenFiles, 24}, "too many open files", "Too many open files"},
        {{sys::Cause::AccessDenied, 13}, "permission denied", "Permission denied"},
        {{sys::Cause::Locked, 11}, "another program is using it; close the replay in the simulator first",
         "Another program is using it; close the replay in the simulator first"},
        {{sys::Cause::NotRegularFile, 21}, "not a regular file", "Not a regular file"},
        {{sys::Cause::InvalidName, 123}, "the name is not valid UTF-8", "The name is not valid UTF-8"},
        {{sys::Cause::NameTooLong, 36}, "the name is too long", "The name is too long"},
        {{sys::Cause::FileSizeLimit, 27}, "the file is larger than the file-size limit of this process",
         "The file is larger than the file-size limit of this process"},
        {{sys::Cause::DiskFull, 28}, "the disk is full", "The disk is full"},
        {{sys::Cause::Disconnected, 107}, "the file system is disconnected", "The file system is disconnected"},
        {{sys::Cause::Other, 40}, "I/O error 40", "I/O error 40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(CauseInWords(c.cause), c.words);
        // The full stop comes from AsSentence() alone; the texts that FileError gives below are
        // expected without one.
        EXPECT_EQ(AsSentence(c.sentence), c.sentence + ".") << "a window's message ends with a full stop";
        // A failed read or look at the file: the cause alone.
        EXPECT_EQ(FileError(FileProblem::InputOutput, "x.trk", c.cause).what(), c.sentence);
        // The cause alone does not say which file is meant, so a line puts the name first: "x.trk:
        // The disk is full".
        EXPECT_EQ(Wording(FileProblem::InputOutput, "x.trk", c.cause, MessagePlace::Line), "x.trk: " + c.sentence);
        // In a window the cause is a second sentence, so it takes the capitalised form; in a
        // record, checked next, it follows a colon in lower case.
        EXPECT_EQ(FileError(FileProblem::CannotOpen, "x.trk", c.cause).what(), "Cannot open file x.trk. " + c.sentence);
        EXPECT_EQ(Wording(FileProblem::CannotOpen, "x.trk", c.cause, MessagePlace::Record),
                  "Cannot open file x.trk: " + c.words);
        // None of 1 value written. The cause stands in the middle here, so the lower-case form is
        // used even in a window; for Locked, whose words hold a semicolon themselves, "; nothing
        // was written" simply follows as a third clause.
        EXPECT_EQ(FileError(FileProblem::CannotWrite, "x.trk", c.cause, {0, 1, false}).what(),
                  "Cannot write file x.trk: " + c.words + "; nothing was written");
        // All of 1 value written, so the text confirms the changes first and the cause explains
        // only the time. It follows a colon, in lower case, in the window's text as well, unlike
        // the cause of a failed open.
        EXPECT_EQ(FileError(FileProblem::TimeNotKept, "x.trk", c.cause, {1, 1, true}).what(),
                  "The changes to x.trk were written, but its modification time could not be kept: " + c.words);
    }
}

}  // namespace
}  // namespace kesp
