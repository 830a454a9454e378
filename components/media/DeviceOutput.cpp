/*
 * Plays an audio feed on a sound device through RtAudio, trying one sound system after another
 * until a stream starts. From then on the stream pulls: RtAudio calls Callback, which lets the
 * feed write into the device's buffer. What Callback reads must therefore be in place before the
 * start and stay until the stream is closed. A non-null m_audio means that a stream was started.
 */
#include "components/media/IAudioOutput.h"

#include "components/device/SoundSystems.h"
#include "core/Log.h"
#include "platform/ComponentTable.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>

namespace brevasco {
namespace {

class DeviceOutput final : public IAudioOutput {
public:
    ~DeviceOutput() override { Close(); }

    // Works on RtAudio objects of its own and touches no member, so an open stream keeps its
    // state. A sound system that throws is skipped, and the names found so far are kept.
    std::vector<std::wstring> GetDevices() override {
        SilenceSoundLibraries();
        std::vector<std::wstring> names;
        for (const RtAudio::Api api : SoundSystems()) {
            try {
                RtAudio audio(api);
                audio.showWarnings(false);
                const unsigned count = audio.getDeviceCount();
                for (unsigned i = 0; i < count; ++i) {
                    const RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
                    if (info.probed && info.outputChannels > 0)
                        names.push_back(FromUtf8(info.name));
                }
            } catch (const RtAudioError&) {
            }
        }
        return names;
    }

    std::optional<FrameLayout> Open(const std::wstring& device, FrameLayout wanted, IAudioFeed& feed) override {
        Close();
        SilenceSoundLibraries();
        if (wanted.channels == 0 || wanted.rate == 0)
            return std::nullopt;
        // Callback uses the feed as soon as the stream starts, so it is set before the first
        // attempt.
        m_feed = &feed;
        // A named device is looked for in every sound system before a default device is taken.
        for (const std::wstring& name : {device, std::wstring()}) {
            for (const RtAudio::Api api : SoundSystems()) {
                if (auto layout = OpenWith(api, name, wanted))
                    return layout;
            }
            // With an empty device name both rounds would be the same, so the first is also the
            // last.
            if (name.empty())
                break;
        }
        m_feed = nullptr;
        return std::nullopt;
    }

    void Close() override {
        if (!m_audio)
            return;
        // The stream runs from the start, and the server keeps a long queue of what it was given. Only silence is in
        // it while the feed has given no audio, and waiting for that to be heard would hold the stop for seconds.
        CloseStream(*m_audio, m_gaveAudio.load() ? QueuedOutput::Play : QueuedOutput::Drop);
        // The feed is let go only after the stream is gone, because Callback follows the pointer
        // without a check.
        m_audio.reset();
        m_feed = nullptr;
    }

    bool IsLost() const override { return m_lost.load(); }

private:
    // Silence goes in first, so frames that the feed does not write stay quiet; 480 frames of 2
    // channels clear 960 floats. Returning 0 keeps the stream running even when there was nothing
    // to play.
    static int Callback(void* out, void*, unsigned frames, double, RtAudioStreamStatus, void* self) {
        auto& output = *static_cast<DeviceOutput*>(self);
        std::fill_n(static_cast<float*>(out), static_cast<size_t>(frames) * output.m_channels, 0.0f);
        if (output.m_feed->Fill(static_cast<float*>(out), frames, output.m_latency.load(std::memory_order_relaxed)) > 0)
            output.m_gaveAudio.store(true, std::memory_order_relaxed);
        return 0;
    }

    // Tries one sound system. Any failure gives nothing and leaves m_audio null, so Open can go on
    // with the next.
    std::optional<FrameLayout> OpenWith(RtAudio::Api api, const std::wstring& device, FrameLayout wanted) {
        try {
            auto audio = std::make_unique<RtAudio>(api);
            audio->showWarnings(false);
            const unsigned count = audio->getDeviceCount();
            if (count == 0)
                return std::nullopt;
            // The count itself is no valid index and stands for "not found". Among devices of the
            // same name the last one is taken.
            unsigned chosen = device.empty() ? audio->getDefaultOutputDevice() : count;
            for (unsigned i = 0; i < count && !device.empty(); ++i)
                if (const RtAudio::DeviceInfo info = audio->getDeviceInfo(i); EqualsNoCase(FromUtf8(info.name), device))
                    chosen = i;
            if (chosen >= count)
                return std::nullopt;  // not in this sound system
            const RtAudio::DeviceInfo info = audio->getDeviceInfo(chosen);
            if (!info.probed || info.outputChannels == 0)
                return std::nullopt;
            FrameLayout layout = wanted;
            // A device with 2 channels turns a wish for 6 into 2. A rate that it does not list
            // gives way to its preferred one, say 96000 to 48000; without any list the wanted rate
            // is tried as it is.
            layout.channels = std::min(wanted.channels, info.outputChannels);
            const auto& rates = info.sampleRates;
            if (!rates.empty() && std::find(rates.begin(), rates.end(), wanted.rate) == rates.end())
                layout.rate = info.preferredSampleRate != 0 ? info.preferredSampleRate : rates.back();
            RtAudio::StreamParameters parameters;
            parameters.deviceId = chosen;
            parameters.nChannels = layout.channels;
            m_channels = layout.channels;
            // Asks for 10 ms, which is 480 frames at 48000 Hz. RtAudio may change the number, so
            // Callback goes by the count it is given.
            unsigned bufferFrames = layout.rate / 100;
            RtAudio::StreamOptions options;
            options.streamName = "Brevasco";
            audio->openStream(&parameters, nullptr, RTAUDIO_FLOAT32, layout.rate, &bufferFrames, &Callback, this,
                              &options);
            m_latency = static_cast<size_t>(std::max(audio->getStreamLatency(), 0l));
            // Cleared before the start, as the very first callback may already set it.
            m_gaveAudio = false;
            audio->startStream();
            // Ownership passes only after the start. If that throws, the local object closes the
            // stream and a later Close finds nothing to do.
            m_audio = std::move(audio);
            m_lost = false;
            DebugLogA("[DeviceOutput] Playing on %s at %d Hz, %d channels", info.name, layout.rate, layout.channels);
            return layout;
        } catch (const RtAudioError& error) {
            DebugLogA("[DeviceOutput] %s", error.getMessage());
            return std::nullopt;
        }
    }

    std::unique_ptr<RtAudio> m_audio;
    IAudioFeed* m_feed = nullptr;
    std::atomic<size_t> m_latency = 0;
    uint32_t m_channels = 0;  // set before the stream starts
    std::atomic<bool> m_lost = false;
    std::atomic<bool> m_gaveAudio = false;  // whether the feed has given any audio since the stream started
};

}  // namespace

template <>
std::unique_ptr<IAudioOutput> MakeBuiltInComponent<IAudioOutput>() {
    return std::make_unique<DeviceOutput>();
}

}  // namespace brevasco
