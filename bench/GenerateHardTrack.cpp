// Writes a file that is hard for a marker scanner, with no marker at all or
// one near the end: NUL bytes, random bytes and many near misses of the
// markers; or, with --attributes, lines of text dense with attributes
// (name="value", a '="' every few bytes) whose names share letters and
// prefixes with the markers.
// Usage: kesp-bench-generate PATH SIZE_BYTES [--marker-near-end] [--attributes]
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

// Attribute names like the markers' but none of them: a name that ends in a
// marker's name would make one.
const char* const kAttributeNames[] = {
    "AircraftSwitch", "AircraftType",  "Switching",        "ExternalLabel", "ExternalViews", "External",
    "Labels",         "AwacsViewMode", "AwacsViewFilters", "AwacsViewF",    "Views",         "Filter",
    "ViewFilter",     "Awacs",         "name",             "x",             "y",             "heading",
    "Aircraft",       "LabelsOn",      "ViewW",            "AwacsVie",      "Switchings",    "id"};

void AppendAttributes(std::vector<char>& chunk, Random& random) {
    chunk.push_back('<');
    const char* tags[] = {"Unit", "Group", "Waypoint", "Task"};
    const char* tag = tags[random.Below(4)];
    chunk.insert(chunk.end(), tag, tag + std::strlen(tag));
    for (std::size_t n = 3 + random.Below(6); n > 0; --n) {
        chunk.push_back(' ');
        const char* name = kAttributeNames[random.Below(sizeof kAttributeNames / sizeof *kAttributeNames)];
        chunk.insert(chunk.end(), name, name + std::strlen(name));
        chunk.push_back('=');
        chunk.push_back('"');
        for (std::size_t v = 1 + random.Below(6); v > 0; --v) chunk.push_back(static_cast<char>('0' + random.Below(10)));
        chunk.push_back('"');
    }
    chunk.push_back('/');
    chunk.push_back('>');
    chunk.push_back('\n');
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PATH SIZE_BYTES [--marker-near-end]\n", argv[0]);
        return 2;
    }
    const std::size_t size = std::strtoull(argv[2], nullptr, 10);
    bool marker = false;
    bool attributes = false;
    for (int i = 3; i < argc; ++i) {
        marker = marker || std::strcmp(argv[i], "--marker-near-end") == 0;
        attributes = attributes || std::strcmp(argv[i], "--attributes") == 0;
    }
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
        while (attributes && chunk.size() < (1u << 20)) AppendAttributes(chunk, random);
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
