#include "kesp/MarkerScanner.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "kesp/ContentDigest.h"
#include "kesp/FileError.h"
#include "ScannerParts.h"
#include "kesp/File.h"
#include "kesp/Processors.h"

namespace kesp {
namespace {

// A pattern that can be found: one that begins with something other than a NUL.
bool Findable(std::string_view pattern) { return !pattern.empty() && pattern.front() != '\0'; }

bool AnyPattern(const std::vector<std::string_view>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), Findable);
}

// A long file is searched in parts, one per processor up to eight: reading
// a file the system holds in memory is copying it, and each processor then
// copies and searches a part of its own at once. Each thread costs a start
// and page faults, so parts pay only for a file of scanner::partsFrom bytes
// or more. The caller's thread takes the first part, and the first MiB
// alone, threads of their own the others. A scan that ends within the
// first MiB starts no thread, and a part is at least 1 MiB long.
constexpr std::int64_t kAloneFirst = std::int64_t{1} << 20;
constexpr std::int64_t kLeastPart = std::int64_t{1} << 20;
constexpr unsigned kMostParts = 8;

// How reading and searching a stretch of the file ended.
struct StretchRead {
    sys::Error error;
    bool cut = false;    // the file ended before the stretch did
    bool found = false;  // every pattern was found
};

// Reads and searches the bytes from `at` up to `end`, a block at a time,
// while `goOn()`. A read may return fewer bytes than asked (network and
// FUSE file systems do) without the file ending there: only a read of
// nothing ends the stretch early, when the file shrank.
// A part's stretch ends the overlap past a block's end: its last block is
// read with the overlap, so that no read is smaller than one reader's.
// With a `digest` feeder, every block up to `end` is read and fed to it,
// searched or not.
template <typename GoOn>
StretchRead SearchStretch(sys::File& file, MarkerSearch& search, std::int64_t at, std::int64_t end, const GoOn& goOn,
                        ChunkHashes::Feeder* digest) {
    StretchRead read;
    const auto capacity = static_cast<std::int64_t>(search.BlockCapacity());
    const std::int64_t room = capacity + static_cast<std::int64_t>(search.Overlap());
    while (at < end) {
        const bool searching = !read.found && goOn();
        if (!searching && !digest) break;
        const auto wanted = static_cast<std::size_t>(end - at <= room ? end - at : capacity);
        std::size_t count = 0;
        if ((read.error = file.ReadFrom(at, search.Block(), wanted, count))) break;
        if ((read.cut = count == 0)) break;
        if (digest) digest->Feed(search.Block(), count);
        if (searching) read.found = search.SearchBlock(count);
        at += static_cast<std::int64_t>(count);
    }
    if (digest) digest->Finish();
    return read;
}

unsigned PartsFor(std::int64_t total) {
    const std::int64_t fit = (total - kAloneFirst) / kLeastPart;
    if (total < scanner::partsFrom.load(std::memory_order_relaxed) || fit < 2) return 1;  // asks the system nothing
    return std::clamp(ProcessorsToRunOn(), 1u, static_cast<unsigned>(std::min<std::int64_t>(fit, kMostParts)));
}

struct Part {
    std::unique_ptr<MarkerSearch> own;  // none for the first, which goes on with the caller's search
    MarkerSearch* search = nullptr;
    // The part's own handle on the file, or where there is none to be had,
    // the caller's.
    sys::File handle;
    sys::File* file = nullptr;
    std::int64_t begin = 0, end = 0;
    std::unique_ptr<ChunkHashes::Feeder> digest;  // where the track's digest is asked for
    std::atomic<std::uint32_t> found{0};  // a bit per wanted pattern it has found
    StretchRead ended;
};

// The parts of one scan, and what they tell each other: a part goes on
// only while some pattern is still unfound in it and every part before.
// Each part reads and searches its bytes in turn, as a whole scan does,
// and the results are then taken part by part, so they are what one scan
// front to back gives: the first occurrence of each pattern; a failed read
// matters unless the parts before it found every pattern; and where a part
// found the file ended early, nothing after counts.
class PartedScan {
public:
    PartedScan(const std::vector<std::string_view>& patterns, unsigned parts) : parts_(parts) {
        for (std::size_t i = 0; i < patterns.size(); ++i)
            if (Findable(patterns[i])) findable_.push_back(i);
        all_ = static_cast<std::uint32_t>((std::uint64_t{1} << findable_.size()) - 1);
    }

