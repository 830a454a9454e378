// The buffers and converters of one playback or export run.
#include "components/dsp/DspParams.h"
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "editing/mix/TrackState.h"
#include "effects/vst/VstPlugInHost.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "kernel/plugins/PluginState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// Prepares what a playback or export run needs before audio flows: converters, the surround
// up-mixer, the speed effect, the tracks of the mix and the block sizes they work in. A converter
// stage is built in a fixed order: create the instance, set its input type, set its parameters,
// then ask which block sizes follow from them. Block sizes for waveform playback are measured by
// GetDSPBufferSize, those for the mix by SetSpeedDSPInputType, and the buffer methods check such a
// record or allocate planes from it. The results stay in m_render, where the stream callbacks find
// them.
constexpr float kDoubleSpeed = 2.0f;
/// What the centre remover takes and gives when it names no block size: a second of 16-bit stereo at 44.1 kHz in,
/// twice that out.
constexpr int32_t kCenterRemoverInputBytes = 176'400;
constexpr int32_t kCenterRemoverOutputBytes = 352'800;
/// The output planes hold this many input blocks.
constexpr uint64_t kOutputBlocksPerInput = 16;

// Turns bytes over all channels into frames of 32-bit float per plane and compares those with the
// room: 38,400 bytes over 2 channels are 38,400 / 8 = 4800 frames. An exact fit passes.
bool FitsBuffers(const DSPBufferSizes& sizes, size_t inputFrames, size_t outputFrames) {
    // Has to come before the divisions: 0 channels would divide by zero, and the -1 of an unfilled
    // record would turn into a huge size_t.
    if (sizes.nInputBytes < 1 || sizes.nOutputBytes < 1 || sizes.nInputChannels < 1 || sizes.nOutputChannels < 1 ||
        sizes.nInputChannels > kMaxChannels || sizes.nOutputChannels > kMaxChannels)
        return false;
    return static_cast<size_t>(sizes.nInputBytes) / (4 * static_cast<size_t>(sizes.nInputChannels)) <= inputFrames &&
           static_cast<size_t>(sizes.nOutputBytes) / (4 * static_cast<size_t>(sizes.nOutputChannels)) <= outputFrames;
}

/// A float format of the speed effect's input. `extensibleFrom` is the first channel count with the extensible tag.
WAVEFORMATEXTENSIBLE SpeedFormat(uint32_t channels, uint32_t rate, uint32_t extensibleFrom) {
    return MakeFloatFormat(channels, rate, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT, extensibleFrom);
}

}  // namespace

// Allocates nothing and just checks the chosen record. MixRender calls it before it renders, so a
// record still at its default of -1 bytes ends the pull with E_INVALIDARG.
HRESULT CBrevasco::InitMixBuffers(bool mix) {
    const DSPBufferSizes& sizes = mix ? m_render->m_MixSetup.mix : m_render->m_MixSetup.wave;
    // The planes are fixed, so a set-up that would not fit them is refused.
    if (!FitsBuffers(sizes, MixBuffers::kFrames[MixBuffers::kMixInput], MixBuffers::kFrames[MixBuffers::kSpeedOutput]))
        return E_INVALIDARG;
    return S_OK;
}

// Makes the plug-in's planes from the waveform record of m_MixSetup, so the sizes have to be
// stored there first.
HRESULT CBrevasco::InitProcessBuffers() try {
    const DSPBufferSizes& sizes = m_render->m_MixSetup.wave;
    if (sizes.nInputBytes < 1 || sizes.nOutputBytes < 1 || sizes.nInputChannels < 1 || sizes.nOutputChannels < 1 ||
        sizes.nInputChannels > kMaxChannels || sizes.nOutputChannels > kMaxChannels)
        return E_INVALIDARG;
    // Planes made for another set-up would be too few or too short.
    const auto ensure = [](PlanarBuffer& planes, int32_t channels, int32_t bytes) {
        // The byte count is not divided among the channels: 4096 bytes give 1024 frames in each
        // plane, be it 1 channel or 8.
        const auto frames = static_cast<size_t>(bytes) / sizeof(float);
        if (planes.Channels() != static_cast<size_t>(channels) || planes.Frames() != frames)
            planes = PlanarBuffer(static_cast<size_t>(channels), frames);
    };
    ensure(m_render->m_ProcessInput, sizes.nInputChannels, sizes.nInputBytes);
    ensure(m_render->m_ProcessOutput, sizes.nOutputChannels, sizes.nOutputBytes);
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_UNEXPECTED;
} catch (...) {
    return ExceptionResult();
}

