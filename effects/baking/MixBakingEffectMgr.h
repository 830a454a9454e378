/// Baking an effect permanently into clips of the mix, with the step that undoes it.
#pragma once

#include <brevasco/Dsp.h>
#include <brevasco/WaveFormObj.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/EngineServices.h"
#include "core/Lock.h"

namespace brevasco {

class CVirtualWavList;
class IZVAudFxMgr;

/// A clip's trims (100 ns units) and the length of its source (frames) on one side of a baking.
struct BakingTrims {
    int64_t llTrimIn = 0;
    int64_t llTrimOut = 0;
    int64_t llTrimIn1X = 0;
    int64_t llTrimOut1X = 0;
    int64_t llSourceLength = 0;
};

/// One baked clip: its audio before and after, one list per channel, and its trims on both sides.
struct BakedClip {
    uint32_t nTrackId = 0;
    IWaveFormObj* pClip = nullptr;  // not counted
    int64_t llPosition = 0;         // on the track, 100 ns units
    std::vector<std::shared_ptr<CVirtualWavList>> vecOldLists;
    std::vector<std::shared_ptr<CVirtualWavList>> vecNewLists;
    BakingTrims before;
    BakingTrims after;
};

/// The history step of one run: the engine stores it as a mix-level record.
struct MixBakingStep {
    uint32_t nRedoType = 0;  // BV_EDIT_ values
    uint32_t nUndoType = 0;
    /// The step is undone and redone together with the one after it.
    bool bLinked = false;
    /// Old length ÷ new length of the last mode-0 task whose length changed; 1 otherwise.
    double dRatio = 1.0;
    IWaveFormObj* pLastClip = nullptr;  // not counted; null when nothing was baked, or for a step with the previous one
    uint32_t nTrackId = 0;              // the track of the last baked clip
    std::vector<BakedClip> items;
};

/// What baking needs of the mix that the clip's public interface does not offer. The engine provides it for its
/// clips, and stores the step. All calls come on the thread that runs the tasks.
class IMixBakingSite {
public:
    /// The format of the clip's source waveform and its length in frames. False for a clip without a source.
    virtual bool GetSource(IWaveFormObj* clip, WAVEFORMATEX& format, int64_t& frames) = 0;
    /// The duration of the clip's whole source in 100 ns units, which a remixed clip does not play in full.
    virtual int64_t GetSourceDuration(IWaveFormObj* clip) = 0;
    /// Reads the source's channels into the planes, channel i into plane i. `*bytesRead` grows by what was read.
    virtual HRESULT ReadSource(IWaveFormObj* clip, int64_t start, std::span<float* const> planes, uint32_t bytes,
                               uint32_t* bytesRead) = 0;
    /// The clip's gain ramps on a block of its source from `start`.
    virtual HRESULT ApplyGainRamps(IWaveFormObj* clip, int64_t start, std::span<const float* const> in, uint32_t bytes,
                                   std::span<float* const> out, uint32_t* outBytes) = 0;
    /// The trims as stored; the length is left 0.
    virtual BakingTrims GetTrims(IWaveFormObj* clip) = 0;
    /// Copies of the source's channel lists, each over its whole length.
    virtual std::vector<std::shared_ptr<CVirtualWavList>> CopySourceLists(IWaveFormObj* clip) = 0;
    /// Replaces all `oldFrames` of the source by the lists, of `newFrames` each. False, with nothing changed, when
    /// they do not fit.
    virtual bool ReplaceSource(IWaveFormObj* clip, const std::vector<std::shared_ptr<CVirtualWavList>>& lists,
                               int64_t oldFrames, int64_t newFrames) = 0;
    /// Rescale the times of the clip's key frames, and the ranges of its effect units, by a ÷ b.
    virtual void RescaleKeyFrames(IWaveFormObj* clip, double a, double b) = 0;
    virtual void RescaleEffectUnits(IWaveFormObj* clip, double a, double b) = 0;
    /// Sets both trims at once, moving the start by the change of trim-in.
    virtual bool SetTrimRange(IWaveFormObj* clip, int64_t trimIn, int64_t trimOut) = 0;
    virtual void SetPosition(IWaveFormObj* clip, int64_t position) = 0;
    /// Takes the step into the mix history, with the master track's state.
    virtual void RecordStep(MixBakingStep&& step) = 0;
    /// Runs `change`, which replaces a clip's source and sets its trims, as one change for the mix that plays it.
    virtual void ChangeAtOnce(const std::function<void()>& change) = 0;

protected:
    ~IMixBakingSite() = default;
};

/// Bakes queued effects into clips: each clip's whole source is rendered through a fresh instance into new cache
/// files, which then replace the source's audio, and the clip's trims follow the new length.
///
/// AddTask, ProcessTasks and ClearTasks take the manager's lock, which a run holds throughout. SetCancel and
/// GetProgress take none and may be called from any thread during a run.
class CMixBakingEffectMgr {
public:
    /// Effects whose bit is set here may be baked: time stretch, pitch shift, the gain ramps, reverse and the
    /// profile noise reduction.
    static constexpr uint64_t kAllowedDSPMask = 0x2000000CC0;

    struct TaskInfo {
        IWaveFormObj* pClip = nullptr;  // not owned; the caller keeps it alive until the tasks are cleared
        uint32_t nDSPId = DSP_ID_NONE;
        std::vector<DSPParamRecord> params;
        double dProgress = 0.0;  // 0 to 1
        bool bDone = false;
        uint8_t nMode = 0;  // kModeOwnStep or kModeWithPrevious
    };
    /// A step of its own, whose trims follow a change of length.
    static constexpr uint8_t kModeOwnStep = 0;
    /// The baking belongs with the history step before it.
    static constexpr uint8_t kModeWithPrevious = 1;

    /// Either may be null; ProcessTasks then answers E_POINTER.
    CMixBakingEffectMgr(IEngineServices* owner, IMixBakingSite* site);
    ~CMixBakingEffectMgr();
    CMixBakingEffectMgr(const CMixBakingEffectMgr&) = delete;
    CMixBakingEffectMgr& operator=(const CMixBakingEffectMgr&) = delete;

    /// E_INVALIDARG without a clip, with nothing added.
    HRESULT AddTask(IWaveFormObj* clip, uint32_t dspId, const std::vector<DSPParamRecord>& params, uint8_t mode);
    /// Bakes the pending tasks in order and records one step for those baked. The first failure ends the run and is
    /// returned; the tasks baked before it keep their audio and their step. E_ABORT when cancelled.
    HRESULT ProcessTasks();
    void ClearTasks();
    /// The mean progress of all tasks; 1 when there are none.
    float GetProgress() const;
    void SetCancel(bool cancel);

    /// Writes the records into the instance, each at its attribute id as the parameter index. E_INVALIDARG without an
    /// instance. The answers are combined by bitwise OR.
    static HRESULT SetEffectParam(IDSPInstance* instance, const std::vector<DSPParamRecord>& params);
    static bool IsAllowedDSP(uint32_t dspId);

private:
    HRESULT ProcessTask(TaskInfo& task, MixBakingStep& step);
    void PublishProgress();

    IEngineServices* const m_owner;
    IMixBakingSite* const m_site;
    CriticalSection m_lock;  // guards the tasks and the effect manager
    std::unique_ptr<IZVAudFxMgr> m_fxManager;
    std::vector<TaskInfo> m_tasks;
    std::atomic<bool> m_cancel = false;
    std::atomic<float> m_progress = 1.0f;  // the mean over m_tasks, published under m_lock
};

}  // namespace brevasco
