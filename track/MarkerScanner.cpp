#include "kesp/MarkerScanner.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "AsciiFold.h"
#include "kesp/FileError.h"
#include "scan/Parts.h"
#include "scan/SearchTables.h"
#include "kesp/File.h"

namespace kesp {
namespace {

// Readable bytes after a block: the kernels read whole vectors, and up to
// four 64-byte steps at a time. What lies there never counts, NUL or bytes of
// an earlier, longer block: a candidate is where a pattern's last byte would
// be, and only those before the block's end are verified.
constexpr std::size_t kPadding = 256;

scan::KernelFunction FunctionFor(Kernel kernel) {
    switch (kernel) {
#ifdef KESP_SCAN_X86
    case Kernel::Sse2: return scan::SearchSse2;
    case Kernel::Ssse3: return scan::SearchSsse3;
    case Kernel::Avx2: return scan::SearchAvx2;
    case Kernel::Avx512: return scan::SearchAvx512;
#endif
    default: return scan::SearchPlain;
    }
}

bool Runs(Kernel kernel) {
    switch (kernel) {
    case Kernel::Plain: return true;
#ifdef KESP_SCAN_X86
    // Every x86-64 processor has SSE2; a 32-bit program asks.
    case Kernel::Sse2: return __builtin_cpu_supports("sse2");
    case Kernel::Ssse3: return __builtin_cpu_supports("ssse3");
    case Kernel::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case Kernel::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                 __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                                 __builtin_cpu_supports("popcnt");
#endif
    default: return false;
    }
}

std::size_t RoundUp(std::size_t value, std::size_t to) { return (value + to - 1) / to * to; }

// A pattern byte's test, (byte | mask) == value: a letter compared without
// regard to case lets bit 5 go.
struct ByteTest {
    unsigned char mask;
    unsigned char value;
};

ByteTest TestFor(unsigned char byte, bool matchCase) {
    if (matchCase || !IsAsciiLetter(byte)) return {0, byte};
    return {0x20, static_cast<unsigned char>(byte | 0x20)};
}

// The bytes a search looks at before verifying, in the order they sift best:
// the last, the first, then the two before the last. The markers' last two
// are '="', which every marker shares; the first letter and the letter before
// '=' tell them apart where text is full of attributes.
std::vector<scan::Probe> ProbesOf(const std::string& pattern, bool matchCase) {
    std::vector<scan::Probe> probes;
    for (std::size_t distance : {std::size_t{0}, pattern.size() - 1, std::size_t{1}, std::size_t{2}}) {
        if (distance >= pattern.size()) continue;
        const ByteTest test = TestFor(static_cast<unsigned char>(pattern[pattern.size() - 1 - distance]), matchCase);
        const scan::Probe probe{distance, test.mask, test.value};
        if (std::find(probes.begin(), probes.end(), probe) == probes.end()) probes.push_back(probe);
    }
    return probes;
}

// Adds a class probe at `distance` unless a compare or another class has it,
// the tables are full or no pattern reaches that far back (the window holds
// only the longest pattern's length less one bytes before a block).
void AddClass(scan::SearchTables& t, std::size_t distance) {
    const bool reached = std::any_of(t.length, t.length + t.patternCount,
                                     [&](std::size_t length) { return distance < length; });
    if (!reached) return;
    const bool compared = std::any_of(t.compare, t.compare + t.compareCount,
                                      [&](const scan::Probe& probe) { return probe.distance == distance; });
    const bool seen =
        std::find(t.classDistance, t.classDistance + t.classCount, distance) != t.classDistance + t.classCount;
    if (compared || seen || t.classCount == scan::kMaxClassProbes) return;
    unsigned char* table = t.classTable[t.classCount];
    for (int j = 0; j < t.patternCount; ++j) {
        const auto bucket = static_cast<unsigned char>(1u << (j % scan::kBuckets));
        if (distance >= t.length[j]) {
            for (int byte = 0; byte < 128; ++byte) table[byte] |= bucket;
            continue;
        }
        const ByteTest test = TestFor(t.pattern[j][t.length[j] - 1 - distance], t.matchCase);
        table[test.value & 0x7F] |= bucket;
        table[(test.value & ~test.mask) & 0x7F] |= bucket;
    }
    for (int byte = 0; byte < 256; ++byte) {
        t.classLow[t.classCount][byte & 15] |= table[byte & 0x7F];
        t.classHigh[t.classCount][byte >> 4] |= table[byte & 0x7F];
    }
    t.classDistance[t.classCount++] = distance;
}

// The most compares several patterns share.
constexpr int kMaxSharedCompares = 2;

// The class probes: the bytes near the end that the compares leave out, each
// serving every pattern, then bytes near the front, which tell a marker from
// an attribute whose name is only the end of the marker's. A pattern is
// probed at its first byte unless a shorter one's first byte lies in its
// first quarter: patterns of like length share one lookup.
// One pattern alone is compared at its probes but the byte before its last.
void BuildClasses(const std::vector<std::vector<scan::Probe>>& probes, scan::SearchTables& t) {
    if (t.patternCount == 0) return;
    if (t.patternCount == 1) {
        for (const scan::Probe& probe : probes.front())
            if ((probe.distance != 1 || probe.distance == t.length[0] - 1) && t.compareCount < scan::kMaxCompares)
                t.compare[t.compareCount++] = probe;
        return;
    }
    // Several patterns are compared at the bytes they all share, at most two
    // (the markers' '="'); the classes tell them apart.
    for (const scan::Probe& probe : probes.front()) {
        const bool everyPattern = std::all_of(probes.begin(), probes.end(), [&](const std::vector<scan::Probe>& own) {
            return std::find(own.begin(), own.end(), probe) != own.end();
        });
        if (everyPattern && t.compareCount < kMaxSharedCompares) t.compare[t.compareCount++] = probe;
    }
    for (std::size_t distance : {0, 2}) AddClass(t, distance);
    std::vector<std::size_t> lengths(t.length, t.length + t.patternCount);
    std::sort(lengths.begin(), lengths.end());
    std::size_t front = 0;
    for (std::size_t length : lengths)
        if (front < (length - 1) - (length - 1) / 4) {
            front = length - 1;
            AddClass(t, front);
        }
}

// The tail's slot table: each pattern's last bytes, laid out as a
// candidate's are, hashed as a candidate's are.
void BuildTail(scan::SearchTables& t) {
    if (t.patternCount == 0) return;
    t.tailLength = *std::min_element(t.length, t.length + t.patternCount);
    t.tailLength = std::min(t.tailLength, scan::kTailBytes);
    const std::size_t skipped = scan::kTailBytes - t.tailLength;
    unsigned char keep[scan::kTailBytes] = {}, fold[scan::kTailBytes] = {};
    for (std::size_t i = skipped; i < scan::kTailBytes; ++i) {
        keep[i] = 0xFF;
        for (int j = 0; j < t.patternCount; ++j)
            fold[i] |= TestFor(t.pattern[j][t.length[j] - scan::kTailBytes + i], t.matchCase).mask;
    }
    std::memcpy(&t.tailKeep, keep, sizeof keep);
    std::memcpy(&t.tailFold, fold, sizeof fold);
    for (int j = 0; j < t.patternCount; ++j) {
        unsigned char tail[scan::kTailBytes] = {};
        std::memcpy(tail + skipped, t.pattern[j] + t.length[j] - t.tailLength, t.tailLength);
        t.tailSlot[scan::TailHash(t, tail)] |= static_cast<std::uint16_t>(1u << j);
    }
}

// The kernels are built for a few shapes of filter alone (SearchTables.h):
// any other set of patterns has its tables padded out to the shape of the
// kernels' one general search, with compares and classes that every byte
// passes. They sift nothing, and the answers stay the same.
void PadToAShapeBuilt(scan::SearchTables& t) {
    const scan::Shape shape = scan::ShapeOf(t);
    if (shape == scan::kMarkersShape || shape == scan::kMarkerShape) return;
    for (; t.compareCount < scan::kAnyShape.compares; ++t.compareCount) t.compare[t.compareCount] = scan::kEveryByte;
    for (; t.classCount < scan::kAnyShape.classes; ++t.classCount) {
        std::memset(t.classTable[t.classCount], 0xFF, sizeof t.classTable[t.classCount]);
        std::memset(t.classLow[t.classCount], 0xFF, sizeof t.classLow[t.classCount]);
        std::memset(t.classHigh[t.classCount], 0xFF, sizeof t.classHigh[t.classCount]);
        t.classDistance[t.classCount] = 0;
    }
}

}  // namespace

const char* KernelName(Kernel kernel) {
    switch (kernel) {
    case Kernel::Plain: return "plain";
    case Kernel::Sse2: return "sse2";
    case Kernel::Ssse3: return "ssse3";
    case Kernel::Avx2: return "avx2";
    case Kernel::Avx512: return "avx512";
    }
    return "?";
}

std::vector<Kernel> AvailableKernels() {
    std::vector<Kernel> kernels;
    for (Kernel kernel : {Kernel::Plain, Kernel::Sse2, Kernel::Ssse3, Kernel::Avx2, Kernel::Avx512})
        if (Runs(kernel)) kernels.push_back(kernel);
    return kernels;
}

Kernel BestKernel() {
    static const Kernel best = AvailableKernels().back();
    return best;
}

namespace {
// A set of patterns made ready for searching. Built once for each set and
// case rule, it is only read after, by any number of searches on any thread.
struct Prepared {
    std::vector<std::string> given;     // the patterns as given, to tell one set from another
    bool matchCase = false;
    std::vector<std::string> patterns;  // cut at a NUL byte, folded unless matching case
    std::vector<int> active;            // indices of the non-empty patterns
    scan::SearchTables tables;          // points into `patterns`, so a Prepared never moves
    std::size_t carryCapacity = 0;      // the longest pattern's length less one
    std::size_t front = 0;              // window offset where each block is placed

