/*
 * Checks that a setting is found in the machine-wide configuration folder when the user's has
 * none, and when a changed file is noticed.
 */
#include "core/BoolReg.h"

#include <gtest/gtest.h>

#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

TEST(BoolReg, FindsAMachineSettingAndRereadsOnlyIfAskedTo) {
    const std::wstring machine = MakeTestFolder("machine/brevasco") + L"settings.conf";
    const ScopedEnvironment user("XDG_CONFIG_HOME", TestPath("user").c_str());
    const ScopedEnvironment dirs("XDG_CONFIG_DIRS", TestPath("machine").c_str());
    BoolReg missing("DumpEffect", true);
    EXPECT_FALSE(missing.Read());
    EXPECT_EQ(missing.Get(), 0u);

    WriteBytes(machine, "DumpEffect=5\n");
    BoolReg everyTime("DumpEffect", true);
    BoolReg once("DumpEffect", false);
    // This first read fixes the value 5 for `once`, so it has to come before the file changes to
    // 0.
    EXPECT_TRUE(once.Read());
    EXPECT_EQ(everyTime.Get(), 5u);
    WriteBytes(machine, "DumpEffect=0\n");
    EXPECT_EQ(everyTime.Get(), 0u);
    EXPECT_EQ(once.Get(), 5u);
}

}  // namespace
}  // namespace brevasco::test
