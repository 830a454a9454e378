#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {

/// An engine whose current waveform a test gives it.
class WaveEditing : public testing::Test {
protected:
    CBrevasco& Kernel() { return dynamic_cast<CBrevasco&>(host.Engine()); }

    /// Opens the waveform, whose cache files lie in the test's folder, as the current one.
    CWaveForm* Open(WaveFormRef wave) {
        CWaveForm* opened = wave.get();
        Kernel().m_waves->m_OpenWaveForms.push_back(std::move(wave));
        Kernel().m_waves->m_pCurWaveForm = opened;
        return opened;
    }

    bool Convert(int32_t channels, int32_t rate, int32_t bits, int32_t surround = kNoSurround) {
        ConvertInfo info{channels, rate, bits, surround};
        return host.Send(BV_CMD_CONVERT, info);
    }

    void SetCancel(bool on) {
        uint8_t flag = on ? 1 : 0;
        host.Send(BV_CMD_SET_CANCEL, flag);
    }

    /// The progress channel's messages, in order.
    std::vector<HostMessage> Progress() const {
        std::vector<HostMessage> progress;
        for (const HostMessage& message : host.Messages()) {
            if (message.progress)
                progress.push_back(message);
        }
        return progress;
    }

    Host host;
};

/// A sine of amplitude 0.5 at `frequency`, as 16-bit samples of one channel.
inline std::vector<int16_t> Sine16(size_t frames, double frequency, double rate) {
    std::vector<int16_t> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(std::lround(16'384 * std::sin(2 * std::numbers::pi * frequency * i / rate)));
    return samples;
}

/// The largest distance from the sine that `samples` should be at `rate`, away from both ends.
inline double SineError(const Samples& samples, double frequency, double rate, size_t margin) {
    double error = 0;
    for (size_t i = margin; i + margin < samples.size(); ++i)
        error = std::max(error, std::abs(samples[i] - 0.5 * std::sin(2 * std::numbers::pi * frequency * i / rate)));
    return error;
}

}  // namespace brevasco::test
