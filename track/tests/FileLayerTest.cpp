// Failures injected into the file layer reach the caller as errors, leave no
// descriptor open and never leave a half-written value behind.
#include <gtest/gtest.h>

#include "FileError.h"
#include "OptionFields.h"
#include "TrackFixtures.h"
#include "sys/Faults.h"

namespace kesp {
namespace {

using sys::faults::Call;
using sys::faults::Fault;

TEST(FileLayer, AFailedWriteStepIsReportedAndLeavesNoDescriptor) {
    struct Case {
        Call call;
        long nth;
        bool valueMayHaveChanged;
    };
    const Case cases[] = {
        {Call::Open, 1, false}, {Call::Stat, 1, false}, {Call::Lock, 1, false}, {Call::Seek, 1, false},
        {Call::Read, 1, false}, {Call::Seek, 2, false}, {Call::Write, 1, false}, {Call::Sync, 1, true},
        {Call::Close, 1, true},
    };
    testing::TempDir dir;
    const std::string path = dir / "t.trk";
    const std::string before = "xExternalLabels=\"1\"y";
    for (const Case& c : cases) {
        testing::WriteFile(path, before);
        const int descriptors = testing::OpenDescriptorCount();
        sys::faults::Arm(c.nth, Fault::Fail, EIO, c.call);
        EXPECT_THROW(SetOption(path, 17, false, "ExternalLabels=\""), FileError)
            << static_cast<int>(c.call) << "#" << c.nth;
        EXPECT_TRUE(sys::faults::Fired());
        sys::faults::Disarm();
        EXPECT_EQ(testing::OpenDescriptorCount(), descriptors);
        const std::string after = testing::ReadFile(path);
        EXPECT_TRUE(after == before || (c.valueMayHaveChanged && after == "xExternalLabels=\"0\"y")) << after;
    }
}

TEST(FileLayer, ReadFailuresAreErrorsNotValues) {
    testing::TempDir dir;
    const std::string path = dir / "t.trk";
    testing::WriteFile(path, "ExternalLabels=\"1\"");
    for (Call call : {Call::Seek, Call::Read}) {
        sys::faults::Arm(1, Fault::Fail, EIO, call);
        try {
            GetOption(path, 16);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(std::string(error.what()), "I/O error 5");
        }
    }
    sys::faults::Disarm();
}

}  // namespace
}  // namespace kesp
