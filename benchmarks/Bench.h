/// The harness of `make bench`. Every figure is a ratio of two measurements made in the same run.
///
///     BENCHMARK(Mix) { Report("mix of 32 tracks / sox -m", ours, theirs, Target::AtMost(1.0 / 3)); }
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace brevasco::bench {

struct Target {
    static Target AtMost(double ratio) { return {ratio, true}; }
    static Target AtLeast(double ratio) { return {ratio, false}; }

    double ratio;
    bool isUpperBound;
};

/// Prints one line: the name, both values, `ours` ÷ `reference`, the target, and "ok" or "short".
void Report(const std::string& name, double ours, double reference, Target target, const std::string& unit = "s");

/// The least wall-clock time of several runs, in seconds.
double Seconds(const std::function<void()>& work, int runs = 3);

/// The least times of `ours` and of `reference`, run in turns so that a burst of other work on the machine cannot
/// fall on one side only. For short timings whose ratio is the figure.
std::pair<double, double> SecondsInTurns(const std::function<void()>& ours, const std::function<void()>& reference,
                                         int rounds = 7);

/// The peak resident memory of `work`, in kB.
long PeakMemory(const std::function<void()>& work);

/// A streaming command timed on ten minutes (the best of three) against `reference`, a sox command on the same
/// material, and its peak memory on ten minutes against one. `once(true)` runs it on ten minutes, `once(false)` on
/// one, and answers the seconds it took.
void ReportStreaming(const std::string& timeName, const std::string& memoryName,
                     const std::function<double(bool)>& once, const std::string& reference);

/// An empty folder for the running benchmark's material, with a final '/'. It is removed afterwards.
std::string Folder();
std::wstring FolderW();

/// Runs a shell command in that folder.
void Run(const std::string& command);

/// Ends the benchmark as failed: a figure is worthless if the work was not done.
void Require(bool condition, const std::string& what);

bool Register(const char* name, void (*run)());

}  // namespace brevasco::bench

#define BENCHMARK(name)                                                                       \
    static void Benchmark##name();                                                            \
    static const bool registered##name = ::brevasco::bench::Register(#name, Benchmark##name); \
    static void Benchmark##name()
