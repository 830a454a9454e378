// The task bodies: one segment of one track, from the input ring through the context to the output ring.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <thread>

#include "core/Log.h"
#include "effects/EffectProcessor.h"

namespace brevasco::RuntimeEffectProcessor {
namespace {

// The hash is cut to 32 bits to match the %08x in the log lines. It tells threads apart there and
// need not equal the system's thread number.
uint32_t ThreadIdWord() {
    return static_cast<uint32_t>(std::hash<std::thread::id>{}(std::this_thread::get_id()));
}

// A read-only view of the first planes, without copying samples; the span passed in must have at
// least that many planes.
std::span<const float* const> Const(std::span<float* const> planes, size_t channels) {
    return {planes.data(), channels};
}

/// Gives the channels outside the mask their dry samples back.
void RestoreUnmasked(const CRuntimeEffectProcessor& processor, uint32_t mask, std::span<float* const> dry,
                     std::span<float* const> wet, uint32_t channels, size_t frames) {
    // More than a shortcut: a channel whose type is 0 shares no bit with any mask and would be set
    // back to dry by the test below.
    if (mask == kAllChannels)
        return;
    for (uint32_t c = 0; c < channels; ++c)
        if ((processor.GetChannelType(c) & mask) == 0)
            std::copy_n(dry[c], frames, wet[c]);
}

/// Marks the frames done when a task has to stop early.
HRESULT StopEarly(EffectSegment& segment, uint64_t bytesDone, uint32_t align) {
    // Moves the start past the finished frames, so the segment then describes only what is left:
    // with 8 bytes per frame, 4096 bytes done advance it by 512. S_FALSE separates this from both
    // completion and an error.
    segment.llStart += static_cast<int64_t>(bytesDone / align);
    return S_FALSE;
}

}  // namespace

// Moves the segment through in chunks, reading one only when the input holds it and the output has
// room for it. Stopping for lack of either thus loses no samples. Without an output ring from the
// caller, the context's own is used.
HRESULT CRuntimeEffectTaskExecutor::ProcessDSPTrack(CRuntimeEffectTaskExecutor* executor, DSPTrackContext* context,
                                                    Task* task, CPlanarRingBuffer* input, CPlanarRingBuffer* output) {
    if (executor == nullptr || executor->Processor() == nullptr || context == nullptr || input == nullptr ||
        task == nullptr || task->segment == nullptr)
        return E_POINTER;
    CPlanarRingBuffer* out = output != nullptr ? output : context->outputRing.get();
    if (out == nullptr || !context->instance)
        return E_POINTER;
    const CRuntimeEffectProcessor& processor = *executor->Processor();
    EffectSegment& segment = *task->segment;
    // Also null when the segment carries settings of the other kind, in which case the audio
    // passes through unchanged.
    const auto* setting = segment.pSettings ? std::get_if<DSPUnitSetting>(segment.pSettings) : nullptr;
    DebugLogA("ProcessDSPTrack (#%d) %I64d -> %I64d (%s) TID = %08x", task->trackIndex, segment.llStart, segment.llEnd,
              setting != nullptr ? "Apply Effect" : "Do Nothing", ThreadIdWord());
    const uint32_t align = context->format.Format.nBlockAlign;
    const uint32_t channels = context->format.Format.nChannels;
    if (align == 0 || channels == 0 || input->GetChannelCount() != channels || out->GetChannelCount() != channels)
        return E_POINTER;
    // A reversed range counts as empty, so the loops do not run and the result is S_OK.
    const uint64_t total = static_cast<uint64_t>(std::max<int64_t>(segment.llEnd - segment.llStart, 0)) * align;
    const auto fits = [&](uint64_t bytes) {
        return input->GetReadableSize() >= bytes && out->GetWritableSize() >= bytes;
    };

    if (setting == nullptr) {
        std::span<float* const> pass = context->passBuffers.Planes();
        for (uint64_t done = 0; done < total;) {
            const uint64_t bytes = std::min<uint64_t>(total - done, uint64_t{kChunkBytesPerChannel} * channels);
            if (!fits(bytes))
                return StopEarly(segment, done, align);
            if (!input->Read(pass, bytes) || !out->Write(Const(pass, channels), bytes))
                return E_FAIL;
            done += bytes;
        }
        return S_OK;
    }

    CRuntimeEffectAdapter::ApplyDSPSetting(context, *setting);
    const uint64_t block = context->blockInfo.uInputBlockBytes;
    const float m = setting->fWetProportion;
    std::span<float* const> dry = context->inputBuffers.Planes();
    std::span<float* const> wet = context->outputBuffers.Planes();
    for (uint64_t done = 0; done < total;) {
        const uint64_t remaining = total - done;
        // The final chunk takes up to two blocks, so a short tail is never left over. With a block
        // of 1024 bytes, 2500 run as 1024 and 1476. Only a segment that is itself shorter than a
        // block gives a smaller chunk.
        const uint64_t chunk = remaining > 2 * block ? block : remaining;
        const bool final = chunk == remaining;
        if (!fits(chunk))
            return StopEarly(segment, done, align);
        if (!input->Read(dry, chunk))
            return E_FAIL;
        done += chunk;
        const size_t frames = chunk / align;
        bool processed = false;
        // A chunk below the block size is passed on dry, as is everything when the wet share is
        // zero.
        if (chunk >= block && std::fabs(m) >= FLT_EPSILON) {
            // Capacity on the way in, doubled because the final chunk can be two blocks long; on
            // return it holds the bytes written.
            uint32_t produced = 2 * context->blockInfo.uOutputBlockBytes;
            const HRESULT hr = context->instance->Process(Const(dry, channels), static_cast<uint32_t>(chunk),
                                                          wet.first(channels), produced);
            // Any other size would shift this track against the rest, so the dry chunk is written
            // instead.
            processed = SUCCEEDED(hr) && produced == chunk;
        }
        // Done after the last segment's final chunk, whether or not the effect ran on it, so no
        // state carries over into what is played next.
        if (chunk >= block && final && segment.bLast)
            context->instance->Reset();
        if (processed) {
            if (std::fabs(1.0f - m) >= FLT_EPSILON) {
                for (uint32_t c = 0; c < channels; ++c)
                    for (size_t i = 0; i < frames; ++i)
                        wet[c][i] = (1.0f - m) * dry[c][i] + m * wet[c][i];
            }
            // Comes after the mixing so that channels outside the mask end up with their exact dry
            // samples, free of rounding from the blend.
            RestoreUnmasked(processor, setting->dwChannelMask, dry, wet, channels, frames);
        }
        if (!out->Write(Const(processed ? wet : dry, channels), chunk))
            return E_FAIL;
    }
    return S_OK;
}

// Follows the same read, process and write steps as ProcessDSPTrack, but input and output may
// differ in channel count. Progress is therefore counted in bytes per channel and multiplied by
// the count of each ring.
HRESULT CRuntimeEffectTaskExecutor::ProcessVSTTrack(CRuntimeEffectTaskExecutor* executor, VSTTrackContext* context,
                                                    Task* task, CPlanarRingBuffer* input, CPlanarRingBuffer* output) {
    if (executor == nullptr || executor->Processor() == nullptr || context == nullptr || input == nullptr ||
        task == nullptr || task->segment == nullptr)
        return E_POINTER;
    CPlanarRingBuffer* out = output != nullptr ? output : context->outputRing.get();
    if (out == nullptr)
        return E_POINTER;
    const CRuntimeEffectProcessor& processor = *executor->Processor();
    EffectSegment& segment = *task->segment;
    auto* setting = segment.pSettings ? std::get_if<VSTUnitSetting>(segment.pSettings) : nullptr;
    DebugLogA("ProcessVSTTrack (#%d) %I64d -> %I64d (%s) TID = %08x", task->trackIndex, segment.llStart, segment.llEnd,
              setting != nullptr ? "Apply Effect" : "Do Nothing", ThreadIdWord());
    const auto inChannels = static_cast<uint32_t>(input->GetChannelCount());
    const auto outChannels = static_cast<uint32_t>(out->GetChannelCount());
    const uint32_t align = inChannels * sizeof(float);
    // The pass buffers hold the input as read and also the output with its added silent channels,
    // so they need planes for the larger of the two.
    if (inChannels == 0 || outChannels == 0 || context->passBuffers.Channels() < std::max(inChannels, outChannels))
        return E_POINTER;
    // For 100 frames this is 400 bytes; with two channels in and six out, 800 bytes are read and
    // 2400 written.
    const uint64_t totalPerChannel =
        static_cast<uint64_t>(std::max<int64_t>(segment.llEnd - segment.llStart, 0)) * sizeof(float);
    std::span<float* const> pass = context->passBuffers.Planes();

    // The dry signal in the output's channel count: extra channels are silent.
    const auto writeDry = [&](std::span<float* const> planes, uint64_t bytesPerChannel) {
        // With fewer output than input channels the loop does nothing and the surplus input planes
        // are not written.
        for (uint32_t c = inChannels; c < outChannels; ++c)
            std::fill_n(planes[c], bytesPerChannel / sizeof(float), 0.0f);
        return out->Write(Const(planes, outChannels), bytesPerChannel * outChannels);
    };
    // A plug-in of another maker with more or fewer channels than the audio would read or write planes that are
    // not there.
    const bool fitsAudio =
        context->isMakersPlugIn || (context->inputChannels == inChannels && context->outputChannels == outChannels);
    if (setting != nullptr && context->host) {
        // The position comes with the task, so it has to be put in before the settings are
        // applied. It is written into the settings object the segment points to, not into a copy.
        if (context->isSurroundPanner && setting->ParamCount() > kPannerProgress)
            setting->params[kPannerProgress] = task->pannerValue;
        CRuntimeEffectAdapter::ApplyVSTSetting(context, *setting);
    }
    for (uint64_t done = 0; done < totalPerChannel;) {
        const uint64_t bytes = std::min<uint64_t>(totalPerChannel - done, kChunkBytesPerChannel);
        // The count is turned back into bytes of all input channels to match align: 4096 bytes per
        // channel stand for 1024 frames.
        if (input->GetReadableSize() < bytes * inChannels || out->GetWritableSize() < bytes * outChannels)
            return StopEarly(segment, done * inChannels, align);
        // The input is still consumed and written on, so a track without a usable plug-in keeps
        // time with the others.
        if (setting == nullptr || !context->host || !fitsAudio) {
            if (!input->Read(pass, bytes * inChannels) || !writeDry(pass, bytes))
                return E_FAIL;
            done += bytes;
            continue;
        }
        std::span<float* const> dry = context->inputBuffers.Planes();
        std::span<float* const> wet = context->outputBuffers.Planes();
        if (!input->Read(dry, bytes * inChannels))
            return E_FAIL;
        done += bytes;
        const auto frames = static_cast<int32_t>(bytes / sizeof(float));
        if (context->host->Process(context->inputBuffers.Data(), context->outputBuffers.Data(), frames) < 0) {
            // The dry samples move to the pass buffers because writeDry may have to fill
            // additional planes, and these buffers were checked to have enough of them.
            for (uint32_t c = 0; c < inChannels; ++c)
                std::copy_n(dry[c], frames, pass[c]);
            if (!writeDry(pass, bytes))
                return E_FAIL;
            continue;
        }
        // Only channels present on both sides can get dry samples back; further output channels
        // keep what the plug-in wrote.
        RestoreUnmasked(processor, setting->dwChannelMask, dry, wet, std::min(inChannels, outChannels),
                        static_cast<size_t>(frames));
        if (!out->Write(Const(wet, outChannels), bytes * outChannels))
            return E_FAIL;
    }
    return S_OK;
}

}  // namespace brevasco::RuntimeEffectProcessor
