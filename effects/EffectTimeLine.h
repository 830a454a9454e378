// The data of one effect chain: its tracks, their units and the units' settings.
#pragma once

#include <brevasco/Dsp.h>
#include <brevasco/EffectSettings.h>
#include <brevasco/Result.h>

#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "effects/EffectContexts.h"

namespace brevasco::RuntimeEffectProcessor {

enum EffectTrackType : uint32_t {
    kEffectTypeNone = 0,  ///< Only an unset preview entry.
    kEffectTypeDSP = 1,
    kEffectTypeVST = 2,
};

struct DSPParamEntry {
    uint32_t uType = 0;  ///< PARAM_DT
    DSPParamCell value;  ///< In the type's width, the rest of the cell zero.
};

/// The settings of a unit of a built-in effect.
struct DSPUnitSetting {
    uint32_t dwChannelMask = kAllChannels;
    uint32_t nParamCount = 0;  ///< At most kMaxUnitParams.
    std::array<DSPParamEntry, kMaxUnitParams> params{};
    float fWetProportion = 1.0f;
    uint32_t nSingleParam = 0;  ///< The one parameter to apply; nParamCount applies all.
    uint32_t nCustomCount = 0;
    std::array<uint32_t, kMaxUnitCustomValues> customValues{};
    wchar_t szName[MAX_PATH] = {};
};

/// The settings of a unit of a plug-in.
struct VSTUnitSetting {
    uint32_t dwChannelMask = kAllChannels;
    std::array<uint32_t, kMaxUnitCustomValues> customValues{};
    std::vector<float> params;  ///< In the plug-in's order.

    uint32_t ParamCount() const { return static_cast<uint32_t>(params.size()); }
};

using UnitSetting = std::variant<DSPUnitSetting, VSTUnitSetting>;

uint32_t ChannelMaskOf(const UnitSetting& setting);

/// One time range of a track.
struct EffectUnit {
    int64_t llStart = 0;
    int64_t llEnd = 0;  ///< The frame after the last.
    uint32_t uType = kEffectTypeNone;
    uint32_t uValid = 1;
    std::shared_ptr<UnitSetting> settings;  ///< Null for none. A copy of the unit shares it.
};

struct EffectTrackInfo {
    uint32_t uType = kEffectTypeNone;
    uint32_t enabled = 1;
    std::vector<EffectUnit> units;  // in time order, not overlapping
    std::unique_ptr<TrackContext> mainContext;
    std::unique_ptr<TrackContext> secondContext;  // preview runs
    std::unique_ptr<TrackContext> thirdContext;   // the preview cache
    uint8_t TrackEffectMode = 0;
    uint8_t master = 0;
    uint8_t channelConflict = 0;
    uint8_t specialHandling = 0;
};

/// Takes no lock: the processor calls it under its main lock. Contexts are made and destroyed by the adapter; a
/// track that still holds one when it goes frees it without retiring its plug-in.
class CRuntimeEffectTimeLine {
public:
    CRuntimeEffectTimeLine();

    HRESULT AddTrack(uint32_t type, std::unique_ptr<TrackContext> context, uint8_t effectMode, int32_t index,
                     uint8_t master, uint8_t special);
    HRESULT RemoveTrack(int32_t index);
    HRESULT ClearTrackUnits(int32_t index);
    uint32_t GetTrackCount() const { return static_cast<uint32_t>(m_tracks.size()); }
    /// Null for a bad index.
    EffectTrackInfo* GetTrack(int32_t index);
    const EffectTrackInfo* GetTrack(int32_t index) const;
    HRESULT GetTrackType(int32_t index, uint32_t* type) const;
    HRESULT GetTrackEnabled(int32_t index, uint32_t* enabled) const;
    HRESULT SetTrackEnabled(int32_t index, uint32_t enabled);
    HRESULT GetTrackEffectMode(int32_t index, uint8_t* effectMode) const;
    HRESULT GetTrackChannelConflict(int32_t index, uint32_t* conflict) const;
    TrackContext* GetMainContext(int32_t index) const;
    TrackContext* GetSecondContext(int32_t index) const;
    TrackContext* GetThirdContext(int32_t index) const;
    int32_t GetFirstEffectModeTrack() const;
    /// The tracks in processing order, those that run after all others last.
    std::vector<EffectTrackInfo*> GetOrderedTrackList() const;

    /// Copies the unit, sharing its settings. E_FAIL when it does not fit between its neighbours or its type is not
    /// the track's.
    HRESULT AddUnit(int32_t index, int32_t position, const EffectUnit& unit);
    HRESULT SetUnitRange(int32_t index, int32_t position, int64_t start, int64_t end);
    HRESULT RemoveUnit(int32_t index, int32_t position);
    HRESULT SetUnitValid(int32_t index, int32_t position, uint32_t valid);
    HRESULT GetUnitValid(int32_t index, int32_t position, uint32_t* valid) const;
    uint32_t GetUnitCount(int32_t index) const;
    /// S_FALSE when it is the setting the unit holds already.
    HRESULT SetUnitSetting(int32_t index, int32_t position, std::shared_ptr<UnitSetting> setting);
    HRESULT GetUnit(int32_t index, int32_t position, EffectUnit* unit) const;

    /// The entry that stands for the effect being edited. It owns its context like a track.
    EffectTrackInfo& PreviewEntry() { return m_preview; }
    const EffectTrackInfo& PreviewEntry() const { return m_preview; }
    void SetPreviewEntry(std::unique_ptr<TrackContext> context, uint32_t type, uint32_t enabled, uint8_t conflict);
    HRESULT AddPreviewUnit(int32_t position, const EffectUnit& unit);
    uint32_t GetPreviewType() const { return m_preview.uType; }
    TrackContext* GetPreviewContext() const { return m_preview.mainContext.get(); }
    HRESULT GetPreviewUnit(int32_t position, EffectUnit* unit) const;
    /// Frees the preview units and forgets its contexts, which the caller has destroyed.
    void ClearPreviewEntry();

private:
    static HRESULT AddUnitTo(EffectTrackInfo& track, int32_t position, const EffectUnit& unit, bool checkType);

    std::vector<std::unique_ptr<EffectTrackInfo>> m_tracks;
    EffectTrackInfo m_preview;
};

}  // namespace brevasco::RuntimeEffectProcessor
