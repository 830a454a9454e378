/*
 * Runs a private PulseAudio server as a child process and gives tests what they need to play a
 * known tone into it and check what comes back. ChildProcess holds one process id and clears it
 * once the process has been waited for, so ending it again does nothing. TestSoundServer points
 * the environment into the test's folder first, then spawns the server, which inherits it, and
 * polls for the socket. CapturedStandardError swaps descriptor 2 of the whole process and puts it
 * back once.
 */
#include "tests/support/SoundServer.h"

#include <brevasco/IBrevasco.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/support/Signals.h"

extern char** environ;

/// The sound server's client library keeps a few blocks for the life of the process. Once a server has been seen, the
/// audio library keeps its device list after the server has gone, and leaks the handle of each stream that then fails
/// to open on it. The Vorbis encoder never frees a block of each set-up for 5.1 channels, as also when FFmpeg's own
/// tool encodes such a file.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    // LeakSanitizer ignores a leak when a frame of its allocation stack matches one of these
    // patterns by function, source file or module.
    return "leak:libpulse.so\n"
           "leak:RtApiPulse::probeDeviceOpen\n"
           "leak:vorbis_encode_setup_init\n";
}

namespace brevasco::test {
namespace {

std::string RuntimeFolder() {
    // The path keeps its final '/', which the socket path in TestSoundServer's constructor relies
    // on.
    const std::string folder = Narrow(MakeTestFolder("sound-server"));
    chmod(folder.c_str(), 0700);
    return folder;
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> arguments, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Spawn(arguments, actions);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::ChildProcess(std::vector<std::string> arguments, PipedOutput) {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copy on descriptor 1 survives the exec, while both original ends carry O_CLOEXEC and
    // close in the program.
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    Spawn(arguments, actions);
    posix_spawn_file_actions_destroy(&actions);
    // As long as the test held a writing end itself, a reader of `m_output` would never see end of
    // file.
    close(ends[1]);
    m_output = ends[0];
}

void ChildProcess::Spawn(std::vector<std::string>& arguments, const posix_spawn_file_actions_t& actions) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    // The array must end in null. Its pointers refer to the strings in `arguments`, which outlive
    // the call.
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The program is looked up in PATH and gets the environment as it stands now, changes by
    // ScopedEnvironment included. On failure `m_pid` stays -1, so Started() answers false.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        m_pid = pid;
}

ChildProcess::~ChildProcess() {
    End();
    if (m_output >= 0)
        close(m_output);
}

int ChildProcess::Wait() {
    if (m_pid <= 0)
        return -1;
    int status = 0;
    const bool ended = waitpid(m_pid, &status, 0) == m_pid;
    // Once waited for, the id may be given to another process, so it must not be signalled again.
    m_pid = -1;
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::End() {
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    Wait();
}

int ChildProcess::Kill() {
    if (m_pid <= 0)
        return -1;
    kill(m_pid, SIGKILL);
    return Wait();
}

// Members are initialised in the order of their declaration, and that order matters: `m_runtime`
// sets XDG_RUNTIME_DIR, `m_home` reads it back for HOME, `m_server` removes PULSE_SERVER, and only
// then does `m_process` spawn the server with that environment.
TestSoundServer::TestSoundServer()
    : m_runtime("XDG_RUNTIME_DIR", RuntimeFolder().c_str()),
      m_home("HOME", std::getenv("XDG_RUNTIME_DIR")),
      m_server("PULSE_SERVER", nullptr),
      // The sink is loaded before the socket appears, so that a server whose socket is there has its sink too.
      m_process({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "-L",
                 "module-null-sink sink_name=loop format=float32le", "-L", "module-native-protocol-unix"}) {
    const std::string socket = std::string(std::getenv("XDG_RUNTIME_DIR")) + "pulse/native";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A failed spawn ends the loop at once; otherwise the socket has 30 seconds to appear.
    while (m_process.Started() && !std::filesystem::exists(socket) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m_ready = m_process.Started() && std::filesystem::exists(socket);
}

// The server ends before the members are destroyed, so it is gone by the time the environment gets
// its former values back.
TestSoundServer::~TestSoundServer() {
    m_process.End();
}

bool TestSoundServer::Play(const std::string& path) {
    ChildProcess player({"paplay", "-d", "loop", path});
    return player.Wait() == 0;
}

CapturedStandardError::CapturedStandardError() : m_path(TestPath("stderr.txt")) {
    std::fflush(stderr);
    m_saved = dup(2);
    const int file = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 now holds the file open by itself, so `file` can be closed.
    dup2(file, 2);
    close(file);
}

CapturedStandardError::~CapturedStandardError() {
    Restore();
}

std::string CapturedStandardError::Text() {
    Restore();
    return ReadBytes(Wide(m_path));
}

void CapturedStandardError::Restore() {
    // Text() and the destructor both come here; the second call finds -1 and leaves descriptor 2
    // alone.
    if (m_saved < 0)
        return;
    // Flushed while descriptor 2 still leads to the file, so that buffered text lands in the
    // capture.
    std::fflush(stderr);
    dup2(m_saved, 2);
    close(m_saved);
    m_saved = -1;
}

uint32_t FindMonitorInput(IBrevasco& engine) {
    engine.ForwardRecorder0(0, 0, 0);
    uint32_t devices = 0;
    if (engine.ForwardRecorder1(&devices, 0, 0) != S_OK)
        return 0;
    uint32_t monitor = 0;
    // Devices count from 1, which leaves 0 free to mean none. If several names match, the last one
    // wins.
    for (uint32_t device = 1; device <= devices; ++device) {
        RecordDeviceInfo info;
        if (engine.ForwardRecorder2(&info, device, 0) == S_OK &&
            std::wstring(info.szName).find(L"Monitor") != std::wstring::npos)
            monitor = device;
    }
    return monitor;
}

std::string WriteHalfScaleTone(const std::string& name, double seconds) {
    const std::string path = TestPath(name);
    char length[32];
    // to_chars writes no terminating null, hence the string built from `length` to `end`. It also
    // ignores the locale: 1.5 is "1.5" even where the decimal sign is a comma.
    const auto end = std::to_chars(length, length + sizeof length, seconds).ptr;
    RunTool("sox -n -r 48000 -c 2 -b 16 '" + path + "' synth " + std::string(length, end) + " sine 1000 vol 0.5");
    return path;
}

void ExpectHalfScaleTone(const std::vector<float>& heard) {
    // Silence or an empty recording fails here, since 0 is not greater than 0. The peak below must
    // lie between 0.48 and 0.52.
    EXPECT_GT(Energy(heard, 1'000, 48'000), 1'000 * Energy(heard, 3'000, 48'000));
    float peak = 0;
    for (const float sample : heard)
        peak = std::max(peak, std::abs(sample));
    EXPECT_NEAR(peak, 0.5f, 0.02f);
}

}  // namespace brevasco::test
