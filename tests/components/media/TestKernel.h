/// A pull source whose every sample is known.
#pragma once

#include <brevasco/IAudioKernel.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "core/SampleTime.h"

namespace brevasco::test {

class TestKernel final : public IAudioKernel {
public:
    /// Frame i of channel c is `Value(i, c)`, rounded to integer PCM of `bits` bits.
    TestKernel(int64_t frames, uint32_t channels, uint32_t rate, uint32_t bits = 16)
        : m_frames(frames), m_channels(channels), m_rate(rate), m_bits(bits) {}

    /// A ramp that differs per channel, exact at 16 and 24 bits, or a 1 kHz sine.
    double Value(int64_t frame, uint32_t channel) const {
        if (sine)
            return 0.5 * std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / m_rate);
        return static_cast<double>((frame * 7 + channel * 1000) % 20'000 - 10'000) / 32768.0;
    }

    int32_t GetStreamConstant() override { return 36'000; }

    HRESULT ReadAudioData(uint8_t* buffer, int32_t* byteCount, int64_t*, int64_t*, int64_t*, int64_t*) override {
        const std::lock_guard guard(lock);
        readThreads.push_back(std::this_thread::get_id());
        if (fail)
            return E_FAIL;
        if (gaps && (++m_reads % 2) == 1) {
            *byteCount = 0;  // nothing for now, which does not end the stream
            return S_OK;
        }
        const int64_t asked = *byteCount / static_cast<int32_t>(m_channels * 4);
        maxAsked = std::max(maxAsked, asked);
        const int64_t count = std::max<int64_t>(std::min(asked, m_frames - m_position), 0);
        const uint32_t bytes = m_bits / 8;
        for (int64_t i = 0; i < count; ++i) {
            for (uint32_t c = 0; c < m_channels; ++c) {
                const int64_t scaled =
                    std::llround(Value(m_position + i, c) * static_cast<double>(1LL << (m_bits - 1)));
                // 8-bit PCM is unsigned, the wider widths signed.
                const auto value = static_cast<uint32_t>(static_cast<int32_t>(scaled) + (m_bits == 8 ? 128 : 0));
                std::memcpy(buffer + (i * m_channels + c) * bytes, &value, bytes);
            }
        }
        m_position += count;
        pulled += count;
        *byteCount = static_cast<int32_t>(count * m_channels * bytes);
        return m_position >= m_frames ? S_FALSE : S_OK;
    }

    int64_t GetDuration() override { return INT64_MAX; }

    HRESULT GetMediaFormat(WAVEFORMATEXTENSIBLE* format) override {
        *format = {};
        format->Format.wFormatTag = WAVE_FORMAT_PCM;
        format->Format.nChannels = static_cast<uint16_t>(m_channels);
        format->Format.nSamplesPerSec = m_rate;
        format->Format.wBitsPerSample = static_cast<uint16_t>(m_bits);
        format->Format.nBlockAlign = static_cast<uint16_t>(m_channels * m_bits / 8);
        format->Format.nAvgBytesPerSec = format->Format.nBlockAlign * m_rate;
        return S_OK;
    }

    HRESULT putStart(const int64_t* startTime) override {
        const std::lock_guard guard(lock);
        starts.push_back(*startTime);
        m_position = TimeToSample(*startTime, m_rate);
        return S_OK;
    }

    HRESULT putStop() override {
        ++stops;
        return S_OK;
    }

    std::mutex lock;
    std::vector<int64_t> starts;               // guarded by lock
    std::vector<std::thread::id> readThreads;  // guarded by lock
    int64_t maxAsked = 0;                      // guarded by lock
    std::atomic<int64_t> pulled = 0;
    std::atomic<int> stops = 0;
    std::atomic<bool> fail = false;
    bool sine = false;
    bool gaps = false;  // every other read gives nothing

private:
    const int64_t m_frames;
    const uint32_t m_channels;
    const uint32_t m_rate;
    const uint32_t m_bits;
    int64_t m_position = 0;  // guarded by lock
    int64_t m_reads = 0;     // guarded by lock
};

}  // namespace brevasco::test
