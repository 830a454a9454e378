#include <algorithm>
#include <array>
#include <cstring>

#include "components/dsp/DspParams.h"
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/PlanarRingBuffer.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// A call ends short only when this many passes in a row have added nothing to the ring.
constexpr int kMaxIdlePasses = 50;

std::span<const float* const> AsConst(std::span<float* const> planes) {
    return {const_cast<const float* const*>(planes.data()), planes.size()};
}

void ZeroPlanes(std::span<float* const> planes, size_t bytesPerPlane) {
    for (float* plane : planes)
        std::memset(plane, 0, bytesPerPlane);
}

}  // namespace

HRESULT CWaveFormObj::InitEffectProcess() {
    return m_pWaveForm ? m_pWaveForm->BeginProcess() : E_FAIL;
}

void CWaveFormObj::RebuildCarry(Carry& carry, size_t channels, uint32_t rate) {
    carry.capacity = 2 * rate;
    carry.buffers.Resize(channels, carry.capacity / sizeof(float));
    carry.fill = 0;
}

bool CWaveFormObj::IsPreparedFor(const MixOutputFormat& format) const {
    return m_bPrepared && m_RenderFormat == format;
}

HRESULT CWaveFormObj::InitRenderDSPs(const MixOutputFormat& format) {
    if (!m_pWaveForm)
        return E_FAIL;
    CWaveForm& wave = *m_pWaveForm;
    m_RenderFormat = format;
    m_llSourceReadPos = -1;
    m_llNextRequestPos = -1;
    m_llStretchNextPos = -1;
    m_llAdjustNextPos = -1;
    m_llPartBlockStart = -1;
    const auto sourceChannels = static_cast<size_t>(wave.GetChannelCount());

    HRESULT result = S_OK;
    const double ratio = GetStretchRatio();
    if (GetCurrentDSPID() == DSP_ID_REMIX) {
        InitRemixDSP();
    } else if (IsTimeStretchRate(ratio)) {
        if (!m_pTimeStretch)
            m_pTimeStretch = MakeInstance(DSP_ID_TIMESTRETCH);
        const uint8_t keepPitch = 1;
        const auto speed = static_cast<float>(ratio);
        result = m_pTimeStretch->SetInputType(wave.GetWaveFormat()->Format) |
                 m_pTimeStretch->SetParamValue(dsp_param::kStretchKeepPitch, &keepPitch) |
                 m_pTimeStretch->SetParamValue(dsp_param::kStretchRatio, &speed);
        m_fStretchSpeed = speed;
        RebuildCarry(m_StretchCarry, sourceChannels, wave.GetSampleRate());
    }
    if (GetCurrentDSPID() != DSP_ID_NONE && GetApplyDSP())
        RebuildCarry(m_AdjustCarry, sourceChannels, wave.GetSampleRate());

    const uint32_t channels = format.nChannels;
    WAVEFORMATEXTENSIBLE& out = m_wfxRender;
    out = *wave.GetWaveFormat();
    out.Format.wFormatTag = channels < kExtensibleFromChannels ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_EXTENSIBLE;
    out.Format.wBitsPerSample = 32;
    out.Format.nChannels = static_cast<uint16_t>(channels);
    out.Format.nSamplesPerSec = format.nSampleRate;
    out.Format.nBlockAlign = static_cast<uint16_t>(32 * channels / 8);
    out.Format.nAvgBytesPerSec = out.Format.nBlockAlign * format.nSampleRate;
    out.dwChannelMask = StreamChannelMask(channels, out.dwChannelMask);
    out.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;

    // The ring and the work buffers are made when the clip plays, so that a run over many clips does not hold them
    // for all at once.
    ReleaseRenderBuffers();

    WAVEFORMATEXTENSIBLE effectFormat;
    if (SUCCEEDED(wave.GetEffectOutputFormat(&effectFormat)) && effectFormat.Format.nChannels != channels)
        ReconfigEffects();

    for (auto* stage : {&m_pConverter, &m_pChannelConverter, &m_pQXSurround, &m_pSpatialResampler}) {
        if (*stage)
            (*stage)->Reset();
        stage->reset();
    }
    if (format.bSpatial || wave.GetMediaSpatialAudioFlag())
        m_spatial.Create(static_cast<int32_t>(sourceChannels), channels, format.nSampleRate);
    m_bPrepared = true;
    return result;
}

