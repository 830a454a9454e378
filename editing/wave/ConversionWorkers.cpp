// The workers that convert the whole current waveform to another channel count or rate, into new cache files.
#include <algorithm>

#include "core/AudioFormat.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "editing/wave/Conversion.h"
#include "effects/run/BlockLoop.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "model/spatial/SpatialAudioWrapper.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// The disk check asks for this share more than the samples need, for the peak files.
constexpr uint64_t kPeakShare = 250;
// The workers report up to this percentage; the handler sends 100 when the waveform is rebuilt.
constexpr double kWorkerShare = 95.0;

/// Whether an up-mix from `from` to `to` channels is what the expand workers do.
bool IsExpansion(uint32_t from, uint32_t to) {
    // Mono widens only to a pair, so 1 to 2 and 2 to 6 pass while 1 to 6 does not. ChooseWorker
    // makes the same test, and the two must agree: an expand worker that fails it here returns
    // S_OK without files, which BVProcessConvert takes as a conversion with no new audio.
    return (from == 1 && to == 2) || (from >= 2 && to > from);
}

// Bytes count all channels together, so 8192 bytes of 4-byte samples in 2 channels are 1024
// frames. A part frame is dropped, and zero channels give 0 instead of a division by zero.
uint32_t FramesOf(uint32_t bytes, uint32_t channels) {
    return channels > 0 ? bytes / (channels * kBytesPerSample) : 0;
}

/// One instance step. A failure is logged as the conversion's.
HRESULT RunStage(IDSPInstance& dsp, std::span<const float* const> in, uint32_t frames, std::span<float* const> out,
                 uint32_t outChannels, uint32_t& outFrames) {
    // On entry outFrames is the room per output channel. It goes to the instance as a byte count
    // over all channels, and the same variable brings back the bytes made.
    uint32_t bytes = outFrames * outChannels * kBytesPerSample;
    const HRESULT hr = dsp.Process(in, frames * static_cast<uint32_t>(in.size()) * kBytesPerSample, out, bytes);
    if (FAILED(hr)) {
        DebugLogA("CBrevasco::BVProcessConvert, Info. ProcessDataMono() failed!");
        return hr;
    }
    // From here outFrames means frames made, not room, so a caller that runs another block must
    // set the room again.
    outFrames = FramesOf(bytes, outChannels);
    return S_OK;
}

/// What one worker feeds the shared loop.
struct ConversionRun {
    uint32_t outputChannels = 0;
    uint32_t blockFrames = 0;
    // Room per output channel for what one input block may yield, since a stage can return more
    // frames than it was given.
    uint32_t outputFrames = 0;
    int64_t readFrames = 0;       // may pass the end of the audio, which then reads as silence
    int64_t expectedOutput = -1;  // the frames at which the output is cut, after silence has pushed them out
    bool longLastBlock = false;
    BlockProcessor process;
};

