// ScanFile and the several-pattern scan, with every kernel, against the plain
// search, on files and patterns taken from the fuzzer's bytes.
//
// Input: byte 0 holds the options (bit 0 match case, bit 1 place the pattern
// across the first block boundary, bits 2-7 the split), byte 1 the pattern's
// length; then the pattern, then the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzFiles.h"
#include "kesp/MarkerScanner.h"
#include "TrackFixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const bool matchCase = (data[0] & 1) != 0;
    const bool acrossBoundary = (data[0] & 2) != 0;
    const std::size_t split = data[0] >> 2;
    const std::size_t patternLength = std::min<std::size_t>(data[1] % 24, size - 2);
    const std::string pattern(reinterpret_cast<const char*>(data + 2), patternLength);
    std::string contents(reinterpret_cast<const char*>(data + 2 + patternLength), size - 2 - patternLength);
    if (acrossBoundary && !pattern.empty()) {
        // Put the pattern so that `split` of its bytes fall before the boundary.
        const std::size_t at = kesp::kBlockSize - std::min(split, pattern.size());
        contents.resize(std::max(contents.size(), at), 'x');
        contents.insert(at, pattern);
    }

    const std::string& path = kesp::fuzz::WriteScratchFile(contents);
    const long expected = kesp::testing::ReferenceFind(contents, pattern, matchCase);
    if (kesp::ScanFile(path, pattern, matchCase) != expected) std::abort();
    const std::string other = pattern.empty() ? std::string("=\"") : pattern.substr(pattern.size() / 2);
    const long otherExpected = kesp::testing::ReferenceFind(contents, other, matchCase);
    for (kesp::Kernel kernel : kesp::AvailableKernels()) {
        const auto found = kesp::ScanFileForAll(path, {pattern, other}, matchCase, kernel);
        if (found[0] != expected || found[1] != otherExpected) std::abort();
    }
    return 0;
}
