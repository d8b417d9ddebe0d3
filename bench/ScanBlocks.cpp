// The scanner's throughput per block, for each kernel, on data that is hard
// for it (as GenerateHardTrack writes), held in memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "MarkerScanner.h"
#include "OptionFields.h"

namespace {

std::vector<unsigned char> HardData(std::size_t size) {
    const char* misses[] = {"Aircraft", "AwacsView", "AircraftSwitching", "=\"", "AwacsViewFilter=", "ExternalView"};
    std::mt19937 random(7);
    std::vector<unsigned char> data;
    while (data.size() < size) {
        const auto roll = random() % 10;
        if (roll < 3) {
            data.insert(data.end(), 1 + random() % 16, 0);
        } else if (roll < 7) {
            for (auto n = 1 + random() % 64; n > 0; --n) {
                const auto c = static_cast<unsigned char>(random());
                data.push_back(c == '"' ? 'q' : c);
            }
        } else {
            const char* miss = misses[random() % 6];
            data.insert(data.end(), miss, miss + std::strlen(miss));
            data.push_back(static_cast<unsigned char>('a' + random() % 26));
        }
    }
    data.resize(size);
    return data;
}

void Scan(benchmark::State& state, kesp::Kernel kernel, bool allFive) {
    static const std::vector<unsigned char> data = HardData(64 * kesp::kBlockSize);
    std::vector<std::string_view> patterns;
    for (const kesp::Entry& entry : kesp::kEntries) patterns.push_back(entry.marker);
    if (!allFive) patterns = {patterns.front()};
    kesp::MarkerSearch search(patterns, false, kernel);
    std::size_t block = 0;
    for (auto _ : state) {
        std::memcpy(search.Block(), data.data() + block * kesp::kBlockSize, kesp::kBlockSize);
        benchmark::DoNotOptimize(search.SearchBlock(kesp::kBlockSize));
        block = (block + 1) % 64;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kesp::kBlockSize));
}

void Register() {
    for (kesp::Kernel kernel : kesp::AvailableKernels())
        for (bool allFive : {false, true})
            benchmark::RegisterBenchmark(
                (std::string("ScanBlock/") + kesp::KernelName(kernel) + (allFive ? "/five-markers" : "/one-marker"))
                    .c_str(),
                Scan, kernel, allFive);
}

}  // namespace

int main(int argc, char** argv) {
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
