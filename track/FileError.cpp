#include "kesp/FileError.h"

namespace kesp {

std::string AsSentence(std::string text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

void ThrowCannotOpen(const std::string& fileName, sys::Error cause) {
    throw FileError("Cannot open file " + fileName, fileName, cause).NamingTheFile().LeavingCauseUnsaid();
}

std::string CauseInWords(sys::Error cause) {
    switch (cause.cause) {
    case sys::Cause::None: return {};
    case sys::Cause::NotFound: return "no such file";
    case sys::Cause::BadPath: return "no such folder";
    case sys::Cause::TooManyOpenFiles: return "too many open files";
    case sys::Cause::AccessDenied: return "permission denied";
    case sys::Cause::Locked: return "another program is using it";
    case sys::Cause::NotRegularFile: return "not a regular file";
    case sys::Cause::InvalidName: return "the name is not valid UTF-8";
    case sys::Cause::NameTooLong: return "the name is too long";
    case sys::Cause::Other: break;
    }
    return "I/O error " + std::to_string(cause.code);
}

void ThrowInputOutputError(const std::string& fileName, sys::Error cause) {
    switch (cause.cause) {
    case sys::Cause::NotFound:
        // Some systems say "not found" for a missing directory too.
        if (!sys::ParentDirectoryExists(fileName)) throw FileError("Invalid filename", fileName, cause);
        throw FileError("File not found", fileName, cause);
    case sys::Cause::BadPath:
    case sys::Cause::InvalidName: throw FileError("Invalid filename", fileName, cause);
    case sys::Cause::TooManyOpenFiles: throw FileError("Too many open files", fileName, cause);
    case sys::Cause::AccessDenied: throw FileError("File access denied", fileName, cause);
    case sys::Cause::NotRegularFile:
        throw FileError(fileName + " is not a regular file", fileName, cause).NamingTheFile();
    default: throw FileError("I/O error " + std::to_string(cause.code), fileName, cause);
    }
}

std::string NameTooLongMessage() { return "File name too long"; }

void ThrowWriteFailed(const std::string& fileName, sys::Error cause, const std::string& outcome) {
    throw FileError("Cannot write file " + fileName + ": " + CauseInWords(cause) + "; " + outcome, fileName, cause)
        .NamingTheFile();
}

}  // namespace kesp