    Prepared(const std::vector<std::string_view>& patternsGiven, bool matchCaseGiven);
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    bool Serves(const std::vector<std::string_view>& wanted, bool wantedMatchCase) const {
        return wantedMatchCase == matchCase && std::equal(wanted.begin(), wanted.end(), given.begin(), given.end());
    }
};

Prepared::Prepared(const std::vector<std::string_view>& patternsGiven, bool matchCaseGiven)
    : given(patternsGiven.begin(), patternsGiven.end()), matchCase(matchCaseGiven) {
    std::size_t longest = 1;
    for (std::size_t i = 0; i < given.size(); ++i) {
        std::string copy(given[i].substr(0, given[i].find('\0')));
        if (copy.size() >= kBlockSize) throw std::invalid_argument("a pattern must be shorter than one block");
        if (!matchCase)
            std::transform(copy.begin(), copy.end(), copy.begin(), [](char c) {
                return static_cast<char>(FoldAscii(static_cast<unsigned char>(c)));
            });
        if (!copy.empty()) active.push_back(static_cast<int>(i));
        longest = std::max(longest, copy.size());
        patterns.push_back(std::move(copy));
    }
    if (active.size() > static_cast<std::size_t>(scan::kMaxPatterns)) throw std::invalid_argument("too many patterns for one search");

    scan::SearchTables& t = tables;
    t.matchCase = matchCase;
    t.patternCount = static_cast<int>(active.size());
    std::vector<std::vector<scan::Probe>> probes;
    for (int j = 0; j < t.patternCount; ++j) {
        const std::string& pattern = patterns[static_cast<std::size_t>(active[static_cast<std::size_t>(j)])];
        t.pattern[j] = reinterpret_cast<const unsigned char*>(pattern.data());
        t.length[j] = pattern.size();
        if (pattern.size() <= scan::kShortPattern) {
            for (std::size_t i = 0; i < pattern.size(); ++i) {
                const ByteTest test = TestFor(static_cast<unsigned char>(pattern[i]), matchCase);
                t.verifyMask[j][i] = test.mask;
                t.verifyValue[j][i] = test.value;
            }
            t.lengthBits[j] = static_cast<std::uint32_t>((std::uint64_t{1} << pattern.size()) - 1);
        }
        probes.push_back(ProbesOf(pattern, matchCase));
    }
    BuildClasses(probes, t);
    BuildTail(t);
    PadToAShapeBuilt(t);
    carryCapacity = longest - 1;
    front = std::max(kPadding, RoundUp(carryCapacity, kPadding));
}

// The sets prepared so far. A tool searches for one set or two, over and
// over, from several threads; a program that makes up patterns as it goes
// (a fuzzer) must not fill memory with them, so the oldest goes once there
// are many. A search holds its set for as long as it runs.
class PreparedSets {
public:
    std::shared_ptr<const Prepared> For(const std::vector<std::string_view>& patterns, bool matchCase) {
        {
            std::shared_lock<std::shared_mutex> reading(mutex_);
            for (const auto& set : sets_)
                if (set->Serves(patterns, matchCase)) return set;
        }
        auto made = std::make_shared<const Prepared>(patterns, matchCase);
        std::unique_lock<std::shared_mutex> writing(mutex_);
        for (const auto& set : sets_)
            if (set->Serves(patterns, matchCase)) return set;  // another thread was first
        if (sets_.size() == kMostSets) sets_.erase(sets_.begin());
        sets_.push_back(made);
        return made;
    }

private:
    static constexpr std::size_t kMostSets = 16;
    std::shared_mutex mutex_;
    std::vector<std::shared_ptr<const Prepared>> sets_;
};

std::shared_ptr<const Prepared> PreparedFor(const std::vector<std::string_view>& patterns, bool matchCase) {
    static PreparedSets sets;
    return sets.For(patterns, matchCase);
}
}  // namespace

struct MarkerSearch::Impl {
    std::shared_ptr<const Prepared> prepared;
    scan::KernelFunction search = scan::SearchPlain;
    std::size_t carried = 0;        // bytes of the previous block kept before `front`
    std::int64_t blockOffset = 0;   // file offset of the next block
    std::unique_ptr<unsigned char[]> storage;
    unsigned char* window = nullptr;  // in storage, on a 64-byte boundary as the kernels' steps are
    std::vector<std::int32_t> activeResults;
    int unfound = 0;
    std::size_t following = 0;  // how many bytes to keep after each first occurrence
    int followingUnkept = 0;   // patterns found whose following bytes are not all kept yet
};

MarkerSearch::MarkerSearch(const std::vector<std::string_view>& patterns, bool matchCase, Kernel kernel,
                           std::size_t following)
    : impl_(std::make_unique<Impl>()), results_(patterns.size(), -1) {
    Impl& s = *impl_;
    s.prepared = PreparedFor(patterns, matchCase);
    s.search = FunctionFor(Runs(kernel) ? kernel : Kernel::Plain);
    // Left unwritten but for the bytes before the first block, which are
    // zeroed: NUL never matches, so they stay inert. Zeroing the whole
    // window cost more than the search of a small track.
    constexpr std::size_t kAlignment = 64;
    s.storage = std::make_unique_for_overwrite<unsigned char[]>(s.prepared->front + kBlockSize +
                                                                s.prepared->carryCapacity + kPadding + kAlignment);
    const auto address = reinterpret_cast<std::uintptr_t>(s.storage.get());
    s.window = s.storage.get() + (RoundUp(address, kAlignment) - address);
    std::memset(s.window, 0, s.prepared->front);
    s.activeResults.assign(s.prepared->active.size(), -1);
    s.unfound = static_cast<int>(s.prepared->active.size());
    s.following = following;
    if (following > 0) following_.resize(patterns.size());
}

MarkerSearch::~MarkerSearch() = default;

void MarkerSearch::Begin(std::int64_t offset) { impl_->blockOffset = offset; }

std::size_t MarkerSearch::Overlap() const { return impl_->prepared->carryCapacity; }

unsigned char* MarkerSearch::Block() { return impl_->window + impl_->prepared->front; }

bool MarkerSearch::SearchBlock(std::size_t count) {
    Impl& s = *impl_;
    const Prepared& p = *s.prepared;
    if (s.unfound == 0 && s.followingUnkept == 0) return true;
    count = std::min(count, kBlockSize + p.carryCapacity);
    unsigned char* window = s.window;
    const std::int64_t windowOffset = s.blockOffset - static_cast<std::int64_t>(p.front);

    if (s.unfound > 0) {
        // The kernels load whole steps past the block's end; what lies there
        // never counts, but is made a byte this search wrote.
        std::memset(window + p.front + count, 0, kPadding);
        scan::SearchState state;
        state.windowOffset = windowOffset;
        state.results = s.activeResults.data();
        state.unfound = s.unfound;
        s.search(p.tables, window, p.front, p.front + count, state);
        s.unfound = state.unfound;
    }
    s.followingUnkept = 0;
    for (std::size_t j = 0; j < p.active.size(); ++j) {
        const auto i = static_cast<std::size_t>(p.active[j]);
        results_[i] = s.activeResults[j];
        if (s.following == 0 || results_[i] < 0 || following_[i].size() == s.following) continue;
        // The bytes after the occurrence that this block holds: it lies in
        // this block or in the carry, or its following bytes began before.
        std::string& kept = following_[i];
        const std::int64_t from = results_[i] + static_cast<std::int64_t>(p.patterns[i].size() + kept.size());
        const std::int64_t blockEnd = s.blockOffset + static_cast<std::int64_t>(count);
        const std::size_t more = static_cast<std::size_t>(
            std::clamp<std::int64_t>(blockEnd - from, 0, static_cast<std::int64_t>(s.following - kept.size())));
        kept.append(reinterpret_cast<const char*>(window + (from - windowOffset)), more);
        s.followingUnkept += kept.size() < s.following;
    }

    // Keep the last bytes in front of the next block. The carry only grows,
    // so what lies before it is still the NUL bytes of the start.
    const std::size_t keep = std::min(p.carryCapacity, s.carried + count);
    std::memmove(window + p.front - keep, window + p.front + count - keep, keep);
    s.carried = keep;
    s.blockOffset += static_cast<std::int64_t>(count);
    return s.unfound == 0 && s.followingUnkept == 0;
}

namespace {
bool Wanted(std::string_view pattern) { return !pattern.empty() && pattern.front() != '\0'; }

bool AnyPattern(const std::vector<std::string_view>& patterns) {
    return std::any_of(patterns.begin(), patterns.end(), Wanted);
}

// A long file is searched in parts, one per processor up to eight: reading
// a file the system holds in memory is copying it, and each processor then
// copies and searches a part of its own at once. Each thread costs a start
// and page faults, so parts pay only for a file of scan::partsFrom bytes
// or more. The caller's thread takes the first part, and the first MiB
// alone, threads of their own the others. A scan that ends within the
// first MiB starts no thread, and a part is at least 1 MiB long.
constexpr std::int64_t kAloneFirst = 32 * std::int64_t{kBlockSize};
constexpr std::int64_t kLeastPart = 32 * std::int64_t{kBlockSize};
constexpr unsigned kMostParts = 8;

// How reading and searching a stretch of the file ended.
struct Stretch {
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
template <typename GoOn>
Stretch SearchStretch(sys::File& file, MarkerSearch& search, std::int64_t at, std::int64_t end, const GoOn& goOn) {
    Stretch stretch;
    const auto room = static_cast<std::int64_t>(kBlockSize + search.Overlap());
    while (at < end && goOn()) {
        const auto wanted = static_cast<std::size_t>(end - at <= room ? end - at : std::int64_t{kBlockSize});
        std::size_t count = 0;
        if ((stretch.error = file.ReadFrom(at, search.Block(), wanted, count))) break;
        if ((stretch.cut = count == 0) || (stretch.found = search.SearchBlock(count))) break;
        at += static_cast<std::int64_t>(count);
    }
    return stretch;
}

// The processors this process may run on: fewer than the machine has where
// it is bound to some (taskset, a container's share), which the standard
// library's count does not see on Linux.
unsigned ProcessorsToRunOn() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    return std::thread::hardware_concurrency();
}

unsigned PartsFor(std::int64_t total) {
    const std::int64_t fit = (total - kAloneFirst) / kLeastPart;
    if (total < scan::partsFrom.load(std::memory_order_relaxed) || fit < 2) return 1;  // asks the system nothing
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
    std::atomic<std::uint32_t> found{0};  // a bit per wanted pattern it has found
    Stretch ended;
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
            if (Wanted(patterns[i])) wanted_.push_back(i);
        all_ = static_cast<std::uint32_t>((std::uint64_t{1} << wanted_.size()) - 1);
    }

