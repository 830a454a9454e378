// The example host, run as a user runs it, and its mix compared with what sox makes of the same files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

struct Outcome {
    int status = -1;
    std::string errors;  ///< What it wrote to standard error.
};

/// Runs mixdown in the test's folder, with standard error into a file (so, not on a terminal).
Outcome Mixdown(const std::string& arguments, const std::string& prefix = {}) {
    const std::string errors = TestPath("errors.txt");
    const std::string command =
        "cd '" + TestFolder() + "' && " + prefix + "'" MIXDOWN "' " + arguments + " 2>'" + errors + "' </dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadBytes(Wide(errors))};
}

/// A stereo 16-bit file of two tones at 44,100 Hz, made by sox.
void Tones(const std::string& name, int64_t frames, int left, int right) {
    RunTool("sox -r 44100 -c 2 -n -b 16 " + name + " synth " + std::to_string(frames) + "s sine " +
            std::to_string(left) + " sine " + std::to_string(right) + " gain -8");
}

/// The interleaved 16-bit samples of a file, as sox reads them.
std::vector<int16_t> Samples(const std::string& name) {
    RunTool("sox " + name + " -t raw -e signed -b 16 samples.raw");
    const std::string bytes = ReadBytes(TestPathW("samples.raw"));
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST(Mixdown, TheMixOfTwoFilesIsWhatSoxMixes) {
    // Lengths that are no whole number of 100 ns units; the second file ends after the first.
    Tones("a.flac", 88'203, 440, 660);
    Tones("b.wav", 50'001, 550, 330);
    const Outcome run = Mixdown("-o out.wav a.flac b.wav@1.5");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");

    // Each input at full level (sox -m halves both by default), without dither.
    RunTool("sox b.wav later.wav pad 1.5");
    RunTool("sox -m -v 1 a.flac -v 1 later.wav -D expected.wav");
    EXPECT_EQ(RunTool("soxi -c out.wav; soxi -r out.wav; soxi -b out.wav"), "2\n44100\n16\n");
    const std::vector<int16_t> expected = Samples("expected.wav");
    const std::vector<int16_t> mixed = Samples("out.wav");
    ASSERT_EQ(expected.size(), 2u * (66'150 + 50'001));
    ASSERT_EQ(mixed.size(), expected.size());
    size_t beyond = 0;
    for (size_t i = 0; i < mixed.size(); ++i)
        beyond += std::abs(mixed[i] - expected[i]) > 1;
    EXPECT_EQ(beyond, 0u);
}

TEST(Mixdown, AFailureIsOneLineThatNamesTheFileAndTheCause) {
    Tones("a.wav", 4'410, 440, 660);
    WriteBytes(TestPathW("notes.txt"), "not audio\n");
    struct Case {
        const char* arguments;
        const char* line;
        int status;
    };
    for (const Case& each : {
             Case{"-o out.wav a.wav missing.flac", "mixdown: missing.flac: No such file or directory\n", 1},
             Case{"-o out.wav notes.txt",
                  "mixdown: notes.txt: not a media file with 1, 2, 4, 6 or 8 channels of "
                  "audio\n",
                  1},
             Case{"-o out.xyz a.wav", "mixdown: out.xyz: name it .wav, .flac, .mp3, .m4a or .ogg\n", 1},
             Case{"-o gone/out.wav a.wav", "mixdown: gone/out.wav: its folder does not exist\n", 1},
             Case{"--bits 12 a.wav", "mixdown: --bits 12: give 8, 16, 24 or 32\n", 2},
             Case{"-o out.wav", "mixdown: no input given (see --help)\n", 2},
         }) {
        SCOPED_TRACE(each.arguments);
        const Outcome run = Mixdown(each.arguments);
        EXPECT_EQ(run.status, each.status);
        EXPECT_EQ(run.errors, each.line);
        EXPECT_FALSE(std::filesystem::exists(TestPath("out.wav")));
    }
}

TEST(Mixdown, ASavedProjectMovedWithoutItsInputsMixesTheSameSamples) {
    std::filesystem::create_directories(TestPath("in"));
    std::filesystem::create_directories(TestPath("project"));
    Tones("in/a.flac", 30'000, 440, 660);
    Tones("in/b.wav", 20'001, 550, 330);
    const Outcome saved = Mixdown("--rate 48000 --bits 24 -o first.wav --save project/song.xml in/a.flac in/b.wav@0.5");
    ASSERT_EQ(saved.status, 0) << saved.errors;
    EXPECT_EQ(saved.errors, "");
    EXPECT_TRUE(std::filesystem::is_regular_file(TestPath("project/song.xml")));
    EXPECT_TRUE(std::filesystem::is_regular_file(TestPath("project/a.flac")));

    std::filesystem::rename(TestPath("project"), TestPath("moved"));
    std::filesystem::remove_all(TestPath("in"));
    // The project keeps its format: 48,000 Hz and 24 bits without asking again.
    const Outcome opened = Mixdown("-o second.wav --open moved/song.xml");
    ASSERT_EQ(opened.status, 0) << opened.errors;
    EXPECT_EQ(opened.errors, "");
    EXPECT_EQ(RunTool("soxi -r second.wav; soxi -b second.wav"), "48000\n24\n");
    // As floats, which sox reads without dither.
    RunTool("sox first.wav -t f32 first.raw && sox second.wav -t f32 second.raw");
    const std::string first = ReadBytes(TestPathW("first.raw"));
    EXPECT_GT(first.size(), 4u * 2 * (24'000 + 20'001 * 48'000 / 44'100));  // b ends 0.5 s in plus its length
    EXPECT_TRUE(ReadBytes(TestPathW("second.raw")) == first);

    const Outcome both = Mixdown("-o third.wav --open moved/song.xml first.wav");
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(both.errors, "mixdown: give inputs or --open, not both\n");
    const Outcome missing = Mixdown("-o third.wav --open gone.xml");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.errors, "mixdown: gone.xml: No such file or directory\n");
}

TEST(Mixdown, CtrlCStopsPlaybackAtOnce) {
    // Twenty seconds of playback, interrupted after two (or, on a slow machine, during the import).
    Tones("long.wav", 20 * 44'100, 440, 660);
    const Outcome run = Mixdown("--play long.wav", "timeout --preserve-status -s INT 2 ");
    EXPECT_EQ(run.status, 130);
    EXPECT_NE(run.errors.find("interrupted\n"), std::string::npos) << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1);
}

}  // namespace
}  // namespace brevasco::test
