#include "kesp/MarkerScanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <thread>

#include "kesp/FileError.h"
#include "kesp/Processors.h"
#include "TrackFixtures.h"
#include "ScannerParts.h"
#include "sys/Faults.h"

namespace kesp {
namespace {

using testing::Bytes;
using testing::ReferenceFind;
using testing::TempDir;
using testing::WriteFile;

std::string Filler(std::size_t length, char byte = 'x') { return std::string(length, byte); }

struct ScanCase {
    const char* name;
    std::string contents;
    std::string pattern;
    bool matchCase;
    std::int32_t expected;
};

const std::string kMarker = "AircraftSwitching=\"";  // 19 bytes
constexpr auto kBlock = static_cast<std::int32_t>(kBlockSize);

std::vector<ScanCase> ScanCases() {
    return {
        {"at the very start", kMarker + "1\"", kMarker, false, 0},
        {"across the first block boundary", Filler(kBlockSize - 8) + kMarker + "1\"" + Filler(100), kMarker, false,
         kBlock - 8},
        {"ending exactly at the block's end", Filler(kBlockSize - 19) + kMarker, kMarker, false,
         kBlock - 19},
        {"file of exactly one block, marker absent", Filler(kBlockSize), kMarker, false, -1},
        {"file of one block and one byte, marker in its last bytes", Filler(kBlockSize + 1 - 19) + kMarker, kMarker,
         false, kBlock + 1 - 19},
        {"after NUL bytes", Bytes(std::string_view("\0\0\0\x01\0", 5)) + kMarker, kMarker, false, 5},
        {"cut by a NUL byte", Bytes(std::string_view("Aircraft\0Switching=\"1\"", 23)), kMarker, false, -1},
        {"the text after a NUL is searched", Bytes(std::string_view("Air\0", 4)) + kMarker, kMarker, false, 4},
        {"lower case, ignoring case", "..aircraftswitching=\"1\"", kMarker, false, 2},
        {"mixed case, ignoring case", "AIRcraftSWITCHING=\"0\"", kMarker, false, 0},
        {"lower case, matching case", "aircraftswitching=\"1\"", kMarker, true, -1},
        {"exact case, matching case", "aircraftswitching=\"1\" " + kMarker, kMarker, true, 22},
        {"lower-case pattern finds upper case", "AWACSVIEW=\"1\"", "awacsview=\"", false, 0},
        {"first of two", "ab" + kMarker + "1\"" + kMarker + "0\"", kMarker, false, 2},
        {"AwacsView does not match inside AwacsViewFilter", "AwacsViewFilter=\"7\" AwacsView=\"1\"", "AwacsView=\"",
         false, 20},
        {"bit 5 apart from the quotation mark and equals sign is no match", Bytes("AwacsView\x1D\x02"),
         "AwacsView=\"", false, -1},
        {"bytes of 0x80 and above", Bytes("\xE9\xC9\xFF") + "AwacsView=\"", "AwacsView=\"", false, 3},
        {"empty pattern", kMarker, "", false, -1},
        {"empty file", "", kMarker, false, -1},
        {"file shorter than the pattern", "Aircraft", kMarker, false, -1},
        {"pattern cut at its NUL byte", "xxAwacs", Bytes(std::string_view("Awacs\0View", 10)), false, 2},
    };
}

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.name; }

class ScanFileCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ScanFileCases, FindsTheFirstOccurrence) {
    const ScanCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "t.trk", c.contents);
    EXPECT_EQ(ScanFile(dir / "t.trk", c.pattern, c.matchCase), c.expected);
    EXPECT_EQ(ReferenceFind(c.contents, c.pattern, c.matchCase), c.expected) << "the reference disagrees";
}

INSTANTIATE_TEST_SUITE_P(Scanner, ScanFileCases, ::testing::ValuesIn(ScanCases()),
                         [](const ::testing::TestParamInfo<ScanCase>& caseInfo) {
                             return kesp::testing::TestName(caseInfo.param.name);
                         });

