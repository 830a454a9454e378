/*
 * Reads samples and peaks from the channel lists into float buffers and applies the volume and
 * balance envelopes to them. FillBuffer copies plain audio under the sample lock, and
 * FillBufferWithKeyFrame calls it and then scales the result in place.
 * FillEffectBufferWithKeyFrame reads no audio: it scales buffers that the caller has already
 * filled and measures their peaks. The scaling itself is done by an EnvelopeBlock, which must
 * begin at the same position as the samples.
 */
#include <algorithm>

#include "core/Numeric.h"
#include "model/envelope/EnvelopeBlock.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

constexpr uint32_t kBytes = sizeof(float);

/// Scales samples read from `start` on by the volume envelope, limited to full scale.
void ApplyVolume(const Envelopes& envelopes, float* samples, int64_t start, int64_t count) {
    EnvelopeBlock block(envelopes, start);
    block.ActivateVolume();
    float* planes[] = {samples};
    block.Apply(planes, {}, count, {});
}

// Only ever widens the pair of minimum and maximum, so peaks build up over successive calls and
// the caller must initialise them.
void Widen(float* peak, const float* samples, int64_t count) {
    for (int64_t i = 0; i < count; ++i) {
        peak[0] = std::min(peak[0], samples[i]);
        peak[1] = std::max(peak[1], samples[i]);
    }
}

bool HasNull(std::span<float* const> buffers) {
    return std::find(buffers.begin(), buffers.end(), nullptr) != buffers.end();
}

}  // namespace

// A negative position or a channel that does not exist reads as silence.
float CWaveForm::GetSample(int64_t position, int32_t channel, bool applyVolume) {
    if (position < 0 || !HasChannel(channel))
        return 0.0f;
    float sample = m_lists[channel].GetSample(position);
    if (applyVolume)
        sample = LimitSample(sample * EvalKeyFrame(position));
    return sample;
}

// The byte count is added to what the caller passes in, not set. On bad arguments neither the
// buffer nor the count is touched.
void CWaveForm::GetSamples(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                           bool applyVolume) {
    if (out == nullptr || start < 0 || count < 0 || m_format.channels > kMaxChannels || !HasChannel(channel))
        return;
    uint64_t read = 0;
    m_lists[channel].ReadSamples(start, count, out, &read);
    if (bytes != nullptr)
        *bytes += static_cast<int64_t>(read);
    // Only the samples that were really read are scaled; the read count is in bytes, so it is
    // divided first.
    if (applyVolume)
        ApplyVolume(m_envelopes, out, start, static_cast<int64_t>(read / kBytes));
}

void CWaveForm::GetSamples16(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                             bool applyVolume) {
    if (out == nullptr)
        return;
    // Cleared beforehand, so whatever the read does not reach, or a refused channel, stays silent.
    if (count > 0)
        std::fill_n(out, count, 0.0f);
    GetSamples(start, count, out, bytes, channel, applyVolume);
}

void CWaveForm::GetPeak(int32_t channel, int64_t first, int64_t last, float* minimum, float* maximum,
                        float samplesPerPixel) {
    if (minimum == nullptr || maximum == nullptr || first < 0 || last < 0 || last < first)
        return;
    // A missing channel gives a flat peak, whereas a bad range returns earlier and leaves both
    // outputs unchanged.
    if (!HasChannel(channel)) {
        *minimum = 0.0f;
        *maximum = 0.0f;
        return;
    }
    m_lists[channel].GetPeak(first, last, *minimum, *maximum, samplesPerPixel);
}

HRESULT CWaveForm::FillBuffer(std::span<float* const> buffers, int64_t start, uint32_t bytes, uint32_t* bytesRead,
                              uint32_t selector, uint32_t mode) const {
    const size_t planes = buffers.size();
    // Taken before the length is read, so that the range check and the reads below see the same
    // audio.
    const std::lock_guard samples(m_sampleLock);
    const int64_t total = m_total;
    if (bytesRead == nullptr || planes == 0 || HasNull(buffers) || start < 0 || start > total - 1 || mode == 0 ||
        planes > static_cast<size_t>(m_format.channels))
        return E_FAIL;
    // The byte count covers all planes together: 4096 bytes over 2 planes of floats give 512
    // frames each.
    int64_t frames = bytes / (planes * kBytes);
    if (mode == kFillOneChannel) {
        // The chosen channel always goes into the first buffer, whatever its place in the
        // waveform. This mode sets the byte count, while the others add to it and need it to start
        // at zero.
        uint64_t read = 0;
        for (size_t i = 0; i < planes; ++i) {
            if (m_lists[i].GetChannelType() == selector)
                m_lists[i].ReadSamples(start, frames, buffers[0], &read);
        }
        *bytesRead = static_cast<uint32_t>(read);
    } else {
        const int64_t length = frames;
        // Keeps the read inside the audio. With 1000 samples, asking for 512 from 900 gives 100
        // frames, and filling whole planes then clears the other 412.
        frames = std::min(frames, total - start);
        for (size_t i = 0; i < planes; ++i) {
            int64_t written = frames;
            if (selector == kAllChannels || m_lists[i].GetChannelType() == selector) {
                uint64_t read = 0;
                m_lists[i].ReadSamples(start, frames, buffers[i], &read);
                *bytesRead += static_cast<uint32_t>(read);
                written = static_cast<int64_t>(read / kBytes);
            } else {
                // Planes that were not selected are silenced yet counted as read, so selecting one
                // channel can still reach the full byte count.
                std::fill_n(buffers[i], frames, 0.0f);
                *bytesRead += static_cast<uint32_t>(frames * kBytes);
            }
            // A list writes its samples from the start on, as many as it counts.
            if (mode == kFillWholePlanes && written < length)
                std::fill(buffers[i] + written, buffers[i] + length, 0.0f);
        }
    }
    return *bytesRead == bytes ? S_OK : S_FALSE;
}

