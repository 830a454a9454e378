/// What the host reads in BV_NOTIFY_TRACK_UPDATE: one change of the mix, as it was just done, redone or undone.
#pragma once

#include <brevasco/KeyFrame.h>
#include <brevasco/MixEditRecords.h>

#include <cstdint>
#include <vector>

namespace brevasco {

class IWaveFormObj;

/// The place of one clip when a change set recorded it. Times are in 100 ns units; an overlap id of -1 is none.
struct WaveObjStateInfo {
    int32_t nTrackId = 0;
    int64_t llPosition = 0;
    int64_t llTrimIn = 0;
    int64_t llTrimOut = 0;
    int64_t llTrimIn1X = 0;
    int64_t llTrimOut1X = 0;
    int32_t nFrontOverlapId = -1;
    int32_t nEndOverlapId = -1;
};

/// A clip that an edit moved or trimmed, with where it was and where it is.
struct ModifiedClipEntry {
    IWaveFormObj* pWaveFormObj = nullptr;
    const WaveObjStateInfo* pBefore = nullptr;
    const WaveObjStateInfo* pAfter = nullptr;
};

/// A read-only view of the change. It is valid only during the notification, and every call reads the change anew.
/// Indexes outside a list give null, 0 or, for GetUpdatedTrackID, all bits set. A type named below is the change's
/// redo type unless it says otherwise.
class ITrackUpdateInfo {
public:
    virtual ~ITrackUpdateInfo() = default;
    /// Whether the change is being undone.
    virtual bool IsUndo() const = 0;
    /// The BV_EDIT_ type of the direction applied.
    virtual uint32_t GetEditType() const = 0;
    virtual IWaveFormObj* GetWaveFormObj() const = 0;
    virtual uint32_t GetEditItemCount() const = 0;
    virtual IWaveFormObj* GetEditItem(int32_t index) const = 0;
    /// The change's track; BV_MASTER_TRACK_ID for the master track.
    virtual uint32_t GetTrackID() const = 0;
    /// The destination of a move, or the change's second value.
    virtual uint32_t GetTargetTrackID() const = 0;
    /// A move's new start; else the start of the added or removed clip, or a trim's new trim-in.
    virtual int64_t GetNewPosition() const = 0;
    virtual int64_t GetOldPosition() const = 0;
    /// Whether the later clips closed the gap that the change left, and by how much. False without a change.
    virtual bool GetGapInfo(bool* closed, int64_t* length) const = 0;
    virtual int32_t GetKeyIndex() const = 0;
    /// The key frame after the change, or before it when undoing.
    virtual bool GetKeyFrame(CVolumeKeyFrame* frame) const = 0;
    virtual bool GetKeyFrameData(CVolumeKeyFrame* frame) const = 0;
    /// The two parts of a split clip.
    virtual IWaveFormObj* GetLeftWaveFormObj() const = 0;
    virtual IWaveFormObj* GetRightWaveFormObj() const = 0;
    virtual IWaveFormObj* GetSecondWaveFormObj() const = 0;
    /// The clips that a placement or a group edit covered.
    virtual uint32_t GetRemovedWaveFormObjCount() const = 0;
    virtual IWaveFormObj* GetRemovedWaveFormObj(int32_t index) const = 0;
    /// Whether the placed clip cut another one in two.
    virtual bool IsWaveFormObjSplit() const = 0;
    virtual uint32_t GetTrimInfoCount() const = 0;
    virtual const TrimInfo* GetTrimInfo(int32_t index) const = 0;
    virtual uint32_t GetInsertedWaveFormObjCount() const = 0;
    virtual IWaveFormObj* GetInsertedWaveFormObj(int32_t index) const = 0;
    virtual uint32_t GetPlaceInfoCount() const = 0;
    virtual const PlaceInfo* GetPlaceInfo(int32_t index) const = 0;
    /// Never null.
    virtual const wchar_t* GetVideoPathBefore() const = 0;
    virtual const wchar_t* GetVideoPathAfter() const = 0;
    virtual bool GetVideoFlag1() const = 0;
    virtual bool GetVideoFlag2() const = 0;
    virtual uint32_t GetItemCount() const = 0;
    virtual uint32_t GetEditItemID(int32_t index) const = 0;
    virtual int64_t GetEditItemStart(int32_t index) const = 0;
    /// 1 when the change holds the master track's state; for BV_EDIT_SHOW_HIDE_INACTIVE_ALT_TRACKS the shown state.
    virtual uint8_t GetNodeFlag() const = 0;
    virtual bool IsGapClosed() const = 0;
    virtual uint32_t GetVisibilityCount() const = 0;
    virtual const std::vector<TrackVisibility*>* GetVisibilityList() const = 0;
    // The clips of the change's change set.
    virtual uint32_t GetAddedWaveFormObjCount() const = 0;
    virtual IWaveFormObj* GetAddedWaveFormObj(int32_t index) const = 0;
    virtual uint32_t GetDeletedWaveFormObjCount() const = 0;
    virtual IWaveFormObj* GetDeletedWaveFormObj(int32_t index) const = 0;
    virtual uint32_t GetModifiedWaveFormObjCount() const = 0;
    virtual const ModifiedClipEntry* GetModifiedWaveFormObj(int32_t index) const = 0;
    virtual uint32_t GetSelectedWaveFormObjCount() const = 0;
    virtual IWaveFormObj* GetSelectedWaveFormObj(int32_t index) const = 0;
    /// The tracks whose key frames a key-frame change set, each once, or those that a hide command named.
    virtual uint32_t GetUpdatedTrackCount() const = 0;
    virtual uint32_t GetUpdatedTrackID(int32_t index) const = 0;
    virtual uint32_t GetValueTrackID() const = 0;
    virtual uint8_t GetNodeFlagEx() const = 0;
};

}  // namespace brevasco
