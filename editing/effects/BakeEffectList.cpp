// Baking into the current waveform: the effect chain and envelopes where they act (one step that also flattens the
// envelopes and removes the baked units), or the current effect over ranges that the host gives.
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>
#include <brevasco/commands/EffectCommands.h>

#include <algorithm>
#include <cmath>

#include "core/AudioFormat.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/PlanarBuffer.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "editing/wave/WaveEditorState.h"
#include "effects/run/BlockLoop.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// Renders audio into temporary cache files and only then swaps it into the waveform as one undo
// step, so that a failed or cancelled render leaves the audio as it was. The chain bake collects
// its ranges from the envelopes and units, merges and clamps them, and runs each through
// RunBlockLoop, where units act first and envelopes after. The multi-range bake takes the host's
// ranges and loops over ProcessDSPBlock itself. Both then turn the files into segment lists, copy
// the old audio, put the new audio in, commit the files and add the edit node, in that order.
constexpr uint32_t kDSPTrack = 1;
constexpr uint32_t kVSTTrack = 2;

// The sample bytes and 1/250 of them for the peak files.
uint64_t RequiredBytes(int32_t channels, uint32_t bits, int64_t frames) {
    // The product is formed in 64 bits before it becomes a float. Two channels of 32 bits over
    // 44100 frames give 352800 bytes, and with the margin about 354211.
    const float bytes = static_cast<float>(static_cast<int64_t>(channels) * (bits / 8) * frames);
    return SaturatingCast<uint64_t>(static_cast<double>(bytes * (1.0f + 1.0f / 250.0f)));
}

// Limits the ranges to the waveform, dropping those that lie outside it: units and key frames can reach past the end,
// and a read there gives nothing.
std::vector<SampleRange> ClampRanges(std::vector<SampleRange> ranges, int64_t total) {
    // Both ends are inclusive. With a total of 1000, {-50, 99} becomes {0, 99}, {990, 1200}
    // becomes {990, 999}, and {1000, 1100} is dropped because its end moves to 999. The order of
    // the ranges is kept, which the unit cursor of the chain bake needs.
    std::vector<SampleRange> kept;
    for (SampleRange range : ranges) {
        range.first = std::max<int64_t>(range.first, 0);
        range.last = std::min(range.last, total - 1);
        if (range.first <= range.last)
            kept.push_back(range);
    }
    return kept;
}

// Frames that lie in two ranges count twice, which matches the work when ranges are rendered one
// by one.
int64_t TotalLength(const std::vector<SampleRange>& ranges) {
    int64_t total = 0;
    for (const SampleRange& range : ranges)
        total += range.Length();
    return total;
}

// A cancel ends either bake as a failure, not as E_ABORT.
HRESULT AsBakeResult(HRESULT hr) {
    return hr == E_ABORT ? E_FAIL : hr;
}

// Segments over the files of one range, and the copies of what they replace.
struct RangeFiles {
    // A writer that is destroyed before its files are committed takes them off the disk, so an
    // element must live until the waveform holds its segments.
    SampleRange range;
    ChannelCacheWriter files;
};

void LogFailure(const char* tag) {
    DebugLogA("%s [ERROR] BVProcessApplyEditBakingEffectList failed or Cancel !", tag);
}

}  // namespace

// Sorts its own copy by start, then sweeps once and grows the current range while the next one
// starts inside it. The result is appended to out, which is not cleared first, and comes out
// sorted and disjoint.
int32_t CBrevasco::MergeRanges(std::vector<SampleRange> ranges, std::vector<SampleRange>& out) {
    std::sort(ranges.begin(), ranges.end(), [](const SampleRange& a, const SampleRange& b) {
        return a.first != b.first ? a.first < b.first : a.last < b.last;
    });
    if (ranges.empty())
        return 0;
    SampleRange current = ranges.front();
    for (size_t i = 1; i < ranges.size(); ++i) {
        const SampleRange& next = ranges[i];
        // Ends are inclusive, so ranges that merely touch stay apart: {0, 9} and {10, 19} remain
        // two, while {0, 9} and {9, 19} become {0, 19}.
        if (next.first > current.last) {
            out.push_back(current);
            current = next;
        } else {
            // The maximum matters when the next range lies wholly inside the current one: {0, 99}
            // followed by {10, 20} must still end at 99.
            current.last = std::max(current.last, next.last);
        }
    }
    out.push_back(current);
    return 0;
}

