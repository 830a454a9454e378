#pragma once

#include <brevasco/Result.h>
#include <brevasco/WaveTrack.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/Lock.h"
#include "core/PlanarBuffer.h"
#include "model/track/MeterHistory.h"
#include "model/track/Overlap.h"

namespace brevasco {

class CPlanarRingBuffer;
class CWaveForm;
class CWaveFormObj;
class PlacementCell;
class WavListView;

/// One lane of the mix: its clips in the order of their starts, their overlaps, and the host's settings.
///
/// The engine's thread edits while a mix thread renders. Every operation is atomic with respect to a block; hold
/// `Lock()` to make several of them so. Times are in 100 ns units.
class CWaveTrack final : public IWaveTrack {
public:
    /// The mode of `InitWaveTrackObj` that makes every clip's render stages anew.
    static constexpr int32_t kRebuildRenderStages = 1;

    explicit CWaveTrack(uint32_t id);
    ~CWaveTrack() override;  ///< Gives up the clips as `ClearTrackObj` does.

    CriticalSection& Lock() const { return m_lock; }

    // ---- Settings (WaveTrack.cpp) ----
    void SetTrackID(uint32_t id) override;
    uint32_t GetTrackID() const override { return m_nId; }
    bool IsIDMarked() const override { return (m_nId & BV_TRACK_ID_MARK) != 0; }
    bool IsMute() const override { return m_bMute; }
    bool IsSolo() const override { return m_bSolo; }
    /// These two leave the mode word alone.
    bool SetMute(bool mute);
    bool SetSolo(bool solo);
    void SetEnable(bool enabled) override { m_bEnabled = enabled; }
    bool IsEnable() const override { return m_bEnabled; }
    void SetTrackMode(uint16_t mode) override;
    uint16_t GetTrackMode() const override { return m_wMode; }
    void SetTrackColor(uint32_t color) override { m_nColor = color; }
    uint32_t GetTrackColor() const override { return m_nColor; }
    float GetVolume() const override { return m_fVolume; }
    bool SetVolume(float volume) override;
    void SetHide(bool hidden) override { m_bHidden = hidden; }
    bool IsHide() const override { return m_bHidden; }
    void SetIconId(uint32_t id) override { m_nIconId = id; }
    uint32_t GetIconId() const override { return m_nIconId; }
    void SetTrackName(const wchar_t* name) override;
    const wchar_t* GetTrackName() const override { return m_name.c_str(); }
    void SetAltTrackName(const wchar_t* name) override;
    const wchar_t* GetAltTrackName() const override { return m_altName.c_str(); }
    bool SetKeyFrameMode(const MasterKeyFrameMode* mode) override;
    MasterKeyFrameMode GetKeyFrameMode() const override;
    bool SetPanner(const TrackPanner* panner) override;
    TrackPanner GetPanner() const override;
    void SetSpatialAudioPosition(const zorvane::SpatialAudioPosition* position) override;
    void SetSpatialAudioGain(float gain) override;
    const zorvane::SpatialAudioPosition* GetSpatialAudioPosition() const override { return &m_spatialPosition; }
    float GetSpatialAudioGain() const override;

    // ---- The clip list (WaveTrack.cpp) ----
    uint32_t GetWaveFormObjCount() const override;
    IWaveFormObj* GetWaveFormObj(int32_t index) const override;
    /// A copy of the list, so that the caller may edit the track while it walks.
    std::vector<CWaveFormObj*> Clips() const;
    bool Contains(const CWaveFormObj* clip) const;
    int64_t GetDuration() const override { return m_llLength; }

