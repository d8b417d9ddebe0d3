// The parts of the file layer that every system shares, built on the steps
// each system takes in its own way (sys/SystemCalls.h).
#include "kesp/File.h"

#include <utility>

#include "sys/Faults.h"
#include "sys/SystemCalls.h"

namespace kesp::sys {

// The source is left at -1, so its destructor closes nothing. The lease time moves with the handle
// because StillExclusive() measures the lease from it.
File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      heldSince_(std::exchange(other.heldSince_, std::nullopt)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        // The handle held so far is closed first, or it would leak; its error is dropped, as in
        // the destructor. Code that must know whether closing failed calls Close() beforehand.
        if (IsOpen()) (void)native::Close(handle_);
        handle_ = std::exchange(other.handle_, -1);
        heldSince_ = std::exchange(other.heldSince_, std::nullopt);
    }
    return *this;
}

File::~File() {
    if (IsOpen()) (void)native::Close(handle_);
}

Error File::Close() {
    if (!IsOpen()) return {};
    // Given up before the close is tried, so that even after an error neither a second Close() nor
    // the destructor closes the same number again, which the system may have handed out anew.
    const std::intptr_t handle = std::exchange(handle_, -1);
    bool closed = false;
    // An injected failure returns without running the lambda; `closed` tells that case from a
    // close that ran and failed.
    const Error error = faults::Through(faults::Call::Close, [&](bool) -> Error {
        closed = true;
        return native::Close(handle);
    });
    if (!closed) (void)native::Close(handle);  // a failure was injected: the handle goes all the same
    return error;
}

namespace {
// One read through the fault hook, which may ask it to read short.
Error Reading(std::intptr_t handle, std::optional<std::int64_t> offset, void* buffer, std::size_t length,
              std::size_t& got) {
    got = 0;
    return faults::Through(faults::Call::Read, [&](bool shortRead) -> Error {
        // Half, rounded up: 5 bytes become 3, and 1 stays 1. A read of something never becomes a
        // read of 0 bytes, which would look like the end of the file.
        return native::ReadOnce(handle, offset, buffer, shortRead ? (length + 1) / 2 : length, got);
    });
}
}  // namespace

Error File::Read(void* buffer, std::size_t length, std::size_t& got) {
    return Reading(handle_, std::nullopt, buffer, length, got);
}

Error File::ReadFrom(std::int64_t offset, void* buffer, std::size_t length, std::size_t& got) {
    return Reading(handle_, offset, buffer, length, got);
}

Error File::Write(const void* buffer, std::size_t length) {
    const auto* bytes = static_cast<const char*>(buffer);
    // WriteSome() writes at least one byte or fails, so the loop ends. After a failure, the bytes
    // of earlier rounds stay written.
    while (length > 0) {
        std::size_t written = 0;
        if (auto error = native::WriteSome(handle_, bytes, length, written)) return error;
        bytes += written;
        length -= written;
    }
    return {};
}

// Goes on after short reads: of 10 bytes at offset 100, a first read of 6 leaves 4 to ask for at
// 106. Success with `got` below `length` means the file ended; on an error `got` still counts what
// came before.
Error ReadAt(File& file, std::int64_t offset, void* buffer, std::size_t length, std::size_t& got) {
    got = 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (got < length) {
        std::size_t count = 0;
        if (auto error = file.ReadFrom(offset + static_cast<std::int64_t>(got), bytes + got, length - got, count))
            return error;
        if (count == 0) break;
        got += count;
    }
    return {};
}

std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::vector<std::string> folders{folder};
    while (!folders.empty()) {
        // Taken out of the list, not referred to, since adding subfolders below may move its
        // elements.
        const std::string current = std::move(folders.back());
        folders.pop_back();
        std::vector<DirectoryEntry> entries;
        if (ListDirectory(current, entries)) continue;  // a subfolder that cannot be read is passed over
        const std::string prefix = native::WithSeparator(current);
        for (const DirectoryEntry& entry : entries) {
            if (!entry.exactName) continue;  // a name only near the system's would name another file
            const std::string path = prefix + entry.name;
            if (entry.directory) {
                // Linked folders are neither entered nor listed, so a link back to a folder above
                // cannot make the walk endless.
                if (!entry.link) folders.push_back(path);
            } else if (!entry.link || Classify(path) == PathKind::RegularFile) {
                files.push_back(path);
            }
        }
    }
    return files;
}

bool ParentDirectoryExists(const std::string& path) {
    const std::optional<std::string> parent = native::ParentOf(path);
    // A bare name has no parent to test and counts as having one: the working directory.
    return !parent || Classify(*parent) == PathKind::Directory;
}

}  // namespace kesp::sys
