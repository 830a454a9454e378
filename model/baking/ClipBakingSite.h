/// What effect baking needs of the mix's clips, and the mix-level record of a baking step.
#pragma once

#include <functional>

#include "effects/baking/MixBakingEffectMgr.h"
#include "model/mix/MixEditNode.h"

namespace brevasco {

/// The record that the mix history keeps for a baking step: its types and chain flag, the ratio, the last baked clip
/// and one item per baked clip with its old and new channel lists and trims.
MixEditNode MakeMixBakingNode(MixBakingStep&& step);

/// Serves baking for clips of the model (CWaveFormObj); a clip of another kind is refused. Each step becomes a
/// mix-level record that goes to `record`, which stores it in the history with the master track's state.
class ClipBakingSite final : public IMixBakingSite {
public:
    /// Runs a change of a clip as one change for the mix, as the mix's owner locks it; null runs it as it is.
    using ChangeRunner = std::function<void(const std::function<void()>&)>;

    explicit ClipBakingSite(std::function<void(MixEditNode&&)> record, ChangeRunner atOnce = nullptr)
        : m_record(std::move(record)), m_atOnce(std::move(atOnce)) {}

    bool GetSource(IWaveFormObj* clip, WAVEFORMATEX& format, int64_t& frames) override;
    int64_t GetSourceDuration(IWaveFormObj* clip) override;
    HRESULT ReadSource(IWaveFormObj* clip, int64_t start, std::span<float* const> planes, uint32_t bytes,
                       uint32_t* bytesRead) override;
    HRESULT ApplyGainRamps(IWaveFormObj* clip, int64_t start, std::span<const float* const> in, uint32_t bytes,
                           std::span<float* const> out, uint32_t* outBytes) override;
    BakingTrims GetTrims(IWaveFormObj* clip) override;
    std::vector<std::shared_ptr<CVirtualWavList>> CopySourceLists(IWaveFormObj* clip) override;
    bool ReplaceSource(IWaveFormObj* clip, const std::vector<std::shared_ptr<CVirtualWavList>>& lists,
                       int64_t oldFrames, int64_t newFrames) override;
    void RescaleKeyFrames(IWaveFormObj* clip, double a, double b) override;
    void RescaleEffectUnits(IWaveFormObj* clip, double a, double b) override;
    bool SetTrimRange(IWaveFormObj* clip, int64_t trimIn, int64_t trimOut) override;
    void SetPosition(IWaveFormObj* clip, int64_t position) override;
    void RecordStep(MixBakingStep&& step) override;
    void ChangeAtOnce(const std::function<void()>& change) override;

private:
    std::function<void(MixEditNode&&)> m_record;
    ChangeRunner m_atOnce;
};

}  // namespace brevasco
