// A missing track is told from a missing folder by whether the folder that
// would hold it exists: the root, the working directory and, on Windows, a
// drive's root or working directory are folders too, however the name is
// cut.
#include <gtest/gtest.h>

#include "TrackFixtures.h"
#include "kesp/File.h"

namespace kesp {
namespace {

TEST(ParentDirectory, IsFoundWhereverTheNameCutsIt) {
    testing::TempDir dir;
    testing::WriteFile(dir / "file", "x");
    struct Case {
        std::string path;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"x.trk", true},  // the working directory
        {"/x.trk", true},
        {dir / "x.trk", true},
        {dir / "no/x.trk", false},
        {dir / "file/x.trk", false},  // a file, not a folder
#ifdef _WIN32
        {dir.path() + "\\x.trk", true},
        {dir.path() + "\\no\\x.trk", false},
        {"C:\\x.trk", true},
        {"C:x.trk", true},  // the drive's working directory
#endif
    };
    for (const Case& c : cases) EXPECT_EQ(sys::ParentDirectoryExists(c.path), c.exists) << c.path;
}

}  // namespace
}  // namespace kesp
