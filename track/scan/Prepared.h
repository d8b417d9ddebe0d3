// A set of patterns made ready for searching: its search tables, built once
// per process for each set and case rule, and the room a search's window
// must give them. Kept apart from SearchTables.h, which the kernels include
// built for their own instruction sets.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scan/SearchTables.h"

namespace kesp::scan {

// Readable bytes after a block: the kernels read whole vectors, and up to
// four 64-byte steps at a time. What lies there never counts, NUL or bytes of
// an earlier, longer block: a candidate is where a pattern's last byte would
// be, and only those before the block's end are verified.
constexpr std::size_t kPadding = 256;

inline std::size_t RoundUp(std::size_t value, std::size_t to) { return (value + to - 1) / to * to; }

// A set of patterns made ready for searching. Built once for each set and
// case rule, it is only read after, by any number of searches on any thread.
struct Prepared {
    std::vector<std::string> given;     // the patterns as given, to tell one set from another
    bool matchCase = false;
    std::vector<std::string> patterns;  // cut at a NUL byte, folded unless matching case
    std::vector<int> active;            // indices of the non-empty patterns
    SearchTables tables;                // points into `patterns`, so a Prepared never moves
    std::size_t carryCapacity = 0;      // the longest pattern's length less one
    std::size_t front = 0;              // window offset where each block is placed

    Prepared(const std::vector<std::string_view>& patternsGiven, bool matchCaseGiven);
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    bool Serves(const std::vector<std::string_view>& wanted, bool wantedMatchCase) const {
        return wantedMatchCase == matchCase && std::equal(wanted.begin(), wanted.end(), given.begin(), given.end());
    }
};

// The set prepared for `patterns` and `matchCase`, made now where none was.
// A search holds its set for as long as it runs.
std::shared_ptr<const Prepared> PreparedFor(const std::vector<std::string_view>& patterns, bool matchCase);

}  // namespace kesp::scan
