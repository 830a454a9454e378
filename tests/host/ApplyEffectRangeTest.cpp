// Command 22 at the edges of what a run can make: lengths that cannot be stored, a cancel at the run's last
// moments, and an effect whose output runs past the selection.
#include <gtest/gtest.h>

#include <brevasco/Dsp.h>
#include <brevasco/WaveForm.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;

/// Imports a mono waveform of float samples and gives the current effect its format.
IWaveForm* ImportMono(Host& host, const std::string& name, const std::vector<float>& samples) {
    const std::wstring path = TestPathW(name);
    WriteWav(path, 3, 1, kRate, 32, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float)));
    return host.Import(path);
}

bool ChooseEffect(Host& host, uint32_t id) {
    WAVEFORMATEX format;
    format.nChannels = 1;
    format.nSamplesPerSec = kRate;
    return host.Engine().SelectDSP(id) == S_OK && host.Engine().SetInputType(nullptr, &format) == S_OK;
}

std::vector<float> Samples(IWaveForm& wave) {
    std::vector<float> samples(static_cast<size_t>(wave.GetTotalSample()));
    int64_t read = 0;
    wave.GetSamples(0, wave.GetTotalSample(), samples.data(), &read, 0, false);
    return samples;
}

std::vector<float> Ramp(size_t frames) {
    std::vector<float> ramp(frames);
    for (size_t i = 0; i < frames; ++i)
        ramp[i] = static_cast<float>(i) / 65'536.0f;
    return ramp;
}

ApplyDSPParam Range(int64_t first, int64_t last, int64_t end) {
    ApplyDSPParam param;
    param.llFirst = first;
    param.llLast = last;
    param.llEnd = end;
    return param;
}

void SetCancel(Host& host, bool on) {
    uint8_t value = on ? 1 : 0;
    host.Send(BV_CMD_SET_CANCEL, &value);
}

std::atomic<int> gWritesPastTheLimit{0};

/// Files of the process stop at a size, so that a run that should have been refused cannot fill the disk; a write
/// past the limit fails and is counted.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        const rlimit limit{bytes, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
        m_signal = signal(SIGXFSZ, [](int) { ++gWritesPastTheLimit; });
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_signal);
    }
    int Reached() const { return gWritesPastTheLimit.exchange(0); }

private:
    rlimit m_old{};
    sighandler_t m_signal = SIG_DFL;
};

