/*
 * Renders queued effects into clips of the mix and swaps the result in for the clips' source
 * audio. ProcessTasks walks the pending tasks under m_lock and gives each to ProcessTask, which
 * sets up an effect instance, lets RunBlockLoop pull the source through it into cache files, and
 * then replaces the audio and moves the trims in one change. Each success adds an item to a shared
 * MixBakingStep, which goes to the site once the walk ends. The clip is not altered until the
 * files are finished, so a failure while rendering leaves it as it was.
 */
#include "effects/baking/MixBakingEffectMgr.h"

#include <brevasco/EditTypes.h>

#include <algorithm>
#include <cmath>

#include "components/dsp/DspParams.h"
#include "components/dsp/IZVAudFxMgr.h"
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "effects/run/BlockLoop.h"

namespace brevasco {
namespace {

void SetLastBlock(IDSPInstance& instance, bool last) {
    const uint8_t flag = last ? 1 : 0;
    instance.SetParamValue(dsp_param::kProfileDenoiseLastBlock, &flag);
}

// The frames that the time stretch makes of `frames` at its present speed, or -1 when that cannot be read.
int64_t StretchedLength(IDSPInstance& instance, int64_t frames) {
    // The test is written as !(speed > 0) so that NaN is refused along with zero and negative
    // speeds. At speed 1.5, 48000 frames become 32000. The -1 lands in expectedOutput, where it
    // turns off both the drain and the cut.
    float speed = 0.0f;
    if (FAILED(instance.GetParamValue(dsp_param::kStretchRatio, &speed)) || !(speed > 0.0f))
        return -1;
    return SaturatingCast<int64_t>(std::round(static_cast<double>(frames) / static_cast<double>(speed)));
}

// A 100 ns time divided by a ratio, cut to an integer.
int64_t DivideTime(int64_t time, double ratio) {
    return SaturatingCast<int64_t>(std::trunc(static_cast<double>(time) / ratio));
}

// Resets the instance on every way out of ProcessTask. It must be declared after the unique_ptr
// that owns the instance: locals are destroyed in reverse order, so Reset still finds a live
// object.
struct InstanceReleaser {
    IDSPInstance* instance;
    ~InstanceReleaser() {
        if (instance)
            instance->Reset();
    }
};

}  // namespace

CMixBakingEffectMgr::CMixBakingEffectMgr(IEngineServices* owner, IMixBakingSite* site) : m_owner(owner), m_site(site) {}

CMixBakingEffectMgr::~CMixBakingEffectMgr() = default;

bool CMixBakingEffectMgr::IsAllowedDSP(uint32_t dspId) {
    // The range test comes first because shifting a 64-bit value by 64 or more is undefined.
    return dspId < 64 && ((kAllowedDSPMask >> dspId) & 1) != 0;
}

// The effect id is not checked here; a forbidden one makes ProcessTask fail with E_FAIL later.
// Since a run holds the lock, this call waits until the run is over.
HRESULT CMixBakingEffectMgr::AddTask(IWaveFormObj* clip, uint32_t dspId, const std::vector<DSPParamRecord>& params,
                                     uint8_t mode) {
    if (!clip)
        return E_INVALIDARG;
    const AutoLock guard(m_lock);
    m_tasks.push_back({.pClip = clip, .nDSPId = dspId, .params = params, .nMode = mode});
    PublishProgress();
    return S_OK;
}

void CMixBakingEffectMgr::ClearTasks() {
    const AutoLock guard(m_lock);
    m_tasks.clear();
    PublishProgress();
}

float CMixBakingEffectMgr::GetProgress() const {
    return m_progress.load(std::memory_order_acquire);
}

void CMixBakingEffectMgr::SetCancel(bool cancel) {
    m_cancel.store(cancel, std::memory_order_relaxed);
}

// Must be called with m_lock held, since it walks m_tasks. Finished tasks count until they are
// cleared: with one done, one at half and two waiting, the result is 1.5 / 4 = 0.375, and adding a
// task makes the value drop.
void CMixBakingEffectMgr::PublishProgress() {
    if (m_tasks.empty()) {
        m_progress.store(1.0f, std::memory_order_release);
        return;
    }
    double sum = 0.0;
    for (const TaskInfo& task : m_tasks)
        sum += task.dProgress;
    m_progress.store(static_cast<float>(sum / static_cast<double>(m_tasks.size())), std::memory_order_release);
}

HRESULT CMixBakingEffectMgr::SetEffectParam(IDSPInstance* instance, const std::vector<DSPParamRecord>& params) {
    if (!instance)
        return E_INVALIDARG;
    // Failure codes have the top bit set, so one failing record keeps the combined value a failure
    // while the remaining records are still written. The other bits may mix several codes, so only
    // SUCCEEDED or FAILED can be asked of the result.
    HRESULT result = S_OK;
    for (const DSPParamRecord& record : params) {
        if (record.nAttrId < 0)
            continue;
        const auto index = static_cast<uint32_t>(record.nAttrId);
        DSPParamCell cell;
        const DSPParamValue& value = record.value;
        switch (record.uType) {
            case PARAM_DT_BOOL:
                cell.ucValue = value.bValue;
                break;
            case PARAM_DT_FLOAT:
                cell.fValue = value.fValue;
                break;
            case PARAM_DT_UINT:
                cell.uValue = value.uValue;
                break;
            case PARAM_DT_UINT64:
                cell.ullValue = value.ullValue;
                break;
            case PARAM_DT_PROFILE:
                // A profile is handed over as the stored pointer itself, whereas the other types
                // pass the address of the local cell.
                result |= instance->SetParamValue(index, value.pProfile);
                continue;
            case PARAM_DT_INT:
            case PARAM_DT_PRESET:
            case PARAM_DT_PRESET_10:
            case PARAM_DT_PRESET_12:
            case PARAM_DT_PRESET_13:
            case PARAM_DT_CHORUS_PRESET:
            case PARAM_DT_FLANGER_PRESET:
            case PARAM_DT_PHASER_PRESET:
                cell.nValue = value.nValue;
                break;
            default:  // records and the types that a baking cannot hand over
                continue;
        }
        result |= instance->SetParamValue(index, &cell);
    }
    return result;
}

HRESULT CMixBakingEffectMgr::ProcessTasks() {
    const AutoLock guard(m_lock);
    if (!m_owner || !m_site) {
        m_cancel = false;
        return E_POINTER;
    }
    MixBakingStep step;
    HRESULT result = S_OK;
    // Follows the last task that succeeded, so in a run with mixed modes that task decides how the
    // whole step is recorded.
    uint8_t lastMode = kModeOwnStep;
    for (TaskInfo& task : m_tasks) {
        // Finished tasks stay in the list, so a second run takes up only those that failed or were
        // not reached.
        if (task.bDone)
            continue;
        // Catches a cancel between tasks; within a task the block loop polls the same flag.
        if (m_cancel.load(std::memory_order_relaxed)) {
            result = E_ABORT;
            break;
        }
        const HRESULT hr = ProcessTask(task, step);
        result |= hr;
        if (SUCCEEDED(hr)) {
            task.dProgress = 1.0;
            task.bDone = true;
            lastMode = task.nMode;
        } else {
            task.dProgress = 0.0;
        }
        PublishProgress();
        if (FAILED(result))
            break;
    }
    // The baked tasks keep their new audio whatever came after them, so their step is recorded in any case:
    // without it they could not be undone, and older steps would no longer match the audio.
    if (SUCCEEDED(result) || !step.items.empty()) {
        const bool withPrevious = !step.items.empty() && lastMode == kModeWithPrevious;
        step.nRedoType = step.nUndoType = withPrevious ? BV_EDIT_MIX_BAKING : BV_EDIT_RENDER_WAVE_OBJS_TO_CACHE;
        step.bLinked = withPrevious;
        if (withPrevious)
            step.pLastClip = nullptr;
        m_site->RecordStep(std::move(step));
    }
    if (FAILED(result))
        DebugLogA("CMixBakingEffectMgr::ProcessTasks [ERROR] ProcessTasks failed! (hr=0x%08x)",
                  static_cast<uint32_t>(result));
    // Cleared at the end and not at the start, so a cancel that arrives before the run takes the
    // lock still stops it, while the next run starts with the flag down.
    m_cancel = false;
    return result;
}

HRESULT CMixBakingEffectMgr::ProcessTask(TaskInfo& task, MixBakingStep& step) {
    // Created at the first task and kept for later ones; m_lock, held by ProcessTasks, guards it.
    if (!m_fxManager) {
        m_fxManager = CreateComponent<IZVAudFxMgr>();
        if (!m_fxManager)
            return E_UNEXPECTED;
    }
    if (!IsAllowedDSP(task.nDSPId))
        return E_FAIL;
    IWaveFormObj* const clip = task.pClip;
    std::unique_ptr<IDSPInstance> instance;
    if (const HRESULT hr = m_fxManager->CoCreateDSPInstance(task.nDSPId, instance); FAILED(hr))
        DebugLogA("CMixBakingEffectMgr::ProcessTask m_pAudFxMgr->CoCreateDSPInstance failed= %.8x",
                  static_cast<uint32_t>(hr));
    if (!instance)
        return E_FAIL;
    const InstanceReleaser releaser{instance.get()};

    WAVEFORMATEX format{};
    int64_t oldFrames = 0;
    // A positive length guarantees the loop at least one block and keeps the length ratio below
    // above zero.
    if (!m_site->GetSource(clip, format, oldFrames) || !IsUsableFormat(format.nChannels, format.nSamplesPerSec) ||
        oldFrames <= 0)
        return E_FAIL;
    if (const HRESULT hr = instance->SetInputType(format); FAILED(hr)) {
        DebugLogA("CMixBakingEffectMgr::ProcessTask pDSPInst->SetInputType failed= %.8x", static_cast<uint32_t>(hr));
        return E_FAIL;
    }
    const uint32_t dspId = task.nDSPId;
    // The flag is lowered for the start of the run and raised by onLastBlock just before the final
    // block is processed.
    if (dspId == DSP_ID_EFFECT_PROFILE)
        SetLastBlock(*instance, false);
    if (const HRESULT hr = SetEffectParam(instance.get(), task.params); FAILED(hr)) {
        DebugLogA("CMixBakingEffectMgr::ProcessTask SetEffectParam failed= %.8x", static_cast<uint32_t>(hr));
        return E_FAIL;
    }
    // Without the instance's block sizes the chunks would be undefined.
    DSPBlockInfo blocks;
    if (FAILED(instance->QueryCapability(blocks)))
        return E_FAIL;
    const uint32_t channels = format.nChannels;
    const uint32_t align = channels * kBytesPerSample;
    // A tenth of a second in bytes over all channels, with the frames rounded up: 11025 Hz gives
    // 1103 frames.
    const uint32_t tenth = align * ((format.nSamplesPerSec + 9) / 10);
    uint32_t inputBytes = blocks.uInputBlockBytes;
    uint32_t outputBytes = blocks.uOutputBlockBytes;
    if (inputBytes == 0 && outputBytes == 0)
        inputBytes = outputBytes = tenth;
    // After these two fallbacks both sizes hold at least one whole frame, so the divisions by
    // align below cannot give an empty block.
    if (inputBytes < align)
        inputBytes = tenth;
    if (outputBytes < align)
        outputBytes = inputBytes;

    ChannelCacheWriter files(m_owner->TempFolder(), channels, CacheFileKind::Effect);
    if (FAILED(files.GetStatus())) {
        bool named = true;
        for (uint32_t c = 0; c < channels; ++c)
            named = named && !files[c].GetPath().empty();
        if (named)
            DebugLogA("CMixBakingEffectMgr::ProcessTask [ERROR] Create temp file failed!!!");
        else
            DebugLogA("CMixBakingEffectMgr::ProcessTask [ERROR] Get temp file name failed!!!");
        return E_FAIL;
    }

    BlockLoopSettings run;
    run.channels = channels;
    run.count = oldFrames;
    run.blockFrames = inputBytes / align;
    // Twice the output block, because longLastBlock lets the final input block grow to almost two
    // blocks.
    run.outputFrames = 2 * (outputBytes / align);
    // Reverse needs two halves: blocks are taken from the end, and the processor turns the frames
    // within each. With 10 frames and blocks of 4, frames 6 to 9 come out as 9 to 6, then 0 to 5
    // as 5 to 0.
    run.backward = dspId == DSP_ID_REVERSE;
    run.longLastBlock = true;
    run.cancel = &m_cancel;
    if (dspId == DSP_ID_EFFECT_PROFILE)
        run.onLastBlock = [&] { SetLastBlock(*instance, true); };
    // Read only after SetEffectParam, so that it sees the speed this task asked for.
    if (dspId == DSP_ID_TIMESTRETCH)
        run.expectedOutput = StretchedLength(*instance, oldFrames);
    run.onProgress = [&](double share) {
        task.dProgress = share;
        PublishProgress();
    };
    const auto read = [&](int64_t start, std::span<float* const> planes, uint32_t frames) {
        // The count starts at 0 because ReadSource adds to it. It is not used afterwards: frames
        // that could not be read remain the silence the loop put there.
        uint32_t got = 0;
        const HRESULT hr = m_site->ReadSource(clip, start, planes.first(channels), frames * align, &got);
        return FAILED(hr) ? hr : S_OK;
    };
    const auto process = [&](int64_t start, std::span<const float* const> in, uint32_t frames,
                             std::span<float* const> out, uint32_t& made) -> HRESULT {
        if (dspId == DSP_ID_REVERSE) {
            for (uint32_t c = 0; c < channels; ++c)
                std::reverse_copy(in[c], in[c] + frames, out[c]);
            made = frames;
            return S_OK;
        }
        // The loop counts frames and the effects count bytes over all channels, so the room is
        // converted on the way in and the amount made on the way out.
        uint32_t bytes = made * align;
        HRESULT hr = S_OK;
        if (dspId == DSP_ID_FADE) {
            if (start < 0) {  // gain ramps hold nothing back
                made = 0;
                return S_OK;
            }
            hr = m_site->ApplyGainRamps(clip, start, in.first(channels), frames * align, out.first(channels), &bytes);
        } else {
            hr = instance->Process(in.first(channels), frames * align, out.first(channels), bytes);
        }
        made = bytes / align;
        return hr;
    };
    const auto write = [&](std::span<const float* const> planes, uint32_t frames) -> HRESULT {
        return FAILED(files.Write(planes.first(channels), frames)) ? E_FAIL : S_OK;
    };
    HRESULT hr = RunBlockLoop(run, read, process, write);
    if (hr == E_ABORT)
        DebugLogA("CMixBakingEffectMgr::ProcessTask [ERROR] Abort Process Task!!!");
    const int64_t newFrames = files.GetSampleCount();
    // A bake that made nothing would replace the clip's audio by nothing.
    if (SUCCEEDED(hr) && newFrames <= 0)
        hr = E_FAIL;
    std::vector<CVirtualWavData> segments;
    if (SUCCEEDED(hr) && FAILED(files.Finish(segments)))
        hr = E_FAIL;
    if (FAILED(hr)) {
        DebugLogA("CMixBakingEffectMgr::ProcessTask [ERROR] ProcessTask failed! pWaveformObj=0x%08x",
                  reinterpret_cast<uintptr_t>(clip));
        return hr;  // the writers remove their files
    }

    BakedClip item;
    item.nTrackId = clip->GetTrackID();
    item.pClip = clip;
    item.llPosition = clip->GetObjPosition();
    for (uint32_t c = 0; c < channels; ++c)
        item.vecNewLists.push_back(std::make_shared<CVirtualWavList>(c, Index2ChannelType(c), std::move(segments[c])));
    // Copied before the source is replaced, as undo needs the old audio. There must be one list
    // per channel to pair with the new ones.
    item.vecOldLists = m_site->CopySourceLists(clip);
    if (item.vecOldLists.size() != channels)
        return E_FAIL;

    // Old length over new: 96000 frames baked to 48000 give 2, and a trim of 10,000,000 units
    // divided by it becomes 5,000,000.
    const double ratio = static_cast<double>(oldFrames) / static_cast<double>(newFrames);
    // The lengths of the whole source, which undo and redo put back: a remixed clip plays less of it.
    item.before = m_site->GetTrims(clip);
    item.before.llSourceLength = oldFrames;
    int64_t trimIn = item.before.llTrimIn;
    int64_t trimOut = item.before.llTrimOut;
    // Only a step of its own follows a change of length. In the other mode the key frames, effect
    // units and dRatio stay as they are, and the trims are merely limited to the new duration.
    const bool rescale = task.nMode == kModeOwnStep && ratio != 1.0;
    bool replaced = false;
    // The callback writes to locals by reference and `replaced` is read right after, so the change
    // has to run before ChangeAtOnce returns.
    m_site->ChangeAtOnce([&] {
        if (rescale) {
            m_site->RescaleKeyFrames(clip, 1.0, ratio);
            // Still the old duration, which is the right limit for a trim in old time; after
            // ReplaceSource the same call describes the new source.
            trimIn = DivideTime(std::min(trimIn, m_site->GetSourceDuration(clip)), ratio);
            trimOut = DivideTime(trimOut, ratio);
        }
        replaced = m_site->ReplaceSource(clip, item.vecNewLists, oldFrames, newFrames);
        if (!replaced) {
            // Swapped arguments undo the scaling above, so a refused replacement leaves the key
            // frames at their former times, up to rounding.
            if (rescale)
                m_site->RescaleKeyFrames(clip, ratio, 1.0);
            return;
        }
        if (rescale)
            m_site->RescaleEffectUnits(clip, 1.0, ratio);
        const int64_t duration = m_site->GetSourceDuration(clip);
        trimIn = std::max<int64_t>(trimIn, 0);
        trimOut = std::min(trimOut, duration);
        if (dspId == DSP_ID_REVERSE) {
            // The audible part moves to the mirrored place. With a duration of 100 and trims 20
            // and 70, the new trims are 31 and 81, again 50 long.
            const int64_t mirroredIn = std::max<int64_t>(0, duration + 1 - trimOut);
            const int64_t mirroredOut = duration + 1 - trimIn;
            trimIn = mirroredIn;
            trimOut = mirroredOut < duration ? mirroredOut : duration;
        }
        // SetTrimRange moves the clip's start along with trim-in, so the position is saved first
        // and put back for a step of its own. In the other mode the moved start is kept.
        const int64_t position = clip->GetObjPosition();
        m_site->SetTrimRange(clip, trimIn, trimOut);
        if (task.nMode == kModeOwnStep)
            m_site->SetPosition(clip, position);
    });
    if (!replaced)
        return E_FAIL;
    // Only now does the clip use the files. Committing earlier would keep them after a refused
    // replacement.
    files.Commit();
    for (const std::wstring& path : files.GetPaths())
        m_owner->AddCacheFile(path, false);
    if (rescale)
        step.dRatio = ratio;
    // Both pairs of trims get the same values, followed by the new length in frames.
    item.after = {trimIn, trimOut, trimIn, trimOut, newFrames};
    step.pLastClip = clip;
    step.nTrackId = item.nTrackId;
    step.items.push_back(std::move(item));
    return S_OK;
}

}  // namespace brevasco
