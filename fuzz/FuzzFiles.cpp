/*
 * Creates the scratch directory and its path on the first call and reuses both for each later
 * input.
 */
#include "FuzzFiles.h"

#include <cstdlib>
#include <memory>

#include "TrackFixtures.h"

namespace kesp::fuzz {

const std::string& WriteScratchFile(const std::string& contents) {
    static const auto dir = std::make_unique<testing::TempDir>();  // removed at exit
    static const std::string path = *dir / "fuzz.trk";
    testing::WriteFile(path, contents);
    return path;
}

}  // namespace kesp::fuzz
