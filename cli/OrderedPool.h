// Works on many items at once and hands each one's part over in the order
// the items were given.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace kesp::cli {

// Where a thread waits for what others do: it sleeps only when what it waits
// for is not there yet, and a thread that makes a change takes the lock and
// wakes the sleepers only when there are any. What is waited for is told by
// atomics of the default, sequentially consistent order, so that a change
// and a sleeper's count cannot both go unseen. (std::atomic's own wait, in
// the standard library of the Windows builds, can miss a wake-up and sleep
// for ever.)
class Wakeup {
public:
    template <typename Ready>
    void WaitUntil(const Ready& ready) {
        if (ready()) return;
        std::unique_lock lock(mutex_);
        sleepers_.fetch_add(1);
        changed_.wait(lock, ready);
        sleepers_.fetch_sub(1);
    }
    // After a change that a sleeper may wait for.
    void Notify() {
        if (sleepers_.load() == 0) return;
        { const std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<int> sleepers_{0};
};

// Works on `count` items, up to `threads` at once (this thread among them),
// each by itself (`work` fills the item's part), and hands each part to
// `deliver`, on this thread, in the order of the items, as soon as it and
// those before it are done. An exception that `work` throws for an item is
// thrown here in that item's turn, after the parts before it, and ends the
// run. At most a window of parts wait their turn, so memory stays flat
// however many items there are. The window is wide enough that the others
// go on while a busy machine keeps one thread off its processor for a few
// milliseconds with the item they all wait behind. The threads take items
// and hand parts over through atomics, and this thread works too while the
// part it waits for is not done, so that a thread seldom sleeps; one that
// must sleeps on its item's slot, so that it alone is woken: with a lock and
// a condition that all shared, the threads of a batch of small tracks spent
// more time waking each other than reading.
template <typename Part>
void InOrder(std::size_t count, unsigned threads, const std::function<void(std::size_t, Part&)>& work,
             const std::function<void(std::size_t, Part&)>& deliver) {
    const std::size_t window = std::clamp<std::size_t>(count, 1, std::size_t{std::max(threads, 1u)} * 256);
    struct Slot {
        std::optional<Part> part;
        std::exception_ptr failure;
        std::atomic<bool> done{false};
        Wakeup changed;  // done, or free for the item a window on
    };
    std::vector<Slot> slots(window);
    std::atomic<std::size_t> next{0};     // the first item nobody took
    std::atomic<std::size_t> handed{0};   // the items whose parts are out
    std::atomic<bool> stopping{false};
    const auto run = [&](std::size_t i) {
        Slot& slot = slots[i % window];
        Part part{};
        try {
            work(i, part);
        } catch (...) {
            slot.failure = std::current_exception();
        }
        slot.part = std::move(part);
        slot.done.store(true);
        slot.changed.Notify();
    };
    const auto worker = [&] {
        for (;;) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            // An item's slot is free once the part a window before it is out.
            slots[i % window].changed.WaitUntil([&] { return i < handed.load() + window; });
            if (stopping.load()) return;
            run(i);
        }
    };
    // This thread takes an item only where its slot is free without waiting.
    const auto runOneHere = [&](std::size_t waitingFor) {
        std::size_t i = next.load();
        do {
            if (i >= count || i >= waitingFor + window) return false;
        } while (!next.compare_exchange_weak(i, i + 1));
        run(i);
        return true;
    };
    std::vector<std::thread> pool;
    pool.reserve(threads);
    const auto stop = [&] {
        stopping.store(true);
        handed.store(count);
        for (Slot& slot : slots) slot.changed.Notify();
        for (std::thread& thread : pool) thread.join();
    };
    try {
        // Where the system grants fewer threads (a task or memory limit), the
        // work goes on with those it granted, or here alone.
        for (unsigned t = 1; t < threads; ++t) {
            try {
                pool.emplace_back(worker);
            } catch (const std::system_error&) {
                break;
            }
        }
        for (std::size_t i = 0; i < count; ++i) {
            Slot& slot = slots[i % window];
            const auto isDone = [&] { return slot.done.load(); };
            while (!isDone())
                if (!runOneHere(i)) slot.changed.WaitUntil(isDone);
            std::optional<Part> part = std::move(slot.part);
            const std::exception_ptr failure = std::exchange(slot.failure, nullptr);
            slot.part.reset();
            slot.done.store(false, std::memory_order_relaxed);
            handed.store(i + 1);
            slot.changed.Notify();
            if (failure) std::rethrow_exception(failure);
            deliver(i, *part);
        }
    } catch (...) {
        stop();
        throw;
    }
    stop();
}

}  // namespace kesp::cli
