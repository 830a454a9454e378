/*
 * Captures sound through RtAudio and hands it on as one plane of floats per channel. A scan fixes
 * the sound system and the device list that Open's index refers to; Open prepares the stream,
 * Start runs it, and Close ends it before anything it uses is let go. Frames arrive on the
 * stream's own thread, are split from interleaved form and go to the capture object. Running
 * inputs are kept in a shared list, through which a stream error finds the input it belongs to and
 * is reported as a loss.
 */
#include "components/recorder/IAudioInput.h"

#include <brevasco/Types.h>

#include "components/device/SoundSystems.h"
#include "core/Log.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>

namespace brevasco {
namespace {

class DeviceInput;

/// The sound library reports stream errors to a function without context. An error on the thread that delivers
/// an input's frames, or while only one input runs, is that input's.
struct RunningInputs {
    std::mutex lock;
    std::vector<DeviceInput*> inputs;  // guarded by lock
};

// A static local is made at first use, and its construction is guarded by the language when
// several threads arrive together.
RunningInputs& Running() {
    static RunningInputs running;
    return running;
}

class DeviceInput final : public IAudioInput {
public:
    ~DeviceInput() override { Close(); }

    std::vector<InputDevice> ScanDevices() override {
        SilenceSoundLibraries();
        m_devices.clear();
        m_ids.clear();
        // The first sound system that has an input device is used.
        for (const RtAudio::Api api : SoundSystems()) {
            try {
                RtAudio audio(api);
                audio.showWarnings(false);
                const unsigned count = audio.getDeviceCount();
                for (unsigned id = 0; id < count; ++id) {
                    const RtAudio::DeviceInfo info = audio.getDeviceInfo(id);
                    // Devices that could not be probed or only play are left out, so positions in
                    // the list differ from the library's numbers; m_ids translates between them.
                    if (!info.probed || info.inputChannels == 0)
                        continue;
                    m_devices.push_back({FromUtf8(info.name), info.inputChannels, info.isDefaultInput});
                    m_ids.push_back(id);
                }
            } catch (const RtAudioError& error) {
                // A sound system that fails is logged, and the next one is tried unless devices
                // had already been found.
                DebugLogA("[DeviceInput] %s", error.getMessage());
            }
            if (!m_devices.empty()) {
                m_api = api;
                break;
            }
        }
        return m_devices;
    }

    std::optional<uint32_t> Open(size_t device, uint32_t channels, uint32_t rate, IAudioCapture& capture) override {
        Close();
        SilenceSoundLibraries();
        if (device >= m_ids.size() || channels == 0 || channels > kMaxChannels || rate == 0)
            return std::nullopt;
        try {
            auto audio = std::make_unique<RtAudio>(m_api);
            audio->showWarnings(false);
            const RtAudio::DeviceInfo info = audio->getDeviceInfo(m_ids[device]);
            if (!info.probed || info.inputChannels < channels)
                return std::nullopt;
            const auto& rates = info.sampleRates;
            // A rate that the device does not list is replaced by its preferred one, or else by
            // the last listed. Asked for 44,100 Hz, a device with 48,000 and 96,000 and no
            // preference opens at 96,000. An empty list leaves the rate as asked.
            if (!rates.empty() && std::find(rates.begin(), rates.end(), rate) == rates.end())
                rate = info.preferredSampleRate != 0 ? info.preferredSampleRate : rates.back();
            RtAudio::StreamParameters parameters;
            parameters.deviceId = m_ids[device];
            parameters.nChannels = channels;
            // Interleaved frames pass as the device gives them; the library's own conversion buffer is not freed.
            RtAudio::StreamOptions options;
            options.streamName = "Brevasco recording";
            // Asks for 10 ms, which is 441 frames at 44,100 Hz, and for no fewer than 64.
            unsigned bufferFrames = std::max(rate / 100, 64u);
            m_capture = &capture;
            m_channels = channels;
            audio->openStream(nullptr, &parameters, RTAUDIO_FLOAT32, rate, &bufferFrames, &Callback, this, &options,
                              &OnStreamError);
            // Sized after openStream, which may change bufferFrames to what the device really
            // uses.
            m_planes.assign(channels, std::vector<float>(std::max(bufferFrames, 64u)));
            // Stored last, so a failed open leaves m_audio null, Start returns false and Close has
            // nothing to do.
            m_audio = std::move(audio);
            DebugLogA("[DeviceInput] Opened %s at %d Hz, %d channels", info.name, rate, channels);
            return rate;
        } catch (const RtAudioError& error) {
            DebugLogA("[DeviceInput] %s", error.getMessage());
            m_capture = nullptr;
            return std::nullopt;
        }
    }