    Part& operator[](std::size_t k) { return parts_[k]; }

    // Reads and searches part k, telling the others before each block what
    // it found (the first part's search found some before the parts began).
    // Nothing here throws.
    void Search(std::size_t k) {
        Part& part = parts_[k];
        part.ended = SearchStretch(*part.file, *part.search, part.begin, part.end, [&] {
            part.found.store(FoundBy(*part.search));
            return !Settled(k);
        });
        part.found.store(FoundBy(*part.search));
    }

    // The following bytes, where wanted, come from the part whose result
    // is taken.
    std::vector<std::int32_t> Results(const std::string& fileName, ScanDetail* detail) {
        std::vector<std::int32_t> results(parts_.front().search->Results().size(), -1);
        for (Part& part : parts_) {
            bool missing = false;
            for (std::size_t i : wanted_) {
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
        for (std::size_t j = 0; j < wanted_.size(); ++j)
            if (search.Results()[wanted_[j]] >= 0) found |= std::uint32_t{1} << j;
        return found;
    }
    bool Settled(std::size_t k) const {
        std::uint32_t found = 0;
        for (std::size_t j = 0; j <= k; ++j) found |= parts_[j].found.load();
        return found == all_;
    }

    std::vector<Part> parts_;
    std::vector<std::size_t> wanted_;  // the patterns that can be found, by index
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
                                      std::int64_t begin, std::int64_t total, unsigned parts, ScanDetail* detail) {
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
    if (detail) *detail = ScanDetail{detail->size, std::vector<std::string>(patterns.size()), false};
    if (!AnyPattern(patterns)) return std::vector<std::int32_t>(patterns.size(), -1);
    std::int64_t total = detail ? detail->size : -1;
    if (total < 0)
        if (auto error = file.Size(total)) ThrowFileError(fileName, error);
    if (total > kMaxScanSize)
        throw FileError(FileProblem::TooLarge, fileName);

    MarkerSearch search(patterns, matchCase, kernel, detail ? kFollowingBytes : 0);
    // The size at the start is what is read; a file that grows meanwhile is
    // read no further.
    const unsigned parts = PartsFor(total);
    const std::int64_t alone = parts > 1 ? kAloneFirst : total;
    const Stretch first = SearchStretch(file, search, 0, alone, [] { return true; });
    if (first.error) ThrowFileError(fileName, first.error);
    std::vector<std::int32_t> results;
    if (first.cut || first.found || alone == total) {
        results = search.Results();
        if (detail) {
            detail->following = search.Following();
            detail->cut = first.cut;
        }
    } else {
        results = ScanInParts(file, fileName, search, patterns, matchCase, kernel, alone, total, parts, detail);
    }
    if (detail && !detail->cut) ReadTheRestOfTheFollowing(file, fileName, patterns, results, total, *detail);
    return results;
}

std::vector<std::int32_t> ScanFileForAll(const std::string& fileName, const std::vector<std::string_view>& patterns,
                                         bool matchCase, Kernel kernel, sys::ChangeStamp* stamp) {
    if (fileName.empty() || !AnyPattern(patterns)) return std::vector<std::int32_t>(patterns.size(), -1);
    sys::File file;
    if (auto error = sys::File::Open(fileName, sys::OpenMode::ReadShared, file))
        ThrowFileError(fileName, error);
    if (stamp)
        if (auto error = file.Stamp(*stamp)) ThrowFileError(fileName, error);
    std::vector<std::int32_t> results = ScanOpenFile(file, fileName, patterns, matchCase, kernel);
    if (auto error = file.Close()) ThrowFileError(fileName, error);
    return results;
}

std::int32_t ScanFile(const std::string& fileName, std::string_view pattern, bool matchCase, sys::ChangeStamp* stamp) {
    return ScanFileForAll(fileName, {pattern}, matchCase, BestKernel(), stamp).front();
}

}  // namespace kesp