// Prepares the conversion to the stream's sample type. Channel count, rate and speaker mask are
// taken over from the input, so the sample format is all that changes.
bool CBrevasco::InitPlaybackConverter(const WAVEFORMATEXTENSIBLE& input, const WAVEFORMATEXTENSIBLE& stream) {
    IZVAudFxMgr* manager = m_dsp->m_pAudFxMgr.get();
    if (!manager)
        return false;
    ConverterStage& stage = m_render->m_pPlaybackConverter;
    // The instance is made once and set up again on later calls. A failure further down leaves it
    // in place, so readiness shows in the return value, not in a non-null instance.
    if (!stage.instance && (FAILED(manager->CoCreateDSPInstance(DSP_ID_CONVERTER, stage.instance)) || !stage.instance))
        return false;
    if (FAILED(stage.instance->SetInputType(input.Format)))
        return false;
    const uint32_t channels = input.Format.nChannels;
    // A stream of four channels is float, and so is an export's.
    const bool floats =
        channels == 4 || stream.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
        (stream.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && stream.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    const WAVEFORMATEXTENSIBLE output =
        floats
            ? MakeFloatFormat(channels, input.Format.nSamplesPerSec, input.dwChannelMask)
            : MakePcmFormat(channels, input.Format.nSamplesPerSec, stream.Format.wBitsPerSample, input.dwChannelMask);
    if (FAILED(stage.instance->SetParamValue(dsp_param::kConverterFormat, &output)) ||
        FAILED(stage.instance->QueryCapability(stage.blockInfo)))
        return false;
    stage.instance->Reset();
    return true;
}

// Sets up a stage that changes channel count and rate and delivers float. Without an input format
// it converts from the waveform being played, and with neither it fails. The instance is reused
// and outlives a failure, as in InitPlaybackConverter.
bool CBrevasco::InitWavePlaybackConverter(ConverterStage& stage, uint32_t channels, uint32_t rate,
                                          const WAVEFORMATEXTENSIBLE* input) {
    IZVAudFxMgr* manager = m_dsp->m_pAudFxMgr.get();
    if (!manager || channels < 1 || channels > kMaxChannels || rate < 1)
        return false;
    if (!stage.instance && (FAILED(manager->CoCreateDSPInstance(DSP_ID_CONVERTER, stage.instance)) || !stage.instance))
        return false;
    WAVEFORMATEXTENSIBLE from{};
    if (input) {
        from = *input;
    } else if (CWaveForm* wave = m_play->m_pPlayWaveForm) {
        from = *wave->GetWaveFormat();
    } else {
        return false;
    }
    if (FAILED(stage.instance->SetInputType(from.Format)))
        return false;
    const WAVEFORMATEXTENSIBLE output =
        MakeFloatFormat(channels, rate, StreamChannelMask(channels, from.dwChannelMask), kExtensibleFromChannels);
    if (FAILED(stage.instance->SetParamValue(dsp_param::kConverterFormat, &output)) ||
        FAILED(stage.instance->QueryCapability(stage.blockInfo)))
        return false;
    stage.instance->Reset();
    return true;
}

// Rebuilds the surround stage from nothing, so past the first check a failure leaves it empty. The
// channel count goes into m_PlaybackFormat before the build and stays there even if the build
// fails.
bool CBrevasco::InitQXSurround(uint32_t channels, uint32_t, int32_t mode, const WAVEFORMATEXTENSIBLE* input) try {
    // Before the effect manager exists the present set-up stays as it is.
    if (!m_dsp->m_pAudFxMgr)
        return false;
    m_render->m_pSurround = {};
    // MixRender runs tracks through the surround stage while this record matches the mix. Back at
    // -1 channels it matches no output count, so the mix cannot use a stage rebuilt for another
    // purpose.
    m_render->m_MixConversion = {};
    if (channels < 1 || channels > kMaxChannels)
        return false;
    m_play->m_PlaybackFormat.nChannel = channels;
    WAVEFORMATEXTENSIBLE from{};
    if (input)
        from = *input;
    else if (CWaveForm* wave = m_play->m_pPlayWaveForm)
        from = *wave->GetWaveFormat();
    else
        return false;
    return BuildSurroundStage(m_render->m_pSurround, channels, mode, from);
} catch (...) {
    m_render->m_pSurround = {};
    return AfterException(false);
}

// Empties the stage on each failing return, so here, unlike in the converters, an instance left in
// the stage means that the set-up went through.
bool CBrevasco::BuildSurroundStage(ConverterStage& stage, uint32_t channels, int32_t mode,
                                   const WAVEFORMATEXTENSIBLE& input) {
    stage = {};
    IZVAudFxMgr* manager = m_dsp->m_pAudFxMgr.get();
    if (!manager || channels < 1 || channels > kMaxChannels)
        return false;
    if (FAILED(manager->CoCreateDSPInstance(DSP_ID_QXSURROUND, stage.instance)) || !stage.instance) {
        DebugLogW(L"CBrevasco::InitQXSurround Error. Create DSP_ID_QXSURROUND fail.");
        stage = {};
        return false;
    }
    if (FAILED(stage.instance->SetInputType(input.Format))) {
        stage = {};
        return false;
    }
    // Counts other than 2, 6 and 8 reach the effect as 0, so 4 channels give 0. Likewise a mode
    // other than 0 and 1, such as -1 or 5, becomes 2.
    const uint32_t outputs = channels == 2 || channels == 6 || channels == 8 ? channels : 0;
    const uint32_t feed = mode == 0 ? 0 : mode == 1 ? 1 : 2;
    stage.instance->SetParamValue(dsp_param::kSurroundChannels, &outputs);
    stage.instance->SetParamValue(dsp_param::kSurroundMode, &feed);
    if (FAILED(stage.instance->QueryCapability(stage.blockInfo))) {
        stage = {};
        return false;
    }
    return true;
}

// Prepares the speed effect for the mix and stores the block sizes that MixRender works in. Sizes
// and ratio are set even when the effect refuses the format; the returned HRESULT tells of the
// refusal.
HRESULT CBrevasco::SetSpeedDSPInputType() try {
    IDSPInstance* speed = m_dsp->m_pDSPInst_Speed.get();
    if (!speed)
        return E_UNEXPECTED;
    const MixOutputFormat& mix = m_tracks->m_MasterFormat;
    const uint32_t channels = mix.nChannels;
    const uint32_t rate = mix.nSampleRate;
    const WAVEFORMATEXTENSIBLE format = SpeedFormat(channels, rate, 4);
    speed->Reset();
    const HRESULT hr = speed->SetInputType(format.Format);
    if (FAILED(hr))
        DebugLogW(L"[Brevasco] m_pDSPInst_Speed->SetInputType failed= %.8x", hr);
    DSPBlockInfo info;
    speed->QueryCapability(info);
    DSPBufferSizes& sizes = m_render->m_MixSetup.mix;
    // A tenth of a second goes in, and there is room for a second to come out. Stereo at 48 kHz
    // gives 38,400 bytes in, which MixRender takes as 4800 frames, and 384,000 bytes out.
    sizes.nInputBytes = SaturatingCast<int32_t>(4.0 * channels * rate * 0.1);
    sizes.nOutputBytes = static_cast<int32_t>(4 * channels * rate);
    sizes.nInputChannels = sizes.nOutputChannels = static_cast<int32_t>(channels);
    speed->SetParamValue(dsp_param::kStretchRatio, &kDoubleSpeed);
    return hr;
} catch (...) {
    return ExceptionResult();
}

// Uses the waveform's own channel count and rate, and leaves the block sizes in m_MixSetup alone.
HRESULT CBrevasco::SetSpeedDSPInputTypeForWave() try {
    IDSPInstance* speed = m_dsp->m_pDSPInst_Speed.get();
    CWaveForm* wave = m_play->m_pPlayWaveForm;
    if (!speed || !wave)
        return E_UNEXPECTED;
    const WAVEFORMATEXTENSIBLE format =
        SpeedFormat(static_cast<uint32_t>(wave->GetChannelCount()), wave->GetSampleRate(), 6);
    speed->Reset();
    const HRESULT hr = speed->SetInputType(format.Format);
    if (FAILED(hr))
        DebugLogW(L"[Brevasco] m_pDSPInst_Speed->SetInputType failed= %.8x", hr);
    speed->SetParamValue(dsp_param::kStretchRatio, &kDoubleSpeed);
    return hr;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::BeginProcessAllTracks(const MixOutputFormat& format, int32_t mode) try {
    const MixLock lock = LockMix();
    // A failing track does not keep the others from being prepared. The results are joined bit by
    // bit: the failure bit survives for FAILED, but the code may be a blend, as E_FAIL |
    // E_INVALIDARG is 0x80074057.
    HRESULT result = S_OK;
    for (const auto& [id, track] : m_tracks->m_TrackMap)
        result |= track->InitWaveTrackObj(format, mode);
    if (!m_tracks->m_pMasterTrack->BeginProcess(format))
        result |= E_FAIL;
    return result;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::GetDSPBufferSize(DSPBufferSizes& sizes, uint32_t kind, bool useCurrentWave) try {
    // The record may be the one that waveform playback reads under m_csPlayback, which is not taken inside
    // m_csSelectDSP: the sizes are found first and stored under it afterwards.
    DSPBufferSizes found = sizes;
    const HRESULT hr = MeasureDSPBufferSize(found, kind, useCurrentWave);
    const AutoLock guard(m_play->m_csPlayback);
    // Stored after a failure too. The copy began with the old values, so fields that the measuring
    // did not reach keep them.
    sizes = found;
    return hr;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::MeasureDSPBufferSize(DSPBufferSizes& sizes, uint32_t kind, bool useCurrentWave) {
    // The waveform being played comes first; the current one serves on request or when none is
    // being played.
    CWaveForm* wave = !useCurrentWave && m_play->m_pPlayWaveForm ? m_play->m_pPlayWaveForm.load() : CurrentWaveForm();
    if (kind != 0)
        return GetPluginBufferSize(sizes, wave);
    if (!wave)
        return E_UNEXPECTED;
    // Held to the end, so that the instance, its id and the block sizes it reports belong to the
    // same effect.
    const AutoLock select(m_dsp->m_csSelectDSP);
    IDSPInstance* instance = m_dsp->m_pDSPInst.get();
    const int32_t channels = wave->GetChannelCount();
    if (channels < 1 || channels > kMaxChannels || wave->GetSampleRate() == 0)
        return E_UNEXPECTED;
    DSPBlockInfo info;
    HRESULT hr = S_OK;
    if (instance) {
        hr = instance->QueryCapability(info);
        if (FAILED(hr))
            return hr;
    }
    // An input block of 0 bytes means that the effect names no size, and the constants apply. An
    // input size without an output size is refused.
    if (instance && m_dsp->m_nCurDSPId == DSP_ID_CENTER_REMOVER) {
        if (info.uInputBlockBytes == 0) {
            sizes.nInputBytes = kCenterRemoverInputBytes;
            sizes.nOutputBytes = kCenterRemoverOutputBytes;
        } else if (info.uInputBlockBytes > 0 && info.uOutputBlockBytes > 0) {
            sizes.nInputBytes = static_cast<int32_t>(info.uInputBlockBytes);
            sizes.nOutputBytes = static_cast<int32_t>(info.uOutputBlockBytes);
        } else {
            return E_FAIL;
        }
    } else {
        // Only the pitch bender may ask for more output than the planes hold.
        if (instance && m_dsp->m_nCurDSPId != DSP_ID_PITCH_BENDER &&
            static_cast<uint64_t>(info.uOutputBlockBytes) >
                kOutputBlocksPerInput * static_cast<uint64_t>(info.uInputBlockBytes))
            return E_FAIL;
        // A tenth of a second in whole frames, rounded up: 11,025 Hz gives 1103. At 44.1 kHz with
        // a block align of 4 it is 4410 frames, so 17,640 bytes in and 282,240 out.
        const auto frames = static_cast<int32_t>(std::ceil(static_cast<float>(wave->GetSampleRate()) / 10.0f));
        sizes.nInputBytes = static_cast<int32_t>(wave->GetBlockAlign()) * frames;
        sizes.nOutputBytes = static_cast<int32_t>(kOutputBlocksPerInput) * sizes.nInputBytes;
    }
    sizes.nInputChannels = sizes.nOutputChannels = channels;
    return hr;
}

// The channel counts are checked before the record is written, so a refusal leaves it as it was.
// When one of the later host calls fails, the new sizes are already in it.
HRESULT CBrevasco::GetPluginBufferSize(DSPBufferSizes& sizes, CWaveForm* wave) {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (!host || !wave)
        return E_UNEXPECTED;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    if (FAILED(host->GetIOCount(&inputs, &outputs)) || inputs < 1 || outputs < 1)
        return E_FAIL;
    // The planes are fixed at eight.
    if (inputs > kMaxChannels || outputs > kMaxChannels)
        return E_FAIL;
    sizes.nInputBytes = kPluginChunkBytes;
    sizes.nOutputBytes = kPluginChunkBytes;
    sizes.nInputChannels = static_cast<int32_t>(inputs);
    sizes.nOutputChannels = static_cast<int32_t>(outputs);
    // Rate and block size are given before Resume, so that the plug-in starts to process with both
    // known.
    if (const HRESULT hr = host->SetSampleRate(static_cast<float>(wave->GetSampleRate())); FAILED(hr))
        return hr;
    if (const HRESULT hr = host->SetBlockSize(kPluginChunkBytes); FAILED(hr))
        return hr;
    return host->Resume();
}

}  // namespace brevasco
