#include "FileError.h"

namespace kesp {

std::string AsSentence(std::string text) {
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
    return text;
}

void ThrowCannotOpen(const std::string& fileName, sys::Error cause) {
    throw FileError("Cannot open file " + fileName, fileName, cause);
}

void ThrowInputOutputError(const std::string& fileName, sys::Error cause) {
    switch (cause.cause) {
    case sys::Cause::NotFound:
        // Some systems say "not found" for a missing directory too.
        if (!sys::ParentDirectoryExists(fileName)) throw FileError("Invalid filename", fileName, cause);
        throw FileError("File not found", fileName, cause);
    case sys::Cause::BadPath: throw FileError("Invalid filename", fileName, cause);
    case sys::Cause::TooManyOpenFiles: throw FileError("Too many open files", fileName, cause);
    case sys::Cause::AccessDenied: throw FileError("File access denied", fileName, cause);
    case sys::Cause::NotRegularFile:
        throw FileError(fileName + " is not a regular file", fileName, cause).NameFirst();
    default: throw FileError("I/O error " + std::to_string(cause.code), fileName, cause);
    }
}

void ThrowWriteFailed(const std::string& fileName, sys::Error cause, const std::string& outcome) {
    throw FileError("Cannot write file " + fileName + ": I/O error " + std::to_string(cause.code) + "; " + outcome,
                    fileName, cause);
}

}  // namespace kesp
