#include "kesp/FileError.h"

#include <gtest/gtest.h>

namespace kesp {
namespace {

// Every kind's words, as a window shows them, beside the track's name in a
// document and on a line of their own: these are what users read, and the
// other tests compare kinds.
TEST(FileErrorWording, EveryKindInEverySetting) {
    const sys::Error io{sys::Cause::Other, 5};
    const sys::Error held{sys::Cause::Locked, 0};
    struct Case {
        FileProblem kind;
        sys::Error cause;
        SaveProgress progress;
        std::string window;
        bool namesIt;  // on a line, without "x.trk: " before it
    };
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
        SCOPED_TRACE(c.window);
        const FileError error(c.kind, "x.trk", c.cause, c.progress);
        EXPECT_EQ(error.what(), c.window);
        EXPECT_EQ(Wording(c.kind, "x.trk", c.cause, Setting::Record, c.progress), c.window);
        EXPECT_EQ(Wording(c.kind, "x.trk", c.cause, Setting::Line, c.progress),
                  c.namesIt ? c.window : "x.trk: " + c.window);
    }
}

// A window says only that a track could not be opened; elsewhere the cause
// is said too, where there is one.
TEST(FileErrorWording, AFailedOpenSaysItsCauseOutsideTheWindow) {
    const sys::Error held{sys::Cause::Locked, 0};
    EXPECT_STREQ(FileError(FileProblem::CannotOpen, "x.trk", held).what(), "Cannot open file x.trk");
    for (const Setting setting : {Setting::Record, Setting::Line})
        EXPECT_EQ(Wording(FileProblem::CannotOpen, "x.trk", held, setting),
                  "Cannot open file x.trk: another program is using it");
    EXPECT_EQ(Wording(FileProblem::CannotOpen, "x.trk", {}, Setting::Line), "Cannot open file x.trk");
}

}  // namespace
}  // namespace kesp
