// An engine that has imported a stereo float file whose left channel is the ramp i / 65536 and whose right is its
// negation, as the effect commands are tested on it.
#pragma once

#include <gtest/gtest.h>

#include <brevasco/Commands.h>
#include <brevasco/Notifications.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {

/// A WAV file of 32-bit floats, interleaved.
inline void WriteFloatWav(const std::wstring& path, uint32_t channels, uint32_t rate,
                          const std::vector<float>& samples) {
    WriteWav(path, 3, channels, rate, 32, samples.data(), static_cast<uint32_t>(samples.size() * sizeof(float)));
}

/// L[i] = i / 65536 (exact below 65,536 frames) and R = -L.
inline float RampAt(int64_t i) {
    return static_cast<float>(i) / 65'536.0f;
}

class ImportedRamp : public testing::Test {
protected:
    static constexpr int64_t kFrames = 44'100;
    static constexpr uint32_t kRate = 44'100;

    ImportedRamp() : kernel(dynamic_cast<CBrevasco&>(host.Engine())) {
        std::vector<float> samples;
        for (int64_t i = 0; i < kFrames; ++i) {
            samples.push_back(RampAt(i));
            samples.push_back(-RampAt(i));
        }
        const std::wstring path = TestPathW("ramp.wav");
        WriteFloatWav(path, 2, kRate, samples);
        wave = dynamic_cast<CWaveForm*>(host.Import(path));
        EXPECT_NE(wave, nullptr);
        EXPECT_EQ(wave ? wave->GetTotalSample() : 0, kFrames);
        host.ClearMessages();
    }

    /// Adds track 0 and places the imported waveform on it as a clip, which `clip` then names.
    void PlaceAsClip() {
        IWaveTrack* track = nullptr;
        AddTrackInfo newTrack{&track, 0};
        EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, newTrack));
        IWaveFormObj* made = nullptr;
        AddWaveObjInfo place;
        place.ppWaveFormObj = &made;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
        clip = dynamic_cast<CWaveFormObj*>(made);
        EXPECT_NE(clip, nullptr);
    }

    /// Channel c of a waveform, read through its segments.
    static std::vector<float> Channel(CWaveForm& source, int32_t c) {
        std::vector<float> out(static_cast<size_t>(source.GetTotalSample()));
        int64_t bytes = 0;
        source.GetSamples(0, source.GetTotalSample(), out.data(), &bytes, c, false);
        return out;
    }

    /// Runs `run` with a cancel (BV_CMD_SET_CANCEL) sent from inside its `n`-th progress message, then clears the
    /// flag. What `run` answered.
    bool CancelledAt(size_t n, const std::function<bool()>& run) {
        size_t seen = 0;
        host.onMessage = [&](const HostMessage& message) {
            if (message.id == BV_NOTIFY_PROGRESS && ++seen == n) {
                uint8_t on = 1;
                host.Send(BV_CMD_SET_CANCEL, on);
            }
        };
        const bool done = run();
        host.onMessage = nullptr;
        uint8_t off = 0;
        host.Send(BV_CMD_SET_CANCEL, off);
        return done;
    }
    /// The progress messages that `run` sends.
    size_t ProgressCount(const std::function<bool()>& run) {
        host.ClearMessages();
        run();
        return host.Count(BV_NOTIFY_PROGRESS);
    }

    Host host;
    CBrevasco& kernel;
    CWaveForm* wave = nullptr;
    CWaveFormObj* clip = nullptr;  // set by PlaceAsClip
};

}  // namespace brevasco::test
