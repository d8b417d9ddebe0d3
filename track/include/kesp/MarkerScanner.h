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

namespace kesp {

// The most one read asks for. Against 32 KiB blocks, a track of 64 MiB
// takes three quarters of the time page-cached and a twentieth less cold:
// a quarter of the calls, and the search set up a quarter as often.
inline constexpr std::size_t kBlockSize = 131072;
inline constexpr std::int64_t kMaxScanSize = 0x7FFFFFFF;  // a track must be smaller than 2 GiB

// The ways of searching a block; all give the same answers.
enum class Kernel { Plain, Sse2, Ssse3, Avx2, Avx512 };

const char* KernelName(Kernel kernel);
// What this processor can run, the plain kernel first.
std::vector<Kernel> AvailableKernels();
// The fastest kernel this processor can run.
Kernel BestKernel();

// The byte offset of the first occurrence of `pattern` in the file, or -1.
// A match never spans a NUL byte; letters are compared without regard to
// ASCII case unless `matchCase`. An empty name or pattern opens nothing.
// `stamp`, when given, receives which file was scanned, in which version.
std::int32_t ScanFile(const std::string& fileName, std::string_view pattern, bool matchCase,
                      sys::ChangeStamp* stamp = nullptr);

// The same for several patterns in one pass over the file; one result per
// pattern, in their order. One search takes a few more non-empty patterns than
// the five markers and refuses more (std::invalid_argument).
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

// The search engine behind both: fed one block after the other, it finds the
// first occurrence of each pattern, carrying the last bytes of a block over
// to the next in memory so that occurrences across a boundary are found.
// Its tables are built once per process for each set of patterns and case
// rule, and shared by every search of that set on any thread.
class MarkerSearch {
public:
    // With `following`, it keeps up to that many bytes after each pattern's
    // first occurrence, as far as the blocks it is fed reach.
    // Its blocks hold up to `blockCapacity` bytes (1 to kBlockSize): a search
    // of a small file needs no more room than the file.
    MarkerSearch(const std::vector<std::string_view>& patterns, bool matchCase, Kernel kernel,
                 std::size_t following = 0, std::size_t blockCapacity = kBlockSize);
    ~MarkerSearch();
    MarkerSearch(const MarkerSearch&) = delete;
    MarkerSearch& operator=(const MarkerSearch&) = delete;

    // For a search of a later part of the file: its first block will be the
    // file's bytes from `offset`. Before the first block only.
    void Begin(std::int64_t offset);
    // How many bytes a search of the part before a given offset must read
    // past it to find every occurrence that begins before it.
    std::size_t Overlap() const;

    // Where the next block goes: room for BlockCapacity() bytes, and
    // Overlap() more for a part's last block.
    unsigned char* Block();
    std::size_t BlockCapacity() const;
    // Searches the `count` bytes just placed in Block(), which follow the
    // previous block in the file. Returns true once every pattern is found,
    // with the bytes after it that were asked to be kept.
    bool SearchBlock(std::size_t count);

    const std::vector<std::int32_t>& Results() const { return results_; }
    // For each pattern, the bytes kept after its first occurrence.
    const std::vector<std::string>& Following() const { return following_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::vector<std::int32_t> results_;
    std::vector<std::string> following_;
};

}  // namespace kesp
