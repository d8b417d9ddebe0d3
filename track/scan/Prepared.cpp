#include "scan/Prepared.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

#include "AsciiFold.h"
#include "kesp/MarkerSearch.h"

namespace kesp::scan {
namespace {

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
std::vector<Probe> ProbesOf(const std::string& pattern, bool matchCase) {
    std::vector<Probe> probes;
    for (std::size_t distance : {std::size_t{0}, pattern.size() - 1, std::size_t{1}, std::size_t{2}}) {
        if (distance >= pattern.size()) continue;
        const ByteTest test = TestFor(static_cast<unsigned char>(pattern[pattern.size() - 1 - distance]), matchCase);
        const Probe probe{distance, test.mask, test.value};
        if (std::find(probes.begin(), probes.end(), probe) == probes.end()) probes.push_back(probe);
    }
    return probes;
}

// Adds a class probe at `distance` unless a compare or another class has it,
// the tables are full or no pattern reaches that far back (the window holds
// only the longest pattern's length less one bytes before a block).
void AddClass(SearchTables& t, std::size_t distance) {
    const bool reached = std::any_of(t.length, t.length + t.patternCount,
                                     [&](std::size_t length) { return distance < length; });
    if (!reached) return;
    const bool compared = std::any_of(t.compare, t.compare + t.compareCount,
                                      [&](const Probe& probe) { return probe.distance == distance; });
    const bool seen =
        std::find(t.classDistance, t.classDistance + t.classCount, distance) != t.classDistance + t.classCount;
    if (compared || seen || t.classCount == kMaxClassProbes) return;
    unsigned char* table = t.classTable[t.classCount];
    for (int j = 0; j < t.patternCount; ++j) {
        const auto bucket = static_cast<unsigned char>(1u << (j % kBuckets));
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
void BuildClasses(const std::vector<std::vector<Probe>>& probes, SearchTables& t) {
    if (t.patternCount == 0) return;
    if (t.patternCount == 1) {
        for (const Probe& probe : probes.front())
            if ((probe.distance != 1 || probe.distance == t.length[0] - 1) && t.compareCount < kMaxCompares)
                t.compare[t.compareCount++] = probe;
        return;
    }
    // Several patterns are compared at the bytes they all share, at most two
    // (the markers' '="'); the classes tell them apart.
    for (const Probe& probe : probes.front()) {
        const bool everyPattern = std::all_of(probes.begin(), probes.end(), [&](const std::vector<Probe>& own) {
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
void BuildTail(SearchTables& t) {
    if (t.patternCount == 0) return;
    t.tailLength = *std::min_element(t.length, t.length + t.patternCount);
    t.tailLength = std::min(t.tailLength, kTailBytes);
    const std::size_t skipped = kTailBytes - t.tailLength;
    unsigned char keep[kTailBytes] = {}, fold[kTailBytes] = {};
    for (std::size_t i = skipped; i < kTailBytes; ++i) {
        keep[i] = 0xFF;
        for (int j = 0; j < t.patternCount; ++j)
            fold[i] |= TestFor(t.pattern[j][t.length[j] - kTailBytes + i], t.matchCase).mask;
    }
    std::memcpy(&t.tailKeep, keep, sizeof keep);
    std::memcpy(&t.tailFold, fold, sizeof fold);
    for (int j = 0; j < t.patternCount; ++j) {
        unsigned char tail[kTailBytes] = {};
        std::memcpy(tail + skipped, t.pattern[j] + t.length[j] - t.tailLength, t.tailLength);
        t.tailSlot[TailHash(t, tail)] |= static_cast<std::uint16_t>(1u << j);
    }
}

// The kernels are built for a few shapes of filter alone (SearchTables.h):
// any other set of patterns has its tables padded out to the shape of the
// kernels' one general search, with compares and classes that every byte
// passes. They sift nothing, and the answers stay the same.
void PadToAShapeBuilt(SearchTables& t) {
    const Shape shape = ShapeOf(t);
    if (shape == kMarkersShape || shape == kMarkerShape) return;
    for (; t.compareCount < kAnyShape.compares; ++t.compareCount) t.compare[t.compareCount] = kEveryByte;
    for (; t.classCount < kAnyShape.classes; ++t.classCount) {
        std::memset(t.classTable[t.classCount], 0xFF, sizeof t.classTable[t.classCount]);
        std::memset(t.classLow[t.classCount], 0xFF, sizeof t.classLow[t.classCount]);
        std::memset(t.classHigh[t.classCount], 0xFF, sizeof t.classHigh[t.classCount]);
        t.classDistance[t.classCount] = 0;
    }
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

}  // namespace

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
    if (active.size() > static_cast<std::size_t>(kMaxPatterns)) throw std::invalid_argument("too many patterns for one search");

    SearchTables& t = tables;
    t.matchCase = matchCase;
    t.patternCount = static_cast<int>(active.size());
    std::vector<std::vector<Probe>> probes;
    for (int j = 0; j < t.patternCount; ++j) {
        const std::string& pattern = patterns[static_cast<std::size_t>(active[static_cast<std::size_t>(j)])];
        t.pattern[j] = reinterpret_cast<const unsigned char*>(pattern.data());
        t.length[j] = pattern.size();
        if (pattern.size() <= kShortPattern) {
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

std::shared_ptr<const Prepared> PreparedFor(const std::vector<std::string_view>& patterns, bool matchCase) {
    static PreparedSets sets;
    return sets.For(patterns, matchCase);
}

}  // namespace kesp::scan
