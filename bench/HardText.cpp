#include "HardText.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kesp::bench {
namespace {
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

const char* const kMarkerNames[] = {"AircraftSwitching", "ExternalLabels", "ExternalView", "AwacsView",
                                    "AwacsViewFilter"};

// A marker's name with one letter, anywhere, changed to another: a filter
// that looks at only some of a name's letters lets most of them through.
std::string LookAlike(Random& random) {
    std::string name = kMarkerNames[random.Below(sizeof kMarkerNames / sizeof *kMarkerNames)];
    char& changed = name[random.Below(name.size())];
    const int folded = (changed | 0x20) - 'a';
    changed = static_cast<char>('a' + (folded + 1 + static_cast<int>(random.Below(25))) % 26);  // never the same
    return name;
}

void AppendAttributes(std::vector<char>& chunk, Random& random, bool lookAlikes) {
    chunk.push_back('<');
    const char* tags[] = {"Unit", "Group", "Waypoint", "Task"};
    const char* tag = tags[random.Below(4)];
    chunk.insert(chunk.end(), tag, tag + std::strlen(tag));
    for (std::size_t n = 3 + random.Below(6); n > 0; --n) {
        chunk.push_back(' ');
        const std::string name = lookAlikes ? LookAlike(random)
                                            : kAttributeNames[random.Below(sizeof kAttributeNames / sizeof *kAttributeNames)];
        chunk.insert(chunk.end(), name.begin(), name.end());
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

void NextHardChunk(std::vector<char>& chunk, Random& random, HardText text) {
    chunk.clear();
    chunk.push_back('\0');  // no near miss joins the previous chunk's end into a marker
    while (text != HardText::Binary && chunk.size() < (1u << 20))
        AppendAttributes(chunk, random, text == HardText::LookAlikes);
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
        for (const char* name : kMarkerNames) {
            const std::size_t length = std::strlen(name);
            if (length <= at && strncasecmp(chunk.data() + at - length, name, length) == 0) chunk[at + 1] = 'q';
        }
    }
}

void RealisticTrack(std::vector<char>& track, std::size_t size, std::size_t attributes, Random& random) {
    // Binary data made once and taken from at random places: making it anew
    // for each of many small tracks would take longer than timing them.
    static const std::vector<char> binary = [&] {
        std::vector<char> made, chunk;
        while (made.size() < (8u << 20)) {
            NextHardChunk(chunk, random, HardText::Binary);
            made.insert(made.end(), chunk.begin(), chunk.end());
        }
        return made;
    }();
    track.clear();
    while (track.size() < size) {
        const std::size_t from = random.Below(binary.size());
        const std::size_t take = std::min(binary.size() - from, size - track.size());
        track.insert(track.end(), binary.begin() + static_cast<std::ptrdiff_t>(from),
                     binary.begin() + static_cast<std::ptrdiff_t>(from + take));
        track.push_back('\0');  // no two pieces join into a marker
    }
    track.resize(size);
    // Each with a NUL before it, so that no byte before joins its name into a marker's.
    const auto put = [&](std::size_t at, const std::string& text) {
        if (at + text.size() + 1 < track.size()) {
            track[at] = '\0';
            std::memcpy(track.data() + at + 1, text.data(), text.size());
        }
    };
    for (std::size_t n = 0; n < attributes; ++n) {
        std::string attribute = kAttributeNames[random.Below(sizeof kAttributeNames / sizeof *kAttributeNames)];
        attribute += "=\"" + std::to_string(random.Below(1000)) + "\"";
        put(random.Below(size), attribute);
    }
    const char* const values[] = {"1", "0", "1", "1", "6"};
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t at = k == 4 ? size - 64 : size / 2 + size * k / 10 + random.Below(size / 20 + 1);
        put(at, std::string(kMarkerNames[k]) + "=\"" + values[k] + "\"");
    }
}

}  // namespace kesp::bench
