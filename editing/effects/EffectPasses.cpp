// Passes of the current effect over a range whose output is thrown away: the effect learns on the way.
#include <brevasco/commands/EffectCommands.h>

#include <array>
#include <cstring>
#include <functional>
#include <optional>

#include "components/dsp/DspParams.h"
#include "core/FileUtil.h"
#include "core/PlanarBuffer.h"
#include "editing/effects/EffectRun.h"
#include "editing/wave/WaveEditorState.h"
#include "effects/run/BlockLoop.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/playback/RenderState.h"
#include "model/waveform/WaveForm.h"
#include "platform/Paths.h"

namespace brevasco {
namespace {

using effect_run::DeletableWorkFolder;
using effect_run::SetScalar;

// Parameters of the learning effects, as the passes set them.
constexpr uint32_t kLearnParam = 1;
constexpr uint32_t kPreparedLastParam = 0;  // of DSP 30 and 37
constexpr uint32_t kSettingsValueA = 2;
constexpr uint32_t kSettingsValueB = 3;
constexpr uint32_t kSettingsLastParam = 9;
// Shares index 3 with kSettingsValueB. The two belong to different passes, and no pass sets both.
constexpr uint32_t kFlaggedLastParam = 3;

/// How one member of the family prepares the effect, raises its last-chunk parameter and tidies up.
struct PassPlan {
    // When false, the pass goes ahead with no effect instance, so the steps below must cope with a
    // null one.
    bool needsEffect = true;
    // Runs under the selection lock after the buffer sizes are fetched and the range is checked,
    // so a rejected range leaves the parameters unset.
    std::function<void(IDSPInstance&)> prepare;
    std::optional<uint32_t> lastParam;  // a byte, set to 1 before the last chunk
    // Replaces the default reset, so a plan that sets this must call Reset itself. It may be
    // handed null.
    std::function<void(IDSPInstance*)> after;
};

bool LearnsWithPreparedPass(uint32_t id) {
    return id == DSP_ID_AUTO_DENOISE || id == DSP_ID_EFFECT_PROFILE;
}

/// One pass of the family over [first, last]; true also when cancelled.
bool RunEffectPass(CBrevasco& kernel, int64_t first, int64_t last, const PassPlan& plan) try {
    DspState& effect = *kernel.m_dsp;
    CWaveForm* wave = kernel.CurrentWaveForm();
    if (!wave)
        return false;
    {
        // The lock is released after this check, so the instance may change before the next step.
        // Each later step here fetches the pointer again under the lock and tests it.
        const AutoLock select(effect.m_csSelectDSP);
        if (plan.needsEffect && !effect.m_pDSPInst)
            return false;
    }
    DSPBufferSizes& sizes = kernel.m_render->m_MixSetup.wave;
    if (FAILED(kernel.GetDSPBufferSize(sizes, BV_EFFECT_KIND_DSP, true)))
        return false;
    if (first < 0 || first > last || last >= wave->GetTotalSample())
        return false;
    // Two float channels give 8 bytes. A channel count of zero or less fails the next check, which
    // also protects the divisions by frameBytes below.
    const int32_t frameBytes = sizes.nInputChannels * static_cast<int32_t>(sizeof(float));
    if (frameBytes < 1 || sizes.nInputBytes < 1 || sizes.nOutputBytes < frameBytes ||
        sizes.nInputChannels != wave->GetChannelCount())
        return false;
    const auto channels = static_cast<size_t>(sizes.nInputChannels);
    // The extra frame covers a block size that is rounded up: 4100 input bytes at 8 bytes a frame
    // give 512 + 1 = 513 here, and blockFrames below is also 513.
    PlanarBuffer input(channels, static_cast<size_t>(sizes.nInputBytes / frameBytes) + 1);
    {
        const AutoLock select(effect.m_csSelectDSP);
        if (IDSPInstance* dsp = effect.m_pDSPInst.get(); dsp && plan.prepare)
            plan.prepare(*dsp);
    }
    const auto setLast = [&](uint8_t value) {
        const AutoLock select(effect.m_csSelectDSP);
        if (IDSPInstance* dsp = effect.m_pDSPInst.get(); dsp && plan.lastParam)
            SetScalar(*dsp, *plan.lastParam, value);
    };

    // Both ends are included, so 0 to 999 is 1000 frames. The range check keeps this at 1 or more,
    // which makes it a valid divisor for the progress.
    const int64_t length = last - first + 1;
    const uint32_t selection = kernel.m_waves->m_nChannelSelection;
    // Stays S_OK when the loop is skipped, so a single-frame range is still prepared, tidied up
    // and answered with true.
    HRESULT hr = S_OK;
    // A single frame is no range to learn from.
    if (first < last) {
        BlockLoopSettings settings;
        settings.channels = static_cast<uint32_t>(channels);
        settings.first = first;
        settings.count = length;
        settings.blockFrames = static_cast<uint32_t>((sizes.nInputBytes + frameBytes - 1) / frameBytes);
        settings.outputFrames = static_cast<uint32_t>(sizes.nOutputBytes / frameBytes);
        settings.cancel = &kernel.m_host->m_bCancel;
        settings.onLastBlock = [&] { setLast(1); };
        int64_t consumed = 0;
        // The loop's own figure is ignored. Progress is the share of frames handed to the effect:
        // 250 of 1000 gives 25.
        settings.onProgress = [&](double) { kernel.ReportProgress(static_cast<int32_t>(consumed * 100 / length)); };
        // Supplies nothing, because the process step ignores the loop's input planes and passes
        // `input`, the start frame and the waveform to ProcessDSPBlock.
        const auto read = [](int64_t, std::span<float* const>, uint32_t) { return S_OK; };
        const auto process = [&](int64_t start, std::span<const float* const>, uint32_t frames,
                                 std::span<float* const> out, uint32_t& made) {
            // Starts each block at the full output size in bytes, as the call takes it by
            // reference and may change it.
            int32_t produced = sizes.nOutputBytes;
            effect.m_bApplyEffect = true;
            // The channels outside the selection reach the effect as silence.
            const HRESULT result =
                kernel.ProcessDSPBlock(start, input.Planes(), static_cast<int32_t>(frames) * frameBytes, out, produced,
                                       wave, false, selection);
            consumed += frames;
            made = 0;  // nothing is kept
            return result;
        };
        const auto discard = [](std::span<const float* const>, uint32_t) { return S_OK; };
        hr = RunBlockLoop(settings, read, process, discard);
    }
    {
        const AutoLock select(effect.m_csSelectDSP);
        IDSPInstance* dsp = effect.m_pDSPInst.get();
        // Reached after a failed or cancelled loop as well, so the last-chunk parameter does not
        // stay raised for the next pass. An exception skips it.
        if (plan.after)
            plan.after(dsp);
        else if (dsp)
            dsp->Reset();
    }
    // A cancelled pass still answers true.
    if (FAILED(hr) && hr != E_ABORT)
        return false;
    // Completes the progress where no block reported 100, as with a single frame. A cancelled pass
    // keeps the figure it had reached.
    if (!kernel.m_host->m_bCancel && kernel.m_host->m_nProgress != 100)
        kernel.ReportProgress(100);
    return true;
} catch (...) {
    return AfterException(false);
}

}  // namespace

// With an empty plan the effect gets no parameters, just the blocks and then the default reset.
bool CBrevasco::BVProcessDSPPass(const SampleRange& range) {
    PassPlan plan;
    plan.needsEffect = false;
    return RunEffectPass(*this, range.first, range.last, plan);
}

bool CBrevasco::BVProcessDSPPassPrepared(const SampleRange& range) {
    // Read once, so that the preparation, the last-chunk parameter and the tidying up all follow
    // the same id.
    const uint32_t id = m_dsp->m_nCurDSPId;
    const bool flagged = LearnsWithPreparedPass(id);
    // Filled by the prepare step through its reference capture. It stays unset if that step never
    // runs or the effect is another one, and is an empty string if the named folder was refused.
    std::optional<std::wstring> folder;
    PassPlan plan;
    plan.prepare = [&](IDSPInstance& dsp) {
        // The effect takes its own output type as input.
        WAVEFORMATEXTENSIBLE format{};
        if (SUCCEEDED(dsp.GetOutputType(format)))
            dsp.SetInputType(format.Format);
        SetScalar(dsp, kLearnParam, uint8_t{1});
        if (flagged)
            SetScalar(dsp, kPreparedLastParam, uint8_t{0});
        if (id == DSP_ID_EFFECT_PROFILE) {
            folder = DeletableWorkFolder(dsp, dsp_param::kProfileDenoiseFolder);
            // Counts both ends: 100 to 199 is 100 frames.
            SetScalar(dsp, dsp_param::kProfileDenoiseFrames, static_cast<int64_t>(range.last - range.first + 1));
        }
    };
    if (flagged)
        plan.lastParam = kPreparedLastParam;
    plan.after = [&](IDSPInstance* dsp) {
        if (!dsp)
            return;
        // The reset comes before the parameter is cleared here, while the two passes below clear
        // first and then reset.
        dsp->Reset();
        if (flagged)
            SetScalar(*dsp, kPreparedLastParam, uint8_t{0});
    };
    const bool done = RunEffectPass(*this, range.first, range.last, plan);
    // Only a folder that the effect named in full is removed, pass or no pass.
    if (folder && !folder->empty())
        DeleteFolderWithFiles(*folder);
    return done;
}

bool CBrevasco::BVProcessDSPPassSettings(const DSPPassSettingsParam& param) {
    PassPlan plan;
    plan.prepare = [&](IDSPInstance& dsp) {
        // With bSettings true, learning is switched off and nValueA and nValueB are not sent.
        if (!param.bSettings) {
            SetScalar(dsp, kLearnParam, uint32_t{1});
            SetScalar(dsp, kSettingsValueA, param.nValueA);
            SetScalar(dsp, kSettingsValueB, param.nValueB);
        } else {
            SetScalar(dsp, kLearnParam, uint32_t{0});
        }
        SetScalar(dsp, kSettingsLastParam, uint8_t{0});
    };
    plan.lastParam = kSettingsLastParam;
    plan.after = [](IDSPInstance* dsp) {
        if (!dsp)
            return;
        SetScalar(*dsp, kSettingsLastParam, uint8_t{0});
        dsp->Reset();
    };
    return RunEffectPass(*this, param.llFirst, param.llLast, plan);
}

bool CBrevasco::BVProcessDSPPassFlagged(const SampleRange& range) {
    PassPlan plan;
    // The learning parameter is left alone. Parameter 3 goes from 0 to 1 before the last block and
    // back to 0 afterwards.
    plan.prepare = [](IDSPInstance& dsp) { SetScalar(dsp, kFlaggedLastParam, uint8_t{0}); };
    plan.lastParam = kFlaggedLastParam;
    plan.after = [](IDSPInstance* dsp) {
        if (!dsp)
            return;
        SetScalar(*dsp, kFlaggedLastParam, uint8_t{0});
        dsp->Reset();
    };
    return RunEffectPass(*this, range.first, range.last, plan);
}

}  // namespace brevasco
