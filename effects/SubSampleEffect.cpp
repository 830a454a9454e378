// One unit of one track over a buffer of source samples, on a preview instance, for the wave editor's peaks.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "components/dsp/DspParams.h"
#include "core/Log.h"
#include "effects/EffectProcessor.h"

namespace brevasco::RuntimeEffectProcessor {
namespace {

// The echo's times, which follow the scale of the drawing.
constexpr uint32_t kEchoScaledParams[] = {1, 2, 3};
// Set to zero whenever the echo's times are scaled, that is, for any scale other than 1.
constexpr uint32_t kEchoFeedbackParam = 4;

}  // namespace

// Copies the unit's settings, applies them once to the second or third context, then runs the
// input through it block by block. The output position stays 0 on every early return, even if some
// blocks were written already; it is set only after the last block.
void CRuntimeEffectProcessor::ProcessSubSampleEffect(const SubSampleRequest& request, std::span<float* const> input,
                                                     uint32_t inputBytes, std::span<float* const> output,
                                                     uint32_t* outputPosition) {
    // Lets one call run at a time and is taken before the main and context locks.
    const AutoLock subSample(m_subSampleLock);
    if (outputPosition == nullptr)
        return;
    *outputPosition = 0;
    const uint32_t channels = request.nChannels;
    if (!Usable() || channels == 0 || channels > kMaxChannels || input.size() < channels || output.size() < channels)
        return;
    const auto index = static_cast<int32_t>(request.nTrackIndex);
    const auto unitIndex = static_cast<int32_t>(request.nUnitIndex);
    uint32_t type = 0;
    uint32_t channelTypes[kMaxChannels] = {};
    bool special = false;
    {
        const AutoLock guard(m_mainLock);
        if (request.bUsePreview)
            type = m_timeline->GetPreviewType();
        else if (FAILED(m_timeline->GetTrackType(index, &type)))
            return;
        // Copied while the main lock is held, so that inMask can test channels later without
        // taking the lock again.
        std::copy_n(m_channelTypes, kMaxChannels, channelTypes);
        const EffectTrackInfo* track = m_timeline->GetTrack(index);
        special = track != nullptr && track->specialHandling;
    }
    const auto inMask = [&](uint32_t channel, uint32_t mask) {
        return mask == kAllChannels || (channelTypes[channel] & mask) != 0;
    };
    const uint32_t align = channels * sizeof(float);
    // Sizes count the bytes of all channels together. Dropping the incomplete frame keeps the
    // divisions by align exact: with two channels, 1003 bytes become 1000, which is 125 frames.
    inputBytes -= inputBytes % align;
    // The context is looked up under the main lock, which is let go at once so that playback goes on; the context
    // lock, kept for the block, keeps the context from being destroyed meanwhile.
    using Lock = std::unique_lock<CriticalSection>;
    // Both locks are held together for a moment, main first, so the context can't go between
    // lookup and lock. The returned pair owns the context lock, which is therefore held until the
    // caller's structured binding leaves its scope.
    const auto lockContext = [&]() -> std::pair<Lock, TrackContext*> {
        Lock main(m_mainLock);
        Lock contexts(m_contextLock);
        TrackContext* context =
            request.bUseThirdContext ? m_timeline->GetThirdContext(index) : m_timeline->GetSecondContext(index);
        main.unlock();
        return {std::move(contexts), context};
    };

    if (type == kEffectTypeDSP) {
        // The settings are built in a local object, so the scaling further down never reaches the
        // stored unit.
        DSPEffectParam param;
        uint32_t mask = kAllChannels;
        if (FAILED(GetDSPUnit(index, unitIndex, nullptr, nullptr, &param, &mask, request.bUsePreview)))
            return;
        DSPUnitSetting setting;
        setting.dwChannelMask = mask;
        setting.nParamCount = std::min(param.nParamCount, kMaxUnitParams);
        setting.params = param.params;
        setting.fWetProportion = param.fWetProportion;
        // A stored unit applies all its parameters.
        setting.nSingleParam = setting.nParamCount;
        // The count is clamped to the size of the fixed array before the copy below, which would
        // otherwise run past its end.
        setting.nCustomCount = static_cast<uint32_t>(std::min<size_t>(param.customValues.size(), kMaxUnitCustomValues));
        std::copy_n(param.customValues.begin(), setting.nCustomCount, setting.customValues.begin());
        const float m = setting.fWetProportion;

        uint64_t block = 0;
        uint64_t room = 0;
        uint32_t dspId = DSP_ID_NONE;
        {
            // This scope ends before the loop, letting the context lock go; the loop therefore has
            // to look the context up again for each block.
            const auto [contexts, found] = lockContext();
            auto* context = static_cast<DSPTrackContext*>(found);
            if (context == nullptr || !context->instance || context->inputBuffers.Channels() != channels)
                return;
            dspId = context->dspId;
            // The conversion back to an integer cuts off the fraction: a time of 333 at scale 0.5
            // becomes 166. The index tests leave out parameters the unit does not have.
            if (dspId == DSP_ID_ECHO && std::fabs(request.fScale - 1.0f) >= FLT_EPSILON) {
                for (uint32_t k : kEchoScaledParams)
                    if (k < setting.nParamCount)
                        setting.params[k].value.nValue =
                            static_cast<int32_t>(static_cast<float>(setting.params[k].value.nValue) * request.fScale);
                if (kEchoFeedbackParam < setting.nParamCount)
                    setting.params[kEchoFeedbackParam].value = DSPParamCell{};
            }
            if (FAILED(CRuntimeEffectAdapter::ApplyDSPSetting(context, setting)))
                return;
            block = context->blockInfo.uInputBlockBytes;
            // The output block size rounded up to whole input blocks: with 4096 bytes in and 6000
            // out, room is 8192.
            room = (context->blockInfo.uOutputBlockBytes + block - 1) / block * block;
        }
        // Also keeps a zero block size out of the division below. Input shorter than one block
        // produces nothing.
        if (block == 0 || inputBytes < block)
            return;
        // Rounded down, with the remainder joined to the last block: 10000 bytes in blocks of 4096
        // run as 4096 and 5904, so no block is shorter than the processing size.
        const uint64_t blocks = inputBytes / block;
        uint64_t position = 0;
        PlanarBuffer dry;
        PlanarBuffer wet;
        for (uint64_t b = 0; b < blocks; ++b) {
            // Held for one pass of the loop and released at its end, which gives other threads a
            // chance to take the lock between blocks. The context may have gone by then, hence the
            // repeated null test.
            const auto [contexts, found] = lockContext();
            auto* context = static_cast<DSPTrackContext*>(found);
            if (context == nullptr || !context->instance)
                return;
            const uint64_t offset = b * block;
            const uint64_t size = b + 1 == blocks ? inputBytes - offset : block;
            const size_t frames = size / align;
            // Scales the room for one block to this block's size. With a block of 4096 and a room
            // of 8192, a last block of 6144 gets 12288 bytes of output space.
            uint64_t capacity = (size * room + block - 1) / block;
            capacity = (capacity + align - 1) / align * align;
            try {
                dry.Ensure(channels, frames);
                wet.Ensure(channels, capacity / align);
            } catch (const std::bad_alloc&) {
                return;
            }
            for (uint32_t c = 0; c < channels; ++c)
                std::copy_n(input[c] + offset / align, frames, dry[c]);
            const bool lastBlock = b + 1 == blocks;
            // Writes at the output position, which can differ from the input offset when a special
            // track produced another size before. The copy is cut to what is left of the caller's
            // buffer.
            const auto copyDry = [&] {
                const size_t room = (static_cast<uint64_t>(inputBytes) - position) / align;
                for (uint32_t c = 0; c < channels; ++c)
                    std::copy_n(dry[c], std::min(frames, room), output[c] + position / align);
                position += std::min<uint64_t>(size, room * align);
            };
            // With no wet share the instance is not run at all, so its internal state does not
            // advance.
            if (std::fabs(m) < FLT_EPSILON) {
                copyDry();
                continue;
            }
            const bool flush = lastBlock && request.nLastCall == 1 && request.bFlushAllowed && dspId == DSP_ID_LIMITER;
            const uint32_t on = 1;
            const uint32_t off = 0;
            // Set only around this one call and cleared right after it, so that later blocks on
            // the same instance are not handled as the last.
            if (flush)
                context->instance->SetParamValue(dsp_param::kLimiterLastBlock, &on);
            // Goes in as the capacity in bytes and comes back as the size written.
            uint32_t produced = static_cast<uint32_t>(capacity);
            const HRESULT hr =
                context->instance->Process(dry.Planes(), static_cast<uint32_t>(size), wet.Planes(), produced);
            if (flush)
                context->instance->SetParamValue(dsp_param::kLimiterLastBlock, &off);
            // Clears the state left by this run, so the next one on the instance does not begin
            // with its tail.
            if (lastBlock && request.bFlushAllowed)
                context->instance->Reset();
            // A track without special handling must return as many bytes as it took; otherwise the
            // dry block is used, which keeps output and input aligned in time.
            if (FAILED(hr) || (!special && produced != size)) {
                copyDry();
                continue;
            }
            // Nothing is written beyond the caller's buffer, which is as long as the input.
            const uint64_t fit = std::min<uint64_t>(produced, inputBytes - position);
            const size_t outFrames = fit / align;
            const size_t at = position / align;
            for (uint32_t c = 0; c < channels; ++c) {
                if (inMask(c, mask)) {
                    for (size_t i = 0; i < outFrames; ++i) {
                        // With m at 0.25, an input sample of 0.8 and a processed one of 0.4 give
                        // 0.75 * 0.8 + 0.25 * 0.4 = 0.7. At a share of 1 the processed sample is
                        // taken as it is.
                        const float w = wet[c][i];
                        output[c][at + i] =
                            std::fabs(1.0f - m) < FLT_EPSILON ? w : (1.0f - m) * input[c][at + i] + m * w;
                    }
                } else {
                    std::copy_n(input[c] + at, outFrames, output[c] + at);
                }
            }
            position += outFrames * align;
        }
        if (special && position != inputBytes)
            DebugLogA(
                "[RuntimeEffectProcessor][ProcessSubSampleEffect] Different in/out size when processing DSP effect");
        *outputPosition = static_cast<uint32_t>(position);
        return;
    }

    if (type == kEffectTypeVST) {
        VSTEffectParam param;
        uint32_t mask = kAllChannels;
        if (FAILED(GetVSTUnit(index, unitIndex, nullptr, nullptr, &param, &mask, request.bUsePreview)))
            return;
        VSTUnitSetting setting;
        setting.dwChannelMask = mask;
        setting.params = param.params;
        {
            const auto [contexts, found] = lockContext();
            auto* context = static_cast<VSTTrackContext*>(found);
            if (context == nullptr || !context->host || context->passBuffers.Channels() < channels)
                return;
            // Applied once, as all blocks of the call use the same settings.
            CRuntimeEffectAdapter::ApplyVSTSetting(context, setting);
        }
        const uint64_t block = uint64_t{kChunkBytesPerChannel} * channels;
        // As in the DSP branch, the last block takes the remainder and can reach almost two
        // chunks, which is why the planes are sized inside the loop.
        const uint64_t blocks = inputBytes / block;
        uint64_t position = 0;
        for (uint64_t b = 0; b < blocks; ++b) {
            const auto [contexts, found] = lockContext();
            auto* context = static_cast<VSTTrackContext*>(found);
            if (context == nullptr || !context->host)
                return;
            const uint64_t offset = b * block;
            const uint64_t size = b + 1 == blocks ? inputBytes - offset : block;
            const auto frames = static_cast<int32_t>(size / align);
            PlanarBuffer dry;
            PlanarBuffer wet;
            try {
                // The planes follow the context's channel counts, not the request's, since the
                // plug-in works on its own number of planes.
                dry.Resize(context->inputBuffers.Channels(), static_cast<size_t>(frames));
                wet.Resize(context->outputBuffers.Channels(), static_cast<size_t>(frames));
            } catch (const std::bad_alloc&) {
                return;
            }
            for (uint32_t c = 0; c < channels; ++c)
                std::copy_n(input[c] + offset / align, frames, dry[c]);
            const bool fitsAudio =
                context->isMakersPlugIn || (context->inputChannels == channels && context->outputChannels == channels);
            // Output falls back to the dry samples when the layout does not match or the plug-in
            // returns a negative value.
            const bool processed = fitsAudio && context->host->Process(dry.Data(), wet.Data(), frames) >= 0;
            for (uint32_t c = 0; c < channels; ++c) {
                std::copy_n(processed && inMask(c, mask) ? wet[c] : dry[c], frames, output[c] + offset / align);
            }
            // Plug-in output has as many frames as its input, so the position advances by the
            // input size whatever the result was.
            position += size;
        }
        *outputPosition = static_cast<uint32_t>(position);
    }
}

}  // namespace brevasco::RuntimeEffectProcessor
