/// A virtual display for the tests that show windows, private to the test that starts it.
#pragma once

#include <memory>
#include <string>

#include "tests/support/SoundServer.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {

/// A virtual X server on a display number of its own choosing. While it lives, DISPLAY names it.
class TestDisplayServer {
public:
    TestDisplayServer();
    ~TestDisplayServer();
    TestDisplayServer(const TestDisplayServer&) = delete;
    TestDisplayServer& operator=(const TestDisplayServer&) = delete;

    /// Whether the server came up.
    bool IsReady() const { return !m_display.empty(); }
    /// Such as ":5".
    const std::string& Display() const { return m_display; }

private:
    std::string m_output;
    ChildProcess m_process;
    std::string m_display;
    std::unique_ptr<ScopedEnvironment> m_environment;
};

}  // namespace brevasco::test
