// The metronome: its click file, the clicks over waveform playback and the click at another rate.
#include <gtest/gtest.h>

#include <brevasco/Commands.h>
#include <brevasco/commands/PlaybackCommands.h>

#include <algorithm>
#include <fstream>

#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/playback/MetronomeState.h"
#include "kernel/playback/PlaybackState.h"
#include "model/waveform/WaveForm.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"
#include "tests/support/SteppedOutput.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

class Metronome : public testing::Test {
protected:
    Metronome() : host(false), kernel(dynamic_cast<CBrevasco&>(host.Engine())) {}

    /// Makes the engine take its click from `path` from now on.
    bool UseClickFile(const std::wstring& path) {
        {
            const AutoLock guard(kernel.m_play->m_csPlayback);
            kernel.m_metronome->m_szClickFile = path;
            kernel.m_metronome->m_pMetronomeWaveForm = WaveFormRef();
            kernel.m_metronome->m_pMetronomeClickCache.clear();
        }
        return kernel.BuildMetronomeClick();
    }

    /// A click of 2,205 samples of 0.5.
    std::wstring WriteClick() {
        const std::wstring path = TestPathW("click.raw");
        const std::vector<float> click(2'205, 0.5f);
        std::ofstream(ToUtf8(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(click.data()), static_cast<std::streamsize>(click.size() * 4));
        return path;
    }

    std::vector<float> Clicks(int64_t start, int64_t frames, uint32_t rate, bool* rendered = nullptr) {
        std::vector<float> left(static_cast<size_t>(frames), -9.0f);
        std::vector<float> right(static_cast<size_t>(frames), -9.0f);
        float* planes[] = {left.data(), right.data()};
        const AutoLock guard(kernel.m_play->m_csPlayback);
        const bool ok = kernel.MixMetronomeClicks(start, frames, rate, planes);
        if (rendered)
            *rendered = ok;
        EXPECT_EQ(left, right);
        return left;
    }

    /// Pulls 16-bit stereo in requests of 8,000 bytes until at least `frames` frames are heard.
    std::vector<int16_t> Pull(size_t frames) {
        std::vector<int16_t> heard;
        std::vector<uint8_t> buffer(8'000);
        while (heard.size() < 2 * frames) {
            int32_t count = 8'000;
            int64_t times[4] = {};
            EXPECT_EQ(kernel.ReadAudioData(buffer.data(), &count, &times[0], &times[1], &times[2], &times[3]), S_OK);
            if (count <= 0) {
                ADD_FAILURE() << "the pull gave nothing";
                break;
            }
            const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
            heard.insert(heard.end(), samples, samples + count / 2);
        }
        return heard;
    }

    /// Stereo from frame 18,000 over a level of 0.75 at 120 beats a minute: each beat's click of 0.5 reaches full
    /// scale for 2,205 frames.
    static void ExpectBeatsFrom18000(const std::vector<int16_t>& heard) {
        ASSERT_GT(heard.size(), 2u * (44'100 - 18'000));
        const auto at = [&](int64_t frame, int channel) {
            return heard[static_cast<size_t>(2 * (frame - 18'000) + channel)];
        };
        for (int channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            for (int64_t frame = 18'000; frame < 22'050; ++frame)
                ASSERT_EQ(at(frame, channel), 24'576) << frame;
            for (int64_t frame = 22'050; frame <= 24'254; ++frame)
                ASSERT_EQ(at(frame, channel), 32'767) << frame;
            for (int64_t frame = 24'255; frame < 44'100; ++frame)
                ASSERT_EQ(at(frame, channel), 24'576) << frame;
            EXPECT_EQ(at(44'100, channel), 32'767);
        }
    }

    SteppedOutput output;
    Host host;
    CBrevasco& kernel;
};

// The build places the click below the program, in the letter case that the engine asks for.
TEST_F(Metronome, TheBuiltClickFileIsLoadedFromBelowTheProgram) {
    const WaveFormRef& click = kernel.m_metronome->m_pMetronomeWaveForm;
    ASSERT_TRUE(click);
    EXPECT_EQ(GetAppDirectory() + L"Kernel/Brevasco/Common/Metronome/metronome.txt",
              GetAppDirectory() + kMetronomeClickFile);
    EXPECT_EQ(click->GetTotalSample(), 2'205);
    EXPECT_EQ(click->GetSampleRate(), 44'100u);
    EXPECT_EQ(click->GetChannelCount(), 1);
    EXPECT_EQ(click->GetChannelType(0), 0x4u);
    EXPECT_EQ(click->GetDuration(), 2'205LL * 10'000'000 / 44'100);
}

// Over a waveform of 0.75, played as 16 bits from frame 18,000 at 120 beats a minute: each beat adds 0.5, clamped to
// full scale, for the click's 2,205 frames.
TEST_F(Metronome, ClicksAreAddedToWaveformPlaybackOnEveryBeat) {
    ASSERT_TRUE(UseClickFile(WriteClick()));
    const std::wstring path = TestPathW("level.wav");
    WriteWav16(path, 2, 44'100, std::vector<int16_t>(2 * 88'200, 24'576));
    IWaveForm* wave = host.Import(path);
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave)));
    kernel.EnableMetronome(true);
    kernel.SetMetronomeTempo(120);
    PreviewInfo prepare;
    prepare.bPlayNow = 0;
    ASSERT_TRUE(host.Send(BV_CMD_PREVIEW, prepare));
    int64_t time = 4'081'632;  // frame 18,000
    host.Send(BV_CMD_SET_PLAY_POSITION, time);
    ASSERT_EQ(kernel.putStart(&time), S_OK);
    ASSERT_EQ(kernel.m_play->m_llCurPlaySample.load(), 18'000);

    const std::vector<int16_t> heard = Pull(30'000);
    EXPECT_EQ(heard.size(), 2u * 30'000);  // 1,000 frames of 16-bit stereo for each 8,000 bytes of floats asked for
    ExpectBeatsFrom18000(heard);
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_EQ(heard[2 * (46'304 - 18'000) + channel], 32'767);
        EXPECT_EQ(heard[2 * (46'305 - 18'000) + channel], 24'576);
    }

    // At another rate the click is made again, 2,400 frames long, with silence up to the next beat at 24,000.
    const std::vector<float> at48k = Clicks(0, 24'001, 48'000);
    EXPECT_NEAR(at48k[2'300], 0.5f, 0.01f);
    for (int64_t frame = 2'400; frame < 24'000; ++frame)
        ASSERT_EQ(at48k[static_cast<size_t>(frame)], 0.0f) << frame;
    EXPECT_NEAR(at48k[24'000], 0.5f, 0.05f);
    EXPECT_EQ(kernel.m_metronome->m_pMetronomeClickCache.size(), 2'400u);
}

// The same beats over the multitrack mix: a track holds a stereo clip of 2 s of 0.75, prepared by command 72 at frame
// 18,000 and pulled as 16 bits.
TEST_F(Metronome, ClicksAreAddedToTheMixOnEveryBeat) {
    ASSERT_TRUE(UseClickFile(WriteClick()));
    {
        auto track = std::make_shared<CWaveTrack>(0);
        auto* clip = new CWaveFormObj(MakeSource({Constant(88'200, 0.75f), Constant(88'200, 0.75f)}, 44'100).Detach(),
                                      0, false, true, false);
        ASSERT_TRUE(track->AddTrackObj(clip, 0));
        const MixLock lock = kernel.LockMix();
        kernel.m_tracks->m_TrackMap.emplace(0, track);
        kernel.m_tracks->m_TrackOrder.push_back(track);
    }
    MixOutputFormat format{2, 44'100, 16, kNoSurround, false};
    ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
    kernel.EnableMetronome(true);
    kernel.SetMetronomeTempo(120);
    PlayMixInfo prepare;
    prepare.bPlayNow = 0;
    prepare.llRangeStart = 0;
    prepare.llRangeEnd = 88'199;
    prepare.llPlayStart = 18'000;
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX, prepare));
    int64_t time = 4'081'632;  // frame 18,000
    ASSERT_EQ(kernel.putStart(&time), S_OK);

    ExpectBeatsFrom18000(Pull(30'000));

    // Without the metronome the same range carries no click.
    kernel.EnableMetronome(false);
    time = 4'081'632;
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_MIX, prepare));
    ASSERT_EQ(kernel.putStart(&time), S_OK);
    const std::vector<int16_t> silent = Pull(8'000);
    EXPECT_EQ(silent[2 * (22'050 - 18'000)], 24'576);
}

// A click that begins near the end of one span goes on at the start of the next; a span on a beat starts with the
// click's first sample.
TEST_F(Metronome, AClickCarriesAcrossSpansAndTempoZeroIsSilent) {
    const std::wstring path = TestPathW("ramp.raw");
    std::vector<float> ramp(2'205);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i + 1) / 65'536.0f;
    std::ofstream(ToUtf8(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(ramp.data()), static_cast<std::streamsize>(ramp.size() * 4));
    ASSERT_TRUE(UseClickFile(path));
    kernel.SetMetronomeTempo(120);

    const std::vector<float> first = Clicks(21'950, 100, 44'100);
    EXPECT_EQ(first, std::vector<float>(100, 0.0f));
    const std::vector<float> end = Clicks(22'050 - 100 + 100, 100, 44'100);  // on the beat
    EXPECT_EQ(end, std::vector<float>(ramp.begin(), ramp.begin() + 100));
    const std::vector<float> rest = Clicks(22'150, 2'200, 44'100);
    EXPECT_TRUE(std::equal(ramp.begin() + 100, ramp.end(), rest.begin()));
    EXPECT_TRUE(std::all_of(rest.begin() + 2'105, rest.end(), [](float s) { return s == 0.0f; }));

    kernel.SetMetronomeTempo(0);
    bool rendered = true;
    Clicks(0, 100, 44'100, &rendered);
    EXPECT_FALSE(rendered);
}

// Without its file the click has no samples: the clicks and the metronome command are refused, never divided by 0.
TEST_F(Metronome, AMissingClickFileLeavesTheMetronomeSilent) {
    EXPECT_FALSE(UseClickFile(TestPathW("missing.raw")));
    kernel.SetMetronomeTempo(120);
    bool rendered = true;
    Clicks(0, 1'000, 44'100, &rendered);
    EXPECT_FALSE(rendered);
    PreviewInfo metronome;
    metronome.llSecondEnd = 44'099;
    EXPECT_FALSE(host.Send(BV_CMD_PLAY_METRONOME, metronome));
}

// Played alone, the metronome clicks on every beat in the click's own format and ends once at the last frame.
TEST_F(Metronome, PlayedAloneTheMetronomeClicksOnEveryBeatAndEndsOnce) {
    ASSERT_TRUE(UseClickFile(WriteClick()));
    kernel.SetMetronomeTempo(120);
    PreviewInfo metronome;
    metronome.llSecondEnd = 44'099;
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_METRONOME, metronome));
    ASSERT_TRUE(output.StepUntil(host, BV_NOTIFY_PLAY_END, 1));
    EXPECT_EQ(kernel.m_play->m_llCurPlaySample.load(), 44'100);
    // The mono stream is captured as it is: two clicks of 2,205 samples of 0.5 in one second, nothing else.
    const std::vector<float> heard = output.Heard();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 0.5f), 2 * 2'205);
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 0.0f) + std::count(heard.begin(), heard.end(), 0.5f),
              static_cast<ptrdiff_t>(heard.size()));
    EXPECT_EQ(host.Count(BV_NOTIFY_PLAY_END), 1u);
}

}  // namespace
}  // namespace brevasco::test
