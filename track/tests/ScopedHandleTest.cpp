// The handle owner frees each handle exactly once, wherever a move, a reset
// or a release takes it: a handle freed twice on Windows may by then be
// another file's, and one never freed holds its file open.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "kesp/ScopedHandle.h"

namespace kesp {
namespace {

std::vector<int> closed;

struct CountedTraits {
    using Handle = int;
    static Handle Invalid() { return -1; }
    static bool IsValid(Handle handle) { return handle != -1; }
    static void Close(Handle handle) { closed.push_back(handle); }
};
using Owner = sys::ScopedHandle<CountedTraits>;

TEST(ScopedHandle, ClosesEachHandleOnceWhereverItGoes) {
    closed.clear();
    {
        Owner none;
        EXPECT_FALSE(none);
        Owner first(1);
        Owner moved(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(moved.get(), 1);
        EXPECT_TRUE(closed.empty());

        Owner second(2);
        second = std::move(moved);  // 2 goes, 1 is taken over
        EXPECT_EQ(closed, std::vector<int>{2});
        auto& same = second;
        second = std::move(same);  // a move onto itself keeps the handle
        EXPECT_EQ(second.get(), 1);

        second.Reset(3);
        EXPECT_EQ(closed, (std::vector<int>{2, 1}));
        *second.out() = 4;  // a call that hands a handle out: 3 goes first
        EXPECT_EQ(closed, (std::vector<int>{2, 1, 3}));
        EXPECT_EQ(second.get(), 4);

        Owner kept(5);
        EXPECT_EQ(kept.Release(), 5);
        EXPECT_FALSE(kept);
    }
    // Only 4 was still owned; 5 was given up, and the empty owners free nothing.
    EXPECT_EQ(closed, (std::vector<int>{2, 1, 3, 4}));
}

}  // namespace
}  // namespace kesp