// Fills two merged lists: units holds just the stretches that the effect chain must process, and
// all adds those that an envelope changes. Tracks whose effect mode is on, or cannot be read, are
// left out, and so are units that are not valid.
void CBrevasco::GetEffectListRanges(CWaveForm& wave, std::vector<SampleRange>& all, std::vector<SampleRange>& units) {
    std::vector<SampleRange> every;
    std::vector<SampleRange> unitRanges;
    wave.GetVolumeRanges(every);
    wave.GetBalanceRanges(every);
    for (uint32_t t = 0; t < wave.GetTrackCount(); ++t) {
        bool effectMode = true;
        if (!wave.GetTrackEffectMode(t, &effectMode) || effectMode)
            continue;
        const uint32_t type = wave.GetTrackType(t);
        for (uint32_t u = 0; u < wave.GetUnitCount(t); ++u) {
            uint32_t valid = 0;
            if (!wave.GetUnitValid(t, u, &valid) || valid != 1)
                continue;
            int64_t start = 0;
            int64_t end = 0;
            bool read = false;
            if (type == kDSPTrack)
                read = wave.GetDSPUnit(t, u, &start, &end, nullptr, nullptr, nullptr, nullptr);
            else if (type == kVSTTrack)
                read = wave.GetVSTUnit(t, u, &start, &end, nullptr, nullptr, nullptr);
            // A unit's end is exclusive and a range's is inclusive, so a unit from 100 to 200
            // gives {100, 199}. A unit of a single frame adds no range, and a track of another
            // type leaves read false.
            if (read && start != end - 1) {
                unitRanges.push_back({start, end - 1});
                every.push_back({start, end - 1});
            }
        }
    }
    MergeRanges(std::move(unitRanges), units);
    MergeRanges(std::move(every), all);
}

