// The search for markers in blocks of bytes fed to it one after the other,
// with the kernels that search a block: what the scanner (MarkerScanner.h)
// reads files with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kesp {

// The most one read asks for. Against 32 KiB blocks, a track of 64 MiB
// takes three quarters of the time page-cached and a twentieth less cold:
// a quarter of the calls, and the search set up a quarter as often.
inline constexpr std::size_t kBlockSize = 131072;
// The ways of searching a block; all give the same answers.
enum class Kernel { Plain, Sse2, Ssse3, Avx2, Avx512 };

const char* KernelName(Kernel kernel);
// What this processor can run, the plain kernel first.
std::vector<Kernel> AvailableKernels();
// The fastest kernel this processor can run.
Kernel BestKernel();

// The search engine behind the scans: fed one block after the other, it finds the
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
