// Training a clip's remix or de-noise effect on the audio that the clip plays, and the thread that reports the remix
// analysis's progress.
#include <brevasco/Notifications.h>
#include <brevasco/commands/ClipCommands.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "components/dsp/DspParams.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/PlanarBuffer.h"
#include "core/SampleTime.h"
#include "editing/effects/EffectRun.h"
#include "editing/mix/TrackState.h"
#include "editing/repair/RepairState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "model/clip/WaveFormObj.h"
#include "model/envelope/Envelope.h"
#include "model/master/MasterTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// Trains a clip's current effect by playing the clip's trimmed audio, chain and envelopes
// included, into it block by block. Both commands check the effect's id, hold a use of it, work
// out the range and hand over to FeedClip; the effect's Reset then ends the training. For a remix
// that Reset is the long part, so a second thread polls the effect meanwhile and turns its
// progress into the range 70 to 100. The threads share the engine's cancel flag and a stop flag,
// which is guarded by the mutex in the repair state.
constexpr const char* kRemixTag = "CBrevasco::BVProcessAudioRemixTrain";
constexpr const char* kDeNoiseTag = "CBrevasco::BVProcessDeNoiseTrainWaveObj";

constexpr uint8_t kOff = 0;
constexpr uint8_t kOn = 1;

/// One use of the clip's current effect, given back however the command ends.
class EffectUse {
public:
    explicit EffectUse(CWaveFormObj& clip) : m_clip(clip), m_instance(clip.AddRefCurrentDSP()) {}
    EffectUse(const EffectUse&) = delete;
    EffectUse& operator=(const EffectUse&) = delete;
    // A null instance means that no use was taken, so none is given back.
    ~EffectUse() {
        if (m_instance)
            m_clip.ReleaseCurrentDSP();
    }
    IDSPInstance* Get() const { return m_instance; }

private:
    CWaveFormObj& m_clip;
    IDSPInstance* m_instance;
};

/// The source frames that the clip plays: from its trim-in to its trim-out, inside the waveform.
struct TrainingRange {
    int64_t first = 0;
    int64_t frames = 0;
};

// The trim-out sample is itself played, hence the + 1: trims at samples 48000 and 95999 give 48000
// frames. A trim-out past the waveform is cut to its last frame, and a trim-in beyond that gives 0
// frames, which the callers refuse.
TrainingRange RangeOf(const CWaveFormObj& clip, const CWaveForm& source) {
    const int64_t rate = clip.GetSampleRate();
    const int64_t first = std::max<int64_t>(TimeToSample(clip.GetTrimInTime(), rate), 0);
    const int64_t last = std::min(TimeToSample(clip.GetTrimOutTime(), rate), source.GetTotalSample() - 1);
    return {first, std::max<int64_t>(last - first + 1, 0)};
}

// The callers only tell Done from the other two. Cancelled has been logged by the time it is
// returned, Failed has not.
enum class FeedEnd { Done, Cancelled, Failed };

