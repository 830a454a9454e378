// Makes, rebuilds and destroys the contexts of one effect chain, and writes unit settings into instances.
#pragma once

#include <brevasco/Result.h>

#include <memory>
#include <string>
#include <vector>

#include "components/dsp/IZVAudFxMgr.h"
#include "effects/EffectTimeLine.h"

namespace brevasco::RuntimeEffectProcessor {

/// DSP ids whose settings are applied and read back when a unit is stored, so that it holds what the instance took.
bool NeedsNormalisation(uint32_t dspId);

/// Runs under the processor's main lock.
class CRuntimeEffectAdapter {
public:
    explicit CRuntimeEffectAdapter(const WAVEFORMATEXTENSIBLE& format) : m_format(format) {}

    std::unique_ptr<DSPTrackContext> CreateDSPTrackContext(uint32_t dspId, const WAVEFORMATEXTENSIBLE& format,
                                                           HRESULT* result);
    std::unique_ptr<VSTTrackContext> CreateVSTTrackContext(const std::wstring& path, const WAVEFORMATEXTENSIBLE& format,
                                                           HRESULT* result);
    HRESULT ReconfigDSPTrack(EffectTrackInfo& track, const WAVEFORMATEXTENSIBLE& format);
    /// Also sets the track's channel-conflict flag.
    HRESULT ReconfigVSTTrackContext(EffectTrackInfo& track, const WAVEFORMATEXTENSIBLE& format);
    HRESULT DestroyDSPTrackContext(std::unique_ptr<TrackContext> context);
    /// With `retire` the plug-in stays loaded until ReleaseRetiredVSTInstances.
    HRESULT DestroyVSTTrackContext(std::unique_ptr<TrackContext> context, bool retire);
    /// Destroys all three contexts of a track.
    void DestroyTrackContexts(EffectTrackInfo& track, bool retire);

    /// These touch only the context: processing tasks call them too.
    static HRESULT ApplyDSPSetting(DSPTrackContext* context, const DSPUnitSetting& setting);
    static HRESULT RetrieveDSPSetting(DSPTrackContext* context, DSPUnitSetting& setting);
    static HRESULT ApplyAndRetrieve(DSPTrackContext* context, DSPUnitSetting& setting);
    static HRESULT ApplyVSTSetting(VSTTrackContext* context, const VSTUnitSetting& setting);

    void SetFormat(const WAVEFORMATEXTENSIBLE& format) { m_format = format; }
    const WAVEFORMATEXTENSIBLE& GetFormat() const { return m_format; }
    void ReleaseRetiredVSTInstances() { m_retiredHosts.clear(); }
    /// E_FAIL when no engine exists.
    static HRESULT GetEngineOutputChannels(uint32_t* channels);
    static bool IsTrackActive(const EffectTrackInfo& track);

    /// Probes that load the plug-in into a host of their own.
    static int32_t GetVSTDefaultParams(const std::wstring& path, std::vector<float>& values);
    static int32_t GetVSTChannelCounts(const std::wstring& path, uint32_t* inputs, uint32_t* outputs);

private:
    HRESULT SetUpDSPContext(DSPTrackContext& context, const WAVEFORMATEXTENSIBLE& format);
    static void AllocateVSTBuffers(VSTTrackContext& context, const WAVEFORMATEXTENSIBLE& format,
                                   uint32_t outputChannels);
    static HRESULT ApplyParam(DSPTrackContext& context, const DSPUnitSetting& setting, uint32_t index, bool readFirst);
    static int32_t FindParamByAttrId(DSPTrackContext& context, uint32_t attrId, HRESULT* result);

    std::unique_ptr<IZVAudFxMgr> m_effectManager;  // made on first use
    WAVEFORMATEXTENSIBLE m_format;
    std::vector<std::unique_ptr<CVstPlugInHost>> m_retiredHosts;
};

}  // namespace brevasco::RuntimeEffectProcessor