    /// Takes a reference, sets the clip's start and track id, and puts it ahead of clips with the same start.
    bool AddTrackObj(CWaveFormObj* clip, int64_t start);
    /// Insert mode: a start inside a clip moves to that clip's end. If the clip then runs into the next one, that one
    /// and all after it move by the new clip's whole duration, which is reported in `shift`.
    bool AddTrackObjEx(CWaveFormObj* clip, int64_t start, bool* shifted = nullptr, int64_t* shift = nullptr);
    /// Gives up the track's reference but never deletes the clip, and leaves its overlaps. With `closeGap` the later
    /// clips move earlier by `gap`. False, with nothing changed, if the clip is not on the track.
    bool DeleteTrackObj(CWaveFormObj* clip, bool closeGap = false, int64_t gap = 0);
    /// Removes all overlaps and clips, deleting the clips that nobody else holds.
    bool ClearTrackObj();

    /// These three leave `UpdateTrackLength` to the caller. The first two fail if a clip is in the way.
    bool AddEmptyDuration(int64_t position, int64_t length);
    bool DeleteEmptyDuration(int64_t position, int64_t length);
    void FixTrackObjPosition(int64_t position, int64_t delta, const CWaveFormObj* except);
    /// The clips that share their start with another clip, in the order of the list: all that the start order leaves
    /// open.
    std::vector<CWaveFormObj*> TiedClips() const;
    /// Puts clips with the same start in the order they have in `order`, which TiedClips gave, ahead of those it does
    /// not name. Clips with different starts keep their order.
    void RestoreTiedOrder(const std::vector<CWaveFormObj*>& order);
    /// Call after changing the start or the trims of a clip on the track. It also restores the order of the list. The
    /// placing operations above keep the order and the length that it left. It counts the clips again only when a clip
    /// on the track, the list or a waveform's length has changed since the last count.
    bool UpdateTrackLength();
    /// Counts the clips whatever changed, as UpdateTrackLength does when it must.
    bool RecountTrackLength();

    /// Replaces the first `count` frames of the source of each clip that starts at `start`. False if there are clips
    /// but none does.
    bool UpdateTrackObjPosition(const WavListView& lists, int64_t start, int64_t count);
    /// Gives the empty `target` clones of the clips, and the overlaps between them with the same transition instances.
    /// False, with `target` still empty, if a clip cannot be cloned.
    bool CloneTo(CWaveTrack* target) const;
    /// Fits the trims and last key frames of the clips that play `waveform` to its new length.
    void SyncTrackObjWaveForm(CWaveForm* waveform);

    // ---- Operations on every clip (WaveTrack.cpp) ----
    bool UpdateTrackObjKeyFrame(float delta, bool begin, bool end) override;
    void ResetStretchPosition() override;
    void ResetAdjustAudioPosition() override;
    bool StoreKeyFrame(bool which);
    bool StoreBalanceFrame(bool which);
    HRESULT UpdateWaveFormEffects(uint32_t channels, bool reconfigure);
    void ReleaseRenderDSPs();
    bool IsMultiChannel() const;    ///< A clip has more than five channels.
    bool IsTrackObjMarked() const;  ///< A clip is a spatial recording.

    // ---- Overlaps (TrackOverlaps.cpp). The id -1 means none. ----
    /// Stores the entry and writes its id into both clips. Nothing happens without both clips.
    void AddOverlapTrackInfo(int32_t id, CWaveFormObj* front, CWaveFormObj* end, const AuTranConfig& config,
                             TransitionPtr transition);
    /// The same under the next unused id, which it returns.
    int32_t AddOverlapTrackInfo(CWaveFormObj* front, CWaveFormObj* end, const AuTranConfig& config,
                                TransitionPtr transition = {});
    /// Stores the entry without telling the clips.
    void UpdateOverlapInfo(int32_t id, CWaveFormObj* front, CWaveFormObj* end, const AuTranConfig& config,
                           TransitionPtr transition);
    bool UpdateOverlapTrackInfoByID(int32_t id, const AuTranConfig& config);
    /// A null clip leaves that side as it is.
    bool UpdateOverlapTrackInfoByID(int32_t id, CWaveFormObj* front, CWaveFormObj* end);
    /// Leaves `record` alone if there is no such overlap.
    bool GetOverlapTrackInfoByID(int32_t id, OverlapRecord& record) const;
    /// A side without an overlap leaves its record alone. False only for null.
    bool GetOverlapTrackInfoByObj(const CWaveFormObj* clip, OverlapRecord& front, OverlapRecord& end) const;
    /// All overlaps, in ascending id.
    std::vector<OverlapRecord> Overlaps() const;
    TransitionPtr GetOverlapInfo(int32_t id) const;
    void RemoveOverlapTrackInfoByID(int32_t id, bool clearClipIds);
    void RemoveTrackObjOverlap(CWaveFormObj* clip);
    bool ResetSegmentState(int32_t id);
    bool ResetSegmentTransition(int32_t id);

