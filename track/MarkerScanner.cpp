#include "MarkerScanner.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "AsciiFold.h"
#include "FileError.h"
#include "scan/SearchTables.h"
#include "sys/File.h"

namespace kesp {
namespace {

constexpr std::size_t kPadding = 64;  // readable bytes after a block, for whole-vector loads

scan::KernelFunction FunctionFor(Kernel kernel) {
    switch (kernel) {
#if defined(__x86_64__) || defined(_M_X64)
    case Kernel::Sse2: return scan::SearchSse2;
    case Kernel::Avx2: return scan::SearchAvx2;
#endif
    default: return scan::SearchPlain;
    }
}

bool Runs(Kernel kernel) {
    switch (kernel) {
    case Kernel::Plain: return true;
#if defined(__x86_64__) || defined(_M_X64)
    case Kernel::Sse2: return true;
    case Kernel::Avx2: return __builtin_cpu_supports("avx2");
#endif
    default: return false;
    }
}

std::size_t RoundUp(std::size_t value, std::size_t to) { return (value + to - 1) / to * to; }

}  // namespace

const char* KernelName(Kernel kernel) {
    switch (kernel) {
    case Kernel::Plain: return "plain";
    case Kernel::Sse2: return "sse2";
    case Kernel::Avx2: return "avx2";
    }
    return "?";
}

std::vector<Kernel> AvailableKernels() {
    std::vector<Kernel> kernels;
    for (Kernel kernel : {Kernel::Plain, Kernel::Sse2, Kernel::Avx2})
        if (Runs(kernel)) kernels.push_back(kernel);
    return kernels;
}

Kernel BestKernel() {
    static const Kernel best = AvailableKernels().back();
    return best;
}

struct MarkerSearch::Impl {
    std::vector<std::string> patterns;  // cut at a NUL byte, folded unless matching case
    std::vector<int> active;            // indices of the non-empty patterns
    scan::SearchTables tables;
    scan::KernelFunction search = scan::SearchPlain;
    std::size_t carryCapacity = 0;  // the longest pattern's length less one
    std::size_t front = 0;          // window offset where each block is placed
    std::size_t carried = 0;        // bytes of the previous block kept before `front`
    std::int64_t blockOffset = 0;   // file offset of the next block
    std::unique_ptr<unsigned char[]> buffer;
    std::vector<std::int32_t> activeResults;
    int unfound = 0;
};

MarkerSearch::MarkerSearch(const std::vector<std::string_view>& patterns, bool matchCase, Kernel kernel)
    : impl_(std::make_unique<Impl>()), results_(patterns.size(), -1) {
    Impl& s = *impl_;
    std::size_t longest = 1;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::string copy(patterns[i].substr(0, patterns[i].find('\0')));
        if (copy.size() >= kBlockSize) throw std::invalid_argument("a pattern must be shorter than one block");
        if (!matchCase)
            std::transform(copy.begin(), copy.end(), copy.begin(), [](char c) {
                return static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
            });
        if (!copy.empty()) s.active.push_back(static_cast<int>(i));
        longest = std::max(longest, copy.size());
        s.patterns.push_back(std::move(copy));
    }
    if (s.active.size() > kMaxPatterns) throw std::invalid_argument("too many patterns for one search");

    scan::SearchTables& t = s.tables;
    t.matchCase = matchCase;
    t.patternCount = static_cast<int>(s.active.size());
    for (int j = 0; j < t.patternCount; ++j) {
        const std::string& pattern = s.patterns[static_cast<std::size_t>(s.active[static_cast<std::size_t>(j)])];
        t.pattern[j] = reinterpret_cast<const unsigned char*>(pattern.data());
        t.length[j] = pattern.size();
        // Probe the last byte, the first and the one before the last.
        std::size_t distances[scan::kProbesPerPattern] = {0, pattern.size() - 1, 1};
        const int wanted = std::min<int>(scan::kProbesPerPattern, static_cast<int>(pattern.size()));
        for (int k = 0; k < wanted; ++k) {
            const std::size_t distance = distances[k];
            const auto byte = static_cast<unsigned char>(pattern[pattern.size() - 1 - distance]);
            const bool folds = !matchCase && IsAsciiLetter(byte);
            const unsigned char mask = folds ? 0x20 : 0;
            const unsigned char value = folds ? static_cast<unsigned char>(byte | 0x20) : byte;
            int probe = 0;
            while (probe < t.probeCount && !(t.probeDistance[probe] == distance && t.probeMask[probe] == mask &&
                                             t.probeValue[probe] == value))
                ++probe;
            if (probe == t.probeCount) {
                t.probeDistance[probe] = distance;
                t.probeMask[probe] = mask;
                t.probeValue[probe] = value;
                ++t.probeCount;
            }
            t.patternProbe[j][t.patternProbeCount[j]++] = probe;
        }
    }

