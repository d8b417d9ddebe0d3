// Writes a file that is hard for a marker scanner, with no marker at all or
// one near the end: NUL bytes, random bytes and many near misses of the
// markers; or, with --attributes, lines of text dense with attributes
// (name="value", a '="' every few bytes) whose names share letters and
// prefixes with the markers; or, with --look-alikes, such lines whose names
// are the markers' with one letter changed; or, with --realistic, a track
// as the simulator's are as far as a scan can tell (RealisticTrack), each
// variant number another.
// Usage: kesp-bench-generate PATH SIZE_BYTES [--marker-near-end] [--attributes | --look-alikes]
//        kesp-bench-generate PATH SIZE_BYTES --realistic [VARIANT]
//        kesp-bench-generate --tracks DIR COUNT MIN_BYTES MAX_BYTES
//          (COUNT realistic tracks DIR/00000.trk..., their sizes spread
//          evenly on a log scale)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "HardText.h"

namespace {
bool WriteAll(const char* path, const std::vector<char>& bytes) {
    std::FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

// A few hundred attributes, fewer in a small track.
std::size_t AttributesFor(std::size_t size) { return std::min<std::size_t>(300, 20 + size / 4096); }
}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--tracks") == 0) {
        const std::size_t count = std::strtoull(argv[3], nullptr, 10);
        const double least = std::strtod(argv[4], nullptr), most = std::strtod(argv[5], nullptr);
        kesp::bench::Random random;
        std::vector<char> track;
        for (std::size_t i = 0; i < count; ++i) {
            const double share = static_cast<double>(random.Below(1u << 20)) / (1u << 20);
            const auto size = static_cast<std::size_t>(least * std::pow(most / least, share));
            kesp::bench::RealisticTrack(track, size, AttributesFor(size), random);
            char path[4096];
            std::snprintf(path, sizeof path, "%s/%05zu.trk", argv[2], i);
            if (!WriteAll(path, track)) return 1;
        }
        return 0;
    }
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
        kesp::bench::RealisticTrack(track, size, AttributesFor(size), random);
        std::fclose(out);
        return WriteAll(argv[1], track) ? 0 : 1;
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