    Part& operator[](std::size_t k) { return parts_[k]; }

    // Reads and searches part k, telling the others before each block what
    // it found (the first part's search found some before the parts began).
    // Nothing here throws.
    void Search(std::size_t k) {
        Part& part = parts_[k];
        part.ended = SearchStretch(
            *part.file, *part.search, part.begin, part.end,
            [&] {
                part.found.store(FoundBy(*part.search));
                return !Settled(k);
            },
            part.digest.get());
        part.found.store(FoundBy(*part.search));
    }

    // The following bytes, where wanted, come from the part whose result
    // is taken.
    std::vector<std::int32_t> Results(const std::string& fileName, ScanDetail* detail) {
        std::vector<std::int32_t> results(parts_.front().search->Results().size(), -1);
        for (Part& part : parts_) {
            bool missing = false;
            for (std::size_t i : findable_) {
                if (results[i] < 0 && part.search->Results()[i] >= 0) {
                    results[i] = part.search->Results()[i];
                    if (detail) detail->following[i] = part.search->Following()[i];
                }
                missing = missing || results[i] < 0;
            }
            if (part.ended.error && missing) ThrowFileError(fileName, part.ended.error);
            if (detail) detail->cut = part.ended.cut;
            if (part.ended.error || !missing || part.ended.cut) break;
        }
        return results;
    }

private:
    std::uint32_t FoundBy(const MarkerSearch& search) const {
        std::uint32_t found = 0;
        for (std::size_t j = 0; j < findable_.size(); ++j)
            if (search.Results()[findable_[j]] >= 0) found |= std::uint32_t{1} << j;
        return found;
    }
    bool Settled(std::size_t k) const {
        std::uint32_t found = 0;
        for (std::size_t j = 0; j <= k; ++j) found |= parts_[j].found.load();
        return found == all_;
    }

    std::vector<Part> parts_;
    std::vector<std::size_t> findable_;  // the patterns that can be found, by index
    std::uint32_t all_ = 0;
};

// Joins the threads it holds when it goes, however that is.
struct Threads {
    std::vector<std::thread> running;
    ~Threads() {
        for (std::thread& thread : running) thread.join();
    }
};

// Searches the bytes from `begin` to `total` in `parts` parts, the first with
// `search`, which has taken every byte before `begin`.
std::vector<std::int32_t> ScanInParts(sys::File& file, const std::string& fileName, MarkerSearch& search,
                                      const std::vector<std::string_view>& patterns, bool matchCase, Kernel kernel,
                                      std::int64_t begin, std::int64_t total, unsigned parts, ScanDetail* detail,
                                      ChunkHashes* digest) {
    PartedScan scan(patterns, parts);
    const std::int64_t rest = total - begin;
    for (unsigned k = 0; k < parts; ++k) {
        Part& part = scan[k];
        part.begin = begin + rest * k / parts / std::int64_t{kBlockSize} * std::int64_t{kBlockSize};
        part.file = k == 0 || file.Reopen(part.handle) ? &file : &part.handle;
        if (k == 0) {
            part.search = &search;
        } else {
            part.own = std::make_unique<MarkerSearch>(patterns, matchCase, kernel, detail ? kFollowingBytes : 0);
            part.search = part.own.get();
            part.search->Begin(part.begin);
            // The part before reads on past its end, to find what begins there.
            scan[k - 1].end = std::min(total, part.begin + static_cast<std::int64_t>(search.Overlap()));
        }
        part.end = total;
    }
    // Each part hashes its own chunks, up to where the next part begins.
    if (digest)
        for (unsigned k = 0; k < parts; ++k)
            scan[k].digest = std::make_unique<ChunkHashes::Feeder>(*digest, scan[k].begin,
                                                                   k + 1 < parts ? scan[k + 1].begin : total);
    std::vector<unsigned> unstarted;
    {
        Threads threads;
        threads.running.reserve(parts);
        for (unsigned k = 1; k < parts; ++k) {
            try {
                threads.running.emplace_back([&scan, k] { scan.Search(k); });
            } catch (const std::system_error&) {
                unstarted.push_back(k);  // searched on this thread after the first
            }
        }
        scan.Search(0);
        for (unsigned k : unstarted) scan.Search(k);
    }
    return scan.Results(fileName, detail);
}