    for (int probe = 0; probe < t.probeCount && t.patternCount > 0; ++probe) {
        bool everyPattern = true;
        for (int j = 0; j < t.patternCount; ++j)
            everyPattern = everyPattern && std::count(t.patternProbe[j], t.patternProbe[j] + t.patternProbeCount[j], probe) > 0;
        // Two probes sift well enough; a third costs more than it saves.
        if (everyPattern && t.sharedProbeCount < 2) t.sharedProbe[t.sharedProbeCount++] = probe;
    }

    s.search = FunctionFor(Runs(kernel) ? kernel : Kernel::Plain);
    s.carryCapacity = longest - 1;
    s.front = RoundUp(s.carryCapacity, kPadding);
    // Zeroed: NUL never matches, so the bytes before the first block stay inert.
    s.buffer = std::make_unique<unsigned char[]>(s.front + kBlockSize + kPadding);
    s.activeResults.assign(s.active.size(), -1);
    s.unfound = static_cast<int>(s.active.size());
}

MarkerSearch::~MarkerSearch() = default;

unsigned char* MarkerSearch::Block() { return impl_->buffer.get() + impl_->front; }

bool MarkerSearch::SearchBlock(std::size_t count) {
    Impl& s = *impl_;
    if (s.unfound == 0) return true;
    count = std::min(count, kBlockSize);
    unsigned char* window = s.buffer.get();
    std::memset(window + s.front + count, 0, kPadding);

    scan::SearchState state;
    state.windowOffset = s.blockOffset - static_cast<std::int64_t>(s.front);
    state.results = s.activeResults.data();
    state.unfound = s.unfound;
    const bool done = s.search(s.tables, window, s.front, s.front + count, state);
    s.unfound = state.unfound;
    for (std::size_t j = 0; j < s.active.size(); ++j)
        results_[static_cast<std::size_t>(s.active[j])] = s.activeResults[j];

    // Keep the last bytes in front of the next block. The carry only grows,
    // so what lies before it is still the NUL bytes of the start.
    const std::size_t keep = std::min(s.carryCapacity, s.carried + count);
    std::memmove(window + s.front - keep, window + s.front + count - keep, keep);
    s.carried = keep;
    s.blockOffset += static_cast<std::int64_t>(count);
    return done;
}

namespace {
bool AnyPattern(const std::vector<std::string_view>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), [](std::string_view p) { return !p.empty() && p.front() != '\0'; });
}
}  // namespace

std::vector<std::int32_t> ScanOpenFile(sys::File& file, const std::string& fileName,
                                       const std::vector<std::string_view>& patterns, bool matchCase, Kernel kernel) {
    if (!AnyPattern(patterns)) return std::vector<std::int32_t>(patterns.size(), -1);
    std::int64_t total = 0;
    if (auto error = file.Size(total)) ThrowInputOutputError(fileName, error);
    if (total > kMaxScanSize)
        throw FileError(fileName + " is too large: a track must be smaller than 2 GiB", fileName);
    if (auto error = file.Seek(0)) ThrowInputOutputError(fileName, error);

    MarkerSearch search(patterns, matchCase, kernel);
    // Progress is measured against the size at the start; a file that grows
    // meanwhile is read no further. A read may return fewer bytes than asked
    // (network and FUSE file systems do) without the file ending there: only
    // a read of nothing ends the scan early, when the file shrank.
    std::int64_t remaining = total;
    while (remaining > 0) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kBlockSize));
        std::size_t count = 0;
        if (auto error = file.Read(search.Block(), wanted, count)) ThrowInputOutputError(fileName, error);
        if (count == 0 || search.SearchBlock(count)) break;
        remaining -= static_cast<std::int64_t>(count);
    }
    return search.Results();
}

std::vector<std::int32_t> ScanFileForAll(const std::string& fileName, const std::vector<std::string_view>& patterns,
                                         bool matchCase, Kernel kernel) {
    if (fileName.empty() || !AnyPattern(patterns)) return std::vector<std::int32_t>(patterns.size(), -1);
    sys::File file;
    if (auto error = sys::File::Open(fileName, sys::OpenMode::ReadShared, file))
        ThrowInputOutputError(fileName, error);
    std::vector<std::int32_t> results = ScanOpenFile(file, fileName, patterns, matchCase, kernel);
    if (auto error = file.Close()) ThrowInputOutputError(fileName, error);
    return results;
}

std::int32_t ScanFile(const std::string& fileName, std::string_view pattern, bool matchCase) {
    return ScanFileForAll(fileName, {pattern}, matchCase).front();
}

}  // namespace kesp