TEST(Scanner, EmptyFileNameOpensNothing) {
    const int before = testing::OpenDescriptorCount();
    sys::faults::Arm(1L << 30, sys::faults::Fault::Fail);  // counts every call, never fires
    EXPECT_EQ(ScanFile("", kMarker, false), -1);
    EXPECT_EQ(sys::faults::CallsSeen(), 0);
    EXPECT_EQ(ScanFile("/no/such/file", "", false), -1);
    EXPECT_EQ(sys::faults::CallsSeen(), 0);
    sys::faults::Disarm();
    EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

TEST(Scanner, SeveralPatternsInOnePassMatchSeparateScans) {
    TempDir dir;
    const std::string contents = Bytes(std::string_view("\0ExternalView=\"1\"\0awacsviewfilter=\"5\"", 38)) +
                                 Filler(kBlockSize + 7000) + "AwacsView=\"0\"" + Filler(10) + "EXTERNALLABELS=\"1\"";
    WriteFile(dir / "t.trk", contents);
    const std::vector<std::string_view> patterns = {"AircraftSwitching=\"", "ExternalLabels=\"", "ExternalView=\"",
                                                    "AwacsView=\"", "AwacsViewFilter=\"", ""};
    for (Kernel kernel : AvailableKernels()) {
        const auto all = ScanFileForAll(dir / "t.trk", patterns, false, kernel);
        ASSERT_EQ(all.size(), patterns.size());
        for (std::size_t i = 0; i < patterns.size(); ++i)
            EXPECT_EQ(all[i], ReferenceFind(contents, std::string(patterns[i]), false))
                << KernelName(kernel) << " " << patterns[i];
    }
}

// Scans on several threads at once, each with sets of patterns of its own
// and sets the others use, more sets than a process keeps prepared: each
// scan finds what it seeks, though the set it began with may be let go
// meanwhile.
TEST(Scanner, ScansOnSeveralThreadsAtOnceShareThePreparedSets) {
    TempDir dir;
    const std::string contents = Filler(300) + "AwacsView=\"1\"" + Filler(kBlockSize + 7000) + "name7=\"2\"" + Filler(500);
    WriteFile(dir / "t.trk", contents);
    std::vector<std::vector<std::string>> sets;
    for (int k = 0; k < 40; ++k)
        sets.push_back({"AwacsView=\"", "name" + std::to_string(k % 10) + "=\"", std::string(1 + k % 3, 'x')});
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int n = 0; n < 60; ++n) {
                const std::vector<std::string>& set = sets[static_cast<std::size_t>((t * 7 + n) % 40)];
                const std::vector<std::string_view> patterns(set.begin(), set.end());
                const auto found = ScanFileForAll(dir / "t.trk", patterns, n % 2 == 0);
                for (std::size_t i = 0; i < set.size(); ++i)
                    wrong += found[i] != ReferenceFind(contents, set[i], n % 2 == 0);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong, 0);
}

// A candidate's last bytes are hashed before anything is verified, folded
// where any pattern has a letter: a pattern must be found in either case
// where another has a digit, a sign or nothing at that byte, and a byte that
// is only a letter's other case must not stand in for a sign.
TEST(Scanner, PatternsWhoseLastBytesDifferInKindAreFoundInEitherCase) {
    struct TailCase {
        const char* name;
        std::vector<std::string_view> patterns;
        std::string contents;
    };
    const TailCase cases[] = {
        {"a letter where the other has a sign", {"xq=", "Aw"}, "..xQ= xq=.aW"},
        {"a letter where the other has a digit", {"Unit7=\"", "UnitZ=\""}, "unitz=\" UNIT7=\"UNITZ=\""},
        {"a pattern shorter than the bytes hashed", {"AwacsView=\"", "w=\""}, "W=\" awacsVIEW=\""},
        {"the other case of a sign is no letter", {"ab=\"", "cd=\""}, Bytes("ab\x1D\x02 CD\x1D\"") + "ab=\""},
        {"a high byte where the other has a letter", {"\xC1" "b", "ab"}, Bytes("\xE1" "b AB \xC1" "B")},
    };
    TempDir dir;
    for (const TailCase& c : cases) {
        WriteFile(dir / "t.trk", c.contents);
        for (bool matchCase : {false, true})
            for (Kernel kernel : AvailableKernels()) {
                const auto all = ScanFileForAll(dir / "t.trk", c.patterns, matchCase, kernel);
                for (std::size_t i = 0; i < c.patterns.size(); ++i)
                    EXPECT_EQ(all[i], ReferenceFind(c.contents, std::string(c.patterns[i]), matchCase))
                        << c.name << ", " << KernelName(kernel) << ", " << c.patterns[i]
                        << (matchCase ? ", matching case" : "");
            }
    }
}

