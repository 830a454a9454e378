// Copied audio brought to the rate of the waveform that it goes into, in new cache files with their peak files.
#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/storage/VirtualWavList.h"
#include "editing/repair/SpectralState.h"
#include "editing/wave/Conversion.h"
#include "editing/wave/WaveClipboardState.h"
#include "effects/run/BlockLoop.h"
#include "effects/spectral/SpectralEngineWrapper.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/playback/RenderState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// The layout by which the converter is told about `channels` channels.
uint32_t ResamplerMask(uint32_t channels) {
    return StreamChannelMask(channels, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT);
}

/// Audio of one rate in new files of another.
struct ResampledLists {
    // One list per channel, in the order of the source lists.
    WavListVector lists;
    // Frames that were really written, not the length estimated beforehand.
    int64_t llLength = 0;
};

/// Sets up the converter once for several runs of `channels` channels from `from` to `to`.
HRESULT MakeResampler(CBrevasco& kernel, ConverterStage& stage, uint32_t channels, uint32_t from, uint32_t to) {
    // Both rates are checked before a converter is built, so an unusable source or target rate
    // ends as E_INVALIDARG.
    if (!IsUsableFormat(channels, from) || !IsUsableFormat(channels, to))
        return E_INVALIDARG;
    WAVEFORMATEXTENSIBLE input = MakeFloatFormat(channels, from, ResamplerMask(channels));
    return MakeConverterStage(kernel, stage, channels, to, input) ? S_OK : E_OUTOFMEMORY;
}

/// Converts `length` frames of each list through the converter into new files, which are on the engine's list once
/// this returns S_OK; on failure none is left. `progress` gets the share done.
HRESULT ResampleLists(CBrevasco& kernel, ConverterStage& stage, const WavListVector& lists, int64_t length,
                      uint32_t from, uint32_t to, const std::function<void(double)>& progress, ResampledLists& out) {
    const auto channels = static_cast<uint32_t>(lists.size());
    // A list may be longer than `length`, in which case its first `length` frames are converted. A
    // null or shorter list is refused before a file is created.
    if (std::ranges::any_of(lists, [length](const WavListPtr& list) { return !list || list->GetTotal() < length; }))
        return E_INVALIDARG;
    ChannelCacheWriter files(kernel.TempFolder(), channels);
    if (FAILED(files.GetStatus()))
        return E_INVALIDARG;
    IDSPInstance& dsp = *stage.instance;
    // The same stage serves several ranges in WriteChannelCacheAndPeaks. Without the reset, what
    // the converter holds from one range could run into the start of the next.
    dsp.Reset();

    BlockLoopSettings settings;
    settings.channels = channels;
    settings.count = length;
    // The stage gives its block sizes in bytes over all channels, and the loop counts frames per
    // channel. With 4-byte samples and two channels, 32768 bytes are 4096 frames.
    settings.blockFrames = stage.blockInfo.uInputBlockBytes / (kBytesPerSample * channels);
    settings.outputFrames = 2 * stage.blockInfo.uOutputBlockBytes / (kBytesPerSample * channels);
    settings.expectedOutput = ConvertedLength(length, from, to);
    settings.cancel = &kernel.m_host->m_bCancel;
    settings.onProgress = progress;
    const auto read = [&](int64_t start, std::span<float* const> planes, uint32_t frames) {
        // The last block is cut to what is left: with a length of 10000 and blocks of 4096, the
        // read at 8192 takes 1808 frames. At or past the end the count is zero or less, and the
        // read succeeds without touching the planes.
        const int64_t count = std::min<int64_t>(frames, length - start);
        for (uint32_t c = 0; c < channels && count > 0; ++c) {
            uint64_t bytes = 0;
            lists[c]->ReadSamples(start, count, planes[c], &bytes);
            // A short read fails the whole run, because the unfilled part of the plane would
            // otherwise be converted as if it were audio.
            if (bytes != static_cast<uint64_t>(count) * kBytesPerSample)
                return E_FAIL;
        }
        return S_OK;
    };
    // `made` comes in as the room in the output planes and goes out as the frames produced, both
    // per channel. The converter counts bytes over all channels, hence the conversion on either
    // side of the call.
    const auto process = [&](int64_t, std::span<const float* const> in, uint32_t frames, std::span<float* const> planes,
                             uint32_t& made) {
        uint32_t bytes = made * channels * kBytesPerSample;
        if (const HRESULT hr = dsp.Process(in, frames * channels * kBytesPerSample, planes, bytes); FAILED(hr))
            return hr;
        made = bytes / (channels * kBytesPerSample);
        return S_OK;
    };
    const auto write = [&files](std::span<const float* const> planes, uint32_t frames) {
        return files.Write(planes, frames);
    };
    int64_t written = 0;
    if (const HRESULT hr = RunBlockLoop(settings, read, process, write, &written); FAILED(hr))
        return hr;
    std::vector<CVirtualWavData> segments;
    if (const HRESULT hr = files.Finish(segments); FAILED(hr))
        return hr;

    // The lists are built before the files are committed, so an exception while allocating them
    // leaves nothing committed. `out` is assigned last and stays untouched on every failure.
    ResampledLists made;
    for (uint32_t c = 0; c < channels; ++c)
        made.lists.push_back(std::make_shared<CVirtualWavList>(c, lists[c]->GetChannelType(), segments[c]));
    made.llLength = written;
    kernel.CommitCacheFiles(files);
    out = std::move(made);
    return S_OK;
}

}  // namespace

