/*
 * Checks that a setting comes from the environment first, then the user's file, then the
 * machine's, with nullopt where none has it.
 */
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

TEST(Settings, TheEnvironmentHoldsOverTheUserAndTheUserOverTheMachine) {
    WriteBytes(MakeTestFolder("user/brevasco") + L"settings.conf", "# comment\nA=2\n B = 0 \r\nC=oops\n");
    WriteBytes(MakeTestFolder("machine/brevasco") + L"settings.conf", "A=3\nB=3\nC=3");
    const ScopedEnvironment user("XDG_CONFIG_HOME", TestPath("user").c_str());
    const ScopedEnvironment machine("XDG_CONFIG_DIRS", ("/nowhere:" + TestPath("machine")).c_str());
    const ScopedEnvironment variable("BREVASCO_A", "1");
    EXPECT_EQ(ReadSetting("A"), 1u);
    EXPECT_EQ(ReadSetting("B"), 0u);
    // The user's "oops" is no number, so the machine's 3 counts, though its line has no newline.
    EXPECT_EQ(ReadSetting("C"), 3u);
    EXPECT_EQ(ReadSetting("D"), std::nullopt);
}

}  // namespace
}  // namespace brevasco::test