// A program for x86 of either width, 32-bit ones included, carries the vector
// kernels and chooses among them by what the processor has: every processor
// these tests run on has SSE2, and SSSE3 and AVX2 where it says so.
TEST(Scanner, AnX86ProgramOfEitherWidthRunsTheVectorKernels) {
#if defined(__x86_64__) || defined(__i386__)
    const std::vector<Kernel> kernels = AvailableKernels();
    const auto has = [&](Kernel kernel) { return std::find(kernels.begin(), kernels.end(), kernel) != kernels.end(); };
    EXPECT_TRUE(has(Kernel::Sse2)) << sizeof(void*) * 8 << "-bit";
    EXPECT_EQ(has(Kernel::Ssse3), __builtin_cpu_supports("ssse3") != 0) << sizeof(void*) * 8 << "-bit";
    EXPECT_EQ(has(Kernel::Avx2), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt"))
        << sizeof(void*) * 8 << "-bit";
#else
    GTEST_SKIP() << "no x86 processor";
#endif
}

// Every kernel the processor runs against the plain search, on files full of
// near misses, NUL bytes, high bytes and bytes one bit from the markers'.
TEST(Scanner, EveryKernelAgreesWithThePlainSearchOnGeneratedFiles) {
    const std::vector<std::string> markers = {"AircraftSwitching=\"", "ExternalLabels=\"", "ExternalView=\"",
                                              "AwacsView=\"", "AwacsViewFilter=\""};
    const std::vector<std::string> noise = {"Aircraft", "AwacsView", "AircraftSwitching", "=\"", "AwacsViewFilter=",
                                            Bytes(std::string_view("Awacs\0View=\"", 12)), "awacsview\x1D\x02",
                                            "\xC1WACSVIEW=\"", "ExternalView=", "\""};
    std::mt19937 random(20261216);
    TempDir dir;
    for (int round = 0; round < 60; ++round) {
        // Every eighth file spans two or three blocks, for the markers placed
        // across a boundary below.
        const std::size_t size = round < 5         ? static_cast<std::size_t>(round)
                                 : round % 8 == 4 ? 2 * kBlockSize + 1 + random() % (2 * kBlockSize)
                                                  : random() % 100000;
        std::string contents(size, '\0');
        for (char& c : contents) {
            const unsigned roll = random() % 8;
            c = roll < 2 ? '\0' : roll < 4 ? "Aa=\"wVe"[random() % 7] : static_cast<char>(random() % 256);
        }
        for (int n = 0; n < 40 && size > 40; ++n) {
            const std::string& piece = noise[random() % noise.size()];
            contents.replace(random() % (size - piece.size()), piece.size(), piece);
        }
        const std::string& marker = markers[random() % markers.size()];
        if (size > 100 && round % 3 != 0) {
            // Often right across a block boundary, at every split of the marker.
            std::size_t at = random() % (size - marker.size());
            if (round % 2 == 0 && size > 2 * kBlockSize)
                at = kBlockSize * (1 + random() % (size / kBlockSize - 1)) - 1 - random() % marker.size();
            std::string placed = marker;
            for (char& c : placed)
                if (random() % 2 && std::isalpha(static_cast<unsigned char>(c))) c = static_cast<char>(c ^ 0x20);
            contents.replace(at, placed.size(), placed);
        }
        WriteFile(dir / "g.trk", contents);
        // The five markers share their last two bytes; the other sets share
        // none or one, or are a single short pattern.
        const std::vector<std::vector<std::string>> patternSets = {
            markers, {marker}, {"Aw", "xq="}, {"ab=", "cd="}, {"AWACS", "View=\"", "\xC1"}, {"a"}, {"=\""}};
        for (const auto& set : patternSets) {
            const std::vector<std::string_view> patterns(set.begin(), set.end());
            for (bool matchCase : {false, true}) {
                for (Kernel kernel : AvailableKernels()) {
                    const auto found = ScanFileForAll(dir / "g.trk", patterns, matchCase, kernel);
                    for (std::size_t i = 0; i < set.size(); ++i)
                        ASSERT_EQ(found[i], ReferenceFind(contents, set[i], matchCase))
                            << "round " << round << ", " << KernelName(kernel) << ", " << set[i];
                }
            }
        }
    }
}

TEST(Scanner, EveryMarkerSplitAcrossTheBoundaryIsFoundByEveryKernel) {
    TempDir dir;
    for (std::size_t split = 0; split <= kMarker.size(); ++split) {
        const std::size_t at = kBlockSize - split;
        const std::string contents = Filler(at, 'A') + kMarker + Filler(50, 'A');
        WriteFile(dir / "s.trk", contents);
        for (Kernel kernel : AvailableKernels())
            EXPECT_EQ(ScanFileForAll(dir / "s.trk", {kMarker}, false, kernel)[0], static_cast<std::int32_t>(at))
                << KernelName(kernel) << ", split " << split;
    }
}

// Text dense with attributes: a '="' every few bytes, after names that share
// letters, prefixes and endings with the markers. The filter in front of the
// verification has to tell them apart by the few bytes it looks at.
const std::vector<std::string> kMarkers = {"AircraftSwitching=\"", "ExternalLabels=\"", "ExternalView=\"",
                                           "AwacsView=\"", "AwacsViewFilter=\""};

std::string AttributeText(std::mt19937& random, std::size_t size) {
    static const std::vector<std::string> names = {
        "AircraftSwitch", "Switching", "ExternalLabel", "Labels",  "ExternalViews", "View", "AwacsViewF",
        "ViewFilter",     "Filter",    "AwacsVie",      "Aircraft", "x",            "LabelsOn", "AwacsViewFilters"};
    std::string text;
    while (text.size() < size) {
        text += "<Unit";
        for (int n = 0; n < 6; ++n)
            text += " " + names[random() % names.size()] + "=\"" + std::to_string(random() % 1000) + "\"";
        text += "/>\n";
    }
    text.resize(size);
    return text;
}

// A marker with one byte changed: to the byte that differs from it in bit 5
// (the other case of a letter, 0x02 for '"', 0x1D for '='), or to a letter.
std::string NearMiss(const std::string& marker, std::size_t at, bool toTwin) {
    std::string miss = marker;
    const auto byte = static_cast<unsigned char>(miss[at]);
    const bool letter = std::isalpha(byte) != 0;
    if (toTwin && !letter) miss[at] = static_cast<char>(byte ^ 0x20);
    else miss[at] = byte == 'q' || byte == 'Q' ? 'z' : 'q';
    return miss;
}

void ExpectEveryKernelAgrees(const std::string& contents, const std::string& path, const std::string& what) {
    WriteFile(path, contents);
    const std::vector<std::string_view> five(kMarkers.begin(), kMarkers.end());
    for (bool matchCase : {false, true})
        for (Kernel kernel : AvailableKernels()) {
            const auto all = ScanFileForAll(path, five, matchCase, kernel);
            for (std::size_t i = 0; i < kMarkers.size(); ++i) {
                const long expected = ReferenceFind(contents, kMarkers[i], matchCase);
                ASSERT_EQ(all[i], expected) << what << ", " << KernelName(kernel) << ", " << kMarkers[i]
                                            << (matchCase ? ", matching case" : "");
                ASSERT_EQ(ScanFileForAll(path, {kMarkers[i]}, matchCase, kernel)[0], expected)
                    << what << ", alone, " << KernelName(kernel) << ", " << kMarkers[i];
            }
        }
}

TEST(Scanner, EveryKernelAgreesWithThePlainSearchOnAttributeText) {
    std::mt19937 random(1612);
    TempDir dir;
    for (int round = 0; round < 12; ++round) {
        std::string contents = AttributeText(random, 3 * kBlockSize + random() % 1000);
        // Near misses of every marker in every byte, then some markers in
        // either case, one of them early and the rest after it.
        for (const std::string& marker : kMarkers)
            for (std::size_t at = 0; at < marker.size(); ++at) {
                const std::string miss = NearMiss(marker, at, random() % 2 == 0);
                contents.replace(random() % (contents.size() - miss.size()), miss.size(), miss);
            }
        for (int n = round % 3; n > 0; --n) {
            std::string marker = kMarkers[random() % kMarkers.size()];
            for (char& c : marker)
                if (random() % 2 && std::isalpha(static_cast<unsigned char>(c))) c = static_cast<char>(c ^ 0x20);
            contents.replace(random() % (contents.size() - marker.size()), marker.size(), marker);
        }
        ExpectEveryKernelAgrees(contents, dir / "a.trk", "round " + std::to_string(round));
    }
}

TEST(Scanner, EveryMarkerSplitAcrossTheBoundaryOfAttributeTextIsFound) {
    std::mt19937 random(1216);
    TempDir dir;
    const std::string text = AttributeText(random, 2 * kBlockSize);
    for (const std::string& marker : kMarkers)
        for (std::size_t split = 0; split <= marker.size(); ++split) {
            std::string contents = text;
            // A near miss just before, differing in the first byte, keeps the
            // filter busy on both sides of the boundary.
            const std::size_t at = kBlockSize - split;
            contents.replace(at - marker.size() - 3, marker.size(), NearMiss(marker, 0, false));
            contents.replace(at, marker.size(), marker);
            ExpectEveryKernelAgrees(contents, dir / "s.trk",
                                    marker + " split " + std::to_string(split));
        }
}

// A kernel may change how it steps through text as the text changes: dense
// attributes, then binary bytes, then attributes again, with markers in each
// part. With more patterns than the filter has buckets some share one, and a
// pattern longer than a step is tested by a byte far back.
TEST(Scanner, EveryKernelAgreesWhereDenseTextAndBinaryTakeTurns) {
    std::mt19937 random(2612);
    TempDir dir;
    const std::string longPattern = "AwacsViewFilter=\"" + std::string(70, '7') + "\" AircraftSwitching=\"";
    std::vector<std::string> many = kMarkers;
    for (const char* more : {"Labels=\"", "View=\"", "x=\"", "<Unit", "\xC1\xE2", "Filter"}) many.emplace_back(more);
    many.push_back(longPattern);
    for (int round = 0; round < 6; ++round) {
        std::string binary(3 * kBlockSize, '\0');
        for (char& c : binary) c = static_cast<char>(random() % 4 == 0 ? "Aa=\"wVe"[random() % 7] : random() % 256);
        std::string contents = AttributeText(random, 2 * kBlockSize) + binary + AttributeText(random, 2 * kBlockSize);
        // The same pattern in the binary part and in the dense part after it;
        // a different one across a boundary into the last part.
        const std::string& marker = many[random() % many.size()];
        contents.replace(2 * kBlockSize + kBlockSize / 2 + random() % kBlockSize, marker.size(), marker);
        contents.replace(5 * kBlockSize + random() % kBlockSize, marker.size(), marker);
        const std::string& other = round % 2 == 0 ? longPattern : many[random() % many.size()];
        contents.replace(5 * kBlockSize - other.size() / 2, other.size(), other);
        WriteFile(dir / "t.trk", contents);
        const std::vector<std::string_view> patterns(many.begin(), many.end());
        for (bool matchCase : {false, true})
            for (Kernel kernel : AvailableKernels()) {
                const auto found = ScanFileForAll(dir / "t.trk", patterns, matchCase, kernel);
                for (std::size_t i = 0; i < many.size(); ++i)
                    ASSERT_EQ(found[i], ReferenceFind(contents, many[i], matchCase))
                        << "round " << round << ", " << KernelName(kernel) << ", pattern " << i;
                ASSERT_EQ(ScanFileForAll(dir / "t.trk", {marker}, matchCase, kernel)[0],
                          ReferenceFind(contents, marker, matchCase))
                    << "round " << round << ", " << KernelName(kernel) << ", alone";
            }
    }
}

// A short block leaves the longer block before it behind its end, in the
// buffer: bytes there must not complete a marker that the short block only
// begins, wherever in a 64-byte step or a group of steps the end falls.
TEST(Scanner, BytesOfAnEarlierBlockPastTheEndCompleteNothing) {
    const std::string begun = "AwacsView", rest = "Filter=\"";
    const std::vector<std::vector<std::string_view>> searches = {
        {"AwacsViewFilter=\""},
        {"AircraftSwitching=\"", "ExternalLabels=\"", "ExternalView=\"", "AwacsView=\"", "AwacsViewFilter=\""}};
    const std::size_t ends[] = {9, 63, 64 + 9, 255, 1000 + 37, kBlockSize - rest.size()};
    for (const auto& patterns : searches)
        for (Kernel kernel : AvailableKernels())
            for (const std::size_t end : ends) {
                MarkerSearch search(patterns, false, kernel);
                std::memset(search.Block(), 'x', kBlockSize);
                std::memcpy(search.Block() + end, rest.data(), rest.size());
                ASSERT_FALSE(search.SearchBlock(kBlockSize));
                std::memcpy(search.Block() + end - begun.size(), begun.data(), begun.size());
                search.SearchBlock(end);
                EXPECT_EQ(search.Results(), std::vector<std::int32_t>(patterns.size(), -1))
                    << KernelName(kernel) << ", " << patterns.size() << " patterns, short block of " << end;
            }
}

// Network and FUSE file systems may return fewer bytes than asked before the
// end: the scan goes on with the next read, and a marker across the short
// block's end is still found where it stands.
TEST(Scanner, AShortReadIsFollowedByTheNext) {
    TempDir dir;
    const std::size_t half = kBlockSize / 2;  // what the hook's short read returns
    for (const std::size_t at : {3 * kBlockSize, half - 5, half + kBlockSize - 3}) {
        WriteFile(dir / "t.trk", Filler(at) + kMarker + Filler(kBlockSize));
        for (long nth : {1, 2}) {
            sys::faults::Arm(nth, sys::faults::Fault::ShortRead, sys::faults::Call::Read);
            EXPECT_EQ(ScanFile(dir / "t.trk", kMarker, false), static_cast<std::int32_t>(at))
                << "marker at " << at << ", short read " << nth;
            if (nth == 1) {
                EXPECT_TRUE(sys::faults::Fired());
            }
        }
    }
    sys::faults::Disarm();
}

TEST(Scanner, AnInterruptedCallIsRestarted) {
    TempDir dir;
    WriteFile(dir / "t.trk", Filler(kBlockSize) + kMarker);
    for (auto call : {sys::faults::Call::Open, sys::faults::Call::Lock, sys::faults::Call::Read}) {
        if (call == sys::faults::Call::Lock && !testing::kLockIsACallOfItsOwn) continue;
        sys::faults::Arm(1, sys::faults::Fault::Interrupt, call);
        EXPECT_EQ(ScanFile(dir / "t.trk", kMarker, false), static_cast<std::int32_t>(kBlockSize));
        EXPECT_TRUE(sys::faults::Fired());
    }
    sys::faults::Disarm();
}

// A file below the size from which parts pay is searched by the scan's
// thread alone, through its one open.
TEST(Scanner, AFileBelowThePartsSizeIsReadThroughOneOpen) {
    TempDir dir;
    const std::string path = dir / "t.trk";
    WriteFile(path, Filler(6 << 20) + kMarker);
    sys::faults::Arm(1000, sys::faults::Fault::Fail, sys::faults::Call::Open);
    EXPECT_EQ(ScanFile(path, kMarker, false), 6 << 20);
    EXPECT_EQ(sys::faults::CallsSeen(), 1);
    sys::faults::Disarm();
}

std::string ScanError(const std::string& path) {
    try {
        ScanFile(path, kMarker, false);
    } catch (const FileError& error) {
        return error.what();
    }
    return "(no error)";
}

// Past its first MiB, a file long enough is searched in parts at once, one
// per processor up to eight, each of at least 1 MiB. These tests have the
// parts begin at a few MiB, to reach them with small files.
class ScannerInParts : public ::testing::Test {
protected:
    ScannerInParts() : from_(scanner::partsFrom.exchange(0)) {}
    ~ScannerInParts() override { scanner::partsFrom = from_; }

private:
    std::int64_t from_;
};

constexpr std::size_t kAloneFirst = std::size_t{1} << 20;
constexpr std::size_t kMiB = 1 << 20;

const std::vector<std::string> kFiveMarkers = {"AircraftSwitching=\"", "ExternalLabels=\"", "ExternalView=\"",
                                               "AwacsView=\"", "AwacsViewFilter=\""};

std::vector<std::int32_t> ScanForAll(const std::string& path, const std::vector<std::string>& markers) {
    const std::vector<std::string_view> patterns(markers.begin(), markers.end());
    return ScanFileForAll(path, patterns, false);
}

// Each marker across a boundary where the parts of some processor count
// meet, or where the parts begin, at every kind of split; the parts' results
// are the first occurrence of each, as one scan front to back gives.
TEST_F(ScannerInParts, FindsEachMarkerAcrossTheBoundariesOfTheParts) {
    const std::size_t rest = 4 * kMiB;
    std::vector<std::size_t> boundaries = {kAloneFirst};
    for (std::size_t parts = 2; parts <= 4; ++parts)
        for (std::size_t k = 1; k < parts; ++k) boundaries.push_back(kAloneFirst + rest * k / parts / kBlockSize * kBlockSize);
    std::sort(boundaries.begin(), boundaries.end());
    boundaries.erase(std::unique(boundaries.begin(), boundaries.end()), boundaries.end());
    const std::size_t size = kAloneFirst + rest + 1000;
    TempDir dir;
    for (std::size_t shift = 0; shift + kFiveMarkers.size() <= boundaries.size(); ++shift)
        for (const std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{9}, std::size_t{18}}) {
            std::string contents = Filler(size);
            std::vector<std::int32_t> expected;
            for (std::size_t i = 0; i < kFiveMarkers.size(); ++i) {
                const std::string& marker = kFiveMarkers[i];
                const std::size_t at = boundaries[shift + i] - std::min(split, marker.size() - 1);
                contents.replace(at, marker.size(), marker);
                contents.replace(size - 100 + 20 * i, marker.size(), marker);  // later, counts for nothing
                expected.push_back(static_cast<std::int32_t>(at));
            }
            WriteFile(dir / "long.trk", contents);
            EXPECT_EQ(ScanForAll(dir / "long.trk", kFiveMarkers), expected)
                << "markers from " << boundaries[shift] << ", split " << split;
        }
}