/// Reads the waveform's channels block by block, runs them through the worker's instances and writes each output
/// channel into a new cache file. On failure no file is left.
HRESULT RunConversion(CBrevasco& kernel, CWaveForm& wave, const ConversionRun& run, ConvertedChannels& out) {
    // The new files belong to a local writer and reach the caller only at the end. Each earlier
    // return drops that writer, and its uncommitted files go with it.
    const auto inputs = static_cast<uint32_t>(wave.GetChannelCount());
    const int64_t total = wave.GetTotalSample();
    ChannelCacheWriter files(kernel.TempFolder(), run.outputChannels);
    if (FAILED(files.GetStatus()))
        return E_FAIL;

    BlockLoopSettings settings;
    settings.channels = inputs;
    settings.outputChannels = run.outputChannels;
    settings.count = run.readFrames;
    settings.blockFrames = run.blockFrames;
    settings.outputFrames = run.outputFrames;
    settings.longLastBlock = run.longLastBlock;
    settings.expectedOutput = run.expectedOutput;
    // The loop gets the flag's address, not its value, so a cancel set while the conversion runs
    // can still be seen.
    settings.cancel = &kernel.m_host->m_bCancel;
    settings.onProgress = [&kernel](double done) {
        kernel.ReportProgress(SaturatingCast<int32_t>(done * kWorkerShare));
    };
    // Only the frames that exist are read; the loop has zeroed the rest of the block.
    const auto read = [&wave, total, inputs](int64_t start, std::span<float* const> planes, uint32_t frames) {
        // With 1000 frames in total, a block of 100 at 960 reads 40 and leaves 60 silent. A start
        // at or past the end gives a count of zero or less, which is success, because readFrames
        // may reach beyond the audio.
        const int64_t count = std::min<int64_t>(frames, total - start);
        if (count <= 0)
            return S_OK;
        for (uint32_t c = 0; c < inputs; ++c) {
            int64_t bytes = 0;
            // A short read fails the whole conversion; otherwise the missing part would be written
            // out as silence.
            wave.GetSamples(start, count, planes[c], &bytes, static_cast<int32_t>(c), false);
            if (bytes != count * kBytesPerSample)
                return E_FAIL;
        }
        return S_OK;
    };
    const auto write = [&files](std::span<const float* const> planes, uint32_t frames) {
        return files.Write(planes, frames);
    };
    int64_t written = 0;
    HRESULT hr = RunBlockLoop(settings, read, run.process, write, &written);
    // The files are closed before they are handed over, so a failure while closing still counts as
    // a failed conversion and leaves `out` untouched.
    if (SUCCEEDED(hr))
        hr = files.Close();
    if (FAILED(hr))
        return hr;
    // Frames per channel as the loop counted them; the handler makes this the waveform's new total
    // when it is above zero.
    out.llNewLength = written;
    out.files = std::move(files);
    return S_OK;
}

