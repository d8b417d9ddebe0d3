// What a track holds, byte for byte, in 128 bits: a version of the track
// that no time stamp can hide. File systems that keep whole seconds, or
// never touch the modification time on a write in place, show a same-size
// rewrite by another program only here.
//
// The track is cut in chunks of kDigestChunk bytes, each hashed alone
// (XXH3, 64 bits), and the digest is XXH3's 128 bits over the size and the
// chunks' hashes in order. Threads that read parts of one track at once,
// each starting on a chunk's edge, hash their own chunks, and any reading of
// the same bytes gives the same digest, however many parts it took.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesp/File.h"

namespace kesp {

inline constexpr std::int64_t kDigestChunk = 131072;

struct ContentDigest {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    friend bool operator==(const ContentDigest&, const ContentDigest&) = default;
};

// A byte that a digest takes in place of the one the file holds at
// `offset`, and the byte the file must hold there.
struct ByteInPlace {
    std::int64_t offset = 0;
    unsigned char found = 0;   // what the file must hold
    unsigned char instead = 0; // what the digest takes
};

// The hashes of a track's chunks, filled by any number of feeders at once,
// each over chunks of its own.
class ChunkHashes {
public:
    explicit ChunkHashes(std::int64_t size);
    ContentDigest Digest() const;

    // Takes the bytes of the track from `begin`, a chunk's edge, in order and
    // in pieces of any size, and ignores those at or past `end`. The chunk
    // that holds `end` is hashed once Finish() is called, or once it is full.
    class Feeder {
    public:
        Feeder(ChunkHashes& hashes, std::int64_t begin, std::int64_t end);
        ~Feeder();
        Feeder(const Feeder&) = delete;
        Feeder& operator=(const Feeder&) = delete;
        void Feed(const unsigned char* bytes, std::size_t count);
        void Finish();

    private:
        struct State;
        ChunkHashes& hashes_;
        std::int64_t at_, end_;
        std::unique_ptr<State> state_;  // a chunk fed in more than one piece
    };

private:
    std::int64_t size_;
    std::vector<std::uint64_t> chunks_;
};

// What a reading of a whole track gave.
struct DigestRead {
    ContentDigest digest;         // of the bytes as they stand
    ContentDigest withInPlace;    // with the bytes asked for in place
    bool inPlaceFound = true;     // every such offset held the byte expected there
};

// The digests of the track read through `file` from its start to `size`, the
// size it had when it was opened. A track found shorter than `size` raises
// ShrankWhileRead.
DigestRead DigestOfOpenFile(sys::File& file, const std::string& fileName, std::int64_t size,
                            const std::vector<ByteInPlace>& inPlace = {});

}  // namespace kesp