void CWaveFormObj::ReleaseRenderDSPs() {
    for (auto* stage :
         {&m_pConverter, &m_pChannelConverter, &m_pSpatialResampler, &m_pTimeStretch, &m_pRemixTailor, &m_pQXSurround})
        stage->reset();
}

void CWaveFormObj::ReleaseRenderBuffers() {
    // The next render starts from a seek, also for a clip that has rendered without buffers.
    m_llNextRequestPos = -1;
    if (!m_pRingBuffer && m_SourceBuffers.Empty() && m_OutputBuffers.Empty())
        return;
    m_pRingBuffer.reset();
    // Only a clip that went through its stages has run its effects.
    if (m_pWaveForm)
        m_pWaveForm->ReleaseEffectState();
    for (PlanarBuffer* buffers :
         {&m_SourceBuffers, &m_OutputBuffers, &m_Temporaries, &m_StageInput, &m_StageOutput, &m_SpatialOutput})
        buffers->Release();
}

void CWaveFormObj::EnsureStageBuffers(size_t planes, size_t bytesPerPlane, size_t sourceChannels, uint32_t blockBytes) {
    if (!m_pRingBuffer) {
        // Room for two such requests; a block that does not fit makes the ring larger, keeping what it holds.
        m_pRingBuffer = std::make_unique<CPlanarRingBuffer>(std::max<uint64_t>(2 * bytesPerPlane, 4'096), planes);
    }
    m_SourceBuffers.Ensure(sourceChannels, 4 * blockBytes / sourceChannels / sizeof(float));
}

void CWaveFormObj::SeekTo(int64_t position) {
    if (m_pRingBuffer)
        m_pRingBuffer->Reset();
    m_llPartBlockStart = -1;
    for (auto* stage : {&m_pConverter, &m_pChannelConverter, &m_pQXSurround, &m_pSpatialResampler}) {
        if (*stage)
            (*stage)->Reset();
    }
    m_spatial.Flush();
    const auto sourceRate = static_cast<int64_t>(m_pWaveForm->GetSampleRate());
    m_llSourceReadPos = MulDiv64(sourceRate, position, m_RenderFormat.nSampleRate);
    m_llNextRequestPos = position;
    // The stages find their place again, and nothing they carried belongs there.
    m_llStretchNextPos = -1;
    m_llAdjustNextPos = -1;
    m_StretchCarry.fill = 0;
    m_AdjustCarry.fill = 0;
}

float CWaveFormObj::ClipFraction() const {
    const int64_t total = GetObjTotalSample();
    if (total == 0)
        return 0.0f;
    const int64_t into = std::max<int64_t>(m_llSourceReadPos - GetTrimInPosition(), 0);
    return static_cast<float>(static_cast<double>(into) / static_cast<double>(total));
}

HRESULT CWaveFormObj::WriteToRing(std::span<float* const> planes, uint32_t bytes) {
    if (bytes == 0)
        return S_OK;
    if (m_pRingBuffer->GetWritableSize() < bytes) {
        // A request larger than the ring: keep what it holds in a larger one.
        const uint64_t channels = m_pRingBuffer->GetChannelCount();
        const uint64_t held = m_pRingBuffer->GetReadableSize();
        const uint64_t perPlane = (held + bytes) / channels * 2;
        auto larger = std::make_unique<CPlanarRingBuffer>(perPlane, channels);
        if (held > 0) {
            PlanarBuffer moved(channels, held / channels / sizeof(float));
            m_pRingBuffer->Read(moved.Planes(), held);
            larger->Write(AsConst(moved.Planes()), held);
        }
        m_pRingBuffer = std::move(larger);
    }
    return m_pRingBuffer->Write(AsConst(planes), bytes) ? S_OK : E_FAIL;
}

HRESULT CWaveFormObj::FillBuffer(std::span<float* const> planes, int64_t position, uint32_t bytes, uint32_t* bytesOut,
                                 const MasterKeyFrameMode* mode, uint32_t selector) {
    if (!m_pWaveForm || planes.empty())
        return E_FAIL;
    if (m_RenderFormat.nSampleRate == 0)
        return E_FAIL;
    const size_t perPlane = bytes / planes.size();
    if (IsIdleMode() || m_RenderFormat.nChannels == 0 || !m_bPrepared) {
        ZeroPlanes(planes, perPlane);
        if (bytesOut)
            *bytesOut = bytes;
        return S_OK;
    }
    if (planes.size() != m_RenderFormat.nChannels)
        return E_FAIL;
    const uint32_t outputFrameBytes = m_RenderFormat.nChannels * sizeof(float);
    const auto held = [this]() -> uint64_t { return m_pRingBuffer ? m_pRingBuffer->GetReadableSize() : 0; };
    // The straight path may serve part of a block, and the next call the rest, where nothing but the position of each
    // frame can change what it gets: not an envelope value that the host is recording meanwhile.
    const bool partsServed =
        mode == nullptr || mode->nMode == KEY_FRAME_MODE_ENVELOPES || mode->nMode == KEY_FRAME_MODE_IDLE;

    // Bytes over all planes that are in the output already.
    uint32_t served = 0;
    std::array<float*, kMaxChannels> cursors{};
    const bool cursorsFit = planes.size() <= cursors.size();
    const auto at = [&](uint32_t offset) {
        if (offset == 0 || !cursorsFit)
            return planes;
        for (size_t c = 0; c < planes.size(); ++c)
            cursors[c] = planes[c] + offset / (planes.size() * sizeof(float));
        return std::span<float* const>(cursors.data(), planes.size());
    };
    if (position != m_llNextRequestPos || held() < bytes) {
        // The editing thread may exchange the waveforms or replace the current effect meanwhile.
        const AutoLock dspGuard(m_csDSP);
        const AutoLock remixGuard(m_csRemix);
        CWaveForm& wave = *m_pWaveForm;
        const auto sourceChannels = static_cast<uint32_t>(wave.GetChannelCount());
        if (sourceChannels == 0)
            return E_FAIL;
        uint32_t blockBytes = m_SourceBlockInfo.uInputBlockBytes;
        if (blockBytes == 0)
            blockBytes = wave.GetBlockAlign() * std::max<uint32_t>(wave.GetSampleRate() / 10, 1);
        if (m_RenderFormat.bSpatial || wave.GetMediaSpatialAudioFlag()) {
            const uint32_t spatialBytes = m_spatial.GetBlockBytes();
            if (spatialBytes > 0)
                blockBytes = (blockBytes / (4 * spatialBytes) + 1) * 4 * spatialBytes;
        }

        if (wave.NeedReconfig())
            ReconfigEffects();
        if (position != m_llNextRequestPos)
            SeekTo(position);
        // What the ring holds comes first, so that whole blocks after it can go straight to the output.
        if (const auto first = static_cast<uint32_t>(held());
            cursorsFit && first > 0 && first % outputFrameBytes == 0) {
            m_pRingBuffer->Read(at(0), first);
            served = first;
        }

        const uint32_t sourceFrameBytes = sourceChannels * sizeof(float);
        int idlePasses = 0;
        while (held() < bytes - served) {
            if (idlePasses >= kMaxIdlePasses) {
                const auto readable = static_cast<uint32_t>(held());
                const uint32_t taken = readable - readable % outputFrameBytes;
                if (taken > 0)
                    m_pRingBuffer->Read(at(served), taken);
                const uint32_t delivered = served + taken;
                for (float* plane : planes)
                    std::memset(reinterpret_cast<uint8_t*>(plane) + delivered / planes.size(), 0,
                                perPlane - delivered / planes.size());
                if (bytesOut)
                    *bytesOut = delivered;
                m_llNextRequestPos += delivered / outputFrameBytes;
                return S_OK;
            }
            uint32_t produced = 0;
            HRESULT hr = S_OK;
            const uint32_t dspId = GetCurrentDSPID();
            const bool apply = GetApplyDSP();
            const bool hasRegions = [&] {
                const AutoLock guard(m_csRemix);
                return !m_regions.empty();
            }();
            const bool stretch = dspId == DSP_ID_NONE && IsTimeStretchRate(GetStretchRatio());
            const bool remix = !stretch && dspId == DSP_ID_REMIX && hasRegions && apply;
            const bool adjust = !stretch && !remix && dspId != DSP_ID_NONE && dspId != DSP_ID_REMIX && apply;
            // The blocks keep the places they have from the seek on, whichever path serves them.
            const int64_t blockStart = m_llPartBlockStart >= 0 ? m_llPartBlockStart : m_llSourceReadPos.load();
            const auto blockDone = static_cast<uint32_t>((m_llSourceReadPos - blockStart) * sourceFrameBytes);
            if (cursorsFit && !stretch && !remix && !adjust && held() == 0 &&
                (bytes - served >= blockBytes - blockDone || partsServed) && RendersStraight(blockStart, blockBytes)) {
                // The block needs no stage of its own: it is read, and its envelopes applied, in the output itself,
                // the part of it that this call wants now, the rest in the next.
                if (dspId != DSP_ID_NONE) {
                    m_llAdjustNextPos = -1;
                    m_AdjustCarry.fill = 0;
                }
                const uint32_t part = std::min(bytes - served, blockBytes - blockDone);
                const auto target = at(served);
                const int64_t partStart = m_llSourceReadPos;
                hr = FillPlain(target, partStart, part, &produced, selector, true);
                if (FAILED(hr)) {
                    DebugLogA("[CWaveFormObj] FillBuffer failed.");
                    return hr;
                }
                FillPartKeyFrame(target, partStart, produced, mode, blockStart, blockBytes / sourceFrameBytes);
                m_llSourceReadPos = partStart + produced / sourceFrameBytes;
                m_llPartBlockStart = blockDone + produced < blockBytes ? blockStart : -1;
                served += produced;
                idlePasses = 0;
                continue;
            }
            // The stages take whole blocks; one that the straight path has begun, as when the clip's current effect
            // has changed meanwhile, goes on from where it stopped.
            m_llPartBlockStart = -1;
            EnsureStageBuffers(planes.size(), perPlane, sourceChannels, blockBytes);
            const auto work = m_SourceBuffers.Planes();
            ZeroPlanes(work, blockBytes / sourceChannels);
            if (stretch) {
                FillStretchBuffer(work, m_llSourceReadPos, blockBytes, &produced, selector);
            } else if (remix) {
                if (IsTimeStretchRate(GetStretchRatio()))
                    FillTailorBuffer(work, m_llSourceReadPos, blockBytes, &produced, selector);
                else
                    FillRemixBuffer(work, m_llSourceReadPos, blockBytes, &produced, selector);
            } else if (adjust) {
                FillAdjustAudioBuffer(work, m_llSourceReadPos, blockBytes, &produced, selector);
            } else {
                if (dspId != DSP_ID_NONE) {
                    m_llAdjustNextPos = -1;
                    m_AdjustCarry.fill = 0;
                }
                hr = FillPlain(work, m_llSourceReadPos, blockBytes, &produced, selector);
                if (FAILED(hr)) {
                    DebugLogA("[CWaveFormObj] FillBuffer failed.");
                    return hr;
                }
            }
            bool wrote = false;
            if (produced > 0) {
                hr = OutputStage(produced, blockBytes, ClipFraction(), mode, selector, &wrote);
                if (FAILED(hr))
                    return hr;
            }
            idlePasses = wrote ? 0 : idlePasses + 1;
        }
    }

    if (served < bytes)
        m_pRingBuffer->Read(at(served), bytes - served);
    if (bytesOut)
        *bytesOut = bytes;
    m_llNextRequestPos += bytes / outputFrameBytes;
    return S_OK;
}

bool CWaveFormObj::RendersStraight(int64_t blockStart, uint32_t blockBytes) const {
    // What OutputStage does for such a block, when ProcessData leaves it as it is, comes to writing it as it is.
    const CWaveForm& wave = *m_pWaveForm;
    const WAVEFORMATEX& source = wave.GetWaveFormat()->Format;
    if (source.nChannels != m_RenderFormat.nChannels || source.nSamplesPerSec != m_RenderFormat.nSampleRate ||
        m_RenderFormat.bSpatial || wave.GetMediaSpatialAudioFlag() || blockBytes % (source.nChannels * sizeof(float)))
        return false;
    WAVEFORMATEXTENSIBLE effectFormat;
    if (SUCCEEDED(wave.GetEffectOutputFormat(&effectFormat)) && effectFormat.Format.nChannels != source.nChannels)
        return false;
    return wave.EffectsPassUnchanged(blockStart, blockBytes);
}

HRESULT CWaveFormObj::FillPlain(std::span<float* const> work, int64_t position, uint32_t bytes, uint32_t* produced,
                                uint32_t selector, bool writesAll) {
    if (position < 0)
        return E_FAIL;
    // Past the end the stages get silence, so that what they hold back still comes out.
    if (position < m_pWaveForm->GetTotalSample()) {
        uint32_t got = 0;
        const HRESULT hr =
            m_pWaveForm->FillBuffer(work, position, bytes, &got, selector, writesAll ? kFillWholePlanes : kFillPlanes);
        if (FAILED(hr))
            return hr;
    } else if (writesAll) {
        ZeroPlanes(work, bytes / work.size());
    }
    *produced = bytes;
    return S_OK;
}

}  // namespace brevasco