// A failure, interruption or short read at every read of a long scan,
// whichever part's: a failure is reported wherever the scan needed the
// block, the others change nothing, and the file is closed either way.
TEST_F(ScannerInParts, AFaultAtAnyReadOfALongScan) {
    TempDir dir;
    const std::string path = dir / "long.trk";
    const std::size_t at = kAloneFirst + 2 * kMiB;
    WriteFile(path, Filler(at) + kMarker + Filler(100));
    for (auto fault : {sys::faults::Fault::Fail, sys::faults::Fault::Interrupt, sys::faults::Fault::ShortRead}) {
        long nth = 1;
        for (;; ++nth) {
            const int before = testing::OpenDescriptorCount();
            sys::faults::Arm(nth, fault, sys::faults::Call::Read);
            std::optional<FileProblem> error;
            std::int32_t found = -2;
            try {
                found = ScanFile(path, kMarker, false);
            } catch (const FileError& failure) {
                error = failure.kind();
            }
            const bool fired = sys::faults::Fired();
            sys::faults::Disarm();
            ASSERT_EQ(testing::OpenDescriptorCount(), before) << "read " << nth;
            if (!fired) break;
            if (fault == sys::faults::Fault::Fail) {
                ASSERT_EQ(error, FileProblem::InputOutput) << "read " << nth;
            } else {
                ASSERT_EQ(error, std::nullopt) << "read " << nth;
                ASSERT_EQ(found, static_cast<std::int32_t>(at)) << "read " << nth;
            }
        }
        EXPECT_GT(nth, static_cast<long>(at / kBlockSize)) << "every block was read";
    }
}