/// Feeds the range, a tenth of a second at a time, through the clip's chain and envelopes into the effect, with the
/// last-block flag on the last block, whatever its size. `cancelled` is asked before each read and after each block;
/// `report` gets the frames that have reached the effect.
template <class Cancelled, class Report>
FeedEnd FeedClip(CWaveFormObj& clip, CWaveForm& source, IDSPInstance& effect, const TrainingRange& range,
                 uint32_t lastBlockParam, const char* tag, Cancelled cancelled, Report report) {
    const auto channels = static_cast<size_t>(source.GetChannelCount());
    WAVEFORMATEXTENSIBLE output{};
    if (channels == 0 || range.frames < 1 || FAILED(effect.GetOutputType(output)))
        return FeedEnd::Failed;
    const size_t align = channels * sizeof(float);
    // Rounded up to whole frames: 44100 Hz gives 4410, and 11025 Hz gives 1103.
    const auto tenth = static_cast<int64_t>(std::ceil(static_cast<float>(clip.GetSampleRate()) / 10.0f));
    if (tenth < 1)
        return FeedEnd::Failed;

    DSPBlockInfo info;
    if (FAILED(effect.QueryCapability(info)))
        return FeedEnd::Failed;
    // The division drops a remainder, and the extra frame makes up for it: 4096 bytes of stereo
    // float are 512 frames, so 513 are counted.
    const size_t outputBlockFrames =
        info.uOutputBlockBytes != 0 ? info.uOutputBlockBytes / align + 1 : static_cast<size_t>(tenth);
    const auto chunk = static_cast<size_t>(tenth);
    // The last read can ask for almost two chunks, so this buffer holds two. The accumulator has
    // less than one chunk in it when a render of up to four is added, which its eight chunks can
    // take.
    PlanarBuffer read(channels, 2 * chunk);
    PlanarBuffer rendered(channels, 4 * chunk);
    PlanarBuffer accumulator(channels, 8 * chunk);
    PlanarBuffer input(channels, 8 * chunk);
    PlanarBuffer produced(std::max<size_t>(channels, output.Format.nChannels), 4 * outputBlockFrames);
    // These pointers are taken once, so `input` must not be resized while the loop runs.
    std::vector<const float*> inputPlanes(input.Planes().begin(), input.Planes().end());
    const MasterKeyFrameMode unity;

    int64_t position = range.first;
    int64_t remaining = range.frames;
    // Rendered frames that wait in the accumulator for the effect.
    size_t held = 0;
    int64_t done = 0;
    bool last = false;
    for (;;) {
        if (cancelled()) {
            DebugLogA("%s [ERROR] Abort Process Task!!!", tag);
            return FeedEnd::Cancelled;
        }
        // Reads only while less than a block is held. When the chain gives several blocks for one
        // read, the next rounds use them up first.
        if (!last && held < chunk) {
            int64_t wanted = tenth;
            // A rest shorter than two tenths is read in one go, so no tiny tail is left over. With
            // a tenth of 4800 and a range of 12000, the first read takes 4800 and the second the
            // remaining 7200.
            if (remaining < 2 * tenth) {
                wanted = remaining;
                last = true;
            }
            uint32_t got = 0;
            const auto bytes = static_cast<uint32_t>(static_cast<size_t>(wanted) * align);
            // `got` counts bytes over all channels. An empty read counts as a failure, since the
            // position would not move and the loop would not end.
            if (FAILED(source.FillBuffer(read.Planes(), position, bytes, &got, kAllChannels, kFillPlanes)) ||
                got == 0 || got % align != 0)
                return FeedEnd::Failed;
            // Goes in as the room in `rendered` and comes back as the bytes that the chain made,
            // which need not equal the bytes read.
            auto made = static_cast<uint32_t>(rendered.TotalBytes());
            if (FAILED(clip.ProcessData(position, read.Planes(), got, rendered.Planes(), &made, true, -1.0f)) ||
                made % align != 0 || made / align > accumulator.Frames() - held)
                return FeedEnd::Failed;
            // The envelopes are looked up by source position, so this has to come before
            // `position` moves on.
            clip.FillBufferKeyFrame(rendered.Planes(), position, made, &unity, kAllChannels);
            const size_t frames = made / align;
            for (size_t c = 0; c < channels; ++c)
                std::copy_n(rendered[c], frames, accumulator[c] + held);
            held += frames;
            const auto consumed = static_cast<int64_t>(got / align);
            remaining -= consumed;
            position += consumed;
            if (remaining <= 0)
                last = true;
        }
        // The chain may hold audio back and give less than a block; reading goes on until there is
        // enough or the range ends.
        if (held < chunk && !last)
            continue;
        const size_t block = last ? held : chunk;
        // The flag has to be on before the last block goes in, because Reset keeps only a training
        // whose last block was flagged.
        if (last && FAILED(effect.SetParamValue(lastBlockParam, &kOn)))
            return FeedEnd::Failed;
        for (size_t c = 0; c < channels; ++c) {
            std::copy_n(accumulator[c], block, input[c]);
            // Moves the frames behind the block to the front. The ranges may overlap, which a
            // forward copy to a lower address allows.
            std::copy(accumulator[c] + block, accumulator[c] + held, accumulator[c]);
        }
        held -= block;
        uint32_t made = 0;
        // What the effect puts out is dropped; only what it learns from the input counts.
        if (FAILED(effect.Process(inputPlanes, static_cast<uint32_t>(block * align), produced.Planes(), made)))
            return FeedEnd::Failed;
        done += static_cast<int64_t>(block);
        // Asked again so that a cancel during Process, even on the last block, does not end as
        // Done.
        if (cancelled()) {
            DebugLogA("%s [ERROR] Abort Process Task!!!", tag);
            return FeedEnd::Cancelled;
        }
        report(done, range.frames);
        if (last)
            return FeedEnd::Done;
    }
}