/// E_OUTOFMEMORY when the temporary folder cannot take the new files.
HRESULT CheckDiskSpace(const CBrevasco& kernel, const CWaveForm& wave, uint32_t rate, uint32_t channels) {
    // Going from 48000 to 96000 Hz, 480000 frames become 960000; as a pair of 4-byte samples that
    // is 7680000 bytes, plus 30720 for the peaks. The source rate divides here, so the workers
    // check their formats first.
    const int64_t total = wave.GetTotalSample();
    const int64_t estimate = rate == wave.GetSampleRate() ? total : MulDiv64(total, rate, wave.GetSampleRate());
    const uint64_t bytes = static_cast<uint64_t>(std::max<int64_t>(estimate, 0)) * channels * kBytesPerSample;
    return HasEnoughDiskSpace(bytes + bytes / kPeakShare, kernel.TempFolder()) ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

int64_t ConvertedLength(int64_t frames, uint32_t fromRate, uint32_t toRate) {
    if (fromRate == 0 || fromRate == toRate)
        return frames;
    // Working in half frames gives the rounding: 100 frames from 44100 to 48000 Hz are 108.84,
    // doubled 217 whole halves, and 108 plus the odd half makes 109.
    const int64_t doubled = MulDiv64(2 * frames, toRate, fromRate);
    return doubled / 2 + doubled % 2;
}

bool MakeConverterStage(CBrevasco& kernel, ConverterStage& stage, uint32_t channels, uint32_t rate,
                        const WAVEFORMATEXTENSIBLE& input) {
    // InitWavePlaybackConverter works on the kernel's playback format as well as on the stage. The
    // lock is held until the old format is back, so that code taking the same lock does not meet
    // the conversion's format.
    const AutoLock guard(kernel.m_play->m_csPlayback);
    const WaveOutputFormat playback = kernel.m_play->m_PlaybackFormat;
    const bool made = kernel.InitWavePlaybackConverter(stage, channels, rate, &input);
    kernel.m_play->m_PlaybackFormat = playback;
    // Callers dereference the instance straight away, so a stage without one counts as a failure.
    return made && stage.instance;
}

bool MakeSurroundStage(CBrevasco& kernel, ConverterStage& stage, uint32_t channels, uint32_t, int32_t mode,
                       const WAVEFORMATEXTENSIBLE& input) {
    // The rate parameter is unused: the up-mixer learns its rate from `input`, which must already
    // be at the rate wanted.
    return kernel.BuildSurroundStage(stage, channels, mode, input) && stage.instance;
}

HRESULT CBrevasco::ConvertAllChannels(uint32_t rate, uint32_t, uint32_t channels, ConvertedChannels& out) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return E_UNEXPECTED;
    const auto inputs = static_cast<uint32_t>(wave->GetChannelCount());
    const uint32_t from = wave->GetSampleRate();
    // Success with `out` left empty tells the handler that the present audio can stay.
    if (inputs == channels && from == rate)
        return S_OK;
    if (!IsUsableFormat(channels, rate) || !IsUsableFormat(inputs, from))
        return E_INVALIDARG;
    // A spatial source is rendered to a pair before it is converted.
    const bool spatial = wave->GetMediaSpatialAudioFlag();
    if (spatial && channels != 2)
        return E_FAIL;
    if (const HRESULT hr = CheckDiskSpace(*this, *wave, rate, channels); FAILED(hr))
        return hr;

    SpatialAudioWrapper renderer;
    if (spatial && !renderer.Create(static_cast<int32_t>(inputs), 2, from))
        return E_FAIL;
    // After the renderer the converter sees two channels, still at the source rate; without it, it
    // sees the waveform's own channels.
    const uint32_t converted = spatial ? 2 : inputs;
    const WAVEFORMATEXTENSIBLE input = MakeFloatFormat(converted, from, wave->GetChannelMask());
    ConverterStage converter;
    if (!MakeConverterStage(*this, converter, channels, rate, input))
        return E_FAIL;

    ConversionRun run;
    run.outputChannels = channels;
    run.blockFrames = FramesOf(converter.blockInfo.uInputBlockBytes, converted);
    run.outputFrames = FramesOf(converter.blockInfo.uOutputBlockBytes, channels);
    run.readFrames = wave->GetTotalSample();
    // The resampler and the renderer need not return exactly the converted length, so the output
    // is cut to the length computed from the rates.
    run.expectedOutput = ConvertedLength(wave->GetTotalSample(), from, rate);
    PlanarBuffer rendered;
    if (spatial) {
        const uint32_t block = renderer.GetBlockSize();
        if (block == 0)
            return E_FAIL;
        // Both counts become whole renderer blocks, with one more when they already fit: with a
        // block of 512, 1000 becomes 1024 and 1024 becomes 1536. The read therefore always passes
        // the end of the audio, and that silence pushes out what the renderer still holds.
        run.blockFrames = (run.blockFrames / block + 1) * block;
        run.readFrames = (run.readFrames / block + 1) * block;
        rendered.Resize(2, run.blockFrames + block);
    }
    if (run.blockFrames == 0)
        return E_FAIL;
    IDSPInstance& dsp = *converter.instance;
    // The lambda holds references to locals of this method, which is sound because RunConversion
    // uses it before the method returns.
    run.process = [&](int64_t, std::span<const float* const> in, uint32_t frames, std::span<float* const> planes,
                      uint32_t& made) {
        if (!spatial)
            return RunStage(dsp, in, frames, planes, channels, made);
        // The renderer reports how many frames it made, and that count, not the block's, goes to
        // the converter.
        const uint32_t pair = renderer.Process(in, rendered.Planes(), frames, false);
        return RunStage(dsp, std::as_const(rendered).Planes(), pair, planes, channels, made);
    };
    return RunConversion(*this, *wave, run, out);
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::ConvertExpandChannels(uint32_t rate, uint32_t channels, int32_t surroundMode,
                                         ConvertedChannels& out) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return E_UNEXPECTED;
    const auto inputs = static_cast<uint32_t>(wave->GetChannelCount());
    if (surroundMode == kNoSurround || !IsExpansion(inputs, channels))
        return S_OK;
    // This worker has no resampler, so a different rate is refused; ChooseWorker sends those
    // requests to ConvertExpandChannelsResample.
    if (!IsUsableFormat(channels, rate) || rate != wave->GetSampleRate())
        return E_INVALIDARG;
    if (const HRESULT hr = CheckDiskSpace(*this, *wave, rate, channels); FAILED(hr))
        return hr;
    ConverterStage surround;
    if (!MakeSurroundStage(*this, surround, channels, rate, surroundMode, *wave->GetWaveFormat()))
        return E_FAIL;

    ConversionRun run;
    run.outputChannels = channels;
    run.blockFrames = FramesOf(surround.blockInfo.uInputBlockBytes, inputs);
    // The up-mixer gets room for twice its input block. expectedOutput stays -1 here, as no rate
    // change gives a length to cut to.
    run.outputFrames = 2 * run.blockFrames;
    run.readFrames = wave->GetTotalSample();
    run.longLastBlock = true;
    if (run.blockFrames == 0)
        return E_FAIL;
    IDSPInstance& dsp = *surround.instance;
    run.process = [&](int64_t, std::span<const float* const> in, uint32_t frames, std::span<float* const> planes,
                      uint32_t& made) { return RunStage(dsp, in, frames, planes, channels, made); };
    return RunConversion(*this, *wave, run, out);
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::ConvertExpandChannelsResample(uint32_t rate, uint32_t, uint32_t channels, int32_t surroundMode,
                                                 ConvertedChannels& out) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return E_UNEXPECTED;
    const auto inputs = static_cast<uint32_t>(wave->GetChannelCount());
    const uint32_t from = wave->GetSampleRate();
    if (surroundMode == kNoSurround || !IsExpansion(inputs, channels))
        return S_OK;
    if (!IsUsableFormat(channels, rate) || from == 0)
        return E_INVALIDARG;
    if (const HRESULT hr = CheckDiskSpace(*this, *wave, rate, channels); FAILED(hr))
        return hr;
    ConverterStage converter;
    // The first stage changes only the rate and keeps the channel count; widening is left to the
    // up-mixer, which then runs at the new rate.
    if (!MakeConverterStage(*this, converter, inputs, rate, *wave->GetWaveFormat()))
        return E_FAIL;
    const uint32_t mask = StreamChannelMask(channels, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT);
    WAVEFORMATEXTENSIBLE between = MakeFloatFormat(inputs, rate, mask);
    // Up to five output channels the up-mixer is given a plain float format. With cbSize at 0 the
    // extension, and the mask in it, does not count.
    if (channels <= 5) {
        between.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        between.Format.cbSize = 0;
    }
    ConverterStage surround;
    if (!MakeSurroundStage(*this, surround, channels, rate, surroundMode, between))
        return E_FAIL;

    ConversionRun run;
    run.outputChannels = channels;
    run.blockFrames =
        std::max(converter.blockInfo.uInputBlockBytes / inputs, surround.blockInfo.uInputBlockBytes / channels) /
        kBytesPerSample;
    // This sizes both the buffer between the stages and the output planes, so it takes the larger
    // need: a converter output of 4096 frames against an input block of 1024 gives 4096, not 2048.
    run.outputFrames = std::max(FramesOf(converter.blockInfo.uOutputBlockBytes, inputs), 2 * run.blockFrames);
    run.readFrames = wave->GetTotalSample();
    run.expectedOutput = ConvertedLength(wave->GetTotalSample(), from, rate);
    run.longLastBlock = true;
    if (run.blockFrames == 0)
        return E_FAIL;
    PlanarBuffer resampled(inputs, run.outputFrames);
    IDSPInstance& resampler = *converter.instance;
    IDSPInstance& upMixer = *surround.instance;
    run.process = [&](int64_t, std::span<const float* const> in, uint32_t frames, std::span<float* const> planes,
                      uint32_t& made) {
        // The room is set afresh for each block, because RunStage overwrites it with the frames
        // made. That count may differ from block to block, and only those frames go on to the
        // up-mixer. This `between` is a frame count and hides the format of the same name.
        uint32_t between = run.outputFrames;
        if (const HRESULT hr = RunStage(resampler, in, frames, resampled.Planes(), inputs, between); FAILED(hr))
            return hr;
        return RunStage(upMixer, std::as_const(resampled).Planes(), between, planes, channels, made);
    };
    return RunConversion(*this, *wave, run, out);
} catch (...) {
    return ExceptionResult();
}

}  // namespace brevasco
