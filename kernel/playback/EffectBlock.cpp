// One block of the play waveform on its way to the output: read, the current effect, the chain, the envelopes, the
// speed effect and the converter.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>

#include "components/dsp/DspParams.h"
#include "core/Log.h"
#include "editing/repair/SpectralState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/CarryOver.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// Stops at the shorter of `channels` and the planes given, so a larger channel count does not run
// past the span.
void ZeroPlanes(std::span<float* const> planes, size_t channels, size_t frames) {
    for (size_t c = 0; c < channels && c < planes.size(); ++c)
        std::fill_n(planes[c], frames, 0.0f);
}

/// The gain in percent of frame `position` under one fade, or nullopt outside it.
std::optional<float> FadeGain(const FileRegion& fade, int64_t position, bool fadeIn) {
    const int64_t first = fade.llStart;
    const int64_t last = fade.llEnd;
    // Both ends belong to the fade. Since `last` must lie beyond `first`, n below is at least 1
    // and x / n cannot divide by zero.
    if (first < 0 || last <= first || position < first || position > last)
        return std::nullopt;
    const auto x = static_cast<float>(position - first);
    const auto n = static_cast<float>(last - first);
    // Dividing by n + 1 keeps u below 1. For a fade over frames 0 to 3, u runs 0, 0.25, 0.5, 0.75,
    // while x / n runs 0, 1/3, 2/3, 1.
    const float u = x / (n + 1);
    const int64_t curve = static_cast<int32_t>(fade.llCurve);
    float f = 0;
    // Curve 0 is a straight line, 1 a quarter circle that rises early, and any other value one
    // that rises late. At u = 0.5 a fade-in gives f = 0.866 for curve 1 and 0.134 for the late
    // one.
    if (fadeIn)
        f = curve == 0   ? x / n
            : curve == 1 ? static_cast<float>(std::sqrt(1.0 - double(u - 1) * double(u - 1)))
                         : 1.0f - static_cast<float>(std::sqrt(1.0 - double(u) * double(u)));
    else
        f = curve == 0   ? 1.0f - u
            : curve == 1 ? static_cast<float>(std::sqrt(1.0 - double(u) * double(u)))
                         : 1.0f - static_cast<float>(std::sqrt(1.0 - double(u - 1) * double(u - 1)));
    const auto start = static_cast<float>(fade.StartPercent());
    const auto end = static_cast<float>(fade.EndPercent());
    // For a fade-out f is the part still left, so 1 - f is the progress, and both directions run
    // from the start to the end percentage. A straight fade-out from 100 to 0 over frames 0 to 3
    // gives 100, 75, 50, 25.
    return fadeIn ? (end - start) * f + start : (end - start) * (1.0f - f) + start;
}

}  // namespace