void DeleteWorkFolder(const std::wstring& folder) {
    if (!folder.empty())
        DeleteFolderWithFiles(folder);
}

}  // namespace

// Returns true only when the effect reports at least one segment. Feeding covers progress 0 to 70,
// and the analysis inside Reset covers the rest.
bool CBrevasco::BVProcessAudioRemixTrain(const WaveObjRef& record) try {
    auto* clip = dynamic_cast<CWaveFormObj*>(record.pWaveFormObj);
    // Another effect gives other meanings, types and widths to the parameters below.
    if (!clip || clip->GetCurrentDSPID() != DSP_ID_REMIX)
        return false;
    m_host->m_nProgress = 0;
    // The earlier regions and work mode go before the checks below, so a false return from here on
    // does not bring them back.
    clip->ClearRemixRegions();
    clip->SetWorkMode(REMIX_WORK_MODE_NONE);
    // Declared before the thread is started, so it is destroyed after the join and the effect
    // stays in use until the thread is gone.
    const EffectUse use(*clip);
    IDSPInstance* effect = use.Get();
    CWaveForm* source = clip->GetWaveForm();
    if (!effect || !source)
        return false;
    if (const HRESULT hr = effect->SetInputType(source->GetWaveFormat()->Format); FAILED(hr)) {
        DebugLogA("%s pDSPInst->SetInputType failed= %.8x", kRemixTag, static_cast<uint32_t>(hr));
        return false;
    }
    const TrainingRange range = RangeOf(*clip, *source);
    DSPBlockInfo info;
    if (range.frames < 1 || FAILED(effect->QueryCapability(info)))
        return false;

    // What undoing the remix goes back to.
    const ClipTrims trims{clip->GetTrimInTime(), clip->GetTrimOutTime(), clip->GetTrimInTime1X(),
                          clip->GetTrimOutTime1X()};
    // Stored only after the checks, so a call refused by them leaves the earlier snapshot alone.
    clip->SetRestoreTrims(trims);
    clip->SetTrainedTrims(trims);
    clip->StoreKeyFrame(kSnapshotCopy);
    clip->StoreBalanceFrame(kSnapshotCopy);
    clip->StoreEffectList();
    clip->NoteRemixStateStored();
    CMasterTrack& master = *m_tracks->m_pMasterTrack;
    master.SetSavedLength(master.GetLength());
    master.StoreKeyFrame(kSnapshotCopy);
    master.StoreBalanceFrame(kSnapshotCopy);

    // FeedClip only turns the flag on, so it must be off before the first block.
    effect->SetParamValue(dsp_param::kRemixLastBlock, &kOff);
    SetClientHandle(record.pWaveFormObj);
    clip->InitEffectProcess();
    const FeedEnd end = FeedClip(
        *clip, *source, *effect, range, dsp_param::kRemixLastBlock, kRemixTag, [&] { return GetCancelFlag(); },
        [&](int64_t done, int64_t total) {
            // Half of the range gives 0.5 * 100 * 0.7 = 35, and the whole of it 70, where the
            // thread takes over.
            ReportProgress(
                SaturatingCast<int32_t>(static_cast<double>(done) / static_cast<double>(total) * 100.0 * 0.7));
        });
    if (end != FeedEnd::Done) {
        // A Reset after an unflagged block drops what was learnt and keeps the previous result.
        effect->SetParamValue(dsp_param::kRemixLastBlock, &kOff);
        effect->Reset();
        return false;
    }

    {
        const std::lock_guard guard(m_repair->m_csRemixProgress);
        // Cleared before the thread starts; a flag left on by the last stop would end it after its
        // first report.
        m_repair->m_bStopRemixProgress = false;
    }
    // Assigning to a std::thread that is still joinable would terminate the process.
    if (!m_repair->m_hRemixProgressThread.joinable())
        m_repair->m_hRemixProgressThread = std::thread(&CBrevasco::GetRemixEndProcProgress, this, clip);
    // Joins the thread even if Reset throws, as it works on raw pointers to the engine and the
    // clip. After the normal stop below, this second call finds nothing to join.
    struct JoinOnExit {
        CBrevasco& engine;
        ~JoinOnExit() { engine.StopRemixProgress(); }
    } join{*this};
    effect->Reset();
    // Stopped before the result is read, so no late report can follow the final 100.
    StopRemixProgress();
    // Stays 0, and so counts as untrained, if the effect writes no value.
    int32_t result = 0;
    effect->GetParamValue(dsp_param::kRemixSegmentCount, &result);
    effect->SetParamValue(dsp_param::kRemixLastBlock, &kOff);

    if (GetCancelFlag()) {
        DebugLogA("%s [ERROR] Abort EndProcess Task!!!", kRemixTag);
        return false;
    }
    if (m_host->m_nProgress != 100)
        ReportProgress(100);
    if (result >= 1) {
        clip->SetWorkMode(REMIX_WORK_MODE_TRAINED);
        return true;
    }
    uint32_t id = clip->GetCurrentDSPID();
    // The host gets the address of a local, which is valid only until this function returns.
    NotifyHost(BV_NOTIFY_REMIX_TRAIN_RESULT, reinterpret_cast<intptr_t>(&id));
    return false;
} catch (...) {
    return AfterException(false);
}

