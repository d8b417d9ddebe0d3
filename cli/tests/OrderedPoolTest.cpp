// The ordered pool on items of its own: each part is handed over once, in
// the order of the items, whatever order the threads finish them in.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "OrderedPool.h"

namespace {

using kesp::cli::InOrder;

struct Handed {
    std::vector<std::size_t> delivered;  // the items in the order their parts came
    std::vector<std::string> parts;
};

// Works on `count` items with `threads`, each part naming its item, and
// keeps what came out; `before` runs first in each item's work.
Handed Through(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& before) {
    Handed run;
    InOrder<std::string>(
        count, threads,
        [&](std::size_t i, std::string& part) {
            before(i);
            part = "part " + std::to_string(i);
        },
        [&](std::size_t i, std::string& part) {
            run.delivered.push_back(i);
            run.parts.push_back(part);
        });
    return run;
}

void ExpectEveryPartInOrder(const Handed& run, std::size_t count) {
    ASSERT_EQ(run.delivered.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(run.delivered[i], i);
        EXPECT_EQ(run.parts[i], "part " + std::to_string(i));
    }
}

// More items than the parts that may wait at once (256 a thread), so that
// every slot is taken again, finished out of order by uneven work.
TEST(OrderedPool, HandsPartsOverInTheOrderOfTheItems) {
    struct Case {
        std::size_t count;
        unsigned threads;
    };
    for (const Case c : {Case{0, 4}, Case{1, 4}, Case{3, 8}, Case{5000, 1}, Case{5000, 3}, Case{5000, 8}}) {
        SCOPED_TRACE(std::to_string(c.count) + " items, " + std::to_string(c.threads) + " threads");
        const Handed run = Through(c.count, c.threads, [](std::size_t i) {
            if (i % 97 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        });
        ExpectEveryPartInOrder(run, c.count);
    }
}

// The others go on past a slow item, as far as the window lets them, and its
// part still comes first.
TEST(OrderedPool, ASlowItemHoldsBackOnlyItsTurn) {
    std::atomic<std::size_t> doneWhileSlow{0};
    std::atomic<bool> slowDone{false};
    const Handed run = Through(600, 4, [&](std::size_t i) {
        if (i == 0) {
            // Waits for the others, up to a bound, should they never come.
            for (int wait = 0; wait < 2000 && doneWhileSlow.load() < 500; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            slowDone = true;
        } else if (!slowDone.load()) {
            ++doneWhileSlow;
        }
    });
    ExpectEveryPartInOrder(run, 600);
    EXPECT_GE(doneWhileSlow.load(), 500u);
}

// An error in one item's work comes out in its turn: every part before it
// is handed over, none after it.
TEST(OrderedPool, AnErrorInTheMiddleEndsTheRunInItsTurn) {
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        std::vector<std::size_t> delivered;
        try {
            InOrder<std::string>(
                2000, threads,
                [&](std::size_t i, std::string&) {
                    if (i == 700) throw std::runtime_error("item 700");
                },
                [&](std::size_t i, std::string&) { delivered.push_back(i); });
            ADD_FAILURE() << "no error came out";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "item 700");
        }
        ASSERT_EQ(delivered.size(), 700u);
        for (std::size_t i = 0; i < delivered.size(); ++i) EXPECT_EQ(delivered[i], i);
    }
}

}  // namespace