// Scales the block frame by frame by the waveform's fade-in or fade-out region, and copies the
// frames that lie in neither.
HRESULT CBrevasco::ApplyFadeToBlock(int64_t position, std::span<const float* const> in, int32_t bytes,
                                    std::span<float* const> out, int32_t* produced, CWaveForm* waveForm) try {
    if (!waveForm || in.empty() || out.empty() || bytes < 0)
        return E_UNEXPECTED;
    const auto channels = static_cast<size_t>(waveForm->GetChannelCount());
    if (channels == 0 || in.size() < channels || out.size() < channels)
        return E_UNEXPECTED;
    // `bytes` covers all channels together: 4096 bytes of stereo are 4096 / (2 * 4) = 512 frames
    // per plane.
    const size_t frames = static_cast<size_t>(bytes) / (channels * sizeof(float));
    const FileRegion* fades = waveForm->GetFileRegions();
    for (size_t k = 0; k < frames; ++k) {
        const int64_t frame = position + static_cast<int64_t>(k);
        std::optional<float> gain = FadeGain(fades[FILE_REGION_FADE_IN], frame, true);
        // The fade-out is asked only where the fade-in does not reach, so where the two overlap
        // the fade-in alone counts.
        if (!gain)
            gain = FadeGain(fades[FILE_REGION_FADE_OUT], frame, false);
        for (size_t c = 0; c < channels; ++c)
            out[c][k] = gain ? in[c][k] * *gain / 100.0f : in[c][k];
    }
    // `produced` is read before it is written: a caller that wants the size has to pass in a
    // nonzero value, as ProcessDSPBlock does.
    if (produced && *produced != 0)
        *produced = bytes;
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Reads one block of the waveform into `in`, runs the current effect into `out` and, when asked,
// mixes the result with the dry input. `produced` can differ from `bytes`, because an effect may
// hold frames back or give more than it got.
HRESULT CBrevasco::ProcessDSPBlock(int64_t start, std::span<float* const> in, int32_t bytes,
                                   std::span<float* const> out, int32_t& produced, CWaveForm* waveForm, bool reverse,
                                   uint32_t channelSelector, int64_t readEnd) try {
    // Held for the whole block, so the effect is not exchanged between the read and the mix.
    // ReadEffectPreview already holds it when it calls, so the lock must allow the same thread to
    // enter twice.
    const AutoLock select(m_dsp->m_csSelectDSP);
    if (!waveForm || in.empty() || out.empty() || bytes < 0)
        return E_UNEXPECTED;
    const size_t channels = in.size();
    if (out.size() < channels)
        return E_UNEXPECTED;
    const size_t frames = static_cast<size_t>(bytes) / (channels * sizeof(float));
    const uint32_t frameBytes = static_cast<uint32_t>(channels * sizeof(float));
    // Whatever the read below does not cover stays silent because of this.
    ZeroPlanes(in, channels, frames);
    ZeroPlanes(out, channels, frames);

    // Frames past the end of the waveform, or of what is to be read, are silence, and count as read.
    const int64_t readTo = std::min(waveForm->GetTotalSample(), readEnd);
    // With a waveform of 1000 frames and blocks of 512, a block at 768 reads 232 frames and a
    // block at 1000 reads none; the others stay zero.
    const size_t readable =
        start >= readTo ? 0 : static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(frames), readTo - start));
    IDSPInstance* dsp = m_dsp->m_pDSPInst.get();
    const uint32_t id = m_dsp->m_nCurDSPId;
    // These two effects make their sound without input, so the waveform is not read for them and
    // Process is given 0 input bytes.
    const bool silentInput = id == DSP_ID_SILENCE || id == DSP_ID_TONE;
    // The read is skipped only when such an effect really runs; with the effect switched off the
    // waveform itself has to be heard.
    if (readable > 0 && !(m_dsp->m_bApplyEffect && dsp && silentInput)) {
        uint32_t read = 0;
        const HRESULT hr = waveForm->FillBuffer(in, start, static_cast<uint32_t>(readable) * frameBytes, &read,
                                                channelSelector, kFillPlanes);
        if (FAILED(hr))
            return hr;
    }
    // Turns the whole block round, silent frames included. For rewind the caller picks a block
    // that ends at the read position, so the frames come out counting down.
    if (reverse) {
        for (size_t c = 0; c < channels; ++c)
            std::reverse(in[c], in[c] + frames);
    }
    const uint32_t inBytes = static_cast<uint32_t>(frames) * frameBytes;
    const float wet = m_play->m_fProcessParam;
    // A wet share of 0 would discard the effect's output anyway, so the effect is not run at all.
    const bool dryOnly = m_play->m_bProcessFlag && std::fabs(wet) < FLT_EPSILON;
    if (!m_dsp->m_bApplyEffect || !dsp || dryOnly) {
        CopyPlanes(in, 0, out, 0, channels, frames);
        produced = static_cast<int32_t>(inBytes);
        return S_OK;
    }
    // The fade needs the waveform's regions and absolute positions, so it is computed here and not
    // by the effect instance. `produced` is set first because ApplyFadeToBlock leaves a zero
    // untouched.
    if (id == DSP_ID_FADE) {
        produced = static_cast<int32_t>(inBytes);
        return ApplyFadeToBlock(start, std::span<const float* const>(in.data(), in.size()),
                                static_cast<int32_t>(inBytes), out, &produced, waveForm);
    }
    // An effect that delays its output is mixed with its input delayed as much, through the dry ring.
    // The ring takes every block in and gives back as much as comes out, so it also suits an effect that holds
    // frames back only at times, as a de-noiser does that trains on the side.
    bool ring = id == DSP_ID_DEESSER || id == DSP_ID_DENOISE || id == DSP_ID_EFFECT_PROFILE || id == DSP_ID_LIMITER;
    // The ring is used unless the effect positively answers 1; a failed query counts as an effect
    // that may delay.
    if (id == DSP_ID_AUTO_DENOISE) {
        uint32_t bypass = 0;
        ring = !(SUCCEEDED(dsp->GetParamValue(dsp_param::kAutoDenoiseTrain, &bypass)) && bypass == 1);
    }
    const DSPBufferSizes& sizes = m_render->m_MixSetup.wave;
    if (ring) {
        // Building the ring anew drops the dry frames it held, so it happens only when it was
        // asked for, when there is none, or when the channel count has changed.
        if (m_dsp->m_bRenewDSPBuffer || !m_render->m_pDryRing || m_render->m_pDryRing->GetChannelCount() != channels) {
            const auto perChannel =
                static_cast<uint64_t>(std::max(sizes.nInputBytes, 0) + std::max(sizes.nOutputBytes, 0)) / channels;
            // Room for one input and one output block together, since a block is written before
            // the matching output is taken out.
            m_render->m_pDryRing = std::make_unique<CPlanarRingBuffer>(std::max<uint64_t>(perChannel, 4), channels);
            m_dsp->m_bRenewDSPBuffer = false;
        }
        // Written even when nothing is mixed at the moment, so that the ring is already in step
        // when the mix is turned on during play. For an effect that lags by 512 frames, the first
        // block of 512 goes in and none comes out; after the second, the ring gives back the
        // first.
        if (inBytes > 0 && !m_render->m_pDryRing->Write(std::span<const float* const>(in.data(), channels), inBytes))
            return E_UNEXPECTED;
    }
    // Goes in as the room in `out` and comes back as the bytes the effect has made.
    uint32_t outBytes = static_cast<uint32_t>(std::max(sizes.nOutputBytes, 0));
    const HRESULT hr =
        dsp->Process(std::span<const float* const>(in.data(), channels), silentInput ? 0 : inBytes, out, outBytes);
    produced = static_cast<int32_t>(outBytes);
    const size_t made = outBytes / frameBytes;
    // At a full wet share the mix would change nothing, so the output is passed on as it is.
    const bool mixed = m_play->m_bProcessFlag && std::fabs(1.0f - wet) >= FLT_EPSILON;
    if (!mixed) {
        // The dry frames that match the output are thrown away; without that the ring would fall
        // behind and a later mix would use too old a signal.
        if (ring && SUCCEEDED(hr) && outBytes > 0 && !m_render->m_pDryRing->Skip(outBytes))
            return E_UNEXPECTED;
        return hr;
    }
    if (ring) {
        // An effect that has given out more than it ever took in has no dry frames to match.
        if (m_render->m_pDryRing->GetReadableSize() < outBytes)
            return E_UNEXPECTED;
        m_render->m_DryBlock.Ensure(channels, made);
        if (outBytes > 0 && !m_render->m_pDryRing->Read(m_render->m_DryBlock.Planes().first(channels), outBytes))
            return E_UNEXPECTED;
    }
    for (size_t c = 0; c < channels; ++c) {
        for (size_t i = 0; i < made; ++i) {
            // The dry signal is silence beyond the frames that were read.
            const float dry = ring ? m_render->m_DryBlock[c][i] : i < frames ? in[c][i] : 0.0f;
            // With a wet share of 0.25, a dry sample of 0.8 and an effect sample of 0.4 the result
            // is 0.6 + 0.1 = 0.7.
            out[c][i] = (1.0f - wet) * dry + wet * out[c][i];
        }
    }
    return hr;
} catch (...) {
    return ExceptionResult();
}

