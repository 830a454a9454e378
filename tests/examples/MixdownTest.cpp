// The example host, run as a user runs it, and its mix compared with what sox makes of the same files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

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

/// The interleaved samples of a file as 32-bit floats, decoded by ffmpeg, which keeps what lies above full scale.
std::vector<float> Floats(const std::string& name) {
    RunTool("ffmpeg -nostdin -v error -y -i " + name + " -f f32le -c:a pcm_f32le floats.raw");
    return ReadFloats(TestPathW("floats.raw"));
}

TEST(Mixdown, At32BitsTheOrderOfTheInputsDoesNotMatterAndAFloatFileKeepsWhatLiesAboveFullScale) {
    RunTool("sox -r 44100 -n -b 32 -e floating-point a.wav synth 1 sine 440 vol 0.708");
    RunTool("sox a.wav minus.wav vol -1");
    const std::vector<float> a = Floats("a.wav");
    ASSERT_EQ(a.size(), 44'100u);
    for (const char* order : {"a.wav a.wav minus.wav", "a.wav minus.wav a.wav"}) {
        SCOPED_TRACE(order);
        const Outcome run = Mixdown("--bits 32 -o out.wav " + std::string(order));
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(RunTool("soxi -e out.wav 2>/dev/null"), "Floating Point PCM\n");
        const std::vector<float> mixed = Floats("out.wav");
        ASSERT_EQ(mixed.size(), 2 * a.size());
        for (size_t i = 0; i < mixed.size(); ++i)
            ASSERT_NEAR(mixed[i], a[i / 2], 1e-6) << i;
    }

    // Two inputs of peak 0.7: 1.4 in a float file, full scale at most in a 16-bit one.
    RunTool("sox -r 44100 -n -b 32 -e floating-point tone.wav synth 1 sine 440 vol 0.7");
    ASSERT_EQ(Mixdown("--bits 32 -o loud.wav tone.wav tone.wav").status, 0);
    const std::vector<float> loud = Floats("loud.wav");
    EXPECT_NEAR(*std::max_element(loud.begin(), loud.end()), 1.4f, 1e-4);
    EXPECT_NEAR(*std::min_element(loud.begin(), loud.end()), -1.4f, 1e-4);
    ASSERT_EQ(Mixdown("--bits 16 -o loud16.wav tone.wav tone.wav").status, 0);
    const std::vector<int16_t> limited = Samples("loud16.wav");
    EXPECT_EQ(*std::max_element(limited.begin(), limited.end()), 32'767);
    EXPECT_EQ(*std::min_element(limited.begin(), limited.end()), -32'768);
    // Limited, not wrapped round: the samples beside a peak stay near it.
    const auto peak = std::max_element(limited.begin(), limited.end()) - limited.begin();
    EXPECT_GT(limited[static_cast<size_t>(peak) + 2], 30'000);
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
                  "audio at 1,000 to 768,000 Hz\n",
                  1},
             Case{"-o out.xyz a.wav", "mixdown: out.xyz: name it .wav, .flac, .mp3, .m4a or .ogg\n", 1},
             Case{"-o gone/out.wav a.wav", "mixdown: gone/out.wav: its folder does not exist\n", 1},
             Case{"--bits 12 a.wav", "mixdown: --bits 12: give 8, 16, 24 or 32\n", 2},
             Case{"-o out.wav", "mixdown: no input given (see --help)\n", 2},
             // 2^63 units of 100 ns are 922,337,203,685.48 s: no start from there on is a time of the mix.
             Case{"-o out.wav a.wav@1e15",
                  "mixdown: a.wav@1e15: the start is later than a mix can reach "
                  "(922,337,203,685 s)\n",
                  2},
             Case{"-o out.wav a.wav@922337203685.48",
                  "mixdown: a.wav@922337203685.48: the start is later than a mix "
                  "can reach (922,337,203,685 s)\n",
                  2},
             // The start is a time, but the clip's 0.1 s would end past the last one.
             Case{"-o out.wav a.wav@922337203685.4", "mixdown: a.wav: the engine could not place it on a track\n", 1},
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

TEST(Mixdown, ANameIsTheFileItNamesWhateverItsBytes) {
    // A '\' is a character of a name, as are bytes that are no UTF-8: a lone 0xE9, 0xC3 before '(', and 0xFF.
    std::filesystem::create_directories(TestPath("a"));
    Tones("a/b.wav", 4'410, 300, 500);
    Tones("a/c.wav", 4'410, 300, 500);
    const std::string kept = ReadBytes(TestPathW("a/b.wav"));
    for (const auto& [input, output] : {std::pair{"in\\put.wav", "a\\b.wav"},
                                        {"in\xE9.wav", "caf\xE9.wav"},
                                        {"in\xC3(.wav", "out\xC3(.wav"},
                                        {"\xFF.wav", "\xFF\xFF.wav"}}) {
        SCOPED_TRACE(output);
        Tones(std::string("'") + input + "'", 2'205, 440, 660);
        const Outcome run = Mixdown(std::string("-o '") + output + "' '" + input + "'");
        ASSERT_EQ(run.status, 0) << run.errors;
        EXPECT_EQ(run.errors, "");
        ASSERT_TRUE(std::filesystem::is_regular_file(TestPath(output)));
        EXPECT_EQ(Samples(std::string("'") + output + "'"), Samples(std::string("'") + input + "'"));
        std::filesystem::remove(TestPath(output));
    }
    // The file 'a\c.wav' is mixed, and a/c.wav is not; a/b.wav is left as it was.
    Tones("'a\\c.wav'", 2'205, 440, 660);
    const Outcome run = Mixdown("-o mix.wav 'a\\c.wav'");
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(Samples("mix.wav"), Samples("'a\\c.wav'"));
    EXPECT_TRUE(ReadBytes(TestPathW("a/b.wav")) == kept);
    EXPECT_EQ(ReadBytes(TestPathW("a/c.wav")).size(), kept.size());
}

TEST(Mixdown, MediaWithAnAbsurdRateIsRefused) {
    Tones("good.wav", 4'410, 440, 660);
    const std::string good = ReadBytes(TestPathW("good.wav"));
    const size_t format = good.find("fmt ");
    ASSERT_NE(format, std::string::npos);
    for (const uint32_t rate : {8u, 10'000'000u}) {
        SCOPED_TRACE(rate);
        // The rate and the bytes per second that follow it, as a damaged header gives them.
        std::string bad = good;
        const uint32_t fields[] = {rate, rate * 4};
        std::memcpy(&bad[format + 12], fields, sizeof fields);
        WriteBytes(TestPathW("bad.wav"), bad);
        EXPECT_EQ(RunTool("ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 bad.wav"),
                  std::to_string(rate) + "\n");
        const Outcome run = Mixdown("-o out.wav good.wav bad.wav");
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.errors,
                  "mixdown: bad.wav: not a media file with 1, 2, 4, 6 or 8 channels of audio at 1,000 to 768,000 Hz\n");
        EXPECT_FALSE(std::filesystem::exists(TestPath("out.wav")));
    }
}

TEST(Mixdown, AProjectWithAbsurdLengthsIsSavedAgainWithTheAudioItHolds) {
    std::filesystem::create_directories(TestPath("in"));
    std::filesystem::create_directories(TestPath("project"));
    Tones("in/a.wav", 44'100, 440, 660);
    RunTool("sox -r 44100 -c 1 -n -b 16 in/b.flac synth 0.5 sine 550 gain -8");
    const Outcome saved = Mixdown("-o first.wav --save project/song.xml in/a.wav in/b.flac@0.25");
    ASSERT_EQ(saved.status, 0) << saved.errors;
    const std::string project = ReadBytes(TestPathW("project/song.xml"));
    ASSERT_NE(project.find(" Duration=\""), std::string::npos);
    for (const std::string duration : {"9223372036854775807", "100000000"}) {
        SCOPED_TRACE(duration);
        std::filesystem::remove_all(TestPath("again"));
        std::filesystem::create_directories(TestPath("again"));
        std::string changed;
        for (size_t at = 0, next = 0; at < project.size(); at = next) {
            next = project.find(" Duration=\"", at);
            if (next == std::string::npos) {
                changed += project.substr(at);
                break;
            }
            next += 11;
            changed += project.substr(at, next - at) + duration;
            next = project.find('"', next);
        }
        WriteBytes(TestPathW("project/song.xml"), changed);
        // Each file the save makes stays below 64 MiB, or the system stops it; silence to the length that the
        // project claims would be 800 MB and more.
        const Outcome again =
            Mixdown("-o second.wav --open project/song.xml --save again/song.xml", "ulimit -f 65536; ");
        ASSERT_EQ(again.status, 0) << again.errors;
        uintmax_t bytes = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(TestPath("again")))
            bytes += entry.is_regular_file() ? entry.file_size() : 0;
        EXPECT_LT(bytes, 2'000'000u);
        EXPECT_EQ(Samples("second.wav"), Samples("first.wav"));
    }
}

// A long form (make soak): it mixes and writes 4.3 GB, and sox reads them back, over a minute on a quiet machine.
// The recorder's tests show the change to RF64 on a small file.
TEST(Mixdown, AWavFileOfMoreThan4GiBIsRf64AndKeepsItsEnd) {
    if (RunLength("BREVASCO_BIG_WAV", 0) == 0)
        GTEST_SKIP() << "set BREVASCO_BIG_WAV=1 to write a WAV file of 4.3 GB";
    // Half a second of tone at 24,600 s: 4,339,528,200 bytes of 16-bit stereo data.
    Tones("tone.wav", 22'050, 440, 660);
    // Alone, it makes a plain WAV file.
    ASSERT_EQ(Mixdown("-o small.wav tone.wav").status, 0);
    EXPECT_EQ(ReadBytes(TestPathW("small.wav")).substr(0, 4), "RIFF");
    const Outcome run = Mixdown("-o big.wav tone.wav@24600");
    const std::string big = TestPath("big.wav");
    ASSERT_EQ(run.status, 0) << run.errors;
    // soxi reads an RF64 file through to count it, so once only.
    EXPECT_EQ(RunTool("soxi -D big.wav"), "24600.500000\n");
    EXPECT_EQ(RunTool("ffprobe -v error -show_entries stream=duration_ts -of csv=p=0 big.wav"), "1084882050\n");
    std::ifstream header(big, std::ios::binary);
    std::string id(4, '\0');
    header.read(id.data(), 4);
    EXPECT_EQ(id, "RF64");
    // The data chunk comes last: its last 88,200 bytes are the tone.
    const std::vector<int16_t> tone = Samples("tone.wav");
    std::vector<int16_t> end(tone.size());
    header.seekg(-static_cast<std::streamoff>(end.size() * 2), std::ios::end);
    header.read(reinterpret_cast<char*>(end.data()), static_cast<std::streamsize>(end.size() * 2));
    header.close();
    std::filesystem::remove(big);
    EXPECT_EQ(end, tone);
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