// Works like the remix training, but stores no undo state and starts no thread: progress stands
// still while Reset runs.
bool CBrevasco::BVProcessDeNoiseTrainWaveObj(const WaveObjRef& record) try {
    auto* clip = dynamic_cast<CWaveFormObj*>(record.pWaveFormObj);
    // Only the storable de-noiser takes the frame count, the working folder and the last-block flag below.
    if (!clip || clip->GetCurrentDSPID() != DSP_ID_EFFECT_PROFILE)
        return false;
    m_host->m_nProgress = 0;
    const EffectUse use(*clip);
    IDSPInstance* effect = use.Get();
    CWaveForm* source = clip->GetWaveForm();
    if (!effect || !source)
        return false;
    WAVEFORMATEXTENSIBLE format{};
    HRESULT hr = effect->GetOutputType(format);
    if (SUCCEEDED(hr))
        hr = effect->SetInputType(format.Format);
    if (FAILED(hr)) {
        DebugLogA("%s pDSPInst->SetInputType failed= %.8x", kDeNoiseTag, static_cast<uint32_t>(hr));
        return false;
    }
    const TrainingRange range = RangeOf(*clip, *source);
    DSPBlockInfo info;
    if (range.frames < 1 || FAILED(effect->QueryCapability(info)))
        return false;

    // The effect is told the length of the training before the first block arrives.
    effect->SetParamValue(dsp_param::kProfileDenoiseFrames, &range.frames);
    effect->SetParamValue(dsp_param::kProfileDenoiseLastBlock, &kOff);
    const std::wstring folder = effect_run::DeletableWorkFolder(*effect, dsp_param::kProfileDenoiseFolder);
    clip->InitEffectProcess();
    const FeedEnd end = FeedClip(
        *clip, *source, *effect, range, dsp_param::kProfileDenoiseLastBlock, kDeNoiseTag,
        [&] { return GetCancelFlag(); },
        [&](int64_t done, int64_t total) {
            // Held at 99 until Reset is over, even when the last block brings the share to 100.
            ReportProgress(static_cast<int32_t>(std::min<int64_t>(done * 100 / total, 99)));
        });
    if (end != FeedEnd::Done) {
        // Reset ends the training without taking what this pass learnt.
        effect->SetParamValue(dsp_param::kProfileDenoiseLastBlock, &kOff);
        effect->Reset();
        DeleteWorkFolder(folder);
        return false;
    }
    // The order matters: the flag is still on here, so Reset takes what was learnt. The failure
    // path above turns it off first to get the opposite.
    effect->Reset();
    effect->SetParamValue(dsp_param::kProfileDenoiseLastBlock, &kOff);
    DeleteWorkFolder(folder);
    if (GetCancelFlag()) {
        DebugLogA("%s [ERROR] Abort EndProcess Task!!!", kDeNoiseTag);
        return false;
    }
    if (m_host->m_nProgress != 100)
        ReportProgress(100);
    return true;
} catch (...) {
    return AfterException(false);
}