// Later parts may have read on while the first found every marker: a failure
// there concerns bytes the results cannot depend on. The parts' reads take
// turns as it happens, so the failing read at one count is sometimes the
// first part's, the one it needed, and then it is reported; but most are
// the others'.
TEST_F(ScannerInParts, AFailureAfterTheLastMarkerChangesNothing) {
    TempDir dir;
    const std::string path = dir / "long.trk";
    WriteFile(path, Filler(kAloneFirst) + kMarker + Filler(4 * kMiB));
    constexpr long kRuns = 40;
    long reported = 0;
    for (long nth = 33; nth < 33 + kRuns; ++nth) {
        sys::faults::Arm(nth, sys::faults::Fault::Fail, sys::faults::Call::Read);
        try {
            EXPECT_EQ(ScanFile(path, kMarker, false), static_cast<std::int32_t>(kAloneFirst)) << "read " << nth;
        } catch (const FileError& failure) {
            EXPECT_EQ(failure.kind(), FileProblem::InputOutput);
            ++reported;
        }
    }
    sys::faults::Disarm();
    EXPECT_LT(reported, kRuns);
}

// A part that cannot have a handle of its own reads through the scan's.
TEST_F(ScannerInParts, APartWithoutAHandleOfItsOwnSharesTheScans) {
    TempDir dir;
    const std::string path = dir / "long.trk";
    const std::size_t at = kAloneFirst + 3 * kMiB;
    WriteFile(path, Filler(at) + kMarker + Filler(kMiB));
    for (long nth = 2; nth <= 4; ++nth) {  // the scan's own open is the first
        sys::faults::Arm(nth, sys::faults::Fault::Fail, sys::faults::Call::Open);
        EXPECT_EQ(ScanFile(path, kMarker, false), static_cast<std::int32_t>(at)) << "open " << nth;
        if (nth == 2 && kesp::ProcessorsToRunOn() > 1) {
            EXPECT_TRUE(sys::faults::Fired());
        }
    }
    sys::faults::Disarm();
}

