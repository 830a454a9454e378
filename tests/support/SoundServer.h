/// A real sound server for the tests that play or record through one, private to the test that starts it.
#pragma once

#include <spawn.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/TestFolder.h"

namespace brevasco {
class IBrevasco;
}

namespace brevasco::test {

/// A program that the test starts and ends itself. Its standard output goes to a file, its errors nowhere.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments, const std::string& output = "/dev/null");
    /// With its standard output into a pipe, whose reading end `Output` gives, and its errors on the test's own.
    struct PipedOutput {};
    ChildProcess(std::vector<std::string> arguments, PipedOutput);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    bool Started() const { return m_pid > 0; }
    int Output() const { return m_output; }
    /// Waits for the program to end by itself, and answers its exit status (-1 when it did not run or end).
    int Wait();
    /// Asks the program to end, and waits for it.
    void End();
    /// Kills the program at once, and waits for it. Answers its exit status if it had ended by itself, else -1.
    int Kill();

private:
    void Spawn(std::vector<std::string>& arguments, const posix_spawn_file_actions_t& actions);

    int m_pid = -1;
    int m_output = -1;
};

/// A sound server with one null sink, "loop", whose monitor, "loop.monitor", gives back what is played into it.
/// While it lives, the process talks to it alone: its runtime folder lies in the test's folder.
class TestSoundServer {
public:
    TestSoundServer();
    ~TestSoundServer();

    /// Whether the server came up.
    bool IsReady() const { return m_ready; }
    /// Plays a sound file into the null sink, and returns when all of it has been played.
    bool Play(const std::string& path);
    /// Ends the server, as if it had gone away.
    void End() { m_process.End(); }

private:
    ScopedEnvironment m_runtime;
    ScopedEnvironment m_home;
    ScopedEnvironment m_server;
    ChildProcess m_process;
    bool m_ready = false;
};

/// The number by which the engine's recorder knows the monitor of the server's sink, after looking for inputs again;
/// 0 when it finds none.
uint32_t FindMonitorInput(IBrevasco& engine);

/// Writes a stereo 16-bit file of a 1 kHz sine at half of full scale, 48 kHz, `seconds` long, into the test's folder
/// under `name`, for playing into the server; answers its path.
std::string WriteHalfScaleTone(const std::string& name, double seconds);

/// Checks that `heard` (one channel at 48 kHz) is the tone of `WriteHalfScaleTone`: far more energy at 1 kHz than at
/// 3 kHz, and a peak of half of full scale.
void ExpectHalfScaleTone(const std::vector<float>& heard);

/// Standard error of the process, while it lives, goes to a file.
class CapturedStandardError {
public:
    CapturedStandardError();
    ~CapturedStandardError();

    /// Ends the capture and gives what was written.
    std::string Text();

private:
    void Restore();

    std::string m_path;
    int m_saved = -1;
};

}  // namespace brevasco::test