// A generator's output whose byte count or duration in 100 ns is not a number is refused before anything happens,
// and one that cannot fit on the disk of the temporary folder ends as on a full disk before it writes anything;
// silence of a length that can be stored needs no disk and is inserted.
TEST(ApplyEffectRange, AGeneratedLengthThatCannotBeStoredIsRefusedUntouched) {
    const FileSizeLimit limit(16 << 20);
    struct Case {
        const char* name;
        uint32_t id;
        int64_t frames;  // end - first + 1
        HRESULT end;     // told by BV_NOTIFY_PROCESS_END; 1 when the run is refused without a word
    };
    // Too many for four bytes a frame, and too long in 100 ns units.
    constexpr int64_t kTooManyBytes = INT64_MAX / 4 + 1;
    constexpr int64_t kTooLong = INT64_MAX / 10'000'000 * kRate + kRate;
    const Case cases[] = {
        {"silence, bytes", DSP_ID_SILENCE, kTooManyBytes, 1},
        {"silence, duration", DSP_ID_SILENCE, kTooLong, 1},
        {"silence that fits", DSP_ID_SILENCE, 10'000'000'000'000'000, S_OK},
        {"tone, bytes", DSP_ID_TONE, INT64_MAX - 20'000, 1},
        {"tone, 4 PB", DSP_ID_TONE, 1'000'000'000'000'000, E_OUTOFMEMORY},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Host host;
        const std::vector<float> original = Ramp(10'000);
        IWaveForm* wave = ImportMono(host, "ramp.wav", original);
        ASSERT_NE(wave, nullptr);
        ASSERT_TRUE(ChooseEffect(host, test.id));
        const std::vector<std::string> files = FilesIn(host.TempFolder());
        host.ClearMessages();
        ApplyDSPParam insert = Range(5'000, 5'000, 5'000 + test.frames - 1);
        const bool accepted = test.end == S_OK;
        EXPECT_EQ(host.Send(BV_CMD_APPLY_DSP, insert), accepted);
        EXPECT_EQ(limit.Reached(), 0) << "the run wrote a file past 16 MiB";
        EXPECT_EQ(host.Values(BV_NOTIFY_PROCESS_END),
                  test.end == 1 ? std::vector<intptr_t>{} : std::vector<intptr_t>{test.end});
        uint32_t undo = 0;
        if (accepted) {
            const __int128 frames = __int128{10'000} + test.frames;
            EXPECT_EQ(wave->GetTotalSample(), static_cast<int64_t>(frames));
            EXPECT_EQ(wave->GetDuration(), static_cast<int64_t>(frames * 10'000'000 / kRate));
            EXPECT_EQ(wave->GetSample(4'999, 0, false), original[4'999]);
            EXPECT_EQ(wave->GetSample(5'000 + test.frames, 0, false), original[5'000]);
            ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
        } else {
            EXPECT_FALSE(wave->GetUndoCommandID(&undo));
        }
        ASSERT_EQ(wave->GetTotalSample(), 10'000);
        EXPECT_EQ(wave->GetDuration(), 10'000 * 10'000'000LL / kRate);
        EXPECT_EQ(Samples(*wave), original);
        EXPECT_EQ(FilesIn(host.TempFolder()), files);
    }
}

// A cancel that the host sends once the run has settled its outcome changes nothing of it: at 100 % the run is
// done and answers so, with its step kept; at 95 %, as the step is about to be recorded, or as the history takes the
// step, the run is cancelled and leaves the audio, the history and the folder as they were. A range inside the
// waveform has its joins smoothed when the output goes in, and those files go with the output.
TEST(ApplyEffectRange, ACancelAtTheEndGivesOneOutcome) {
    constexpr int64_t kFrames = 44'100;
    constexpr intptr_t kHistory = -1;  // cancel on the history's change instead of a progress value
    struct Case {
        const char* name;
        intptr_t at;
        int64_t first;
        int64_t last;
    };
    const Case cases[] = {
        {"95 %, all", 95, 0, kFrames - 1},
        {"95 %, inside", 95, 10'000, 29'999},
        {"history, inside", kHistory, 10'000, 29'999},
        {"100 %, all", 100, 0, kFrames - 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const bool done = test.at == 100;
        Host host;
        const std::vector<float> original = Ramp(kFrames);
        IWaveForm* wave = ImportMono(host, "ramp.wav", original);
        ASSERT_NE(wave, nullptr);
        ASSERT_TRUE(ChooseEffect(host, DSP_ID_REVERSE));
        const std::vector<std::string> files = FilesIn(host.TempFolder());
        host.onMessage = [&](const HostMessage& message) {
            if (test.at == kHistory ? !message.progress && message.id == BV_NOTIFY_WAVE_HISTORY_CHANGED
                                    : message.progress && message.id == BV_NOTIFY_PROGRESS && message.value == test.at)
                SetCancel(host, true);
        };
        host.ClearMessages();
        ApplyDSPParam range = Range(test.first, test.last, test.last);
        EXPECT_EQ(host.Send(BV_CMD_APPLY_DSP, range), done);
        host.onMessage = nullptr;
        SetCancel(host, false);
        EXPECT_EQ(host.Values(BV_NOTIFY_PROCESS_END), std::vector<intptr_t>{done ? S_OK : E_ABORT});
        uint32_t undo = 0;
        EXPECT_EQ(wave->GetUndoCommandID(&undo), done);
        const std::vector<float> after = Samples(*wave);
        ASSERT_EQ(after.size(), original.size());
        if (done) {
            for (size_t i = 0; i < after.size(); i += 1'000)
                EXPECT_EQ(after[i], original[original.size() - 1 - i]) << i;
            EXPECT_NE(FilesIn(host.TempFolder()), files);
        } else {
            EXPECT_EQ(after, original);
            EXPECT_EQ(FilesIn(host.TempFolder()), files);
        }
    }
}

// A delay run with its end past the selection hears the selection followed by silence: the longer output is the
// selection with its echoes, and the audio after the selection follows it once, moved by the tail's length.
TEST(ApplyEffectRange, AnEffectsTailAfterTheSelectionRepeatsNothing) {
    constexpr int64_t kFrames = 80'000;
    constexpr int64_t kLast = 9'999;
    constexpr int64_t kEnd = 49'999;
    std::vector<float> inSelection(kFrames, 0.0f);
    inSelection[1'000] = 0.25f;
    std::vector<float> both = inSelection;
    both[20'000] = 0.5f;  // after the selection

    const auto delayed = [&](const std::vector<float>& samples) {
        Host host;
        IWaveForm* wave = ImportMono(host, "impulses.wav", samples);
        EXPECT_NE(wave, nullptr);
        EXPECT_TRUE(wave && ChooseEffect(host, DSP_ID_DELAY));
        ApplyDSPParam tail = Range(0, kLast, kEnd);
        EXPECT_TRUE(wave && host.Send(BV_CMD_APPLY_DSP, tail));
        return wave ? Samples(*wave) : std::vector<float>{};
    };
    const std::vector<float> alone = delayed(inSelection);
    const std::vector<float> after = delayed(both);
    ASSERT_EQ(after.size(), static_cast<size_t>(kFrames + kEnd - kLast));
    ASSERT_EQ(alone.size(), after.size());
    // The echoes reach past the selection.
    float tail = 0.0f;
    for (int64_t i = kLast + 1; i <= kEnd; ++i)
        tail = std::max(tail, std::abs(alone[static_cast<size_t>(i)]));
    EXPECT_GT(tail, 0.01f);
    // What the delay makes does not depend on the audio after the selection.
    for (int64_t i = 0; i <= kEnd; ++i)
        ASSERT_EQ(after[static_cast<size_t>(i)], alone[static_cast<size_t>(i)]) << i;
    for (int64_t i = kLast + 1; i < kFrames; ++i)
        ASSERT_EQ(after[static_cast<size_t>(i + kEnd - kLast)], both[static_cast<size_t>(i)]) << i;
}

// With one channel selected the tail lengthens that channel alone: the others get silence where it grew, so that
// after the selection every channel goes on in line.
TEST(ApplyEffectRange, AOneChannelTailKeepsTheChannelsInLine) {
    constexpr int64_t kFrames = 80'000;
    constexpr int64_t kLast = 9'999;
    constexpr int64_t kEnd = 49'999;
    constexpr int64_t kGrown = kEnd - kLast;
    std::vector<float> interleaved(2 * kFrames, 0.0f);
    interleaved[2 * 1'000 + 1] = 0.25f;   // right, in the selection
    interleaved[2 * 20'000] = 0.5f;       // left, after it
    interleaved[2 * 20'000 + 1] = -0.5f;  // right, after it
    Host host;
    const std::wstring path = TestPathW("pairs.wav");
    WriteWav(path, 3, 2, kRate, 32, interleaved.data(), static_cast<uint32_t>(interleaved.size() * sizeof(float)));
    IWaveForm* wave = host.Import(path);
    ASSERT_NE(wave, nullptr);
    ChannelSelectionInfo right;
    right.nChannelSelection = SPEAKER_FRONT_RIGHT;
    ASSERT_TRUE(host.Send(BV_CMD_SET_CHANNEL_SELECTION, right));
    WAVEFORMATEX format;
    format.nChannels = 2;
    format.nSamplesPerSec = kRate;
    ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_DELAY), S_OK);
    ASSERT_EQ(host.Engine().SetInputType(nullptr, &format), S_OK);
    ApplyDSPParam tail = Range(0, kLast, kEnd);
    ASSERT_TRUE(host.Send(BV_CMD_APPLY_DSP, tail));

    ASSERT_EQ(wave->GetTotalSample(), kFrames + kGrown);
    const auto channel = [&](int32_t index) {
        std::vector<float> samples(static_cast<size_t>(wave->GetTotalSample()));
        int64_t read = 0;
        wave->GetSamples(0, wave->GetTotalSample(), samples.data(), &read, index, false);
        return samples;
    };
    const std::vector<float> left = channel(0);
    const std::vector<float> rightSamples = channel(1);
    // The left channel: its frames up to the selection's end, silence as long as the tail, then the rest of it.
    for (int64_t i = 0; i < kFrames + kGrown; ++i) {
        const int64_t source = i <= kLast ? i : i <= kEnd ? -1 : i - kGrown;
        const float expected = source < 0 ? 0.0f : interleaved[static_cast<size_t>(2 * source)];
        ASSERT_EQ(left[static_cast<size_t>(i)], expected) << i;
    }
    // The right channel's audio after the selection comes where the left channel's does.
    for (int64_t i = kEnd + 1; i < kFrames + kGrown; ++i)
        ASSERT_EQ(rightSamples[static_cast<size_t>(i)], interleaved[static_cast<size_t>(2 * (i - kGrown) + 1)]) << i;
    float echo = 0.0f;
    for (int64_t i = 1'001; i <= kEnd; ++i)
        echo = std::max(echo, std::abs(rightSamples[static_cast<size_t>(i)]));
    EXPECT_GT(echo, 0.01f);
}

}  // namespace
}  // namespace brevasco::test
