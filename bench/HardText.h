// Text that is hard for a marker scanner, in chunks of 1 MiB: NUL bytes,
// random bytes and many near misses of the markers; or lines of text dense
// with attributes (name="value", a '="' every few bytes) whose names share
// letters and prefixes with the markers, or are the markers' names with one
// letter changed. No chunk holds a marker.
#pragma once

#include <cstdint>
#include <cstddef>
#include <vector>

namespace kesp::bench {

struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

enum class HardText {
    Binary,      // NUL bytes, random bytes, near misses
    Attributes,  // names like the markers'
    LookAlikes,  // the markers' names, each one letter off
};

// Replaces `chunk` with the next chunk; it begins with a NUL byte, so no
// chunk joins the previous one's end into a marker.
void NextHardChunk(std::vector<char>& chunk, Random& random, HardText text);

// A track as the simulator's are, as far as a scan can tell: binary data
// with `attributes` Name="value" attributes sprinkled through it, none of
// them a marker, and the five entries spread over its second half, the last
// near its end, so that a scan reads all of it.
void RealisticTrack(std::vector<char>& track, std::size_t size, std::size_t attributes, Random& random);

}  // namespace kesp::bench
