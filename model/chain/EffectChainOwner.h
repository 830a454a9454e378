/*
 * Passes the effect-chain part of a public interface on to a single EffectChain member, so that
 * waveforms and the master track share one implementation. The interface is the template's base
 * class, which lets the overrides here fill in the virtual methods of whichever interface is
 * given. Forwarding adds no check, lock or state of its own, so a caller gets what the chain
 * returns, including its failure values while it has no processor.
 */
#pragma once

#include "model/chain/EffectChain.h"

namespace brevasco {

/// Holds an effect chain and implements the methods that IWaveForm and IMasterTrack have in common.
template <class Interface>
class EffectChainOwner : public Interface {
public:
    /// For code that serves waveforms and the master track alike, and for snapshots.
    EffectChain& GetEffectChain() { return m_chain; }
    const EffectChain& GetEffectChain() const { return m_chain; }

    // The plug-in cache behind these three is process-wide, so a plug-in loaded through one owner
    // can be found through another.
    CVstPlugInHost* LoadVSTInstance(const std::wstring& path) { return m_chain.LoadVSTInstance(path); }
    bool FindVSTInstance(const std::wstring& path) const { return m_chain.FindVSTInstance(path); }
    bool ReleaseVSTInstance(const std::wstring& path) { return m_chain.ReleaseVSTInstance(path); }

    uint32_t GetTrackCount() const override { return m_chain.GetTrackCount(); }
    uint32_t GetTrackType(uint32_t track) const override { return m_chain.GetTrackType(track); }
    uint32_t GetTrackDSPID(uint32_t track) const override { return m_chain.GetTrackDSPID(track); }
    int32_t GetFirstEffectModeTrack() const override { return m_chain.GetFirstEffectModeTrack(); }
    bool GetTrackPlugInPath(uint32_t track, wchar_t* path) const override {
        return m_chain.GetTrackPlugInPath(track, path);
    }
    bool GetTrackEffectMode(uint32_t track, bool* effectMode) const override {
        return m_chain.GetTrackEffectMode(track, effectMode);
    }
    bool GetTrackEnabled(uint32_t track, uint32_t* enabled) const override {
        return m_chain.GetTrackEnabled(track, enabled);
    }
    bool GetTrackChannelConflict(uint32_t track, uint32_t* conflict) const override {
        return m_chain.GetTrackChannelConflict(track, conflict);
    }
    bool AddDSPTrack(uint32_t dspId, bool effectMode, int32_t position) override {
        return m_chain.AddDSPTrack(dspId, effectMode, position);
    }
    bool AddVSTTrack(const std::wstring& plugInPath, bool effectMode, int32_t position) override {
        return m_chain.AddVSTTrack(plugInPath, effectMode, position);
    }
    bool SetTrackEnabled(uint32_t track, uint32_t enabled) override { return m_chain.SetTrackEnabled(track, enabled); }
    bool ClearTrackUnits(uint32_t track) override { return m_chain.ClearTrackUnits(track); }

    uint32_t GetUnitCount(uint32_t track) const override { return m_chain.GetUnitCount(track); }
    bool GetUnitValid(uint32_t track, uint32_t unit, uint32_t* valid) const override {
        return m_chain.GetUnitValid(track, unit, valid);
    }
    // Of the two kinds of unit, only DSP units are read and written here. The VST counterparts,
    // the change of a unit's range and the removal of whole tracks are not forwarded; code that
    // needs them goes through GetEffectChain.
    bool GetDSPUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, uint32_t* paramCount,
                    std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                    uint32_t* channelMask) const override {
        return m_chain.GetDSPUnit(track, unit, start, end, paramCount, params, custom, channelMask);
    }
    bool AddDSPUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, uint32_t paramCount,
                    const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                    uint32_t channelMask) override {
        return m_chain.AddDSPUnit(track, unit, start, end, paramCount, params, custom, channelMask);
    }
    bool SetDSPUnitSetting(uint32_t track, uint32_t unit, uint32_t paramCount,
                           const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                           uint32_t channelMask) override {
        return m_chain.SetDSPUnitSetting(track, unit, paramCount, params, custom, channelMask);
    }
    bool SetUnitValid(uint32_t track, uint32_t unit, uint32_t valid) override {
        return m_chain.SetUnitValid(track, unit, valid);
    }
    bool RemoveUnit(uint32_t track, uint32_t unit) override { return m_chain.RemoveUnit(track, unit); }

protected:
    // The owner kind is fixed for the life of the chain. The chain starts without a processor, so
    // the derived class has to call Create on it before the methods above can succeed.
    explicit EffectChainOwner(EffectChain::Owner owner) : m_chain(owner) {}

    // Held by value, so a reference from GetEffectChain is good only as long as this object lives.
    EffectChain m_chain;
};

}  // namespace brevasco
