// The levels of the mix as a host hears and keeps them: the sum of its tracks, the width of the file it is written
// to, and a clip that delivers nothing.
#include <gtest/gtest.h>

#include <brevasco/IAudioKernel.h>
#include <brevasco/WaveFormObj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;
constexpr int64_t kSecond = 10'000'000;

/// A mono 32-bit float WAV file of `samples` at 44,100 Hz.
std::wstring FloatWav(const std::string& name, const Samples& samples) {
    const std::wstring path = TestPathW(name);
    WriteWav(path, 3, 1, kRate, 32, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float)));
    return path;
}

Samples Scaled(const Samples& samples, float gain) {
    Samples scaled = samples;
    for (float& sample : scaled)
        sample *= gain;
    return scaled;
}

/// An engine whose mix is 16-bit stereo at 44,100 Hz, as the host guide's first host sets it, with one track per
/// file, all from the start.
struct MixHost {
    explicit MixHost(const std::vector<std::wstring>& files) : host(false) {
        MixOutputFormat format{2, kRate, 16, kNoSurround, false};
        EXPECT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
        for (size_t i = 0; i < files.size(); ++i)
            clips.push_back(Place(files[i], static_cast<int32_t>(i)));
    }

    IWaveFormObj* Place(const std::wstring& file, int32_t trackId) {
        if (!host.Import(file))
            return nullptr;
        IWaveTrack* track = nullptr;
        AddTrackInfo newTrack{&track, static_cast<uint32_t>(trackId)};
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo place;
        place.ppWaveFormObj = &clip;
        place.nTrackID = trackId;
        place.nWaveIndex = 0;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, newTrack));
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
        return clip;
    }

    /// BV_CMD_EXPORT_MIX_AUDIO of the first `seconds` into `name`, decoded by ffmpeg as interleaved floats, which
    /// keeps what a float file holds above full scale. Empty when the export fails.
    std::vector<float> Export(const std::string& name, uint32_t bitsCode, int64_t seconds = 1) {
        const std::wstring output = TestPathW(name);
        ExportAudioBlock block;
        block.bitsCode = bitsCode;
        ExportSetting setting;
        setting.outputPath = output.c_str();
        setting.audioBlock = &block;
        setting.startTime = 0;
        setting.endTime = seconds * kSecond;
        host.ClearMessages();
        if (!host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting))
            return {};
        // It ends with one of two messages.
        for (int wait = 0;
             wait < 6'000 && host.Count(BV_NOTIFY_EXPORT_COMPLETE) + host.Count(BV_NOTIFY_EXPORT_FAILED) == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return host.Count(BV_NOTIFY_EXPORT_COMPLETE) == 1 ? DecodeWithTool(output) : std::vector<float>{};
    }

    Host host;
    std::vector<IWaveFormObj*> clips;
};

// Frame i of channel c of interleaved stereo `samples`.
float At(const std::vector<float>& samples, size_t i, size_t c) {
    return samples[2 * i + c];
}