// Tells an effect that has such a parameter whether the coming block is the last one. The member
// mirrors what the effect was told, so unchanged values are not sent again; it changes only on
// success, so a failed call is repeated at the next block.
void CBrevasco::SetEndOfRangeFlag(IDSPInstance* dsp, uint32_t id, bool set) {
    const std::optional<uint32_t> param = dsp_param::LastBlockParamOf(id);
    if (!dsp || !param || m_dsp->m_bEndOfRangeSet == set)
        return;
    const uint32_t value = set ? 1 : 0;
    if (SUCCEEDED(dsp->SetParamValue(*param, &value)))
        m_dsp->m_bEndOfRangeSet = set;
}

// Fills `out` pass by pass: each one either hands out carry-over or makes a block and sends it
// through effect, chain, speed effect, envelopes, surround and converter. A read cut short by the
// range's end answers S_FALSE, and the next one kEndOfRange. On an error `bytesProduced` stays 0,
// even if earlier passes wrote frames.
HRESULT CBrevasco::ReadEffectPreview(std::span<float* const> out, int32_t bytesWanted, int32_t* bytesProduced) {
    *bytesProduced = 0;
    CWaveForm* wave = m_play->m_pPlayWaveForm;
    if (m_play->m_llCurPlaySample < 0)
        return E_INVALIDARG;
    if (!wave || out.empty())
        return E_UNEXPECTED;
    const auto inChannels = static_cast<size_t>(wave->GetChannelCount());
    if (inChannels < 1 || inChannels > kMaxChannels || wave->GetSampleRate() == 0)
        return E_UNEXPECTED;
    if (m_play->m_bPreviewOptionC)
        return E_FAIL;
    ConverterStage& converter = m_render->m_pWaveConverter;
    ConverterStage& surround = m_render->m_pSurround;
    const WaveOutputFormat& playback = m_play->m_PlaybackFormat;
    const bool usable = playback.nChannel >= 1 && playback.nChannel <= kMaxChannels;
    // The surround effect adds channels; the converter changes the rate, and the channels when no surround effect did.
    const bool upMixed =
        surround.instance && usable && playback.nSurroundMode != kNoSurround && playback.nChannel > inChannels;
    // Mono at 44100 Hz for a stereo output at 48000 Hz is up-mixed first and then converted in
    // rate only; without a surround effect the converter does both.
    const bool converted =
        converter.instance && usable &&
        (playback.nSampleRate != wave->GetSampleRate() || (!upMixed && playback.nChannel != inChannels));
    const size_t outChannels = upMixed || converted ? playback.nChannel : inChannels;
    if (outChannels > out.size())
        return E_UNEXPECTED;
    // The spans taken below point into these buffers, so they are set up first.
    if (const HRESULT hr = InitMixBuffers(false); FAILED(hr))
        return hr;

    const bool rewind = m_play->m_bIsRewind;
    const bool fastForward = m_play->m_bIsFastForward;
    const int64_t first = m_play->m_llStartBound;
    const int64_t last = m_play->m_llLimitBound;
    const size_t inFrameBytes = inChannels * sizeof(float);
    const size_t outFrameBytes = outChannels * sizeof(float);
    // Rounds down, so a request that ends within a frame is served up to the last whole one.
    const size_t wanted = static_cast<size_t>(std::max(bytesWanted, 0)) / outFrameBytes;
    const MixBuffers& buffers = m_render->m_MixBuffers;
    const std::span<float* const> input = buffers.Planes(MixBuffers::kMixInput).first(inChannels);
    // This plane set and `spare` take turns: each stage writes into the one that does not hold its
    // input, so no stage works in place.
    const std::span<float* const> read = buffers.Planes(MixBuffers::kSpeedOutput);
    const std::span<float* const> spare = buffers.Planes(MixBuffers::kSpare);
    const std::span<float* const> carry = buffers.Planes(MixBuffers::kCarryOver);
    const size_t carryCapacity = MixBuffers::kFrames[MixBuffers::kCarryOver];
    const size_t blockFrames = std::min<size_t>(
        static_cast<size_t>(m_render->m_MixSetup.wave.nInputBytes) / inFrameBytes, MixBuffers::kFrames[0]);
    // A block of no frames would keep the loop below from ever moving on.
    if (blockFrames == 0)
        return E_INVALIDARG;

    // The loop range that backward mode plays last frame first.
    int64_t loopFirst = m_play->m_llSelStart;
    int64_t loopLast = m_play->m_llSelEnd;
    // Both ends count as frames of the loop, so a selection of one or two frames is taken as none
    // and the play range is used.
    if (loopLast - loopFirst < 2) {
        loopFirst = first;
        loopLast = last;
    }

    size_t done = 0;
    HRESULT result = S_OK;
    while (done < wanted) {
        // Read again on each pass, so a change of effect or mode takes hold at the next block and
        // not only at the next read.
        const uint32_t id = m_dsp->m_nCurDSPId;
        // A plug-in preview takes the place of the current effect.
        const bool plugin = m_play->m_bPreviewPlugin;
        const bool effectOn = m_play->m_bIsPlayingEffect;
        const bool backwardMode = effectOn && !plugin && id == DSP_ID_REVERSE && !rewind && !fastForward;
        const int64_t position = m_play->m_llCurReadSample;
        // Mirrors the rising read position within the loop. For a loop of 100 to 199, position 100
        // gives 199, 149 gives 150 and 199 gives 100.
        const int64_t backwardLast = loopLast - position + loopFirst;
        const bool backward = backwardMode && backwardLast >= loopFirst && backwardLast <= loopLast;
        // In backward mode the effect runs only while the mirrored position lies within the loop.
        const bool applied = effectOn && (!backwardMode || backward);

        // An effect that holds audio back gives it up when the preview is switched off.
        if (!applied && m_dsp->m_llPreviewBytesIn != m_dsp->m_llPreviewBytesOut) {
            // Comes before the carry-over is handed out, because the frames drained are put there
            // and can then go out in this same pass. If the carry-over is still in use, the drain
            // does nothing and is tried again on the next pass.
            if (const HRESULT hr = DrainPreviewEffect(inChannels, blockFrames, converted || upMixed); FAILED(hr))
                return hr;
        }

        // What an earlier read made beyond its request goes first.
        if (m_render->m_nCarryOverBytes > 0) {
            const size_t frames =
                TakeCarryOver(carry, m_render->m_nCarryOverBytes, out, done, wanted - done, outChannels, outFrameBytes);
            done += frames;
            // In the other modes the play position already moved when the block was made, and
            // counting here would add these frames twice.
            if (!fastForward && !rewind && !converted && !upMixed && !(effectOn && id == DSP_ID_TIMESTRETCH))
                m_play->m_llCurPlaySample += static_cast<int64_t>(frames);
            // Starts the next pass, so no block is made when the held frames alone fill the
            // request, and the carry-over is empty whenever a block is made.
            continue;
        }

        // The speed effect has no last block: past the range it gets silence until it has given the frames due.
        const bool speedEffect = applied && !plugin && id == DSP_ID_TIMESTRETCH && !rewind && !fastForward;
        // Stays -1 when the effect gives no usable ratio; the output is then neither drained nor
        // cut.
        int64_t speedDue = -1;
        bool draining = false;
        if (speedEffect) {
            const AutoLock select(m_dsp->m_csSelectDSP);
            float ratio = 0;
            if (IDSPInstance* dsp = m_dsp->m_pDSPInst.get();
                dsp && SUCCEEDED(dsp->GetParamValue(dsp_param::kStretchRatio, &ratio)) && ratio > 0) {
                const int64_t handed = m_dsp->m_llPreviewBytesIn / static_cast<int64_t>(inFrameBytes);
                const int64_t coming =
                    position > last ? 0 : std::min<int64_t>(static_cast<int64_t>(blockFrames), last - position + 1);
                // The output owed for all input so far and the block to come. With 4096 frames
                // handed in, 1024 coming and a ratio of 2, it is 5120 / 2 = 2560.
                speedDue = std::llround(static_cast<double>(handed + coming) / static_cast<double>(ratio));
            }
            const int64_t received = m_dsp->m_llPreviewBytesOut / static_cast<int64_t>(inFrameBytes);
            const int64_t silence = m_dsp->m_llPreviewSilenceBytes / static_cast<int64_t>(inFrameBytes);
            // Goes on only while frames are owed. The limit on silence, the input handed in plus
            // one second, ends the loop for an effect that never gives the rest.
            draining = position > last && speedDue > received &&
                       silence <= m_dsp->m_llPreviewBytesIn / static_cast<int64_t>(inFrameBytes) +
                                      static_cast<int64_t>(wave->GetSampleRate());
        }
        // The mirrored position has passed below the play range, so backward play is over.
        if (backwardMode && !backward && backwardLast < first) {
            result = done > 0 ? S_FALSE : kEndOfRange;
            break;
        }
        // While the speed effect is being drained the position stays past the range, so this end
        // test has to let it through.
        if (!draining && ((!rewind && position > last) || (rewind && position < first))) {
            result = done > 0 ? S_FALSE : kEndOfRange;
            break;
        }
        size_t frames = 0;
        int64_t from = 0;
        bool lastBlock = false;
        if (draining) {
            frames = blockFrames;
            from = wave->GetTotalSample();  // past the end: silence
            lastBlock = true;
        } else if (backward) {
            // The frames [q - n + 1, q], where q counts down from the loop's last frame.
            frames =
                static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(blockFrames), backwardLast - loopFirst + 1));
            // For a loop of 100 to 199 and blocks of 64, position 100 reads 136 to 199. Position
            // 164 then has 36 frames left and reads 100 to 135, which is the last block. The
            // frames are read in file order; turning them round is left to the effect, as
            // `reverse` is set only for rewind.
            from = backwardLast - static_cast<int64_t>(frames) + 1;
            lastBlock = from == loopFirst;
        } else {
            frames = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(blockFrames),
                                                           rewind ? position - first + 1 : last - position + 1));
            // Rewind takes the block that ends at the position: from 99 with blocks of 64 it reads
            // 36 to 99 and goes on at 35.
            from = rewind ? position - static_cast<int64_t>(frames) + 1 : position;
            lastBlock = rewind ? from == first : from + static_cast<int64_t>(frames) > last;
        }

        // ProcessDSPBlock takes this from the member and not from an argument, so it has to be set
        // before the call. When false, the waveform passes through unchanged.
        m_dsp->m_bApplyEffect = applied && !plugin;
        int32_t made = 0;
        {
            // Covers both the flag and the processing, so the effect that is told of the last
            // block is also the one that gets it.
            const AutoLock select(m_dsp->m_csSelectDSP);
            // Called for blocks that are not last as well, which takes the flag back after an
            // earlier range has ended.
            if (applied && !plugin)
                SetEndOfRangeFlag(m_dsp->m_pDSPInst.get(), id, lastBlock);
            // A spectral mode replaces the current effect.
            const bool spectral = m_spectral->m_nSpectralModeA != 0 || m_spectral->m_nSpectralModeB != 0;
            // A plug-in preview goes before a spectral mode, and a spectral mode before the
            // current effect.
            const HRESULT hr =
                applied && plugin ? ProcessVstPluginChunk(from, static_cast<int32_t>(frames * inFrameBytes),
                                                          read.first(inChannels), made, wave, rewind)
                : spectral
                    ? RenderSpectralPreview(from, static_cast<int64_t>(frames), read.first(inChannels), made, wave)
                    : ProcessDSPBlock(from, input, static_cast<int32_t>(frames * inFrameBytes), read.first(inChannels),
                                      made, wave, rewind, kAllChannels);
            if (FAILED(hr))
                return hr;
        }
        // Silence is counted apart, because the frames due are worked out from real input alone.
        if (draining)
            m_dsp->m_llPreviewSilenceBytes += static_cast<int64_t>(frames * inFrameBytes);
        else
            m_dsp->m_llPreviewBytesIn += static_cast<int64_t>(frames * inFrameBytes);
        if (speedEffect && speedDue >= 0 && (draining || lastBlock)) {
            // Cut where the frames due end.
            const int64_t received = m_dsp->m_llPreviewBytesOut / static_cast<int64_t>(inFrameBytes);
            // With 2560 frames due and 2048 received, a block of 1024 is cut to 512. Without the
            // cut the stretched silence would be heard after the end.
            const int64_t room = std::max<int64_t>(speedDue - received, 0);
            made = static_cast<int32_t>(std::min<int64_t>(made, room * static_cast<int64_t>(inFrameBytes)));
        }
        m_dsp->m_llPreviewBytesOut += made;
        // The effect may need several blocks of silence before it gives anything; the silence
        // count grows each time, so this cannot go on without end.
        if (draining && made == 0)
            continue;

        // The waveform's own effect chain, then the speed effect.
        uint32_t chained = static_cast<uint32_t>(MixBuffers::kFrames[MixBuffers::kSpare] * inFrameBytes);
        std::span<float* const> stage = read.first(inChannels);
        // If the chain fails, `stage` and `made` stay as they are and the block goes on without
        // it.
        if (SUCCEEDED(wave->ProcessData(from, stage, static_cast<uint32_t>(made), spare.first(inChannels), &chained,
                                        false, -1.0f))) {
            stage = spare.first(inChannels);
            made = static_cast<int32_t>(chained);
        }
        if (fastForward || rewind) {
            IDSPInstance* speed = m_dsp->m_pDSPInst_Speed.get();
            if (!speed)
                return E_UNEXPECTED;
            const std::span<float* const> target = stage.data() == read.data() ? spare : read;
            uint32_t fast = static_cast<uint32_t>(MixBuffers::kFrames[MixBuffers::kSpare] * inFrameBytes);
            // A failure makes the block empty, but the read position still moves on below, so the
            // loop comes to an end.
            if (FAILED(speed->Process(std::span<const float* const>(stage.data(), inChannels),
                                      static_cast<uint32_t>(made), target.first(inChannels), fast)))
                fast = 0;
            stage = target.first(inChannels);
            made = static_cast<int32_t>(fast);
        }
        // A block that starts past the waveform's end is silence, with no envelope to follow.
        if (!draining && from < wave->GetTotalSample())
            wave->FillEffectBufferWithKeyFrame(stage, from, static_cast<uint32_t>(made), nullptr, 0, false);

        if (upMixed) {
            const std::span<float* const> target = stage.data() == read.data() ? spare : read;
            uint32_t upMixedBytes = static_cast<uint32_t>(MixBuffers::kFrames[MixBuffers::kSpare] * outFrameBytes);
            if (FAILED(surround.instance->Process(std::span<const float* const>(stage.data(), inChannels),
                                                  static_cast<uint32_t>(made), target.first(outChannels),
                                                  upMixedBytes))) {
                // A block that cannot be up-mixed is replaced by silence as long as the frames
                // read, so play goes on.
                upMixedBytes = static_cast<uint32_t>(frames * outFrameBytes);
                ZeroPlanes(target, outChannels, frames);
                int32_t none = kNoStreamFailure;
                // Exchanged only while no failure is stored, so the first one is kept.
                m_play->m_hrStreamFailure.compare_exchange_strong(none, E_FAIL);
            }
            stage = target.first(outChannels);
            made = static_cast<int32_t>(upMixedBytes);
        }
        if (converted) {
            const std::lock_guard guard(m_render->m_csConverter);
            const std::span<float* const> target = stage.data() == read.data() ? spare : read;
            uint32_t convertedBytes = static_cast<uint32_t>(MixBuffers::kFrames[MixBuffers::kSpare] * outFrameBytes);
            // The plane count is that of `stage`: the waveform's channels, or the output's after
            // an up-mix.
            if (FAILED(converter.instance->Process(std::span<const float* const>(stage.data(), stage.size()),
                                                   static_cast<uint32_t>(made), target.first(outChannels),
                                                   convertedBytes))) {
                // The block becomes silence, and the run remembers that it failed.
                convertedBytes = static_cast<uint32_t>(frames * outFrameBytes);
                ZeroPlanes(target, outChannels, frames);
                int32_t none = kNoStreamFailure;
                m_play->m_hrStreamFailure.compare_exchange_strong(none, E_FAIL);
            }
            stage = target.first(outChannels);
            made = static_cast<int32_t>(convertedBytes);
        }

        // Silence fed to the speed effect is no part of the waveform, so it does not move the
        // position. Backward mode counts up too, since the mirroring at the top of the loop turns
        // that into falling frames.
        if (!draining) {
            if (backward)
                m_play->m_llCurReadSample = position + static_cast<int64_t>(frames);
            else
                m_play->m_llCurReadSample = rewind ? from - 1 : from + static_cast<int64_t>(frames);
        }
        // The play position counts frames of the waveform; through a converter or a speed change it follows the
        // read position.
        const bool follows = fastForward || rewind || converted || upMixed || speedEffect;
        if (follows)
            m_play->m_llCurPlaySample = m_play->m_llCurReadSample.load();

        // Every frame made is delivered once: what does not fit waits for the next read.
        const size_t available = static_cast<size_t>(made) / outFrameBytes;
        // Any held frames would have been handed out above, so writing the surplus to the
        // carry-over overwrites nothing.
        const size_t now = DeliverWithCarryOver(stage, available, out, done, wanted - done, carry, carryCapacity,
                                                m_render->m_nCarryOverBytes, outChannels, outFrameBytes);
        done += now;
        // Counts only what was handed out. If 300 of 1024 frames fit, the position moves by 300
        // now and by the other 724 when the carry-over is taken.
        if (!follows)
            m_play->m_llCurPlaySample += static_cast<int64_t>(now);
    }
    *bytesProduced = static_cast<int32_t>(done * outFrameBytes);
    return result;
}

