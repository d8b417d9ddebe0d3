// Finds markers in a file of any size below 2 GiB, reading it front to back in
// blocks of up to 128 KiB through one buffer that lives for one call; a file long
// enough that threads pay for themselves is cut in parts that threads of
// their own search at once. Any number of threads may scan at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kesp/ContentDigest.h"
#include "kesp/File.h"
#include "kesp/MarkerSearch.h"

namespace kesp {

inline constexpr std::int64_t kMaxScanSize = 0x7FFFFFFF;  // a track must be smaller than 2 GiB

// The byte offset of the first occurrence of `pattern` in the file, or -1.
// A match never spans a NUL byte; letters are compared without regard to
// ASCII case unless `matchCase`. An empty name or pattern opens nothing.
// `stamp`, when given, receives which file was scanned, in which version.
std::int32_t ScanFile(const std::string& fileName, std::string_view pattern, bool matchCase,
                      sys::ChangeStamp* stamp = nullptr);

// The same for several patterns in one pass over the file; one result per
// pattern, in their order. One search takes up to 16 non-empty patterns and
// refuses more (std::invalid_argument).
// `digest`, when given, receives the digest of the whole file as read: the
// scan then reads it to its end.
std::vector<std::int32_t> ScanFileForAll(const std::string& fileName, const std::vector<std::string_view>& patterns,
                                         bool matchCase, Kernel kernel = BestKernel(),
                                         sys::ChangeStamp* stamp = nullptr, ContentDigest* digest = nullptr);

// The most bytes a scan hands back from after each pattern's first
// occurrence: enough for a value and its closing quotation mark, or for
// what a message shows of a longer one.
inline constexpr std::size_t kFollowingBytes = 32;

// What a reader of values wants from a scan besides the positions, so that
// it reads no byte again and asks the system nothing twice.
struct ScanDetail {
    // In: the file's size, where the caller has just learned it under the
    // same open; the scan asks for it otherwise.
    std::int64_t size = -1;
    // In: whether to read the whole file for its digest, whatever is found
    // where, into `contentDigest`.
    bool digest = false;
    // Out: for each pattern found, the bytes that follow its first
    // occurrence (after its NUL-free part), kFollowingBytes of them, fewer
    // only where the file ends.
    std::vector<std::string> following;
    // Out: a read found the file shorter than it was when the scan began.
    bool cut = false;
    ContentDigest contentDigest;
};

// The same through a file the caller opened, from its start; for tools that
// read more under the same open. Where the file's position is then is
// unspecified (the scan reads at offsets and never seeks).
std::vector<std::int32_t> ScanOpenFile(sys::File& file, const std::string& fileName,
                                       const std::vector<std::string_view>& patterns, bool matchCase,
                                       Kernel kernel = BestKernel(), ScanDetail* detail = nullptr);

}  // namespace kesp