// Runs in two phases: all ranges are rendered to files first, and the waveform, envelopes and
// tracks are touched only when each of them has succeeded. Without a waveform in the parameter the
// current one is used; a pointer that is not a CWaveForm ends the call.
bool CBrevasco::BVProcessApplyEditBakingEffectList(const BakeEffectListParam& param) try {
    static constexpr const char* kTag = "CBrevasco::BVProcessApplyEditBakingEffectList";
    CWaveForm* wave = param.pWaveForm ? dynamic_cast<CWaveForm*>(param.pWaveForm) : CurrentWaveForm();
    if (!wave)
        return false;
    // Prepares the effect chain before the first block goes through ProcessData.
    if (FAILED(wave->BeginProcess())) {
        DebugLogA("CBrevasco::BVApplyEffectList WavForm::InitEffectList() failed!");
        return false;
    }
    const int32_t channels = wave->GetChannelCount();
    const int64_t total = wave->GetTotalSample();
    if (!IsUsableFormat(channels, wave->GetSampleRate()))
        return false;
    const auto n = static_cast<uint32_t>(channels);
    const uint32_t align = wave->GetBlockAlign();
    // A tenth of a second, rounded up: 4410 frames at 44100 Hz, 1103 at 11025 Hz.
    const auto blockFrames = static_cast<uint32_t>(std::ceil(static_cast<float>(wave->GetSampleRate()) / 10.0f));

    std::vector<SampleRange> all;
    std::vector<SampleRange> units;
    GetEffectListRanges(*wave, all, units);
    // Clamping comes after merging and before anything is measured, so the disk estimate, the
    // progress and the expected file lengths all use the same ranges.
    all = ClampRanges(std::move(all), total);
    units = ClampRanges(std::move(units), total);
    // Nothing to bake counts as success: no step is recorded and the host gets no notification
    // from here.
    if (all.empty())
        return true;

    const int64_t frames = TotalLength(all);
    HRESULT hr = S_OK;
    if (!HasEnoughDiskSpace(RequiredBytes(channels, wave->GetFloatBPS(), frames), TempFolder()))
        hr = E_OUTOFMEMORY;
    const bool special = wave->HasSpecialHandlingTrack();
    std::vector<RangeFiles> rendered;
    // Frames written so far over all ranges. It drives the progress and later becomes the second
    // length of the edit step.
    int64_t read = 0;
    int32_t sentPercent = -1;
    float peaks[4] = {};
    for (size_t r = 0; r < all.size() && SUCCEEDED(hr); ++r) {
        const SampleRange range = all[r];
        // The callbacks below hold this reference. It stays valid because the vector grows only at
        // the start of the next range, when they are gone.
        RangeFiles& out = rendered.emplace_back(RangeFiles{range, ChannelCacheWriter(TempFolder(), n)});
        if (FAILED(hr = out.files.GetStatus()))
            break;
        // With a special track, ProcessData writes to planes of its own instead of over its input,
        // and the result is copied back afterwards.
        PlanarBuffer spare;
        if (special)
            spare.Resize(n, 4 * static_cast<size_t>(blockFrames));
        bool processedRun = false;
        size_t cursor = 0;  // into the sorted unit ranges
        BlockLoopSettings run;
        run.channels = n;
        run.first = range.first;
        run.count = range.Length();
        run.blockFrames = blockFrames;
        // The output planes hold two blocks, and the limit given to ProcessData and the cap on its
        // answer below use the same size.
        run.outputFrames = 2 * blockFrames;
        run.longLastBlock = true;
        run.cancel = &m_host->m_bCancel;
        // Left empty because the loop sees a single range; the write step reports progress over
        // all of them.
        run.onProgress = [&](double) {};
        const auto readBlock = [&](int64_t start, std::span<float* const> planes, uint32_t count) {
            uint32_t got = 0;
            // Success codes other than S_OK are folded into S_OK, so that the loop sees either
            // plain success or the error.
            const HRESULT result =
                wave->FillBuffer(planes.first(n), start, count * align, &got, kAllChannels, kFillPlanes);
            return FAILED(result) ? result : S_OK;
        };
        const auto process = [&](int64_t start, std::span<const float* const> in, uint32_t count,
                                 std::span<float* const> planes, uint32_t& made) -> HRESULT {
            // The input is read-only, while the chain and the envelopes work in place, so the
            // block is copied to the output planes first.
            for (uint32_t c = 0; c < n; ++c)
                std::copy_n(in[c], count, planes[c]);
            const int64_t last = start + count - 1;
            // Blocks come in ascending order, so units that end before this block are passed for
            // good. With units {100, 199} and {500, 599}, the block 200 to 299 skips the first and
            // stops at the second, which starts too late to overlap.
            while (cursor < units.size() && units[cursor].last < start)
                ++cursor;
            const bool overlaps = cursor < units.size() && units[cursor].first <= last;
            uint32_t bytes = count * align;
            if (overlaps) {
                processedRun = true;
                // Goes in as the room in the target and comes back as the bytes produced. The
                // whole block is handed over even when a unit covers only part of it.
                uint32_t outBytes = 2 * blockFrames * align;
                const std::span<float* const> target = special ? spare.Planes().first(n) : planes.first(n);
                if (FAILED(wave->ProcessData(start, planes.first(n), bytes, target, &outBytes, false, -1.0f))) {
                    DebugLogA("WavForm::EvalEffectList failed!");
                    return E_FAIL;
                }
                // Keeps the copy and the envelope step within the two blocks that the planes hold,
                // whatever size is reported.
                bytes = std::min(outBytes, 2 * blockFrames * align);
                if (special) {
                    for (uint32_t c = 0; c < n; ++c)
                        std::copy_n(target[c], bytes / align, planes[c]);
                }
            } else if (processedRun) {
                // Each stretch of processed blocks starts from a fresh chain.
                processedRun = false;
                if (const HRESULT result = wave->BeginProcess(); FAILED(result)) {
                    DebugLogA("CBrevasco::BVApplyEffectList WavForm::InitEffectList() failed!");
                    return result;
                }
            }
            // Envelopes act on the output of the chain, and also on blocks that no unit touches.
            // Running them earlier would feed the units audio at another level.
            if (FAILED(wave->FillEffectBufferWithKeyFrame(planes.first(n), start, bytes, peaks, 0, false))) {
                DebugLogA("WavForm::FillEffectBufferWithKeyFrame failed!");
                return E_FAIL;
            }
            made = bytes / align;
            return S_OK;
        };
        const auto write = [&](std::span<const float* const> planes, uint32_t count) -> HRESULT {
            if (const HRESULT result = out.files.Write(planes.first(n), count); FAILED(result))
                return result;
            read += count;
            // Sent only when the percent changes.
            const auto percent = static_cast<int32_t>(static_cast<float>(read) / static_cast<float>(frames) * 100.0f);
            // The last sent value starts at -1, so 0 percent is sent too. With 22050 of 88200
            // frames written the percent is 25, and further blocks stay quiet until it reaches 26.
            if (percent != sentPercent)
                NotifyProgress(BV_NOTIFY_PROGRESS, percent);
            sentPercent = percent;
            return S_OK;
        };
        hr = AsBakeResult(RunBlockLoop(run, readBlock, process, write));
        if (SUCCEEDED(hr))
            hr = out.files.Close();
        // Each file must hold exactly its range, or the lists and the total would part.
        if (SUCCEEDED(hr) && out.files.GetSampleCount() != range.Length())
            hr = E_FAIL;
    }

    WaveEditNode node;
    if (SUCCEEDED(hr)) {
        node.nRedoType = node.nUndoType = BV_EDIT_BAKE_EFFECT_LIST;
        node.llStart = 0;
        node.llLength = total - 1;
        node.llStart2 = 0;
        node.llLength2 = read;
        node.dwChannelMask = kAllChannels;
        // The lists for all ranges are built before the waveform changes, so a file that cannot be
        // finished at the third range does not leave the first two already replaced.
        std::vector<WavListVector> newLists;
        for (RangeFiles& out : rendered) {
            std::vector<CVirtualWavData> segments;
            if (FAILED(hr = out.files.Finish(segments)))
                break;
            WavListVector& lists = newLists.emplace_back();
            for (uint32_t c = 0; c < n; ++c)
                lists.push_back(std::make_shared<CVirtualWavList>(c, Index2ChannelType(c), std::move(segments[c])));
        }
        if (SUCCEEDED(hr)) {
            for (size_t r = 0; r < rendered.size(); ++r) {
                const SampleRange range = rendered[r].range;
                EditNodeItem& item = node.pItems.emplace_back();
                item.llStart = range.first;
                item.llLength = range.Length();
                for (uint32_t c = 0; c < n; ++c) {
                    auto old = std::make_shared<CVirtualWavList>(c, Index2ChannelType(c));
                    // The old audio must be copied before PutEffectOutput replaces it, or undo
                    // would have only the new audio to restore.
                    wave->GetChannelList(c).CopyRangeTo(range.first, range.Length(), old.get());
                    item.vecOldLists.push_back(std::move(old));
                }
                item.vecNewLists = newLists[r];
                // Old and new length are equal, so later audio does not move and the positions of
                // the remaining ranges stay right. The item's own lists are passed because
                // PutEffectOutput can change them while smoothing the joins, and the step must
                // hold the result.
                wave->PutEffectOutput(range.first, range.Length(), range.Length(), item.vecNewLists, kAllChannels);
            }
            // From here the waveform and the step use the files, so the writers must give them up
            // before they are destroyed below.
            for (RangeFiles& out : rendered)
                CommitCacheFiles(out.files);
            // The keys are saved before flattening so that undo can bring the envelopes back.
            node.pVolumeKeys[kBeforeEdit] = std::make_unique<VolumeKeyFrames>();
            node.pBalanceKeys[kBeforeEdit] = std::make_unique<BalanceFrames>();
            wave->CopyKeyFrame(node.pVolumeKeys[kBeforeEdit].get());
            wave->CopyBalanceFrame(node.pBalanceKeys[kBeforeEdit].get());
            // An envelope without frames, as a new waveform has, stays as it is.
            Envelopes& envelopes = wave->GetEnvelopes();
            // The envelope is now part of the audio. Left in place it would act twice: a level of
            // 50 % would be heard as 25 %.
            if (!node.pVolumeKeys[kBeforeEdit]->empty())
                envelopes.volume.Flatten();
            if (!node.pBalanceKeys[kBeforeEdit]->empty())
                envelopes.balance.Flatten();
            node.pEffectsBefore = std::make_unique<EffectList>();
            wave->GetCurrentEffectListHistory(node.pEffectsBefore.get());
            // Counts down because removing a track shifts the indices of those after it. With
            // three tracks it visits 2, 1, 0, and the test before the decrement ends the unsigned
            // loop without wrapping.
            for (uint32_t t = wave->GetTrackCount(); t-- > 0;) {
                bool effectMode = true;
                if (wave->GetTrackEffectMode(t, &effectMode) && !effectMode) {
                    for (uint32_t u = wave->GetUnitCount(t); u-- > 0;) {
                        uint32_t valid = 0;
                        // Only the units that were eligible for baking go; one that is not valid
                        // stays, and keeps its track.
                        if (wave->GetUnitValid(t, u, &valid) && valid == 1)
                            wave->RemoveUnit(t, u);
                    }
                }
                // Applies to any track without units, including one that was empty before the bake
                // or whose effect mode is on.
                if (wave->GetUnitCount(t) == 0)
                    wave->RemoveTrack(t, false);
            }
            node.pEffectsAfter = std::make_unique<EffectList>();
            wave->GetCurrentEffectListHistory(node.pEffectsAfter.get());
            // Comes last, since the node is moved away and must already hold the effect lists from
            // before and after the removal.
            wave->AddEditNode(std::move(node));
        }
    }
    if (FAILED(hr))
        LogFailure(kTag);  // the writers remove their files
    // Destroys the writers before the host is told of the end, so that the files of a failed bake
    // are gone by then.
    rendered.clear();
    NotifyProgress(BV_NOTIFY_PROCESS_END, hr);
    NotifyProgress(BV_NOTIFY_PROGRESS, 100);
    return SUCCEEDED(hr);
} catch (...) {
    // The locals of the function are already destroyed when this handler runs, so files not yet
    // committed have been removed with their writers.
    return AfterException(false);
}

