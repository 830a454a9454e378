#include "tests/support/DisplayServer.h"

#include <chrono>
#include <fstream>
#include <thread>

namespace brevasco::test {

// The server writes the display number it took, and a line feed, to standard output once it accepts clients.
TestDisplayServer::TestDisplayServer()
    : m_output(TestPath("display.txt")),
      m_process({"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ac"}, m_output) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_process.Started() && std::chrono::steady_clock::now() < limit) {
        std::ifstream output(m_output);
        std::string number;
        if (std::getline(output, number) && !output.eof() && !number.empty()) {
            m_display = ":" + number;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (IsReady())
        m_environment = std::make_unique<ScopedEnvironment>("DISPLAY", m_display.c_str());
}

TestDisplayServer::~TestDisplayServer() {
    m_environment.reset();
    m_process.End();
}

}  // namespace brevasco::test
