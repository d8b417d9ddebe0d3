// One ScanFile for one marker, as the window makes it.
// Usage: kesp-bench-scan PATH [MARKER]
#include <cstdio>
#include <exception>

#include "MarkerScanner.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    try {
        std::printf("%d\n", kesp::ScanFile(argv[1], argc > 2 ? argv[2] : "AwacsViewFilter=\"", false));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