    // ---- Transitions (TrackOverlaps.cpp). A code of 0 is success. ----
    int32_t SetZVAuTranWaveFormat(const TransitionPtr& transition, uint32_t rate, uint16_t channels);
    /// Tells the overlap's instance where its clips lie now.
    int32_t SetZVAuTranWaveFormat(int32_t id, uint32_t rate);
    /// Prepares every overlap for a run. False if one of them cannot be.
    bool InitWaveTrack(const MixOutputFormat& format);

    // ---- Rendering (TrackRender.cpp) ----
    /// Prepares the clips and overlaps for a run in `format`.
    HRESULT InitWaveTrackObj(const MixOutputFormat& format, int32_t mode);
    /// Renders `bytes` (over all planes) from the mix frame `position`, and adds them to `bytesOut`. A marked track
    /// touches nothing. A clip that cannot render is silent, and its failure is the result.
    HRESULT FillBufferWithKeyFrame(std::span<float* const> planes, int64_t position, uint32_t bytes, uint32_t& bytesOut,
                                   bool resetTransitions);

    MeterHistory& Meter() { return m_meter; }
    ChannelPeaks GetSampleInfoSummary(int64_t position, int32_t mode) { return m_meter.Summarise(position, mode); }

private:
    class BlockRenderer;

    /// A clip's place at the render rate, kept while the clip's placement version stays.
    struct ClipPlacement {
        const CWaveFormObj* clip = nullptr;
        uint64_t version = 0;
        uint32_t rate = 0;
        int64_t sourceTotal = -1;
        int64_t start = 0;
        int64_t trimIn = 0;
        int64_t last = 0;  // the last frame that the clip plays
    };

    OverlapTrackInfo* FindOverlap(int32_t id);
    OverlapRecord RecordOf(int32_t id, const OverlapTrackInfo& entry) const;
    /// A clip's cell, which tells its start, and the distance from the start to its span bound (GetObjSpanBound).
    /// Plain, so that the list moves as bytes; a push moves the starts in the cells alone.
    struct Span {
        PlacementCell* cell = nullptr;
        int64_t extent = 0;
        int64_t Start() const;
        int64_t Bound() const;
    };
    static Span SpanOf(const CWaveFormObj* clip);
    /// m_lock is held. The spans of the clips by index, read again from the clips unless they are current: unless no
    /// clip on the track changed but through the track's own operations, which keep them.
    const std::vector<Span>& Spans() const;
    bool SpansCurrent() const;
    /// m_lock is held. The clip's index, or the count of clips when it is not on the track. The clip is only compared.
    size_t IndexOf(const CWaveFormObj* clip) const;
    /// m_lock is held. m_llLength is the latest end of the clips, as the last count found it or the track's own
    /// operations kept it since.
    bool CountCurrent() const;
    /// Place and MoveClipsFrom keep the spans while they are current; the caller holds a QuietClipChanges.
    void Place(CWaveFormObj* clip, int64_t start, size_t index);
    /// m_lock is held. The clip stops reporting its changes to the track.
    void Unplace(CWaveFormObj* clip);
    void MoveClipsFrom(size_t index, int64_t delta);
    /// m_lock is held. After the clip at `index` came or moved, or the one before it left: whether it now shares its
    /// start with a neighbour.
    void NoteTiesAround(size_t index);
    const ClipPlacement& PlacementOf(size_t index, uint32_t rate);

