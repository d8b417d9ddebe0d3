// The steps below File.h's members that each system takes in a way of its
// own, defined in sys/posix/File.cpp and sys/windows/File.cpp beside the
// members that are the system's own too (opening, the stamp, the lease or
// sharing, seeking, the times, flushing). The shared sys/File.cpp builds the
// rest of File.h on these steps: the handle's moves and close, the reads
// through the fault hook, the write loop, the parent directory's test and the walk below a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kesp/File.h"

namespace kesp::sys::native {

// Closes an open handle and says what closing found; the handle is gone
// either way.
[[nodiscard]] Error Close(std::intptr_t handle);

// One read of up to `length` bytes (or as many as the system takes at once),
// at `offset` where given; `got` is 0 only at the end of the file.
[[nodiscard]] Error ReadOnce(std::intptr_t handle, std::optional<std::int64_t> offset, void* buffer,
                             std::size_t length, std::size_t& got);

// Writes some of `length` bytes, at least one, or fails.
[[nodiscard]] Error WriteSome(std::intptr_t handle, const void* buffer, std::size_t length, std::size_t& written);

// The directory that holds `path`, named as the system needs it to find
// that directory; none where `path` names no directory (the working one).
std::optional<std::string> ParentOf(const std::string& path);

// `folder` ending in this system's separator, for the names in it.
std::string WithSeparator(const std::string& folder);

}  // namespace kesp::sys::native