HRESULT CWaveForm::FillBufferWithKeyFrame(std::span<float* const> buffers, int64_t start, uint32_t bytes,
                                          uint32_t* bytesRead, uint32_t selector) const {
    const int32_t channels = m_format.channels;
    if (buffers.empty() || buffers.size() < static_cast<size_t>(channels) || HasNull(buffers))
        return E_UNEXPECTED;
    // A short read is S_FALSE, which is no failure, so its samples are still scaled below.
    const HRESULT read = FillBuffer(buffers, start, bytes, bytesRead, selector, kFillPlanes);
    if (FAILED(read))
        return read;
    EnvelopeBlock block(m_envelopes, start);
    block.ActivateByWholeList();
    // With no envelope at work, the plain read stands with its own count and result.
    if (!block.IsActive())
        return read;
    const int64_t total = m_total;
    if (total < start)
        return E_FAIL;
    const uint32_t blockAlign = GetBlockAlign();
    const int64_t frames = std::min<int64_t>(bytes / blockAlign, total - start);
    std::array<BalanceSide, kMaxChannels> sides{};
    for (int32_t c = 0; c < channels; ++c)
        sides[c] = BalanceSideOfSpeaker(m_lists[c].GetChannelType());
    if (selector == kAllChannels) {
        block.Apply(buffers.first(channels), std::span(sides).first(channels), frames, {.unscaled = true});
    } else {
        int32_t channel = -1;
        if (!FindChannelByType(selector, &channel))
            return E_UNEXPECTED;
        // Only the selected plane is scaled, since FillBuffer has silenced the planes of other
        // types.
        block.Apply(buffers.subspan(channel, 1), std::span(sides).subspan(channel, 1), frames,
                    {.afterVolume = true, .unscaled = true});
    }
    *bytesRead = static_cast<uint32_t>(blockAlign * frames);
    // The count from the plain read has been replaced by the frames scaled times the block size,
    // so a range that runs past the end is reported as S_FALSE.
    return *bytesRead != bytes ? S_FALSE : S_OK;
}

HRESULT CWaveForm::FillEffectBufferWithKeyFrame(std::span<float* const> buffers, int64_t start, uint32_t bytes,
                                                float* peaks, uint32_t mode, bool skipVolume) {
    const int32_t channels = m_format.channels;
    if (peaks == nullptr || buffers.empty() || channels == 0 || buffers.size() < static_cast<size_t>(channels) ||
        HasNull(buffers.first(channels)))
        return E_UNEXPECTED;
    if (mode == EFFECT_BUFFER_RIGHT_ONLY && channels < 2)
        return E_UNEXPECTED;
    // The bytes are shared by all channels: 3200 bytes for 2 channels make 400 frames in each
    // plane.
    const int64_t planeFrames = bytes / (static_cast<uint32_t>(channels) * kBytes);
    // Peaks are kept as minimum and maximum pairs for the first two channels at most.
    const int32_t peakChannels = std::min(channels, 2);
    EnvelopeBlock block(m_envelopes, start);
    block.ActivateWithin(planeFrames, channels);
    if (!block.IsActive()) {
        // The audio needs no scaling here, but its peaks must still be taken.
        for (int32_t c = 0; c < peakChannels; ++c)
            Widen(peaks + 2 * c, buffers[c], planeFrames);
        return S_OK;
    }
    const int64_t total = m_total;
    if (total < start)
        return E_FAIL;
    const int64_t frames = std::min(planeFrames, total - start);
    if (mode == EFFECT_BUFFER_LEFT_ONLY || mode == EFFECT_BUFFER_RIGHT_ONLY) {
        const int32_t kept = mode == EFFECT_BUFFER_LEFT_ONLY ? 0 : 1;
        const BalanceSide side[] = {kept == 0 ? BalanceSide::Left : BalanceSide::Right};
        block.Apply(buffers.subspan(kept, 1), side, frames, {.afterVolume = true, .leftAtCentre = true});
        // The other planes are cleared over their full length, not just up to the end of the
        // audio.
        for (int32_t c = 0; c < channels; ++c) {
            if (c != kept)
                std::fill_n(buffers[c], planeFrames, 0.0f);
        }
        float* keptPeak = peaks + 2 * kept;
        Widen(keptPeak, buffers[kept], frames);
        // The other side is reset to zero, not widened. This writes the second pair even for a
        // mono waveform, so the peaks must have room for four floats.
        float* otherPeak = peaks + 2 * (1 - kept);
        otherPeak[0] = otherPeak[1] = 0.0f;
        return S_OK;
    }
    std::array<BalanceSide, kMaxChannels> sides{};
    for (int32_t c = 0; c < channels; ++c)
        sides[c] = BalanceSideOfSpeaker(m_lists[c].GetChannelType());
    // Must come before Apply; the balance can still take effect without the volume.
    if (skipVolume)
        block.DeactivateVolume();
    block.Apply(buffers.first(channels), std::span(sides).first(channels), frames, {});
    // Measured after scaling, so the peaks show the audio as it leaves, and only up to the end of
    // the waveform.
    for (int32_t c = 0; c < peakChannels; ++c)
        Widen(peaks + 2 * c, buffers[c], frames);
    return S_OK;
}

}  // namespace brevasco
