// The one error the track operations raise. Its text is what the user sees;
// it also keeps the file's name and the system's own error number.
#pragma once

#include <stdexcept>
#include <string>

#include "kesp/File.h"

namespace kesp {

class FileError : public std::runtime_error {
public:
    FileError(std::string message, std::string fileName, sys::Error cause = {})
        : std::runtime_error(std::move(message)), fileName_(std::move(fileName)), cause_(cause) {}

    const std::string& fileName() const { return fileName_; }
    // Whether the text names the file already ("x.trk is not a regular
    // file", "Cannot open file x.trk"), so that a message need not name it
    // again.
    bool namesFile() const { return namesFile_; }
    FileError& NamingTheFile() {
        namesFile_ = true;
        return *this;
    }
    // Whether the text leaves the cause unsaid ("Cannot open file x.trk"):
    // a tool that can say more adds CauseInWords(cause()).
    bool causeUnsaid() const { return causeUnsaid_; }
    FileError& LeavingCauseUnsaid() {
        causeUnsaid_ = true;
        return *this;
    }
    sys::Error cause() const { return cause_; }

private:
    std::string fileName_;
    sys::Error cause_;
    bool namesFile_ = false;
    bool causeUnsaid_ = false;
};

// Why a call failed, in a few words of the same on every system ("permission
// denied", "another program is using it", "I/O error 5").
std::string CauseInWords(sys::Error cause);

// An error's text as the user reads it: a full stop is added when the last
// character sorts after ".".
std::string AsSentence(std::string text);

// "Cannot open file %s": an existing file that the byte accessors cannot open.
[[noreturn]] void ThrowCannotOpen(const std::string& fileName, sys::Error cause);
// The scanner's texts, chosen by cause: "File not found", "I/O error %d", ...
[[noreturn]] void ThrowInputOutputError(const std::string& fileName, sys::Error cause);
// A name longer than the system takes.
std::string NameTooLongMessage();
// A failure after the file was opened: the write, flush or close did not
// happen, so nothing may be reported as saved. `outcome` says what did.
[[noreturn]] void ThrowWriteFailed(const std::string& fileName, sys::Error cause, const std::string& outcome);

}  // namespace kesp
