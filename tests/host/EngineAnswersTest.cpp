// What the engine answers and keeps on a host's ordinary paths: the play waveform, a project's source channels,
// the progress of a long effect and the format that an effect expects.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <regex>
#include <vector>

#include "tests/support/Host.h"
#include "tests/support/SavedMix.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

/// A mono waveform of 32-bit float samples, imported as a host imports it.
IWaveForm* ImportMono(Host& host, const std::string& name, uint32_t rate, const std::vector<float>& samples) {
    const std::wstring path = TestPathW(name);
    WriteWav(path, 3, 1, rate, 32, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float)));
    return host.Import(path);
}

IWaveForm* PlayWave(Host& host) {
    IWaveForm* wave = reinterpret_cast<IWaveForm*>(1);
    EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_PLAYING_OBJECT, 0, &wave));
    return wave;
}

// Command 78 with a waveform chooses it, and with null leaves playback without one; both answer true.
TEST(EngineAnswers, NullAsThePlayWaveformMeansNone) {
    Host host;
    IWaveForm* wave = host.Import(RampWav("ramp.wav", 2, 44'100, 4'410));
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave)));
    EXPECT_EQ(PlayWave(host), wave);
    EXPECT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, nullptr));
    EXPECT_EQ(PlayWave(host), nullptr);
}

/// The values of every referSrcChannelIndex attribute of a project file, in file order; "none" for a WaveData
/// without one.
std::vector<std::string> SourceChannels(const std::string& text) {
    std::vector<std::string> values;
    const std::regex data("<WaveData[^>]*>");
    const std::regex channel("referSrcChannelIndex=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), data); it != std::sregex_iterator(); ++it) {
        const std::string element = it->str();
        std::smatch found;
        values.push_back(std::regex_search(element, found, channel) ? found[1].str() : "none");
    }
    return values;
}

// A project written without the source channel of its audio reads it as unknown, and saves it as unknown again; a
// channel that the file gives is saved back as it was.
TEST(EngineAnswers, AProjectKeepsWhatItSaysOfItsSourceChannels) {
    const std::wstring database = TestPathW("cache.db");
    const std::wstring first = TestPathW("first.prj");
    {
        Host host;
        host.Engine().LoadCacheDatabase(database.c_str());
        IWaveForm* wave = host.Import(RampWav("ramp.wav", 2, 44'100, 44'100));
        ASSERT_NE(wave, nullptr);
        ASSERT_NE(host.PlaceOnNewTrack(), nullptr);
        ASSERT_TRUE(SaveProject(host, first));
    }
    const std::string saved = ReadBytes(first);
    const std::vector<std::string> channels = SourceChannels(saved);
    // The clip's waveform and the open waveform it came from, each by channel.
    ASSERT_EQ(channels, (std::vector<std::string>{"0", "1", "0", "1"}));

    // The left channel's attributes go.
    const std::string edited = std::regex_replace(saved, std::regex(" referSrcChannelIndex=\"0\""), "");
    const std::wstring second = TestPathW("second.prj");
    WriteBytes(second, edited);
    ASSERT_EQ(SourceChannels(edited), (std::vector<std::string>{"none", "1", "none", "1"}));

    const std::wstring third = TestPathW("third.prj");
    {
        std::unique_ptr<Host> host = OpenProject(second, database);
        ASSERT_TRUE(SaveProject(*host, third));
    }
    EXPECT_EQ(SourceChannels(ReadBytes(third)), (std::vector<std::string>{"-1", "1", "-1", "1"}));
}

// The current effect starts as stereo: on a mono waveform command 22 refuses to run until the host gives the
// effect the waveform's format. A normalise of ten minutes then tells its progress at most once for each percent.
TEST(EngineAnswers, AnEffectRunsAtTheFormatTheHostGivesAndTellsEachPercentOnce) {
    Host host;
    constexpr uint32_t kRate = 8'000;
    std::vector<float> sine(static_cast<size_t>(600) * kRate);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<float>(0.25 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / kRate));
    IWaveForm* wave = ImportMono(host, "sine.wav", kRate, sine);
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(wave->GetTotalSample(), static_cast<int64_t>(sine.size()));

    ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_REVERSE), S_OK);
    ApplyDSPParam apply;
    apply.llLast = apply.llEnd = 999;
    host.ClearMessages();
    EXPECT_FALSE(host.Send(BV_CMD_APPLY_DSP, apply));
    EXPECT_EQ(host.Values(BV_NOTIFY_PROCESS_END), std::vector<intptr_t>{E_INVALIDARG});
    EXPECT_EQ(wave->GetSample(0, 0, false), sine[0]);
    WAVEFORMATEX format;
    format.nChannels = 1;
    format.nSamplesPerSec = kRate;
    ASSERT_EQ(host.Engine().SetInputType(nullptr, &format), S_OK);
    ASSERT_TRUE(host.Send(BV_CMD_APPLY_DSP, apply));
    EXPECT_EQ(wave->GetSample(0, 0, false), sine[999]);

    ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_NORMALIZE), S_OK);
    SampleRange all{0, wave->GetTotalSample() - 1};
    host.ClearMessages();
    ASSERT_TRUE(host.Send(BV_CMD_RENDER_EFFECT, all));
    // 0.25 × sin(2π × 11 × 20,150 / 200) is the sine's peak, which the normalise brings to full scale.
    EXPECT_NEAR(wave->GetSample(20'150, 0, false), 1.0f, 1e-4f);
    const std::vector<intptr_t> progress = host.Values(BV_NOTIFY_PROGRESS);
    EXPECT_LE(progress.size(), 101u);
    ASSERT_GT(progress.size(), 10u);
    EXPECT_LE(progress.back(), 100);
    EXPECT_TRUE(std::adjacent_find(progress.begin(), progress.end(), std::greater_equal<>()) == progress.end())
        << "the values rise, each once";
}

}  // namespace
}  // namespace brevasco::test
