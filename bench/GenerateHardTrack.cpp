// Writes a file that is hard for a marker scanner, with no marker at all or
// one near the end: NUL bytes, random bytes and many near misses of the
// markers; or, with --attributes, lines of text dense with attributes
// (name="value", a '="' every few bytes) whose names share letters and
// prefixes with the markers; or, with --look-alikes, such lines whose names
// are the markers' with one letter changed; or, with --realistic, a track
// as the simulator's are as far as a scan can tell (RealisticTrack), each
// seed another.
// Usage: kesp-bench-generate PATH SIZE_BYTES [--marker-near-end] [--attributes | --look-alikes]
//        kesp-bench-generate PATH SIZE_BYTES --realistic [SEED]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HardText.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PATH SIZE_BYTES [--marker-near-end] [--attributes | --look-alikes]\n", argv[0]);
        return 2;
    }
    const std::size_t size = std::strtoull(argv[2], nullptr, 10);
    bool marker = false;
    kesp::bench::HardText text = kesp::bench::HardText::Binary;
    for (int i = 3; i < argc; ++i) {
        marker = marker || std::strcmp(argv[i], "--marker-near-end") == 0;
        if (std::strcmp(argv[i], "--attributes") == 0) text = kesp::bench::HardText::Attributes;
        if (std::strcmp(argv[i], "--look-alikes") == 0) text = kesp::bench::HardText::LookAlikes;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    kesp::bench::Random random;
    if (std::strcmp(argv[3 < argc ? 3 : 0], "--realistic") == 0) {
        random.state += 4 < argc ? std::strtoull(argv[4], nullptr, 10) * 0x2545F4914F6CDD1Dull : 0;
        std::vector<char> track;
        // A few hundred attributes, fewer in a small track.
        kesp::bench::RealisticTrack(track, size, std::min<std::size_t>(300, 20 + size / 4096), random);
        if (std::fwrite(track.data(), 1, track.size(), out) != track.size()) return 1;
        return std::fclose(out) == 0 ? 0 : 1;
    }
    std::vector<char> chunk;
    std::size_t written = 0;
    while (written < size) {
        kesp::bench::NextHardChunk(chunk, random, text);
        const std::size_t take = std::min(chunk.size(), size - written);
        if (std::fwrite(chunk.data(), 1, take, out) != take) return 1;
        written += take;
    }
    if (marker && size > 200) {
        const std::string entry = "AwacsViewFilter=\"5\"";
        std::fseek(out, static_cast<long>(size - 100), SEEK_SET);
        std::fwrite(entry.data(), 1, entry.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
