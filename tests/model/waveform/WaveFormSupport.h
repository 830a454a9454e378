#pragma once

#include <brevasco/Notifications.h>

#include <gmock/gmock.h>

#include "model/waveform/WaveForm.h"
#include "model/waveform/WaveFormRef.h"
#include "tests/core/StorageSupport.h"

namespace brevasco::test {

inline WaveFormFormat FloatFormat(int32_t channels, uint32_t rate) {
    WaveFormFormat format;
    format.channels = channels;
    format.sampleRate = rate;
    format.bitsPerSample = 16;
    format.channelMask = channels > 0 && channels < 32 ? (1u << channels) - 1 : 0;
    return format;
}

/// A waveform whose channel c holds `channels[c]`, with the lengths and the view set as its makers set them.
inline WaveFormRef MakeWaveForm(const std::vector<Samples>& channels, uint32_t rate = 48'000) {
    WaveFormRef wave = WaveFormRef::Make();
    EXPECT_TRUE(wave->Init(FloatFormat(static_cast<int32_t>(channels.size()), rate)));
    for (size_t c = 0; c < channels.size(); ++c)
        wave->GetChannelList(c) = {static_cast<uint32_t>(c), 1u << c, StoredSegment(channels[c])};
    wave->SetLength(channels.empty() ? 0 : std::ssize(channels[0]));
    wave->ResetView();
    wave->SetFilePath(L"source.wav");
    return wave;
}

/// Left is the rising ramp, right the falling one.
inline WaveFormRef StereoRamp(size_t frames = 48'000, uint32_t rate = 48'000) {
    return MakeWaveForm({Ramp(frames), Ramp(frames, -1.0f)}, rate);
}

inline Samples ChannelOf(const CWaveForm& wave, size_t channel) {
    return SamplesOf(wave.GetChannelList(channel));
}

/// Keeps what a waveform tells the host; the id lists are freed as the host frees them.
struct Notified {
    std::vector<uint32_t> messages;
    std::vector<WaveIdList> idLists;

    static void Receive(uint32_t message, void* context, intptr_t value) {
        auto* self = static_cast<Notified*>(context);
        self->messages.push_back(message);
        if (message == BV_NOTIFY_WAVE_ID_LIST) {
            std::unique_ptr<WaveIdList> ids(reinterpret_cast<WaveIdList*>(value));
            self->idLists.push_back(*ids);
        }
    }
    void Watch(CWaveForm& wave) { wave.SetNotifyCallback(&Receive, this); }
};

}  // namespace brevasco::test
