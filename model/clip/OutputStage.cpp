/*
 * Carries one block from m_SourceBuffers through the clip's effects and key frames, fits it to the
 * render format and appends it to the ring. The channel counts of source, effects and output, the
 * two rates and the spatial flags choose the path: effect output with its own channel count,
 * surround upmix, spatial rendering, plain conversion or a direct write. Converters are made on
 * first use and kept from block to block, since they may hold back samples. Byte counts cover all
 * planes together unless a name says per channel.
 */
#include <algorithm>

#include "components/dsp/DspParams.h"
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// Room beyond what a rate change yields, for what a converter releases of its own queue.
constexpr size_t kConverterSlack = 256;

WAVEFORMATEX FloatFormat(uint32_t channels, uint32_t rate) {
    return MakeFloatFormat(channels, rate).Format;
}

std::span<const float* const> AsConst(std::span<float* const> planes) {
    return {const_cast<const float* const*>(planes.data()), planes.size()};
}

// For 4410 frames from 44100 to 48000 Hz this gives 4800 + 256 = 5056 frames of room.
size_t FramesAtRate(size_t frames, uint32_t from, uint32_t to) {
    return static_cast<size_t>(MulDiv64(static_cast<int64_t>(frames), to, from)) + kConverterSlack;
}

}  // namespace