// Applies the current effect to each range in turn. The ranges are neither merged nor sorted, and
// the effect must return as many frames as it receives, because the audio is replaced at equal
// length.
bool CBrevasco::BVProcessApplyEditBakingEffectMulRange(const std::vector<SampleRange>& ranges) try {
    static constexpr const char* kTag = "CBrevasco::BVProcessApplyEditBakingEffectMulRange";
    CWaveForm* wave = CurrentWaveForm();
    if (!m_dsp->m_pDSPInst || !wave)
        return false;
    DSPBufferSizes sizes;
    if (FAILED(GetDSPBufferSize(sizes, BV_EFFECT_KIND_DSP, true)))
        return false;
    {
        // The block processor sizes its output by the same values.
        const AutoLock guard(m_play->m_csPlayback);
        m_render->m_MixSetup.wave = sizes;
    }
    const int32_t channels = wave->GetChannelCount();
    const int64_t total = wave->GetTotalSample();
    // A range that is inverted or reaches outside the waveform would leave the total and the lists apart.
    for (const SampleRange& range : ranges) {
        if (range.first < 0 || range.last < range.first || range.last >= total)
            return false;
    }
    const uint32_t selection = ChannelSelection();
    // Indices of the channels to replace. Position i here matches file i of a range and segment i,
    // which is not the channel number when a single channel is selected: for channel 1 alone,
    // baked[0] is 1.
    std::vector<uint32_t> baked;
    if (selection == kAllChannels) {
        for (int32_t c = 0; c < channels; ++c)
            baked.push_back(static_cast<uint32_t>(c));
    } else {
        int32_t index = -1;
        if (!wave->FindChannelByType(selection, &index) || index < 0)
            return false;
        baked.push_back(static_cast<uint32_t>(index));
    }
    const bool silence = m_dsp->m_nCurDSPId == DSP_ID_SILENCE;
    const int64_t frames = TotalLength(ranges);
    HRESULT hr = S_OK;
    // Counts all channels even when one is baked, so for a single channel the estimate is on the
    // high side.
    if (!HasEnoughDiskSpace(RequiredBytes(channels, wave->GetFloatBPS(), frames), TempFolder()))
        hr = E_OUTOFMEMORY;
    const int32_t inChannels = sizes.nInputChannels;
    const int32_t inBytes = sizes.nInputBytes;
    // These values become divisors and plane sizes below, and blocks are counted in the waveform's
    // own frames, hence the equal channel count. Silence is exempt because it runs no effect and
    // allocates no planes.
    if (SUCCEEDED(hr) && !silence &&
        (inChannels <= 0 || inBytes <= 0 || sizes.nOutputBytes <= 0 || sizes.nOutputChannels <= 0 ||
         inChannels != channels))
        hr = E_FAIL;
    PlanarBuffer input;
    PlanarBuffer output;
    if (SUCCEEDED(hr) && !silence) {
        // Bytes across all channels become frames per plane: 32768 bytes for two channels give
        // 4096 frames each.
        input.Resize(static_cast<size_t>(inChannels), static_cast<size_t>(inBytes) / (sizeof(float) * inChannels));
        output.Resize(static_cast<size_t>(sizes.nOutputChannels),
                      static_cast<size_t>(sizes.nOutputBytes) / (sizeof(float) * sizes.nOutputChannels));
    }
    // Can be zero for silence, but the loop that divides by it is skipped then.
    const int32_t frameBytes = inChannels * static_cast<int32_t>(sizeof(float));
    std::vector<RangeFiles> rendered;
    int64_t processed = 0;
    for (size_t r = 0; r < ranges.size() && SUCCEEDED(hr) && !silence; ++r) {
        const SampleRange range = ranges[r];
        RangeFiles& out = rendered.emplace_back(RangeFiles{range, {}});
        for (const uint32_t c : baked) {
            if (FAILED(hr = out.files.Add(CacheFileWriter(TempFolder(), static_cast<int32_t>(c)))))
                break;
        }
        for (int64_t p = range.first; p <= range.last && SUCCEEDED(hr);) {
            // Checked before each block. Files written so far go with their writers, and the
            // waveform has not been touched yet.
            if (m_host->m_bCancel) {
                hr = E_FAIL;
                break;
            }
            int32_t bytes = inBytes;
            const int64_t blockFrames = bytes / frameBytes;
            // Shortens the last block. With blocks of 4096 frames and the range {0, 9999}, the
            // blocks start at 0, 4096 and 8192, and the last takes 9999 - 8192 + 1 = 1808 frames.
            if (p + blockFrames > range.last)
                bytes = static_cast<int32_t>((range.last - p + 1) * frameBytes);
            // Set anew for each block, since the call overwrites the room it is given with the
            // bytes it made.
            int32_t produced = sizes.nOutputBytes;
            m_dsp->m_bApplyEffect = true;
            // The effect gets all channels even when one is baked; the selection only decides
            // which output planes are written.
            hr = ProcessDSPBlock(p, input.Planes(), bytes, output.Planes(), produced, wave, false, kAllChannels);
            if (FAILED(hr))
                break;
            const int64_t made = produced / (static_cast<int64_t>(sizes.nOutputChannels) * sizeof(float));
            for (size_t i = 0; i < baked.size() && SUCCEEDED(hr); ++i)
                hr = out.files[i].Write(output.Planes()[baked[i]], made);
            if (FAILED(hr))
                break;
            const int64_t step = bytes / frameBytes;
            // Advances by what was read, not by what the effect made. A difference between the two
            // shows up in the frame count check after the range.
            p += step;
            processed += step;
            ReportProgress(static_cast<int32_t>(processed * 100 / std::max<int64_t>(frames, 1)));
        }
        if (SUCCEEDED(hr))
            hr = out.files.Close();
        // The effect must give as many frames as it got.
        if (SUCCEEDED(hr) && out.files.GetSampleCount() != range.Length())
            hr = E_FAIL;
    }

    if (SUCCEEDED(hr)) {
        WaveEditNode node;
        node.nRedoType = node.nUndoType = BV_EDIT_BAKE_EFFECT_MUL_RANGE;
        node.dwChannelMask = selection;
        std::vector<WavListVector> newLists;
        for (size_t r = 0; r < ranges.size() && SUCCEEDED(hr); ++r) {
            // One slot per channel, so those that are not baked stay null.
            WavListVector lists(static_cast<size_t>(channels));
            std::vector<CVirtualWavData> segments;
            if (!silence && FAILED(hr = rendered[r].files.Finish(segments)))
                break;
            for (size_t i = 0; i < baked.size(); ++i) {
                const uint32_t c = baked[i];
                // Silence needs no cache file: its segment carries just a length and the silence
                // flag, with no owner.
                CVirtualWavData segment =
                    silence ? CVirtualWavData(ranges[r].Length(), 0, nullptr, c, true) : std::move(segments[i]);
                lists[c] = std::make_shared<CVirtualWavList>(c, Index2ChannelType(c), std::move(segment));
            }
            newLists.push_back(std::move(lists));
        }
        if (SUCCEEDED(hr)) {
            // Both vectors of an item are indexed by channel, with null for a channel that was not baked.
            for (size_t r = 0; r < ranges.size(); ++r) {
                const SampleRange range = ranges[r];
                EditNodeItem& item = node.pItems.emplace_back();
                item.llStart = range.first;
                item.llLength = range.Length();
                item.vecOldLists.resize(static_cast<size_t>(channels));
                for (const uint32_t c : baked) {
                    auto old = std::make_shared<CVirtualWavList>(c, Index2ChannelType(c));
                    // Taken just before the range is replaced. Rendering is over for all ranges by
                    // now, so no range was processed from the new audio of another.
                    wave->GetChannelList(c).CopyRangeTo(range.first, range.Length(), old.get());
                    item.vecOldLists[c] = std::move(old);
                }
                item.vecNewLists = newLists[r];
                wave->PutEffectOutput(range.first, range.Length(), range.Length(), item.vecNewLists, selection);
            }
            for (RangeFiles& out : rendered)
                CommitCacheFiles(out.files);
            wave->AddEditNode(std::move(node));
        }
    }
    // Read once the outcome is settled: a cancel that arrives after the last block does not undo
    // the step, it only holds back the final progress report.
    const bool cancelled = m_host->m_bCancel;
    if (FAILED(hr))
        LogFailure(kTag);
    rendered.clear();
    // The last block normally reports 100 already, so it is sent here only when that did not
    // happen, as with silence or a failure.
    if (!cancelled && m_host->m_nProgress != 100)
        ReportProgress(100);
    return SUCCEEDED(hr);
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
