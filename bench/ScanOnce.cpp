// One scan of a file, as the window's load and kesp-cli make it: for one
// marker, or for all five in one pass, with the kernel named or the best.
// With --parts-from, files are searched in parts from that many bytes on
// (0: from a few MiB; a huge number: never).
// With --repeat, the scan is made that many times in one process, so that
// a process's start weighs nothing beside a short file's scans. With
// --digest, each scan also takes the digest of the whole file, as a load
// does; with --load, each scan of the five markers is followed by the reads
// of the value bytes found, each through an open of its own, as the
// window's load makes them.
// Usage: kesp-bench-scan PATH [--five] [--kernel plain|sse2|ssse3|avx2|avx512] [--parts-from BYTES] [--repeat N]
//                        [--digest] [--load]
//        kesp-bench-scan --kernels   (the kernels this processor runs)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "kesp/Entries.h"
#include "kesp/MarkerScanner.h"
#include "kesp/Values.h"
#include "ScannerParts.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--kernels") == 0) {
        for (kesp::Kernel kernel : kesp::AvailableKernels()) std::printf("%s\n", kesp::KernelName(kernel));
        return 0;
    }
    if (argc < 2) return 2;
    std::vector<std::string_view> markers = {"AwacsViewFilter=\""};
    kesp::Kernel kernel = kesp::BestKernel();
    long repeat = 1;
    bool digest = false, load = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--digest") == 0) {
            digest = true;
        } else if (std::strcmp(argv[i], "--load") == 0) {
            load = true;
            markers = {"AircraftSwitching=\"", "ExternalLabels=\"", "ExternalView=\"", "AwacsView=\"",
                       "AwacsViewFilter=\""};
        } else if (std::strcmp(argv[i], "--five") == 0) {
            markers = {"AircraftSwitching=\"", "ExternalLabels=\"", "ExternalView=\"", "AwacsView=\"",
                       "AwacsViewFilter=\""};
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
            repeat = std::max(1L, std::strtol(argv[++i], nullptr, 10));
        } else if (std::strcmp(argv[i], "--parts-from") == 0 && i + 1 < argc) {
            kesp::scanner::partsFrom = std::strtoll(argv[++i], nullptr, 10);
        } else if (std::strcmp(argv[i], "--kernel") == 0 && i + 1 < argc) {
            const char* name = argv[++i];
            bool known = false;
            for (kesp::Kernel k : kesp::AvailableKernels())
                if (std::strcmp(kesp::KernelName(k), name) == 0) kernel = k, known = true;
            if (!known) {
                std::fprintf(stderr, "this processor does not run the kernel %s\n", name);
                return 2;
            }
        } else {
            return 2;
        }
    }
    try {
        kesp::ContentDigest taken;
        kesp::ContentDigest* const into = digest ? &taken : nullptr;
        kesp::sys::ChangeStamp stamp;
        std::vector<std::int32_t> found;
        for (long n = 0; n < repeat; ++n) {
            found = kesp::ScanFileForAll(argv[1], markers, false, kernel, load ? &stamp : nullptr, into);
            if (!load) continue;
            for (std::size_t i = 0; i < found.size(); ++i) {
                if (found[i] < 0) continue;
                const kesp::Entry& entry = kesp::kEntries[i];
                kesp::ValueRead value;
                if (entry.encoding == kesp::Encoding::Flag)
                    (void)kesp::GetOption(argv[1], entry.valuePosition(found[i]), &value, &stamp);
                else
                    (void)kesp::GetValue(argv[1], entry.valuePosition(found[i]), &value, &stamp);
            }
        }
        for (std::int32_t at : found) std::printf("%d\n", at);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
