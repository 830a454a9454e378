// The second example host's command line, run as a user runs it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

TEST(Arrange, HelpAskedForIsNoErrorAndAWrongCommandLineIs) {
    struct Case {
        const char* arguments;
        int status;
        bool usageOnStdout;
    };
    for (const Case& each : {
             Case{"--help", 0, true},
             Case{"-h", 0, true},
             Case{"--plugin x.so --help", 0, true},
             Case{"", 2, false},
             Case{"--bogus out a.wav b.mp3 c.flac", 2, false},
             Case{"out a.wav", 2, false},
             Case{"out a.wav b.mp3 c.flac --plugin", 2, false},
         }) {
        SCOPED_TRACE(each.arguments);
        const std::string out = TestPath("out.txt");
        const std::string errors = TestPath("errors.txt");
        // The arguments stay outside the quotes so that the shell splits them into words.
        const std::string command = "cd '" + TestFolder() + "' && '" ARRANGE "' " + each.arguments + " >'" + out +
                                    "' 2>'" + errors + "' </dev/null";
        // std::system gives a wait status, so WEXITSTATUS means something only once WIFEXITED
        // holds.
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), each.status);
        const std::string printed = ReadBytes(Wide(out));
        const std::string complained = ReadBytes(Wide(errors));
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ((each.usageOnStdout ? printed : complained).rfind("usage: arrange ", 0), 0u);
        EXPECT_TRUE((each.usageOnStdout ? complained : printed).empty());
    }
}

}  // namespace
}  // namespace brevasco::test