// Another program cuts the file short as the parts begin: the scan ends
// where the file now ends, with what it found before, though a later part
// read nothing at all; one that grows the file is read no further than its
// size at the start.
TEST_F(ScannerInParts, AFileCutShortOrGrownAsThePartsBegin) {
    TempDir dir;
    const std::string path = dir / "long.trk";
    const std::size_t early = kAloneFirst + kBlockSize, late = kAloneFirst + 7 * kMiB / 2;
    std::string contents = Filler(kAloneFirst + 4 * kMiB);
    contents.replace(early, kFiveMarkers[0].size(), kFiveMarkers[0]);
    contents.replace(late, kFiveMarkers[1].size(), kFiveMarkers[1]);
    const std::size_t firstOfTheParts = kAloneFirst / kBlockSize + 1;

    WriteFile(path, contents);
    sys::faults::ArmAction(firstOfTheParts, [&] {
        std::filesystem::resize_file(testing::PathOf(path), kAloneFirst + 2 * kMiB);
    }, sys::faults::Call::Read);
    auto found = ScanForAll(path, kFiveMarkers);
    EXPECT_TRUE(sys::faults::Fired());
    EXPECT_EQ(found[0], static_cast<std::int32_t>(early));
    EXPECT_EQ(found[1], -1) << "the marker lay past the cut";

    WriteFile(path, contents);
    sys::faults::ArmAction(firstOfTheParts, [&] {
        std::ofstream(testing::PathOf(path), std::ios::binary | std::ios::app) << Filler(kMiB) + kFiveMarkers[2];
    }, sys::faults::Call::Read);
    found = ScanForAll(path, kFiveMarkers);
    EXPECT_TRUE(sys::faults::Fired());
    sys::faults::Disarm();
    EXPECT_EQ(found[0], static_cast<std::int32_t>(early));
    EXPECT_EQ(found[1], static_cast<std::int32_t>(late));
    EXPECT_EQ(found[2], -1) << "appended after the scan began";
}

