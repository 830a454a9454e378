/*
 * Collects the benchmarks by name before main starts, then runs the chosen ones in turn, each in
 * its own temporary folder, and prints a line for each figure. Register fills the map behind
 * Benchmarks(); main walks it and hands the entries to RunInFreshFolder, which sets g_folder for
 * Folder, FolderW and Run. A failed Require travels as an exception up to RunInFreshFolder, so one
 * broken benchmark does not stop the rest. The current folder is global state, so benchmarks must
 * run one at a time.
 */
#include "benchmarks/Bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <stdexcept>

#include "platform/Text.h"

namespace brevasco::bench {
namespace {

std::string g_folder;

// A function-local static, because Register is called while other source files initialise their
// globals, in an order the language leaves open. The first call builds the map, which iterates in
// name order.
std::map<std::string, void (*)()>& Benchmarks() {
    static std::map<std::string, void (*)()> benchmarks;
    return benchmarks;
}

bool RunInFreshFolder(const std::string& name, void (*run)()) {
    // mkdtemp overwrites the six X's in place, so g_folder holds the real path before run starts.
    g_folder = std::filesystem::temp_directory_path() / "brevasco-bench-XXXXXX";
    bool finished = false;
    try {
        Require(mkdtemp(g_folder.data()) != nullptr, "making a folder");
        run();
        finished = true;
    } catch (const std::exception& error) {
        std::printf("%s failed: %s\n", name.c_str(), error.what());
    }
    // Reached after a failure too, since the catch above ends the exception here.
    std::filesystem::remove_all(g_folder);
    return finished;
}

}  // namespace

void Report(const std::string& name, double ours, double reference, Target target, const std::string& unit) {
    const double ratio = ours / reference;
    // A ratio that is not a number, such as 0 / 0, fails either comparison and prints "short".
    // Missing a target does not change the exit status.
    const bool met = target.isUpperBound ? ratio <= target.ratio : ratio >= target.ratio;
    std::printf("%-66s %10.4g %-3s %10.4g %-3s %8.3f  %s %-6.3g %s\n", name.c_str(), ours, unit.c_str(), reference,
                unit.c_str(), ratio, target.isUpperBound ? "<=" : ">=", target.ratio, met ? "ok" : "short");
    std::fflush(stdout);
}

double Seconds(const std::function<void()>& work, int runs) {
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::pair<double, double> SecondsInTurns(const std::function<void()>& ours, const std::function<void()>& reference,
                                         int rounds) {
    std::pair<double, double> best{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    for (int i = 0; i < rounds; ++i) {
        best.first = std::min(best.first, Seconds(ours, 1));
        best.second = std::min(best.second, Seconds(reference, 1));
    }
    return best;
}

long PeakMemory(const std::function<void()>& work) {
    // Writing 5 resets the kernel's peak counter to the present resident size. The temporary
    // stream closes at the semicolon, so the reset is done before work starts; memory already
    // resident still counts.
    std::ofstream("/proc/self/clear_refs") << "5";
    work();
    std::ifstream status("/proc/self/status");
    // From "VmHWM:    5120 kB", substr(6) leaves the padded number; stol skips the blanks and
    // stops at the unit.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    return 0;
}

void ReportStreaming(const std::string& timeName, const std::string& memoryName,
                     const std::function<double(bool)>& once, const std::string& reference) {
    // once answers its own time, so it can leave its set-up out, which Seconds would count.
    double ours = 1e300;
    for (int run = 0; run < 3; ++run)
        ours = std::min(ours, once(true));
    const double theirs = Seconds([&] { Run(reference); });
    Report(timeName, ours, theirs, Target::AtMost(1.0));

    const long shortPeak = PeakMemory([&] { once(false); });
    const long longPeak = PeakMemory([&] { once(true); });
    Report(memoryName, static_cast<double>(longPeak), static_cast<double>(shortPeak), Target::AtMost(1.2), "kB");
}

std::string Folder() {
    return g_folder + '/';
}

std::wstring FolderW() {
    return FromUtf8(Folder());
}

void Run(const std::string& command) {
    Require(std::system(("cd '" + g_folder + "' && " + command).c_str()) == 0, command);
}

void Require(bool condition, const std::string& what) {
    if (!condition)
        throw std::runtime_error(what);
}

bool Register(const char* name, void (*run)()) {
    // When a name is already taken, emplace keeps the first entry and this answers false.
    return Benchmarks().emplace(name, run).second;
}

}  // namespace brevasco::bench

/// Runs every benchmark, or those whose name contains the argument.
int main(int argc, char** argv) {
    std::printf("%-66s %14s %14s %8s  %s\n", "figure", "ours    ", "reference    ", "ratio", "target");
    // Combined with &=, an earlier failure sticks while the later benchmarks still run.
    bool allFinished = true;
    for (const auto& [name, run] : brevasco::bench::Benchmarks()) {
        if (argc < 2 || name.find(argv[1]) != std::string::npos)
            allFinished &= brevasco::bench::RunInFreshFolder(name, run);
    }
    return allFinished ? EXIT_SUCCESS : EXIT_FAILURE;
}
