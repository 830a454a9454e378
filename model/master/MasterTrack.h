#pragma once

#include <brevasco/MasterTrack.h>

#include <atomic>
#include <span>

#include "model/chain/EffectChainOwner.h"
#include "model/envelope/Envelope.h"

namespace brevasco {

/// The master of the mix. The envelopes' lock is the track's lock: it also guards the key-frame mode and the format,
/// is held for each whole block, and comes before the locks of the effect chain.
class CMasterTrack final : public EffectChainOwner<IMasterTrack> {
public:
    CMasterTrack();

    uint32_t GetSampleRate() const override;
    bool Init(const MixOutputFormat& format) override;
    bool BeginProcess(const MixOutputFormat& format) override;
    bool IsAnyEffectConflictWithChannel(uint32_t channels) const override;
    bool Reconfig4MasterTrack_ChannelChange(uint32_t channels) override;

    float GetTrackVolume() const override { return m_volume; }
    bool SetTrackVolume(float volume) override;
    uint16_t GetTrackMode() const override { return m_trackMode; }
    void SetTrackMode(uint16_t mode) override { m_trackMode = mode; }
    bool SetPanner(const TrackPanner*) override { return true; }
    TrackPanner* GetDefaultChannelGain(TrackPanner* panner) const override;
    double GetAdjustLengthRatio() const override { return 1.0; }

    /// Lengths are in 100 ns units. FitKeyFrameToLength follows a new one.
    int64_t GetLength() const override { return m_length; }
    void SetLength(int64_t length) { m_length = length; }
    /// The length before a remix changed it, or -1.
    int64_t GetSavedLength() const { return m_savedLength; }
    void SetSavedLength(int64_t length) { m_savedLength = length; }

    // ---- Effect chain (see also EffectChainOwner) ----

    bool SyncEffectList() override;
    /// The snapshot of the last SyncEffectList.
    const EffectList& GetEffectList() const { return m_effectList; }
    bool RemoveTrack(uint32_t track) override { return m_chain.RemoveTrack(track, false); }
    bool AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, const std::vector<float>& params,
                    const std::vector<uint32_t>& customValues, uint32_t channelMask) override;
    bool GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                    std::vector<uint32_t>* customValues, uint32_t* channelMask) const override;
    bool SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                           const std::vector<uint32_t>& customValues, uint32_t channelMask) override;

    // ---- Envelopes. Nothing here records an undo step; `which` is kSnapshotCopy or kDragCopy. ----

    Envelopes& GetEnvelopes() { return m_envelopes; }
    VolumeEnvelope& GetKeyFrames() { return m_envelopes.volume; }
    BalanceEnvelope& GetBalanceFrames() { return m_envelopes.balance; }
    bool GetKeyFrameList(VolumeKeyFrames& frames) const override;
    bool GetBalanceFrameList(BalanceFrames& frames) const override;
    float EvalKeyFrame(int64_t position) const override;
    float EvalBalanceFrame(int64_t position) const override;

    /// The frame goes after the one at `index`. Inserted and modified frames get the position 0.
    bool InsertKeyFrame(int32_t index, CVolumeKeyFrame& frame);
    bool InsertBalanceFrame(int32_t index, CBalanceFrame& frame);
    bool ModifyKeyFrame(int32_t index, const CVolumeKeyFrame& frame);
    bool ModifyBalanceFrame(int32_t index, const CBalanceFrame& frame);
    bool DeleteKeyFrame(int32_t index) { return m_envelopes.volume.Remove(index).has_value(); }
    bool DeleteBalanceFrame(int32_t index) { return m_envelopes.balance.Remove(index).has_value(); }
    void ClearKeyFrame() { m_envelopes.volume.Clear(); }
    void ClearBalanceFrame() { m_envelopes.balance.Clear(); }
    /// Back to an empty mix: no key frames, no length, no effect tracks.
    void ClearAllKeyFrame();
    /// Ends both envelopes at the length.
    void FitKeyFrameToLength();
    bool UpdateKeyFrameValue(float delta, bool begin, bool end, int32_t index) override;
    bool UpdateKeyFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) override;
    bool UpdateBalanceFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) override;

    const VolumeKeyFrames& GetStoredKeyFrame(bool which) const { return m_envelopes.volume.Stored(which); }
    const BalanceFrames& GetStoredBalanceFrame(bool which) const { return m_envelopes.balance.Stored(which); }
    bool StoreKeyFrame(bool which);
    bool StoreBalanceFrame(bool which);
    /// Both envelopes, each only if its copy has frames. False when neither has.
    bool RestoreKeyFrame(bool which);
    /// Both envelopes' copies.
    void ClearStoredKeyFrame(bool which);

    bool SetKeyFrameMode(const MasterKeyFrameMode* mode) override;
    MasterKeyFrameMode* GetKeyFrameMode(MasterKeyFrameMode* mode) const override;

    // ---- One block of the mix, on the mixing thread: first the chain, then the envelopes ----

    /// See IWaveForm::ProcessData.
    HRESULT ProcessData(int64_t start, std::span<float* const> input, uint32_t inputBytes,
                        std::span<float* const> output, uint32_t* outputBytes, bool includeEffectModeTracks,
                        float pannerValue);
    /// Applies volume and balance in place to blockAlign / 4 planes. E_UNEXPECTED when there are fewer.
    HRESULT EvalKeyFrameEx(std::span<float* const> planes, int32_t blockAlign, int64_t start, uint32_t bytes);

private:
    Envelopes m_envelopes;
    MixOutputFormat m_format{.nChannels = 0, .nSampleRate = 0};
    MasterKeyFrameMode m_keyFrameMode{.nTrackId = BV_MASTER_TRACK_ID};
    std::atomic<int64_t> m_length = 0;

    // Engine thread only.
    EffectList m_effectList;
    int64_t m_savedLength = -1;
    float m_volume = 1.0f;
    uint16_t m_trackMode = 0;
};

}  // namespace brevasco
