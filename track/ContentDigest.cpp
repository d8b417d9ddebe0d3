/*
 * Computes a track's digest in two layers: each chunk of kDigestChunk bytes is hashed by itself
 * with XXH3, and the digest is a hash of the file's size followed by those chunk hashes in order.
 * Several Feeders can therefore fill separate chunks of one ChunkHashes at the same time. Each
 * Feeder takes the bytes of its stretch front to back, and Digest comes after all have finished.
 * DigestOfOpenFile makes two digests in one read, of the bytes as they are and with some replaced.
 */
#include "kesp/ContentDigest.h"

#include <algorithm>
#include <cstring>
#include <new>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "kesp/FileError.h"
#include "kesp/MarkerSearch.h"

namespace kesp {

static_assert(kBlockSize % kDigestChunk == 0 || kDigestChunk % kBlockSize == 0,
              "a scan's parts begin on a block's edge, which must be a chunk's edge too");

namespace digest {
std::uint64_t ChunkHashAvx2(const void* bytes, std::size_t count);
}  // namespace digest

namespace {
// Rounds up, so a short last chunk gets a slot: no bytes give 0 chunks, kDigestChunk + 1 bytes
// give 2.
std::size_t ChunkCount(std::int64_t size) { return static_cast<std::size_t>((size + kDigestChunk - 1) / kDigestChunk); }

std::uint64_t ChunkHashBaseline(const void* bytes, std::size_t count) { return XXH3_64bits(bytes, count); }

// A whole chunk's hash, by the widest build this processor runs.
std::uint64_t ChunkHash(const void* bytes, std::size_t count) {
#ifdef KESP_DIGEST_AVX2
    // Chosen once, on the first call. Both builds give equal hashes, so a digest does not depend
    // on the processor that made it.
    static const auto hash = __builtin_cpu_supports("avx2") ? digest::ChunkHashAvx2 : ChunkHashBaseline;
    return hash(bytes, count);
#else
    return ChunkHashBaseline(bytes, count);
#endif
}
}  // namespace

ChunkHashes::ChunkHashes(std::int64_t size) : size_(size), chunks_(ChunkCount(size)) {}

ContentDigest ChunkHashes::Digest() const {
    // The size first, so that a track of no bytes and one cut at a chunk's
    // edge differ from the chunks alone.
    std::vector<std::uint64_t> words;
    words.reserve(chunks_.size() + 1);
    words.push_back(static_cast<std::uint64_t>(size_));
    words.insert(words.end(), chunks_.begin(), chunks_.end());
    const XXH128_hash_t hash = XXH3_128bits(words.data(), words.size() * sizeof(std::uint64_t));
    return {hash.high64, hash.low64};
}

struct ChunkHashes::Feeder::State {
    XXH3_state_t* xxh = nullptr;
    bool open = false;  // a chunk is under way in `xxh`
    State() : xxh(XXH3_createState()) {
        if (!xxh) throw std::bad_alloc();
    }
    ~State() { XXH3_freeState(xxh); }
};

ChunkHashes::Feeder::Feeder(ChunkHashes& hashes, std::int64_t begin, std::int64_t end)
    : hashes_(hashes), at_(begin), end_(std::min(end, hashes.size_)) {}

// Destroying state_ needs State to be a complete type, which it is only here.
ChunkHashes::Feeder::~Feeder() = default;

// Cuts the bytes at chunk edges and drops what lies past end_, as when a scan's part reads on into
// the next. Were chunks 100 bytes and the file 250, a feed of 150 would hash chunk 0 at once and
// stream 50 bytes of chunk 1; a second feed of 100 would complete chunk 1 and hash the last 50
// bytes at once as chunk 2.
void ChunkHashes::Feeder::Feed(const unsigned char* bytes, std::size_t count) {
    while (count > 0 && at_ < end_) {
        const std::int64_t chunk = at_ / kDigestChunk;
        const std::int64_t chunkEnd = std::min((chunk + 1) * kDigestChunk, hashes_.size_);
        const auto take = static_cast<std::size_t>(std::min<std::int64_t>(
            std::min<std::int64_t>(chunkEnd, end_) - at_, static_cast<std::int64_t>(count)));
        const bool whole = at_ == chunk * kDigestChunk && at_ + static_cast<std::int64_t>(take) == chunkEnd;
        if (whole) {
            // The usual case: a block holds whole chunks, hashed at once.
            hashes_.chunks_[static_cast<std::size_t>(chunk)] = ChunkHash(bytes, take);
        } else {
            if (!state_) state_ = std::make_unique<State>();
            if (!state_->open) {
                XXH3_64bits_reset(state_->xxh);
                state_->open = true;
            }
            // Streaming gives the same hash as one call over the same bytes, so the sizes of the
            // reads do not change the digest.
            XXH3_64bits_update(state_->xxh, bytes, take);
            if (at_ + static_cast<std::int64_t>(take) == chunkEnd) {
                hashes_.chunks_[static_cast<std::size_t>(chunk)] = XXH3_64bits_digest(state_->xxh);
                state_->open = false;
            }
        }
        at_ += static_cast<std::int64_t>(take);
        bytes += take;
        count -= take;
    }
}

void ChunkHashes::Feeder::Finish() {
    // A feeder that ends inside a chunk leaves its tail to the next part's;
    // only the file's own end closes a chunk early.
    if (state_ && state_->open && at_ == hashes_.size_) {
        hashes_.chunks_[static_cast<std::size_t>(at_ / kDigestChunk)] = XXH3_64bits_digest(state_->xxh);
        state_->open = false;
    }
}

DigestRead DigestOfOpenFile(sys::File& file, const std::string& fileName, std::int64_t size,
                            const std::vector<ByteInPlace>& inPlace) {
    ChunkHashes asRead(size), withInPlace(size);
    ChunkHashes::Feeder plain(asRead, 0, size), patched(withInPlace, 0, size);
    DigestRead result;
    std::vector<unsigned char> block(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, kBlockSize)));
    std::vector<unsigned char> copy;
    for (std::int64_t at = 0; at < size;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(size - at, static_cast<std::int64_t>(block.size())));
        std::size_t got = 0;
        if (auto error = file.ReadFrom(at, block.data(), wanted, got)) ThrowFileError(fileName, error);
        // A short read is no error, as the loop goes on from where it ended; a read of nothing
        // before `size` means the file lost bytes.
        if (got == 0) throw FileError(FileProblem::ShrankWhileRead, fileName);
        plain.Feed(block.data(), got);
        const unsigned char* fed = block.data();
        for (const ByteInPlace& byte : inPlace) {
            if (byte.offset < at || byte.offset >= at + static_cast<std::int64_t>(got)) continue;
            // A block is copied at most once, and only if a byte to replace lies in it. The check
            // below compares with the block as read, so earlier replacements cannot affect it.
            if (fed == block.data()) {
                copy.assign(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
                fed = copy.data();
            }
            const auto index = static_cast<std::size_t>(byte.offset - at);
            result.inPlaceFound = result.inPlaceFound && block[index] == byte.found;
            copy[index] = byte.instead;
        }
        patched.Feed(fed, got);
        at += static_cast<std::int64_t>(got);
    }
    plain.Finish();
    patched.Finish();
    result.digest = asRead.Digest();
    result.withInPlace = withInPlace.Digest();
    return result;
}

}  // namespace kesp
