#pragma once

#include <brevasco/EffectSettings.h>
#include <brevasco/Result.h>
#include <brevasco/WaveFormat.h>

#include <memory>
#include <string>
#include <vector>

#include "model/chain/EffectList.h"

namespace brevasco {

namespace RuntimeEffectProcessor {
class CRuntimeEffectProcessor;
}
class CVstPlugInHost;

/// The float format of a waveform's or the master track's samples: extensible only from six channels on.
WAVEFORMATEXTENSIBLE MakeChainFormat(uint32_t channels, uint32_t rate, uint32_t mask);

/// The effect chain of a waveform or of the master track, in the terms of the public interfaces (see IWaveForm for
/// each method), with its snapshots. Until Create it has no processor, and every method gives its failure value.
class EffectChain {
public:
    using Processor = RuntimeEffectProcessor::CRuntimeEffectProcessor;
    enum class Owner { WaveForm, MasterTrack };

    static constexpr uint32_t kDSPTrack = 1;
    static constexpr uint32_t kVSTTrack = 2;
    static constexpr uint32_t kUnknownTrack = 4;
    static constexpr uint32_t kNoDSPID = UINT32_MAX;

    explicit EffectChain(Owner owner);
    ~EffectChain();

    /// Replaces the processor by an empty one, which is kept even if it reports a failure.
    HRESULT Create(const WAVEFORMATEXTENSIBLE& format);
    Processor* GetProcessor() const { return m_processor.get(); }

    uint32_t GetTrackCount() const;
    uint32_t GetTrackType(uint32_t track) const;
    uint32_t GetTrackDSPID(uint32_t track) const;
    int32_t GetTrackIndexByDSPID(uint32_t dspId) const;
    int32_t GetFirstEffectModeTrack() const;
    bool GetTrackPlugInPath(uint32_t track, wchar_t* path) const;
    bool GetTrackEffectMode(uint32_t track, bool* effectMode) const;
    bool GetTrackEnabled(uint32_t track, uint32_t* enabled) const;
    bool GetTrackChannelConflict(uint32_t track, uint32_t* conflict) const;
    bool AddDSPTrack(uint32_t dspId, bool effectMode, int32_t position);
    bool AddVSTTrack(const std::wstring& plugInPath, bool effectMode, int32_t position);
    bool SetTrackEnabled(uint32_t track, uint32_t enabled);
    bool ClearTrackUnits(uint32_t track);
    bool RemoveTrack(uint32_t track, bool retire);
    void RemoveAllTracks();

    uint32_t GetUnitCount(uint32_t track) const;
    bool GetUnitValid(uint32_t track, uint32_t unit, uint32_t* valid) const;
    bool GetDSPUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, uint32_t* paramCount,
                    std::vector<EffectParamItem>* params, EffectCustomSetting* custom, uint32_t* channelMask) const;
    bool GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                    std::vector<uint32_t>* customValues, uint32_t* channelMask) const;
    bool AddDSPUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, uint32_t paramCount,
                    const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                    uint32_t channelMask);
    bool AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, const std::vector<float>& params,
                    const std::vector<uint32_t>& customValues, uint32_t channelMask);
    bool SetDSPUnitSetting(uint32_t track, uint32_t unit, uint32_t paramCount,
                           const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                           uint32_t channelMask);
    bool SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                           const std::vector<uint32_t>& customValues, uint32_t channelMask);
    bool SetUnitRange(uint32_t track, uint32_t unit, int64_t start, int64_t end);
    bool SetUnitValid(uint32_t track, uint32_t unit, uint32_t valid);
    bool RemoveUnit(uint32_t track, uint32_t unit);

    bool AddPreviewDSPUnit(const PreviewUnitRecord& unit, uint32_t paramCount,
                           const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom);
    bool AddPreviewVSTUnit(const PreviewUnitRecord& unit, const std::vector<float>& params,
                           const std::vector<uint32_t>& customValues);

    /// The process-wide plug-in cache. LoadVSTInstance gives null when the plug-in cannot be loaded; one that it loads
    /// expects this chain's sample rate.
    bool FindVSTInstance(const std::wstring& path) const;
    CVstPlugInHost* LoadVSTInstance(const std::wstring& path);
    bool ReleaseVSTInstance(const std::wstring& path);

    /// One track with its units, of which it may have none.
    MasterEffectListEntry ReadTrack(uint32_t track) const;
    /// Appends a track with its units. A unit that is refused is left out. False when the track is refused.
    bool AppendTrack(const MasterEffectListEntry& entry);
    /// Gives a track these units in place of its own, all at once, so that they cannot get in each other's way.
    /// Units with an empty range are left out. The track keeps its running effect.
    void ReplaceUnits(uint32_t track, const std::vector<EffectListHistoryItem>& units);

    /// Every track that has units.
    EffectList Snapshot() const;
    /// Removes every track and appends those of the snapshot that have units.
    void Restore(const EffectList& snapshot);

private:
    bool AppendUnit(uint32_t track, const EffectListHistoryItem& unit);

    const Owner m_owner;
    std::unique_ptr<Processor> m_processor;
};

}  // namespace brevasco
