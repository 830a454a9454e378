/*
 * Implements the public ITrackUpdateInfo interface over a record pointer and a direction, both
 * fixed at construction. Lists are offered as a count and an accessor by index, and an index
 * outside a list that this class checks itself gives a neutral value. A few accessors only forward
 * to another one, so both names give the same answer.
 */
#pragma once

#include <brevasco/TrackUpdateInfo.h>

#include <optional>
#include <vector>

namespace brevasco {

// A forward declaration is enough, since the inline bodies here never look inside the record.
struct MixEditNode;

/// The host's view of one record as it is applied. It lives on the sender's stack for one notification, owns nothing
/// and copies nothing but the updated-track list, which it builds on first use. Without a record every accessor
/// gives its neutral answer.
class CTrackUpdateInfo final : public ITrackUpdateInfo {
public:
    // The node may be null. Only the pointer is stored, so the record must outlive this view, and
    // a change to it shows in later answers, except in an updated-track list already built.
    CTrackUpdateInfo(const MixEditNode* node, bool undo) : m_pNode(node), m_bUndo(undo) {}

    // The direction is answered even without a record.
    bool IsUndo() const override { return m_bUndo; }
    uint32_t GetEditType() const override;
    IWaveFormObj* GetWaveFormObj() const override;
    uint32_t GetEditItemCount() const override;
    IWaveFormObj* GetEditItem(int32_t index) const override;
    uint32_t GetTrackID() const override;
    uint32_t GetTargetTrackID() const override;
    int64_t GetNewPosition() const override;
    int64_t GetOldPosition() const override;
    bool GetGapInfo(bool* closed, int64_t* length) const override;
    int32_t GetKeyIndex() const override;
    bool GetKeyFrame(CVolumeKeyFrame* frame) const override;
    bool GetKeyFrameData(CVolumeKeyFrame* frame) const override { return GetKeyFrame(frame); }
    IWaveFormObj* GetLeftWaveFormObj() const override;
    IWaveFormObj* GetRightWaveFormObj() const override;
    IWaveFormObj* GetSecondWaveFormObj() const override;
    uint32_t GetRemovedWaveFormObjCount() const override;
    IWaveFormObj* GetRemovedWaveFormObj(int32_t index) const override;
    bool IsWaveFormObjSplit() const override;
    uint32_t GetTrimInfoCount() const override;
    const TrimInfo* GetTrimInfo(int32_t index) const override;
    uint32_t GetInsertedWaveFormObjCount() const override;
    IWaveFormObj* GetInsertedWaveFormObj(int32_t index) const override;
    uint32_t GetPlaceInfoCount() const override;
    const PlaceInfo* GetPlaceInfo(int32_t index) const override;
    const wchar_t* GetVideoPathBefore() const override;
    const wchar_t* GetVideoPathAfter() const override;
    bool GetVideoFlag1() const override;
    bool GetVideoFlag2() const override;
    uint32_t GetItemCount() const override { return GetEditItemCount(); }
    uint32_t GetEditItemID(int32_t index) const override;
    int64_t GetEditItemStart(int32_t index) const override;
    uint8_t GetNodeFlag() const override;
    bool IsGapClosed() const override;
    uint32_t GetVisibilityCount() const override;
    // Hands out the record's own list, which is null when there is none; GetVisibilityCount gives
    // 0 for that case.
    const std::vector<TrackVisibility*>* GetVisibilityList() const override;
    uint32_t GetAddedWaveFormObjCount() const override;
    IWaveFormObj* GetAddedWaveFormObj(int32_t index) const override;
    uint32_t GetDeletedWaveFormObjCount() const override;
    IWaveFormObj* GetDeletedWaveFormObj(int32_t index) const override;
    uint32_t GetModifiedWaveFormObjCount() const override;
    const ModifiedClipEntry* GetModifiedWaveFormObj(int32_t index) const override;
    uint32_t GetSelectedWaveFormObjCount() const override;
    IWaveFormObj* GetSelectedWaveFormObj(int32_t index) const override;
    uint32_t GetUpdatedTrackCount() const override;
    uint32_t GetUpdatedTrackID(int32_t index) const override;
    uint32_t GetValueTrackID() const override { return GetTargetTrackID(); }
    uint8_t GetNodeFlagEx() const override { return GetNodeFlag(); }

private:
    // Const for the callers, yet the first call fills the cache. The reference stays good as long
    // as this object lives.
    const std::vector<uint32_t>& UpdatedTracks() const;

    const MixEditNode* m_pNode;
    bool m_bUndo;
    // No value means not built yet, while an empty vector means built with no tracks. Nothing
    // guards the first fill, so two threads must not ask one view for it at the same time.
    mutable std::optional<std::vector<uint32_t>> m_updatedTracks;
};

}  // namespace brevasco