    bool Start() override {
        if (!m_audio)
            return false;
        {
            // The input joins the list before the stream starts, so that an error raised while it
            // starts can already be matched to it.
            const std::lock_guard guard(Running().lock);
            Running().inputs.push_back(this);
        }
        try {
            m_audio->startStream();
            return true;
        } catch (const RtAudioError& error) {
            DebugLogA("[DeviceInput] %s", error.getMessage());
            Leave();
            return false;
        }
    }

    void Close() override {
        if (!m_audio)
            return;
        if (const std::string failure = CloseStream(*m_audio); !failure.empty())
            DebugLogA("[DeviceInput] %s", failure);
        // The stream's thread has ended: nothing calls the capture any more.
        m_audio.reset();
        // Has no effect when the input is not in the list, as after an Open without Start.
        Leave();
        m_capture = nullptr;
        m_lost = false;
        m_thread = std::thread::id();
    }

private:
    static int Callback(void*, void* input, unsigned frames, double, RtAudioStreamStatus status, void* self) {
        auto& device = *static_cast<DeviceInput*>(self);
        // Noted at each call, so that OnStreamError can recognise an error raised on this same
        // thread.
        device.m_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        if (status & RTAUDIO_INPUT_OVERFLOW)
            DebugLogA("[DeviceInput] The device dropped input");
        // After a loss nothing more is delivered, even if the stream goes on calling.
        if (!input || device.m_lost.load(std::memory_order_relaxed))
            return 0;
        // The planes were sized for the frames that the stream was opened with; more arrive in parts.
        const auto* interleaved = static_cast<const float*>(input);
        const size_t channels = device.m_channels;
        const size_t capacity = device.m_planes.front().size();
        std::array<const float*, kMaxChannels> planes{};
        for (size_t channel = 0; channel < channels; ++channel)
            planes[channel] = device.m_planes[channel].data();
        for (size_t done = 0; done < frames;) {
            // With room for 441 frames, 1,000 arriving frames are passed on as 441, 441 and 118.
            const size_t part = std::min<size_t>(frames - done, capacity);
            for (size_t channel = 0; channel < channels; ++channel) {
                float* plane = device.m_planes[channel].data();
                // With two channels, the first frame of the second part (done = 441) has its
                // second channel at index 883.
                for (size_t i = 0; i < part; ++i)
                    plane[i] = interleaved[(done + i) * channels + channel];
            }
            device.m_capture->OnFrames(std::span(planes.data(), channels), part);
            done += part;
        }
        return 0;
    }

    static void OnStreamError(RtAudioError::Type, const std::string& text) {
        DebugLogA("[DeviceInput] %s", text);
        // Held while the input is told of its loss, so that Leave cannot remove it meanwhile. The
        // capture's OnLost must therefore not wait for a thread that is starting or closing an
        // input.
        const std::lock_guard guard(Running().lock);
        auto& inputs = Running().inputs;
        const auto own = std::find_if(inputs.begin(), inputs.end(), [](const DeviceInput* input) {
            return input->m_thread.load(std::memory_order_relaxed) == std::this_thread::get_id();
        });
        if (own != inputs.end())
            (*own)->Lose();
        else if (inputs.size() == 1)
            inputs.front()->Lose();
    }

    void Lose() {
        // The exchange lets the first error through alone, so the capture hears of a loss once per
        // opened stream.
        if (!m_lost.exchange(true))
            m_capture->OnLost();
    }

    void Leave() {
        const std::lock_guard guard(Running().lock);
        std::erase(Running().inputs, this);
    }

    std::vector<InputDevice> m_devices;
    // Filled in step with m_devices; Open checks its index against this list.
    std::vector<unsigned> m_ids;  // of the sound library, one per device
    RtAudio::Api m_api = RtAudio::UNSPECIFIED;
    std::unique_ptr<RtAudio> m_audio;
    IAudioCapture* m_capture = nullptr;        // set before the stream starts
    uint32_t m_channels = 0;                   // set before the stream starts
    std::vector<std::vector<float>> m_planes;  // one per channel, written by the stream's thread only
    std::atomic<bool> m_lost = false;
    std::atomic<std::thread::id> m_thread;  // that delivers the frames
};

}  // namespace

template <>
std::unique_ptr<IAudioInput> MakeBuiltInComponent<IAudioInput>() {
    return std::make_unique<DeviceInput>();
}

}  // namespace brevasco