// Body of the progress thread. It ends on a stop, a cancel, a missing effect or 100 percent, and
// std::thread ignores the value returned.
uint32_t CBrevasco::GetRemixEndProcProgress(CBrevasco* engine, CWaveFormObj* clip) {
    if (!engine) {
        DebugLogA("[Brevasco][GetRemixEndProcProgress] pBrevasco NULL\n");
        return 0;
    }
    if (!clip) {
        DebugLogA("[Brevasco][GetRemixEndProcProgress] pCWaveFormObj NULL\n");
        return 1;
    }
    RepairState& state = *engine->m_repair;
    for (;;) {
        // Takes a use of its own in each round and gives it back before waiting, so none is held
        // during the sleep.
        IDSPInstance* effect = clip->AddRefCurrentDSP();
        if (!effect) {
            DebugLogA("[Brevasco][GetRemixEndProcProgress] pDSPInst NULL\n");
            break;
        }
        if (engine->GetCancelFlag()) {
            // The training thread is inside Reset and cannot look at the cancel flag, so the abort
            // reaches the effect from here.
            effect->SetParamValue(dsp_param::kRemixAbort, &kOn);
            clip->ReleaseCurrentDSP();
            break;
        }
        float progress = 0.0f;
        effect->GetParamValue(dsp_param::kRemixProgress, &progress);
        // The share is negative and is subtracted from 70: a progress of 0.5 gives -15 and so 85
        // percent, and 1.0 gives 100.
        const float share = progress * -100.0f * 0.3f;
        const int32_t percent = 70 - SaturatingCast<int32_t>(share);
        engine->ReportProgress(percent);
        clip->ReleaseCurrentDSP();
        if (percent >= 100)
            break;
        std::unique_lock lock(state.m_csRemixProgress);
        // Sleeps 10 ms between polls but wakes at once on a stop. The predicate is tested before
        // sleeping too, so a stop set earlier is not missed.
        if (state.m_remixProgressWake.wait_for(lock, std::chrono::milliseconds(10),
                                               [&] { return state.m_bStopRemixProgress; }))
            break;
    }
    return 1;
}

// May be called again or without a running thread. The flag is set under the mutex that the
// waiting thread uses, so the wake-up cannot fall between its test and its sleep.
void CBrevasco::StopRemixProgress() {
    RepairState& state = *m_repair;
    {
        const std::lock_guard guard(state.m_csRemixProgress);
        state.m_bStopRemixProgress = true;
    }
    state.m_remixProgressWake.notify_all();
    // Joined outside the lock, since the thread needs that mutex to see the flag and leave.
    if (state.m_hRemixProgressThread.joinable())
        state.m_hRemixProgressThread.join();
}

}  // namespace brevasco