// Feeds the effect one block of silence marked as the last and puts what it gives back into the
// carry-over, from where ReadEffectPreview delivers it.
HRESULT CBrevasco::DrainPreviewEffect(size_t channels, size_t blockFrames, bool converting) {
    const AutoLock select(m_dsp->m_csSelectDSP);
    IDSPInstance* dsp = m_dsp->m_pDSPInst.get();
    const uint32_t id = m_dsp->m_nCurDSPId;
    const bool flagged = dsp_param::LastBlockParamOf(id).has_value();
    // Only an effect told of the end of its range gives up what it holds; what it gives in the wave's channels
    // can join the carry-over only when nothing converts them, and behind nothing else.
    if (dsp && flagged && !converting && m_render->m_nCarryOverBytes != 0)
        return S_OK;
    // Equal counts mean that the effect holds nothing, so the caller does not ask again. For an
    // effect without a last-block parameter, or when the output is converted, the held frames are
    // dropped here.
    m_dsp->m_llPreviewBytesIn = 0;
    m_dsp->m_llPreviewBytesOut = 0;
    if (!dsp || !flagged || converting)
        return S_OK;
    const MixBuffers& buffers = m_render->m_MixBuffers;
    const std::span<float* const> input = buffers.Planes(MixBuffers::kMixInput).first(channels);
    const std::span<float* const> carry = buffers.Planes(MixBuffers::kCarryOver).first(channels);
    ZeroPlanes(input, channels, blockFrames);
    SetEndOfRangeFlag(dsp, id, true);
    // Goes in as the room in the carry-over planes and comes back as the bytes made.
    uint32_t made = static_cast<uint32_t>(MixBuffers::kFrames[MixBuffers::kCarryOver] * channels * sizeof(float));
    const HRESULT hr = dsp->Process(std::span<const float* const>(input.data(), channels),
                                    static_cast<uint32_t>(blockFrames * channels * sizeof(float)), carry, made);
    // Taken back before the result is looked at, so even after a failure the next block does not
    // count as the last one.
    SetEndOfRangeFlag(dsp, id, false);
    if (FAILED(hr))
        return hr;
    // No conversion is active here, so a frame has the same size in the waveform as in the output,
    // and the byte count can be used as it is.
    m_render->m_nCarryOverBytes = static_cast<int32_t>(made);
    return S_OK;
}

}  // namespace brevasco
