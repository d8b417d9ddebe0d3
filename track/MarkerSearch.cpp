#include "kesp/MarkerSearch.h"

#include <algorithm>
#include <cstring>

#include "scan/KernelChoice.h"
#include "scan/Prepared.h"

namespace kesp {

struct MarkerSearch::Impl {
    std::shared_ptr<const scan::Prepared> prepared;
    scan::KernelFunction search = scan::SearchPlain;
    std::size_t capacity = kBlockSize;  // the most bytes a block holds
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
                           std::size_t following, std::size_t blockCapacity)
    : impl_(std::make_unique<Impl>()), results_(patterns.size(), -1) {
    Impl& s = *impl_;
    s.capacity = std::clamp<std::size_t>(blockCapacity, 1, kBlockSize);
    s.prepared = scan::PreparedFor(patterns, matchCase);
    s.search = scan::FunctionFor(kernel);
    // Left unwritten but for the bytes before the first block, which are
    // zeroed: NUL never matches, so they stay inert. Zeroing the whole
    // window cost more than the search of a small track.
    constexpr std::size_t kAlignment = 64;
    s.storage = std::make_unique_for_overwrite<unsigned char[]>(s.prepared->front + s.capacity +
                                                                s.prepared->carryCapacity + scan::kPadding + kAlignment);
    const auto address = reinterpret_cast<std::uintptr_t>(s.storage.get());
    s.window = s.storage.get() + (scan::RoundUp(address, kAlignment) - address);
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

std::size_t MarkerSearch::BlockCapacity() const { return impl_->capacity; }

bool MarkerSearch::SearchBlock(std::size_t count) {
    Impl& s = *impl_;
    const scan::Prepared& p = *s.prepared;
    if (s.unfound == 0 && s.followingUnkept == 0) return true;
    count = std::min(count, s.capacity + p.carryCapacity);
    unsigned char* window = s.window;
    const std::int64_t windowOffset = s.blockOffset - static_cast<std::int64_t>(p.front);

    if (s.unfound > 0) {
        // The kernels load whole steps past the block's end; what lies there
        // never counts, but is made a byte this search wrote.
        std::memset(window + p.front + count, 0, scan::kPadding);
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

}  // namespace kesp
