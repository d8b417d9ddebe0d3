// Writes a file that is hard for a marker scanner: NUL bytes, random bytes
// and many near misses of the markers, with no marker at all or one near the
// end. Usage: kesp-bench-generate PATH SIZE_BYTES [--marker-near-end]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace {

struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t Next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

// Near misses: prefixes of the markers not followed by the quotation, a
// marker with a NUL inside, a bare '="'.
const char* const kNearMisses[] = {"Aircraft",        "AwacsView",        "AircraftSwitching", "AircraftSwitching=",
                                   "=\"",             "AwacsViewFilter=", "ExternalView",      "ExternalLabels ",
                                   "awacsview=\x02",  "EXTERNALVIEW\x1D\"", "AwacsViewFilte",  "Awacs"};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PATH SIZE_BYTES [--marker-near-end]\n", argv[0]);
        return 2;
    }
    const std::size_t size = std::strtoull(argv[2], nullptr, 10);
    const bool marker = argc > 3 && std::strcmp(argv[3], "--marker-near-end") == 0;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    Random random;
    std::vector<char> chunk;
    std::size_t written = 0;
    while (written < size) {
        chunk.clear();
        chunk.push_back('\0');  // no near miss joins the previous chunk's end into a marker
        while (chunk.size() < (1u << 20)) {
            const std::size_t roll = random.Below(10);
            if (roll < 3) {
                chunk.insert(chunk.end(), 1 + random.Below(16), '\0');
            } else if (roll < 7) {
                for (std::size_t n = 1 + random.Below(64); n > 0; --n) {
                    char c = static_cast<char>(random.Next());
                    chunk.push_back(c == '"' ? 'q' : c);  // a '"' could close a near miss into a marker
                }
            } else {
                const char* miss = kNearMisses[random.Below(sizeof kNearMisses / sizeof *kNearMisses)];
                chunk.insert(chunk.end(), miss, miss + std::strlen(miss));
                chunk.push_back(static_cast<char>('a' + random.Below(26)));
            }
        }
        // Tokens side by side can still spell a marker: break every one.
        for (std::size_t at = 1; at + 1 < chunk.size(); ++at) {
            if (chunk[at] != '=' || chunk[at + 1] != '"') continue;
            for (const char* name : {"AircraftSwitching", "ExternalLabels", "ExternalView", "AwacsView", "AwacsViewFilter"}) {
                const std::size_t length = std::strlen(name);
                if (length <= at && strncasecmp(chunk.data() + at - length, name, length) == 0) chunk[at + 1] = 'q';
            }
        }
        const std::size_t take = std::min(chunk.size(), size - written);
        if (std::fwrite(chunk.data(), 1, take, out) != take) return 1;
        written += take;
    }
    if (marker && size > 200) {
        const std::string entry = "AwacsViewFilter=\"5\"";
        std::fseek(out, static_cast<long>(size - 100), SEEK_SET);
        std::fwrite(entry.data(), 1, entry.size(), out);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
