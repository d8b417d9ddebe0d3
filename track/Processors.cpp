/*
 * Counts the processors this process may run on, from its affinity mask where the platform offers
 * one, else from the standard library's hint, and returns at least 1.
 */
#include "kesp/Processors.h"

#ifdef __linux__
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <bitset>
#include <thread>

namespace kesp {

unsigned ProcessorsToRunOn() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1u, static_cast<unsigned>(CPU_COUNT(&set)));
#elif defined(_WIN32)
    // The mask of the processor group the process runs in.
    DWORD_PTR process = 0, system = 0;
    if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::bitset<sizeof process * 8>(process).count());
#endif
    // Also reached when the affinity query fails; hardware_concurrency may return 0 for unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace kesp
