// Windows without a display: every answer is "none", and nothing waits or ends the process.
#include <gtest/gtest.h>

#include "platform/NativeWindow.h"
#include "tests/support/DisplayServer.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

TEST(NativeWindow, WithoutADisplayThereIsNoWindow) {
    const ScopedEnvironment noDisplay("DISPLAY", nullptr);
    EXPECT_FALSE(HasDisplay());
    EXPECT_EQ(TopChildWindow(0x400001), 0u);
    EXPECT_FALSE(MoveWindow(0x400001, 0, 0, 100, 100));
}

TEST(NativeWindow, AnUnknownWindowOnlyFailsTheCall) {
    TestDisplayServer server;
    ASSERT_TRUE(server.IsReady());
    ASSERT_TRUE(HasDisplay());
    EXPECT_EQ(TopChildWindow(0x7654321), 0u);
    EXPECT_FALSE(MoveWindow(0x7654321, 0, 0, 100, 100));
    EXPECT_FALSE(MoveWindow(0, 0, 0, 100, 100));
}

}  // namespace
}  // namespace brevasco::test