    int32_t SetZVAuTranWaveFormat(OverlapTrackInfo& entry, uint32_t rate);
    OverlapTrackInfo* PlayableOverlap(int32_t id, uint16_t channels);
    uint32_t GetSegmentLength(OverlapTrackInfo& entry, uint16_t channels);
    int32_t RestartTransition(OverlapTrackInfo& entry, uint32_t startOffset, uint16_t channels, bool reset);
    int32_t FillAuTranBuffer(std::span<float* const> planes, uint32_t startOffset, uint32_t bytesWanted,
                             uint32_t& bytesOut, OverlapTrackInfo& entry, bool reset);

    // Read by the mix without the lock.
    std::atomic<uint32_t> m_nId;
    std::atomic<int64_t> m_llLength = 0;
    std::atomic<bool> m_bMute = false;
    std::atomic<bool> m_bSolo = false;
    std::atomic<bool> m_bHidden = false;

    // Only the engine's thread uses these.
    float m_fVolume = 1.0f;
    bool m_bEnabled = true;
    uint16_t m_wMode = 0;
    uint32_t m_nColor = 0;
    uint32_t m_nIconId = 0;
    std::wstring m_name;
    std::wstring m_altName;

    mutable CriticalSection m_lock;      // guards all that follows but the meter; taken before any lock of a clip
    std::vector<CWaveFormObj*> m_clips;  // one reference each
    // Moves on with every change to the list or to a clip on it that the track's own operations do not follow in
    // m_llLength. The last count holds while this and the source length epoch are what it found, and every clip
    // reports here: once a clip came that reports to another track, or came twice, every UpdateTrackLength counts
    // until the track is cleared.
    std::atomic<uint64_t> m_clipsVersion = 0;
    uint64_t m_countedVersion = UINT64_MAX;
    uint64_t m_countedSources = UINT64_MAX;
    bool m_unreportedClips = false;
    mutable std::vector<Span> m_spans;
    // While the spans are current: no two clips share a start, as TiedClips found and the track's own operations kept.
    mutable bool m_tieFree = false;
    mutable size_t m_hint = 0;  // where IndexOf looks first
    mutable uint64_t m_spansVersion = UINT64_MAX;
    std::map<int32_t, OverlapTrackInfo> m_overlaps;
    int32_t m_nLargestOverlapId = -1;
    TrackPanner m_panner;
    zorvane::SpatialAudioPosition m_spatialPosition;
    float m_fSpatialGain = 0.0f;
    MasterKeyFrameMode m_keyFrameMode;
    uint32_t m_nRenderRate = 0;    // of the last InitWaveTrack, for overlaps that are added during the run
    HRESULT m_blockResult = S_OK;  // the first failure of a clip in the block being rendered
    // By index into m_clips, modulo its size: a block's walk meets a few neighbouring clips, and the cache stays the
    // same size however many clips the track has.
    std::array<ClipPlacement, 64> m_placements;
    // The clips before `index` had played by `position`, and end no transition: a later block at the same epoch starts
    // its walk there.
    struct {
        uint64_t epoch = UINT64_MAX;
        uint32_t rate = 0;
        size_t clips = 0;
        int64_t position = 0;
        size_t index = 0;
    } m_walkFrom;

    /// One set serves all overlaps of the track, since they sound one after the other.
    struct TransitionBuffers {
        const OverlapTrackInfo* pUser = nullptr;  // only compared
        PlanarBuffer front;
        PlanarBuffer end;
        PlanarBuffer mixed;
        std::unique_ptr<CPlanarRingBuffer> ring;
    } m_transition;

    MeterHistory m_meter;
};

/// The tracks of the mix by id. Commands and the lists of alternatives share them.
using TrackMap = std::map<uint32_t, std::shared_ptr<CWaveTrack>>;

}  // namespace brevasco