// Another file is renamed over the track's name as the parts begin: the
// parts read on through handles of the file the scan opened, never through
// the name. (Windows refuses the rename while the scan holds the file.)
TEST_F(ScannerInParts, ANameThatNowMeansAnotherFileIsNotRead) {
    TempDir dir;
    const std::string path = dir / "long.trk", other = dir / "other.trk";
    const std::size_t at = kAloneFirst + 3 * kMiB;
    WriteFile(path, Filler(at) + kMarker + Filler(kMiB));
    WriteFile(other, Filler(kAloneFirst + kMiB) + kMarker + Filler(4 * kMiB));
    sys::faults::ArmAction(kAloneFirst / kBlockSize + 1, [&] {
        std::error_code refused;
        std::filesystem::rename(testing::PathOf(other), testing::PathOf(path), refused);
    }, sys::faults::Call::Read);
    EXPECT_EQ(ScanFile(path, kMarker, false), static_cast<std::int32_t>(at));
    EXPECT_TRUE(sys::faults::Fired());
    sys::faults::Disarm();
}

#ifdef __linux__
// A part opens its own handle through /proc/self/fd, which a mount over
// /proc could make reach any file: here the entry points at another file of
// the same size for that moment. The part reads through the track's own
// handle instead, never the other file.
TEST_F(ScannerInParts, APartsOpenThatReachesAnotherFileIsNotRead) {
    TempDir dir;
    const std::string path = dir / "long.trk", other = dir / "other.trk";
    // Past 2.75 MiB of 4: in the second part for two processors and for three or more.
    const std::size_t at = 2 * kMiB + 3 * kMiB / 4, size = 4 * kMiB;
    WriteFile(path, Filler(at) + kMarker + Filler(size - at - kMarker.size()));
    WriteFile(other, Filler(size));
    const int otherFd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(otherFd, 0);
    int trackFd = -1, saved = -1;
    // The first open is the scan's, the second the first part's own: for it
    // the track's descriptor means the other file, until the next call.
    sys::faults::ArmAction(2, [&] {
        for (int fd = 3; fd < 1024 && trackFd < 0; ++fd) {
            std::error_code ignored;
            if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored) == path) trackFd = fd;
        }
        ASSERT_GE(trackFd, 0);
        saved = ::dup(trackFd);
        ::dup2(otherFd, trackFd);
        sys::faults::ArmAction(1, [&] {
            ::dup2(saved, trackFd);
            ::close(saved);
        });
    }, sys::faults::Call::Open);
    const std::int32_t found = ScanFile(path, kMarker, false);
    const bool fired = sys::faults::Fired();
    sys::faults::Disarm();
    ::close(otherFd);
    if (kesp::ProcessorsToRunOn() > 1) {
        EXPECT_TRUE(fired) << "the scan was cut in parts";
    }
    EXPECT_EQ(found, static_cast<std::int32_t>(at));
}
#endif

TEST(ScannerErrors, TextsFollowTheRealCause) {
    TempDir dir;
    const testing::HostilePaths hostile(dir);
    for (const auto& [path, error] : hostile.cases()) EXPECT_EQ(ScanError(path), error) << path;
}

#ifndef _WIN32
// Denying a file to its reader on Windows takes an access list, which Wine
// does not enforce; these two are POSIX cases.
TEST(ScannerErrors, AnUnreadableFileIsAccessDenied) {
    TempDir dir;
    WriteFile(dir / "secret.trk", kMarker);
    ::chmod((dir / "secret.trk").c_str(), 0600);
    EXPECT_EQ(testing::RunAsNobody([&] { return ScanError(dir / "secret.trk") == "File access denied" ? 0 : 1; }), 0);
}

