#include <gtest/gtest.h>

#include "components/media/IAudioOutput.h"
#include "components/media/IMediaEngine.h"
#include "components/media/MediaMessage.h"
#include "tests/components/media/TestKernel.h"
#include "tests/support/TestFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>

extern char** environ;

/// The sound server's client library keeps a few blocks for the life of the process.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libpulse.so\n";
}

namespace brevasco {
namespace {

using namespace test;
using namespace std::chrono_literals;

/// A program that the test starts and ends itself, its output going to a file.
class Process {
public:
    Process(std::vector<std::string> arguments, const std::string& output) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    Process(const Process&) = delete;
    ~Process() { End(); }

    bool Started() const { return m_pid > 0; }

    void End() {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};

template <class Predicate>
bool WaitFor(Predicate done) {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

/// Standard error of the process, while it lives, goes to a file.
class CapturedErrors {
public:
    CapturedErrors() : m_path(TestPath("stderr.txt")) {
        fflush(stderr);
        m_saved = dup(2);
        const int file = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, 2);
        close(file);
    }
    ~CapturedErrors() { Restore(); }

    std::string Text() {
        Restore();
        return ReadBytes(Wide(m_path));
    }

private:
    void Restore() {
        if (m_saved < 0)
            return;
        fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }

    std::string m_path;
    int m_saved = -1;
};

double Energy(const std::vector<float>& samples, size_t channels, double frequency, double rate) {
    const double k = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
    double s1 = 0;
    double s2 = 0;
    for (size_t i = 0; i < samples.size(); i += channels) {
        const double s = samples[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return s1 * s1 + s2 * s2 - k * s1 * s2;
}

struct NullFeed final : IAudioFeed {
    size_t Fill(float* out, size_t frames, size_t) override {
        std::fill(out, out + frames * 2, 0.0f);
        return 0;
    }
    bool IsPlaying() const override { return false; }
};

TEST(DeviceOutput, FindsNoServerQuietly) {
    const std::string runtime = Narrow(MakeTestFolder("empty-runtime"));
    const ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
    const ScopedEnvironment server("PULSE_SERVER", (runtime + "none").c_str());
    CapturedErrors errors;
    std::unique_ptr<IAudioOutput> output = MakeBuiltInComponent<IAudioOutput>();
    NullFeed feed;
    const std::optional<FrameLayout> layout = output->Open(L"", {2, 48'000}, feed);
    output->Close();
    output->GetDevices();
    EXPECT_EQ(errors.Text(), "");
    // A machine with a sound card may still open one; without, nothing opens.
    if (!std::filesystem::exists("/dev/snd")) {
        EXPECT_FALSE(layout);
    }
}

TEST(DeviceOutput, PlaysThroughASoundServer) {
    const std::string runtime = Narrow(MakeTestFolder("runtime"));
    chmod(runtime.c_str(), 0700);
    const ScopedEnvironment runtimeDir("XDG_RUNTIME_DIR", runtime.c_str());
    const ScopedEnvironment home("HOME", runtime.c_str());
    const ScopedEnvironment server("PULSE_SERVER", nullptr);
    Process pulse({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L", "module-native-protocol-unix",
                   "-L", "module-null-sink sink_name=loop format=float32le"},
                  TestPath("pulse.log"));
    ASSERT_TRUE(pulse.Started());
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(runtime + "pulse/native"); }));
    const std::string recording = TestPath("heard.f32");
    Process listener({"parec", "-d", "loop.monitor", "--format=float32le", "--rate=48000", "--channels=2", "--raw",
                      "--latency-msec=20"},
                     recording);
    ASSERT_TRUE(listener.Started());
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(recording); }));

    TestKernel kernel(48'000, 2, 48'000);
    kernel.sine = true;
    std::unique_ptr<IMediaEngine> engine = MakeBuiltInComponent<IMediaEngine>();
    std::atomic<int> ends = 0;
    engine->SetMessageHandler([&](uint32_t message) { ends += message == WM_SFT_END_OF_PLAY ? 1 : 0; });
    engine->SetPullSource(&kernel);
    engine->Open();
    engine->Seek(0);
    ASSERT_EQ(engine->Run(), S_OK);
    ASSERT_TRUE(WaitFor([&] { return ends == 1; }));
    std::this_thread::sleep_for(200ms);
    engine->Stop();
    engine->Close();
    engine->ShutDown();
    listener.End();
    pulse.End();

    const std::vector<float> heard = ReadFloats(Wide(recording));
    ASSERT_GT(heard.size(), 48'000u);
    EXPECT_GT(Energy(heard, 2, 1'000, 48'000), 1'000 * Energy(heard, 2, 3'000, 48'000));
    size_t loud = 0;
    for (size_t i = 0; i < heard.size(); i += 2)
        loud += std::abs(heard[i]) > 0.1f ? 1 : 0;
    // Most of the second of sound arrived.
    EXPECT_GT(loud, 48'000u * 6 / 10);
}

}  // namespace
}  // namespace brevasco
