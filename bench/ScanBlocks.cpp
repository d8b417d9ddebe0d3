// The scanner's throughput per block, for each kernel, on the kinds of text
// that are hard for it (as the generator writes them), held in memory.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "HardText.h"
#include "kesp/MarkerScanner.h"
#include "kesp/Entries.h"

namespace {

using kesp::bench::HardText;

// Appends whole chunks until there are at least `size` bytes, then cuts the surplus. `random`
// starts from its fixed default state, so each run measures the same bytes.
std::vector<unsigned char> HardData(std::size_t size, HardText text) {
    kesp::bench::Random random;
    std::vector<char> chunk;
    std::vector<unsigned char> data;
    while (data.size() < size) {
        kesp::bench::NextHardChunk(chunk, random, text);
        data.insert(data.end(), chunk.begin(), chunk.end());
    }
    data.resize(size);
    return data;
}

void Scan(benchmark::State& state, kesp::Kernel kernel, bool allFive, HardText text) {
    // Built once, in the first call and before its timed loop, then shared by the later
    // benchmarks. The order must follow HardText's enumerators, since the loop below indexes the
    // array by their value.
    static const std::vector<unsigned char> data[] = {HardData(64 * kesp::kBlockSize, HardText::Binary),
                                                       HardData(64 * kesp::kBlockSize, HardText::Attributes),
                                                       HardData(64 * kesp::kBlockSize, HardText::LookAlikes)};
    std::vector<std::string_view> patterns;
    for (const kesp::Entry& entry : kesp::kEntries) patterns.push_back(entry.marker);
    if (!allFive) patterns = {patterns.front()};
    kesp::MarkerSearch search(patterns, false, kernel);
    std::size_t block = 0;
    for (auto _ : state) {
        // The search works on its own buffer, so each block is copied there first, and the copy
        // counts in the measured time. DoNotOptimize keeps the compiler from dropping a search
        // whose result nobody uses.
        std::memcpy(search.Block(), data[static_cast<int>(text)].data() + block * kesp::kBlockSize, kesp::kBlockSize);
        benchmark::DoNotOptimize(search.SearchBlock(kesp::kBlockSize));
        // Goes round the 64 blocks HardData was asked for: after block 63 comes block 0, so the
        // copy never reads past the end.
        block = (block + 1) % 64;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kesp::kBlockSize));
}

void Register() {
    const std::pair<HardText, const char*> texts[] = {
        {HardText::Binary, "hard/"}, {HardText::Attributes, "attributes/"}, {HardText::LookAlikes, "look-alikes/"}};
    // One benchmark for each text, kernel and marker count. A name such as "ScanBlock/hard/", the
    // kernel's name and "/one-marker" lets a filter on the command line pick by any of the three.
    for (const auto& [text, name] : texts)
        for (kesp::Kernel kernel : kesp::AvailableKernels())
            for (bool allFive : {false, true})
                benchmark::RegisterBenchmark((std::string("ScanBlock/") + name + kesp::KernelName(kernel) +
                                              (allFive ? "/five-markers" : "/one-marker"))
                                                 .c_str(),
                                             Scan, kernel, allFive, text);
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the run, which sees only the benchmarks registered by then.
    Register();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