TEST(ScannerErrors, TooManyOpenFiles) {
    TempDir dir;
    WriteFile(dir / "t.trk", kMarker);
    const pid_t child = ::fork();
    if (child == 0) {
        // The sanitizers' runtime needs descriptors the first time it checks
        // an error object; let it do so before there are none.
        ScanError(dir / "missing.trk");
        // Room for the descriptors already open and none more.
        int highest = 2;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            highest = std::max(highest, std::stoi(entry.path().filename().string()));
        const rlimit full{static_cast<rlim_t>(highest + 1), static_cast<rlim_t>(highest + 1)};
        ::setrlimit(RLIMIT_NOFILE, &full);
        while (::dup(2) >= 0) {
        }
        const std::string text = ScanError(dir / "t.trk");
        if (text != "Too many open files") std::fprintf(stderr, "got: %s\n", text.c_str());
        ::_exit(text == "Too many open files" ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
#endif

TEST(ScannerErrors, AFileHeldExclusivelyByAnotherProcess) {
    TempDir dir;
    WriteFile(dir / "t.trk", kMarker);
    {
        testing::LockedByOtherProcess holder(dir / "t.trk", kesp::testing::Hold::Exclusively);
        EXPECT_EQ(ScanError(dir / "t.trk"), testing::kHeldText);
    }
    {
        testing::LockedByOtherProcess reader(dir / "t.trk", kesp::testing::Hold::ForReading);
        EXPECT_EQ(ScanFile(dir / "t.trk", kMarker, false), 0) << "a shared hold lets the scan read";
    }
}

TEST(ScannerErrors, AFileOfTwoGibibytesIsRefused) {
    TempDir dir;
    const std::string path = dir / "huge.trk";
    WriteFile(path, kMarker);
    std::filesystem::resize_file(testing::PathOf(path), std::uintmax_t{1} << 31);  // sparse: costs no disk
    EXPECT_EQ(ScanError(path), path + " is too large: a track must be smaller than 2 GiB");
}

TEST(ScannerErrors, AFailedReadClosesTheFile) {
    TempDir dir;
    WriteFile(dir / "t.trk", Filler(2 * kBlockSize));
    const int before = testing::OpenDescriptorCount();
    sys::faults::Arm(2, sys::faults::Fault::Fail, sys::faults::Call::Read);
    EXPECT_EQ(ScanError(dir / "t.trk"), "I/O error 5");
    sys::faults::Disarm();
    EXPECT_EQ(testing::OpenDescriptorCount(), before);
}

// A file's search has room for no more than the file, or a block: the size
// the caller gives is what is read, the bytes after a marker come from as
// far as that reaches, and a file found shorter is cut, around the edges of
// the block and of the bytes carried from one block to the next.
TEST(Scanner, TheSizeGivenBoundsWhatIsRead) {
    TempDir dir;
    const std::string path = dir / "s.trk";
    const std::vector<std::string_view> patterns = {kMarker};
    const std::size_t overlap = MarkerSearch(patterns, false, BestKernel(), kFollowingBytes).Overlap();
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, overlap - 1, overlap, overlap + 1, kBlockSize - 1,
                                   kBlockSize, kBlockSize + 1, kBlockSize + overlap, kBlockSize + overlap + 1})
        for (const std::size_t back : {std::size_t{1}, kMarker.size(), kMarker.size() + 10, overlap + 7}) {
            std::string contents = Filler(size, 'y');
            if (back <= size) contents.replace(size - back, std::min(back, kMarker.size()), kMarker, 0, back);
            WriteFile(path, contents);
            for (const std::int64_t given : {std::int64_t{-1}, std::int64_t(size), std::int64_t(size) - 3,
                                             std::int64_t(size) + 3}) {
                if (given < -1) continue;
                sys::File file;
                ASSERT_FALSE(sys::File::Open(path, sys::OpenMode::ReadShared, file));
                ScanDetail detail;
                detail.size = given;
                const auto found = ScanOpenFile(file, path, patterns, false, BestKernel(), &detail);
                const std::string read =
                    contents.substr(0, given < 0 ? size : std::min(size, static_cast<std::size_t>(given)));
                const long at = ReferenceFind(read, kMarker, false);
                const std::string where = std::to_string(size) + " bytes, marker " + std::to_string(back) +
                                          " from the end, size given " + std::to_string(given);
                EXPECT_EQ(found, std::vector<std::int32_t>{static_cast<std::int32_t>(at)}) << where;
                if (at >= 0) {
                    EXPECT_EQ(detail.following[0], read.substr(at + kMarker.size(), kFollowingBytes)) << where;
                }
                // Found with all its following bytes, the scan stops short of
                // the end; otherwise it reads on to find the file shorter.
                const bool complete = at >= 0 && read.size() - at - kMarker.size() >= kFollowingBytes;
                EXPECT_EQ(detail.cut, given > std::int64_t(size) && !complete) << where;
            }
        }
}

}  // namespace
}  // namespace kesp
