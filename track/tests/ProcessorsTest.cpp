// The processors a process may run on are those it is bound to, not all the
// machine has.
#include "kesp/Processors.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

#include <thread>
#include <vector>

namespace {

#ifndef _WIN32
// On Linux a binding is a thread's own: a thread of the test's own is bound
// to the first one and the first two of the processors it may use, as
// taskset binds a program.
TEST(Processors, AreThoseTheProcessIsBoundTo) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(kesp::ProcessorsToRunOn(), static_cast<unsigned>(CPU_COUNT(&all)));
    std::vector<int> usable;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) usable.push_back(cpu);
    for (std::size_t bound = 1; bound <= 2 && bound <= usable.size(); ++bound) {
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t k = 0; k < bound; ++k) CPU_SET(usable[k], &some);
            ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
            EXPECT_EQ(kesp::ProcessorsToRunOn(), bound);
        }).join();
    }
}
#else
TEST(Processors, AreThoseTheProcessIsBoundTo) {
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system));
    const DWORD_PTR lowest = process & (~process + 1);
    ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), lowest));
    const unsigned bound = kesp::ProcessorsToRunOn();
    ::SetProcessAffinityMask(::GetCurrentProcess(), process);
    EXPECT_EQ(bound, 1u);
}
#endif

}  // namespace