HRESULT CWaveFormObj::OutputStage(uint32_t produced, uint32_t blockBytes, float clipFraction,
                                  const MasterKeyFrameMode* mode, uint32_t selector, bool* wrote) {
    CWaveForm& wave = *m_pWaveForm;
    const WAVEFORMATEX& source = wave.GetWaveFormat()->Format;
    const uint32_t sourceChannels = source.nChannels;
    const uint32_t sourceRate = source.nSamplesPerSec;
    const uint32_t sourceAlign = sourceChannels * sizeof(float);
    const uint32_t channels = m_RenderFormat.nChannels;
    const uint32_t rate = m_RenderFormat.nSampleRate;
    // Read once, so that effects and key frames get the position where the block starts, whatever
    // advance does to the member later.
    const int64_t readPosition = m_llSourceReadPos;
    *wrote = false;

    WAVEFORMATEXTENSIBLE effectFormat;
    if (FAILED(wave.GetEffectOutputFormat(&effectFormat))) {
        DebugLogA("[CWaveFormObj] FillBuffer, cannot get effect list output format, use source format instead.");
        effectFormat = *wave.GetWaveFormat();
    }
    const uint32_t effectChannels = effectFormat.Format.nChannels;
    const auto work = m_SourceBuffers.Planes();
    const auto workCapacity = static_cast<uint32_t>(m_SourceBuffers.TotalBytes());
    // The position moves by what was read from the source, not by what the effects returned: 35280
    // bytes of stereo are 4410 frames of 8 bytes. A stage that holds samples back therefore does
    // not cause a block to be read twice.
    const auto advance = [&] { m_llSourceReadPos = readPosition + produced / sourceAlign; };
    // FillBuffer counts a pass as idle when wrote stays false, so a block that yields no bytes
    // brings it nearer to giving up.
    const auto write = [&](std::span<float* const> planes, uint32_t bytes) {
        *wrote = bytes > 0;
        return WriteToRing(planes, bytes);
    };

    if (effectChannels != sourceChannels) {
        if (effectChannels != channels) {
            DebugLogA(
                "[CWaveFormObj] Warning!! apply SSP effect and output channel number is different from "
                "profile/produce setting.");
            advance();
            // Even here the block takes up its length at the output rate, so the timeline keeps
            // moving. The buffer gets at least one frame, but a count of zero writes nothing.
            const size_t frames = static_cast<size_t>(MulDiv64(produced / sourceAlign, rate, sourceRate));
            m_OutputBuffers.Resize(channels, std::max<size_t>(frames, 1));
            return write(m_OutputBuffers.Planes(), static_cast<uint32_t>(frames * channels * sizeof(float)));
        }
        // The effects cannot work in place here, because the result has a different number of
        // planes than the source.
        m_Temporaries.Ensure(effectChannels, m_SourceBuffers.Frames());
        m_Temporaries.Zero();
        // Goes in as the room available and comes back as the bytes written; the converter calls
        // below use their counts in the same way.
        uint32_t after = static_cast<uint32_t>(m_Temporaries.TotalBytes());
        if (FAILED(ProcessData(readPosition, work, produced, m_Temporaries.Planes(), &after, true, clipFraction)))
            after = 0;
        FillBufferKeyFrame(m_Temporaries.Planes(), readPosition, after, mode, selector);
        advance();
        if (sourceRate == rate)
            return write(m_Temporaries.Planes(), after);
        if (!m_pChannelConverter) {
            m_pChannelConverter = MakeInstance(DSP_ID_CONVERTER);
            // Joining the results with OR keeps the failure bit of any of the three calls.
            const HRESULT hr = m_pChannelConverter->SetInputType(FloatFormat(effectChannels, sourceRate)) |
                               m_pChannelConverter->SetParamValue(dsp_param::kConverterFormat, &m_wfxRender) |
                               m_pChannelConverter->QueryCapability(m_ChannelConverterBlockInfo);
            if (FAILED(hr)) {
                DebugLogA("[CWaveFormObj] FillBuffer, reconfig converter format failed.");
                // Dropped so that the next block builds it anew instead of using a half-configured
                // converter.
                m_pChannelConverter.reset();
                return hr;
            }
        }
        m_OutputBuffers.Ensure(channels, FramesAtRate(after / (effectChannels * sizeof(float)), sourceRate, rate));
        auto converted = static_cast<uint32_t>(m_OutputBuffers.TotalBytes());
        if (FAILED(m_pChannelConverter->Process(AsConst(m_Temporaries.Planes()), after, m_OutputBuffers.Planes(),
                                                converted)))
            converted = 0;
        return write(m_OutputBuffers.Planes(), converted);
    }

    // Effects may return more than they were given, up to four blocks, which is the room
    // EnsureStageBuffers makes in the work planes.
    uint32_t after = std::min(workCapacity, 4 * blockBytes);
    if (FAILED(ProcessData(readPosition, work, produced, work, &after, true, clipFraction)))
        after = produced;
    FillBufferKeyFrame(work, readPosition, after, mode, selector);
    advance();
    // Counted from the effects' result, which may be longer or shorter than what was read.
    const size_t frames = after / sourceAlign;

    // Upmixing needs at least a stereo signal and an output with more channels than the effects
    // give.
    if (m_RenderFormat.nSurroundMode != kNoSurround && effectChannels >= 2 && channels > effectChannels) {
        if (!m_pQXSurround) {
            m_pQXSurround = MakeInstance(DSP_ID_QXSURROUND);
            const uint32_t outputChannels = channels;
            const int32_t surroundMode = m_RenderFormat.nSurroundMode;
            m_pQXSurround->SetInputType(source);
            m_pQXSurround->SetParamValue(dsp_param::kSurroundChannels, &outputChannels);
            m_pQXSurround->SetParamValue(dsp_param::kSurroundMode, &surroundMode);
            m_pQXSurround->QueryCapability(m_SurroundBlockInfo);
        }
        // With equal rates the upmix is the final result. Otherwise it goes to m_Temporaries,
        // because the converter then reads from there and writes to m_OutputBuffers.
        PlanarBuffer& target = sourceRate == rate ? m_OutputBuffers : m_Temporaries;
        target.Ensure(channels, frames + kConverterSlack);
        auto upmixed = static_cast<uint32_t>(target.TotalBytes());
        HRESULT hr = m_pQXSurround->Process(AsConst(work), after, target.Planes(), upmixed);
        if (FAILED(hr)) {
            DebugLogA("[CWaveFormObj] QXSurround process data failed.");
            return hr;
        }
        if (sourceRate == rate)
            return write(target.Planes(), upmixed);
        if (!m_pConverter) {
            m_pConverter = MakeInstance(DSP_ID_CONVERTER);
            // The upmix has already set the channel count, so only the rate is left to change.
            m_pConverter->SetInputType(FloatFormat(channels, sourceRate));
            m_pConverter->SetParamValue(dsp_param::kConverterFormat, &m_wfxRender);
            m_pConverter->QueryCapability(m_ConverterBlockInfo);
        }
        m_OutputBuffers.Ensure(channels, FramesAtRate(upmixed / (channels * sizeof(float)), sourceRate, rate));
        auto converted = static_cast<uint32_t>(m_OutputBuffers.TotalBytes());
        hr = m_pConverter->Process(AsConst(target.Planes()), upmixed, m_OutputBuffers.Planes(), converted);
        if (FAILED(hr)) {
            DebugLogA("[CWaveFormObj] converter format failed.");
            return hr;
        }
        return write(m_OutputBuffers.Planes(), converted);
    }

    const bool spatialRecording = wave.GetMediaSpatialAudioFlag();
    if (m_RenderFormat.bSpatial) {
        std::span<float* const> input = work;
        uint32_t inputBytes = after;
        // The spatial stage was created for the output rate, so an ordinary source at another rate
        // is resampled first.
        if (!spatialRecording && sourceRate != rate) {
            if (!m_pSpatialResampler) {
                m_pSpatialResampler = MakeInstance(DSP_ID_CONVERTER);
                // Keeps the source's channel count; going to the output channels is the spatial
                // stage's work.
                const WAVEFORMATEXTENSIBLE resampled = MakeFloatFormat(sourceChannels, rate);
                m_pSpatialResampler->SetInputType(source);
                m_pSpatialResampler->SetParamValue(dsp_param::kConverterFormat, &resampled);
            }
            m_Temporaries.Ensure(sourceChannels, FramesAtRate(frames, sourceRate, rate));
            inputBytes = static_cast<uint32_t>(m_Temporaries.TotalBytes());
            if (FAILED(m_pSpatialResampler->Process(AsConst(work), after, m_Temporaries.Planes(), inputBytes)))
                inputBytes = 0;
            input = m_Temporaries.Planes();
        }
        const uint32_t perChannel = inputBytes / sourceChannels;
        // Leaves room for one spatial block beyond this input, as samples held from earlier calls
        // may come out with it.
        m_SpatialOutput.Ensure(channels, (m_spatial.GetBlockBytes() + perChannel) / sizeof(float));
        m_SpatialOutput.Zero();
        const uint32_t rendered =
            m_spatial.Process(AsConst(input), m_SpatialOutput.Planes(), perChannel / sizeof(float), false);
        // The spatial stage returns frames, the ring takes bytes over all planes: 1024 frames in
        // stereo are 1024 * 2 * 4 = 8192.
        return write(m_SpatialOutput.Planes(), rendered * channels * static_cast<uint32_t>(sizeof(float)));
    }

    if (sourceRate == rate && sourceChannels == channels)
        return write(work, after);

    if (!m_pConverter) {
        m_pConverter = MakeInstance(DSP_ID_CONVERTER);
        // A spatial recording is rendered to the output channels before it gets here, so its
        // converter changes only the rate; any other source has channels and rate converted in one
        // step.
        m_pConverter->SetInputType(spatialRecording ? FloatFormat(channels, sourceRate) : source);
        m_pConverter->SetParamValue(dsp_param::kConverterFormat, &m_wfxRender);
        m_pConverter->QueryCapability(m_ConverterBlockInfo);
    }
    std::span<float* const> input = work;
    uint32_t inputBytes = after;
    size_t inputFrames = frames;
    if (spatialRecording) {
        const uint32_t perChannel = after / sourceChannels;
        m_SpatialOutput.Ensure(channels, (m_spatial.GetBlockBytes() + perChannel) / sizeof(float));
        m_SpatialOutput.Zero();
        const uint32_t rendered =
            m_spatial.Process(AsConst(work), m_SpatialOutput.Planes(), perChannel / sizeof(float), false);
        input = m_SpatialOutput.Planes();
        inputBytes = rendered * channels * static_cast<uint32_t>(sizeof(float));
        // The output buffer is sized from what the spatial stage delivered, which may differ from
        // the block's own frame count.
        inputFrames = rendered;
    }
    m_OutputBuffers.Ensure(channels, FramesAtRate(inputFrames, sourceRate, rate));
    auto converted = static_cast<uint32_t>(m_OutputBuffers.TotalBytes());
    if (FAILED(m_pConverter->Process(AsConst(input), inputBytes, m_OutputBuffers.Planes(), converted)))
        converted = 0;
    return write(m_OutputBuffers.Planes(), converted);
}

}  // namespace brevasco