// Converts either the clipboard or the channel cache build to the rate of `target`. S_FALSE means
// that the rates already agree and `out` was not touched, so the caller must go on with the source
// itself; S_OK means that `out` holds the converted set.
HRESULT CBrevasco::MatchWaveClipboardRate(ChannelListSet* out, CWaveForm* target, bool useClipboard) try {
    if (!out || !target)
        return E_INVALIDARG;
    // The source is read and never replaced, so a later paste into a waveform of another rate
    // converts from the original audio again.
    const ChannelListSet& source =
        useClipboard ? m_waveClipboard->m_WaveClipboard : m_spectral->m_ChannelCacheBuild.set;
    const uint32_t from = source.format.Format.nSamplesPerSec;
    const uint32_t to = target->GetSampleRate();
    if (from == to)
        return S_FALSE;
    const auto channels = static_cast<uint32_t>(source.lists.size());
    ConverterStage stage;
    if (const HRESULT hr = MakeResampler(*this, stage, channels, from, to); FAILED(hr))
        return hr;
    const auto progress = [this](double done) { ReportProgress(SaturatingCast<int32_t>(done * 100)); };
    ResampledLists made;
    if (const HRESULT hr = ResampleLists(*this, stage, source.lists, source.llLength, from, to, progress, made);
        FAILED(hr))
        return hr;
    out->lists = std::move(made.lists);
    out->llLength = made.llLength;
    // The format stays that of the source except for the rate and the byte rate that follows from
    // it: 48000 frames of 4 bytes give 192000 bytes per second.
    out->format = source.format;
    out->format.Format.nSamplesPerSec = to;
    out->format.Format.nAvgBytesPerSec = to * out->format.Format.nBlockAlign;
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Converts the audio first, then the region data, then the positions. All of it gathers in a local
// state that is moved to `out` at the end, so S_FALSE or a failure leaves `out` as it was.
HRESULT CBrevasco::ResampleChannelCacheBuild(ChannelCacheBuildState& out, CWaveForm* target) try {
    if (!target)
        return E_INVALIDARG;
    const ChannelCacheBuildState& own = m_spectral->m_ChannelCacheBuild;
    const uint32_t from = own.set.format.Format.nSamplesPerSec;
    const uint32_t to = target->GetSampleRate();
    if (from == to)
        return S_FALSE;
    // The old rate divides every position below, so zero must not get that far.
    if (from == 0)
        return E_INVALIDARG;
    ChannelCacheBuildState made;
    if (const HRESULT hr = MatchWaveClipboardRate(&made.set, target, false); hr != S_OK)
        return hr;
    const auto channels = static_cast<uint32_t>(made.set.lists.size());
    made.set.format = MakeFloatFormat(channels, to, ResamplerMask(channels));

    // The region data on the grid of the new rate. Without it the converted audio is of no use, and its files go.
    SpectralEngineWrapper* engine = SpectralEngine();
    int32_t columns = 0;
    uint32_t rows = 0;
    if (!engine ||
        FAILED(engine->GetRegionData(from, static_cast<int32_t>(own.region.nWidth),
                                     static_cast<int32_t>(own.region.nHeight), to, &columns, &rows,
                                     own.region.data.empty() ? nullptr : own.region.data.data(), made.region.data))) {
        // The converted files are already committed, so they have to be removed here by hand.
        // Their paths are collected first, and the lists are released before the files are
        // deleted.
        const std::set<std::wstring> files = CacheFilesOf(made.set.lists);
        made = {};
        for (const std::wstring& path : files)
            RemoveCacheFile(path);
        return E_FAIL;
    }
    made.region.nWidth = static_cast<uint32_t>(columns);
    made.region.nHeight = rows;
    made.llValue = own.llValue;
    // Columns scale by the same ratio as sample positions: from 44100 to 48000, column 441 becomes
    // 480.
    made.nFirstColumn = SaturatingCast<int32_t>(static_cast<double>(MulDiv64(own.nFirstColumn, to, from)));
    made.nLastColumn = SaturatingCast<int32_t>(static_cast<double>(MulDiv64(own.nLastColumn, to, from)));
    made.llAlignedFirst = MulDiv64(own.llAlignedFirst, to, from);
    // The end follows from the frames really made instead of being scaled by itself, so rounding
    // cannot make the range disagree with the audio. A start of 48000 and 4800 frames give 52799.
    made.llAlignedLast = made.llAlignedFirst + made.set.llLength - 1;
    made.llFirst = MulDiv64(own.llFirst, to, from);
    made.llLast = MulDiv64(own.llLast, to, from);
    out = std::move(made);
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Converts each range of a multi-range copy by itself and appends it to `out`, keeping what `out`
// already held. After a failure the ranges finished so far are in `out`. S_FALSE means equal rates
// and nothing appended.
HRESULT CBrevasco::WriteChannelCacheAndPeaks(std::vector<ChannelListRange>* out, CWaveForm* target,
                                             bool useRangeList) try {
    if (!out || !target || !useRangeList)
        return E_INVALIDARG;
    const ChannelRangeList& source = m_waveClipboard->m_RangeList;
    const uint32_t from = source.format.Format.nSamplesPerSec;
    const uint32_t to = target->GetSampleRate();
    if (from == to)
        return S_FALSE;
    const uint32_t channels = source.format.Format.nChannels;
    ConverterStage stage;
    if (const HRESULT hr = MakeResampler(*this, stage, channels, from, to); FAILED(hr))
        return hr;
    const size_t count = source.ranges.size();
    // One before the first frame, so that the first range may start at 0.
    int64_t previousEnd = -1;
    for (size_t i = 0; i < count; ++i) {
        const ChannelListRange& range = source.ranges[i];
        // The converter was set up for the channel count of the format, so each range must bring
        // exactly that many lists.
        if (range.lists.size() != channels)
            return E_INVALIDARG;
        const auto progress = [this, i, count](double done) {
            // Every range gets an equal share of the progress, whatever its length: halfway
            // through the second of two ranges is (1 + 0.5) * 100 / 2 = 75.
            ReportProgress(SaturatingCast<int32_t>((static_cast<double>(i) + done) * 100 / static_cast<double>(count)));
        };
        ResampledLists made;
        if (const HRESULT hr = ResampleLists(*this, stage, range.lists, range.llLength, from, to, progress, made);
            FAILED(hr))
            return hr;
        // The entries are placed by their offsets, so they must not overlap once rounded to the new rate.
        ChannelListRange entry;
        // If the previous range ends at 99 and this start also scales to 99, it moves to 100; with
        // 50 frames it then ends at 149, which bounds the next one.
        entry.llStartOffset = std::max(MulDiv64(range.llStartOffset, to, from), previousEnd + 1);
        entry.llEndOffset = entry.llStartOffset + made.llLength - 1;
        entry.llLength = made.llLength;
        entry.lists = std::move(made.lists);
        previousEnd = entry.llEndOffset;
        out->push_back(std::move(entry));
    }
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

}  // namespace brevasco