TEST(MixLevels, TheSumIsTheSameInAnyOrderOfTheTracksAndIsLimitedOnlyWhereItBecomesIntegers) {
    const Samples a = Sine(kRate, 440.0, kRate, 0.708);
    const std::wstring plus = FloatWav("a.wav", a);
    const std::wstring minus = FloatWav("minus-a.wav", Scaled(a, -1.0f));
    for (const auto& order : {std::vector{plus, plus, minus}, std::vector{plus, minus, plus}}) {
        SCOPED_TRACE(order[1] == plus ? "a, a, -a" : "a, -a, a");
        MixHost mix(order);
        const std::vector<float> out = mix.Export("order.wav", EXPORT_BITS_32);
        ASSERT_EQ(out.size(), 2 * a.size());
        for (size_t i = 0; i < a.size(); ++i) {
            ASSERT_NEAR(At(out, i, 0), a[i], 1e-6) << i;
            ASSERT_NEAR(At(out, i, 1), a[i], 1e-6) << i;
        }
    }

    // Two tracks of peak 0.7 sum to 1.4: a float file keeps it, a 16-bit file and the 16-bit stream that playback
    // pulls stop at full scale.
    const Samples tone = Sine(kRate, 440.0, kRate, 0.7);
    const std::wstring file = FloatWav("tone.wav", tone);
    MixHost mix({file, file});
    const std::vector<float> floats = mix.Export("loud.wav", EXPORT_BITS_32);
    ASSERT_EQ(floats.size(), 2 * tone.size());
    for (size_t i = 0; i < tone.size(); ++i)
        ASSERT_NEAR(At(floats, i, 0), 2 * tone[i], 1e-6) << i;
    EXPECT_NEAR(*std::max_element(floats.begin(), floats.end()), 1.4f, 1e-4);

    const std::vector<float> integers = mix.Export("loud16.wav", EXPORT_BITS_16);
    ASSERT_EQ(integers.size(), 2 * tone.size());
    for (size_t i = 0; i < tone.size(); ++i) {
        const float expected = std::clamp(2 * tone[i], -1.0f, 32'767.0f / 32'768.0f);
        ASSERT_NEAR(At(integers, i, 0), expected, 1.0 / 32'768.0) << i;
    }

    PlayMixInfo play;
    play.bPlayNow = 0;
    play.llRangeStart = 0;
    play.llRangeEnd = 4'409;
    play.llPlayStart = 0;
    ASSERT_TRUE(mix.host.Send(BV_CMD_PLAY_MIX, play));
    auto& stream = dynamic_cast<IAudioKernel&>(mix.host.Engine());
    const int64_t start = 0;
    ASSERT_EQ(stream.putStart(&start), S_OK);
    std::vector<int16_t> pulled(2 * 4'410);
    int32_t count = 4'410 * 8;  // asked as float bytes, delivered as 16-bit bytes
    int64_t times[4] = {};
    stream.ReadAudioData(reinterpret_cast<uint8_t*>(pulled.data()), &count, &times[0], &times[1], &times[2], &times[3]);
    ASSERT_EQ(count, 4'410 * 4);
    for (size_t i = 0; i < 4'410; ++i) {
        const double expected = std::clamp(std::round(2.0 * tone[i] * 32'768.0), -32'768.0, 32'767.0);
        ASSERT_NEAR(pulled[2 * i], expected, 1.0) << i;
    }
}

TEST(MixLevels, AFileWiderThanTheMixFormatKeepsThePrecisionOfTheSource) {
    const std::wstring source =
        MakeEvalWav("source24.wav", "0.6*sin(2*PI*441*t)", "mono", static_cast<int>(kRate), 1.0, "pcm_s24le");
    const std::vector<float> expected = DecodeWithTool(source);
    MixHost mix({source});
    const std::vector<float> out = mix.Export("wide.flac", EXPORT_BITS_24);
    EXPECT_EQ(Probe(TestPathW("wide.flac"), "bits_per_raw_sample"), "24");
    ASSERT_EQ(out.size(), 2 * expected.size());
    size_t offGrid = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_NEAR(At(out, i, 0), expected[i], std::ldexp(1.0, -23)) << i;
        const double sixteen = At(out, i, 0) * 32'768.0;
        offGrid += sixteen != std::round(sixteen);
    }
    EXPECT_GT(offGrid, expected.size() / 2);
}

TEST(MixLevels, AClipWhoseEffectDeliversNothingIsSilenceAndTheMixGoesOn) {
    const std::wstring quiet = FloatWav("quiet.wav", Sine(2 * kRate, 440.0, kRate));
    const std::wstring ramp = RampWav("ramp.wav", 2, kRate, 5 * kRate);
    MixHost mix({quiet, ramp});
    ASSERT_NE(mix.clips[0], nullptr);
    // Without its input type the effect refuses every block.
    mix.clips[0]->CreateCurrentDSP(DSP_ID_ECHO);
    mix.clips[0]->SetApplyDSP(true);
    const std::vector<float> out = mix.Export("mix.wav", EXPORT_BITS_16, 5);
    ASSERT_EQ(out.size(), 2u * 5 * kRate);
    for (int64_t frame = 0; frame < 5 * kRate; ++frame) {
        for (uint32_t channel = 0; channel < 2; ++channel)
            ASSERT_EQ(At(out, static_cast<size_t>(frame), channel), RampValue(frame, channel) / 32'768.0f) << frame;
    }
}

}  // namespace
}  // namespace brevasco::test