// The following bytes that the blocks searched did not reach, as where a
// part's occurrence ends near its end or the search stopped once all were
// found: read at once, from the size the scan began with.
void ReadTheRestOfTheFollowing(sys::File& file, const std::string& fileName,
                               const std::vector<std::string_view>& patterns, const std::vector<std::int32_t>& results,
                               std::int64_t total, ScanDetail& detail) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
        std::string& kept = detail.following[i];
        if (results[i] < 0 || kept.size() == kFollowingBytes) continue;
        const std::int64_t from =
            results[i] + static_cast<std::int64_t>(patterns[i].substr(0, patterns[i].find('\0')).size() + kept.size());
        if (from >= total) continue;
        char bytes[kFollowingBytes];
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(total - from, static_cast<std::int64_t>(kFollowingBytes - kept.size())));
        std::size_t got = 0;
        if (auto error = sys::ReadAt(file, from, bytes, wanted, got)) ThrowFileError(fileName, error);
        kept.append(bytes, got);
        detail.cut = detail.cut || got < wanted;
    }
}
}  // namespace

std::vector<std::int32_t> ScanOpenFile(sys::File& file, const std::string& fileName,
                                       const std::vector<std::string_view>& patterns, bool matchCase, Kernel kernel,
                                       ScanDetail* detail) {
    if (detail) *detail = ScanDetail{detail->size, detail->digest, std::vector<std::string>(patterns.size()), false, {}};
    if (!AnyPattern(patterns)) return std::vector<std::int32_t>(patterns.size(), -1);
    std::int64_t total = detail ? detail->size : -1;
    if (total < 0)
        if (auto error = file.Size(total)) ThrowFileError(fileName, error);
    if (total > kMaxScanSize)
        throw FileError(FileProblem::TooLarge, fileName);

    // The size at the start is what is read; a file that grows meanwhile is
    // read no further, so a small file's one block needs no more room.
    MarkerSearch search(patterns, matchCase, kernel, detail ? kFollowingBytes : 0, static_cast<std::size_t>(total));
    const unsigned parts = PartsFor(total);
    const std::int64_t alone = parts > 1 ? kAloneFirst : total;
    // With a digest, every byte is read, whatever is found where.
    std::optional<ChunkHashes> digest;
    std::optional<ChunkHashes::Feeder> firstDigest;
    if (detail && detail->digest) {
        digest.emplace(total);
        firstDigest.emplace(*digest, 0, alone);
    }
    const StretchRead first = SearchStretch(file, search, 0, alone, [] { return true; }, firstDigest ? &*firstDigest : nullptr);
    if (first.error) ThrowFileError(fileName, first.error);
    std::vector<std::int32_t> results;
    if (first.cut || (first.found && !digest) || alone == total) {
        results = search.Results();
        if (detail) {
            detail->following = search.Following();
            detail->cut = first.cut;
        }
    } else {
        results = ScanInParts(file, fileName, search, patterns, matchCase, kernel, alone, total, parts, detail,
                              digest ? &*digest : nullptr);
    }
    if (digest) detail->contentDigest = digest->Digest();
    if (detail && !detail->cut) ReadTheRestOfTheFollowing(file, fileName, patterns, results, total, *detail);
    return results;
}

std::vector<std::int32_t> ScanFileForAll(const std::string& fileName, const std::vector<std::string_view>& patterns,
                                         bool matchCase, Kernel kernel, sys::ChangeStamp* stamp,
                                         ContentDigest* digest) {
    if (fileName.empty() || !AnyPattern(patterns)) return std::vector<std::int32_t>(patterns.size(), -1);
    sys::File file;
    if (auto error = sys::File::Open(fileName, sys::OpenMode::ReadShared, file))
        ThrowFileError(fileName, error);
    if (stamp)
        if (auto error = file.Stamp(*stamp)) ThrowFileError(fileName, error);
    ScanDetail detail;
    detail.digest = digest != nullptr;
    std::vector<std::int32_t> results = ScanOpenFile(file, fileName, patterns, matchCase, kernel, &detail);
    if (digest) *digest = detail.contentDigest;
    if (auto error = file.Close()) ThrowFileError(fileName, error);
    return results;
}

std::int32_t ScanFile(const std::string& fileName, std::string_view pattern, bool matchCase, sys::ChangeStamp* stamp) {
    return ScanFileForAll(fileName, {pattern}, matchCase, BestKernel(), stamp).front();
}

}  // namespace kesp
