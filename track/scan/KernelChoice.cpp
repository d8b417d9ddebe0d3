// Which kernel a search runs: the widest this processor has, or the one a
// caller names where the processor runs it.
#include "scan/KernelChoice.h"

namespace kesp {
namespace {

bool Runs(Kernel kernel) {
    switch (kernel) {
    case Kernel::Plain: return true;
#ifdef KESP_SCAN_X86
    // Every x86-64 processor has SSE2; a 32-bit program asks.
    case Kernel::Sse2: return __builtin_cpu_supports("sse2");
    case Kernel::Ssse3: return __builtin_cpu_supports("ssse3");
    case Kernel::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
    case Kernel::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                 __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                                 __builtin_cpu_supports("popcnt");
#endif
    default: return false;
    }
}

}  // namespace

const char* KernelName(Kernel kernel) {
    switch (kernel) {
    case Kernel::Plain: return "plain";
    case Kernel::Sse2: return "sse2";
    case Kernel::Ssse3: return "ssse3";
    case Kernel::Avx2: return "avx2";
    case Kernel::Avx512: return "avx512";
    }
    return "?";
}

std::vector<Kernel> AvailableKernels() {
    std::vector<Kernel> kernels;
    for (Kernel kernel : {Kernel::Plain, Kernel::Sse2, Kernel::Ssse3, Kernel::Avx2, Kernel::Avx512})
        if (Runs(kernel)) kernels.push_back(kernel);
    return kernels;
}

Kernel BestKernel() {
    static const Kernel best = AvailableKernels().back();
    return best;
}

namespace scan {

KernelFunction FunctionFor(Kernel kernel) {
    switch (Runs(kernel) ? kernel : Kernel::Plain) {
#ifdef KESP_SCAN_X86
    case Kernel::Sse2: return SearchSse2;
    case Kernel::Ssse3: return SearchSsse3;
    case Kernel::Avx2: return SearchAvx2;
    case Kernel::Avx512: return SearchAvx512;
#endif
    default: return SearchPlain;
    }
}

}  // namespace scan
}  // namespace kesp
