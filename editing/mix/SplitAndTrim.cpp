// Trimming a clip, cutting one in two, and placing a clip into a point or a range of others.
#include "editing/mix/ClipEditing.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

/// Whether trims (in, out) are a non-empty range within the clip's source.
bool FitsSource(const CWaveFormObj& clip, int64_t in, int64_t out) {
    const double usable = UsableLength(clip);
    return in >= 0 && out > in && static_cast<double>(in) < usable && static_cast<double>(out) <= usable;
}

/// One clip cut in two at the track: the left part keeps the clip, the right part is a copy of it that continues
/// to the clip's old trim-out and takes over its end overlap. Everything that can fail is done first, by Prepare.
class Split {
public:
    /// False, with nothing changed, when the copy cannot be made or the right part would have no length.
    bool Prepare(CWaveFormObj& clip, int64_t rightTrimIn) {
        m_pLeft = &clip;
        m_llOldTrimOut = clip.GetTrimOutTime();
        m_nEndOverlap = clip.GetEndOverlapID();
        if (rightTrimIn < 0 || rightTrimIn >= m_llOldTrimOut)
            return false;
        m_llRightTrimIn = rightTrimIn;
        m_pRight.reset(clip.Clone());
        return m_pRight != nullptr;
    }

    /// Gives the left part its trims, and places the right part at the start that `rightStart` gives from the left
    /// part once trimmed.
    template <class RightStart>
    CWaveFormObj* Apply(CWaveTrack& track, int64_t leftTrimIn, int64_t leftTrimOut, RightStart rightStart) {
        m_pLeft->SetTrimRange(leftTrimIn, leftTrimOut);
        m_pLeft->SetEndOverlapID(-1);
        m_pRight->SetTrimRange(m_llRightTrimIn, m_llOldTrimOut);
        m_pRight->SetEndOverlapID(m_nEndOverlap);
        m_pRight->SetFrontOverlapID(-1);
        track.AddTrackObj(m_pRight.get(), rightStart(*m_pLeft));
        return m_pRight.release();
    }

    /// The right part takes over the overlap at the clip's old end. Once the right part is on the track.
    void HandOverEndOverlap(CWaveTrack& track, CWaveFormObj* right) const {
        if (m_nEndOverlap != -1)
            track.UpdateOverlapTrackInfoByID(m_nEndOverlap, right, nullptr);
    }

    int64_t OldTrimOut() const { return m_llOldTrimOut; }

private:
    CWaveFormObj* m_pLeft = nullptr;
    NewClip m_pRight;
    int64_t m_llOldTrimOut = 0;
    int64_t m_llRightTrimIn = 0;
    int32_t m_nEndOverlap = -1;
};

/// The stored trims of a clip, both pairs, so that undo can give them back exactly: the trims that a new range
/// takes at 1X go through the stretch ratio and round, and the ratio from rounded trims differs a little.
void KeepTrimsBefore(MixEditNode& node, CWaveFormObj* clip) {
    if (!clip)
        return;
    auto trim = std::make_unique<TrimInfo>();
    trim->pWaveFormObj = clip;
    trim->llTrimInBefore = clip->GetObjTrimInRaw();
    trim->llTrimOutBefore = clip->GetObjTrimOutRaw();
    trim->llTrimIn1XBefore = clip->GetTrimInTime1X();
    trim->llTrimOut1XBefore = clip->GetTrimOutTime1X();
    node.vecTrimInfo.push_back(trim.release());
}

/// Adds the trims after the edit to what KeepTrimsBefore kept.
void KeepTrimsAfter(MixEditNode& node) {
    for (TrimInfo* trim : node.vecTrimInfo) {
        const auto* clip = dynamic_cast<const CWaveFormObj*>(trim->pWaveFormObj);
        trim->llTrimInAfter = clip->GetObjTrimInRaw();
        trim->llTrimOutAfter = clip->GetObjTrimOutRaw();
        trim->llTrimIn1XAfter = clip->GetTrimInTime1X();
        trim->llTrimOut1XAfter = clip->GetTrimOutTime1X();
    }
}

/// A placed clip that the record keeps, or null when the placement failed; a new or pasted clip that was not placed
/// is deleted.
CWaveFormObj* Place(CWaveTrack& track, ClipToPlace& placed, int64_t start, bool& shifted, int64_t& shift) {
    if (!track.AddTrackObjEx(placed.clip, start, &shifted, &shift))
        return nullptr;
    placed.made.release();
    return placed.clip;
}

void FillTrimRecord(MixEditNode& node, CWaveFormObj* clip, int32_t trackId, ClipTrims after, ClipTrims before) {
    node.nRedoType = node.nUndoType = BV_EDIT_TRIM_WAVE_OBJ;
    node.pWaveFormObj = clip;
    node.llKey = trackId;
    node.llValue1 = after.in;
    node.llValue2 = after.out;
    node.llValue3 = before.in;
    node.llValue4 = before.out;
}

void FillSplitTrimRecord(MixEditNode& node, CWaveFormObj* left, CWaveFormObj* right, int32_t trackId,
                         ClipTrims leftAfter, ClipTrims rightAfter) {
    node.nRedoType = node.nUndoType = BV_EDIT_SPLIT_TRIM_WAVE_OBJ;
    node.pWaveFormObj = left;
    node.pWaveFormObj2 = right;
    node.llKey = trackId;
    node.llValue1 = leftAfter.in;
    node.llValue2 = leftAfter.out;
    node.llValue3 = rightAfter.in;
    node.llValue4 = rightAfter.out;  // the left part's trim-out before
}

/// The fields that the placements into a point and into a range share.
struct PlacementFields {
    CWaveFormObj* placed = nullptr;
    CWaveFormObj* left = nullptr;
    CWaveFormObj* right = nullptr;
    int32_t nSourceTrackId = -1;
    int32_t nTrackId = 0;
    int64_t llStart = 0;
    int64_t llOldStart = 0;
};

void FillPlacementFields(MixEditNode& node, uint32_t type, const PlacementFields& fields,
                         std::vector<KeyFrameUpdateInfo>* states) {
    node.nRedoType = node.nUndoType = type;
    node.pWaveFormObj = fields.placed;
    node.pWaveFormObj2 = fields.left;
    node.pWaveFormObj3 = fields.right;
    node.llKey = fields.nSourceTrackId;
    node.llValue1 = fields.nTrackId;
    node.llValue2 = fields.llStart;
    node.llValue3 = fields.llOldStart;
    node.pVolumeStates = states;
}

void FillInsertEmptyRecord(MixEditNode& node, const PlacementFields& fields, bool shifted, int64_t shift,
                           int64_t splitPoint, std::vector<KeyFrameUpdateInfo>* states) {
    FillPlacementFields(node, BV_EDIT_INSERT_EMPTY_DURATION, fields, states);
    node.llValue4 = shifted ? 1 : 0;
    node.llValue5 = shift;
    node.llValue6 = splitPoint;  // the left part's trim-out after
}

/// What a placement into a range did to its neighbours, beside the shared fields.
struct RangeFields {
    int64_t llLeftOldTrimOut = -1;  // -1: the left clip kept its trims
    int64_t llSplitPoint = -1;      // negative: nothing was cut in two
    int64_t llRightOldTrimIn = -1;  // -1: the right clip kept its trims
    int64_t llLeftTrimOut = 0;      // as the record asked
    int64_t llRightTrimIn = 0;
    int64_t llShift = 0;  // how far the placement pushed the later clips
};

/// The time values are {left trim-out, right trim-in, shift}: undo closes the gap that a push opened.
void FillSplitRecord(MixEditNode& node, const PlacementFields& fields, const RangeFields& range,
                     std::vector<CWaveFormObj*> removed, std::vector<OverlapRecord> droppedOverlaps,
                     std::vector<KeyFrameUpdateInfo>* states) {
    FillPlacementFields(node, BV_EDIT_SPLIT_WAVE_OBJ, fields, states);
    node.llValue4 = range.llLeftOldTrimOut;
    node.llValue5 = range.llSplitPoint;
    node.llValue6 = range.llRightOldTrimIn;
    node.vecWaveFormObj1 = std::move(removed);
    // The change set lists the overlaps that went with the removed clips or that the trims parted, so that undo puts
    // them back and redo removes them again.
    if (!droppedOverlaps.empty()) {
        auto helper = std::make_shared<CGOperationHelper>();
        for (OverlapRecord& overlap : droppedOverlaps) {
            const int32_t trackId = overlap.nTrackId;
            const int32_t id = overlap.nOverlapId;
            helper->AddOriOverlapInfo(trackId, id, std::move(overlap));
            helper->AddDeletedOveralpID(trackId, id);
        }
        helper->Finalize();
        node.spOperationHelper = std::move(helper);
    }
    node.pTimeValues = NewOwned<std::vector<int64_t>>(
        std::initializer_list<int64_t>{range.llLeftTrimOut, range.llRightTrimIn, range.llShift});
}

}  // namespace

bool CBrevasco::BVProcessTrimWaveObj(const TrimWaveObjInfo& info) {
    CWaveFormObj* clip = AsClip(info.pWaveFormObj);
    if (!clip || !FitsSource(*clip, info.llTrimIn, info.llTrimOut))
        return false;
    CWaveTrack* track = info.nTrackID < 0 ? nullptr : FindTrack(info.nTrackID);
    if (!track || !track->Contains(clip) || (info.nSide != BV_TRIM_FRONT && info.nSide != BV_TRIM_END))
        return false;
    // One side keeps its old trim; the pair that results must still be a range.
    const ClipTrims before{clip->GetTrimInTime(), clip->GetTrimOutTime()};
    const ClipTrims after =
        info.nSide == BV_TRIM_FRONT ? ClipTrims{info.llTrimIn, before.out} : ClipTrims{before.in, info.llTrimOut};
    if (after.in >= after.out)
        return false;

    MixEditNode node;
    FillTrimRecord(node, clip, info.nTrackID, after, before);
    // A front trim moves the clip's start, and undo puts it back among the clips that share that start where it was.
    node.mapTiedBefore = TiedClipsOfTracks(*this);
    KeepTrimsBefore(node, clip);
    clip->SetTrimRange(after.in, after.out);
    KeepTrimsAfter(node);
    track->UpdateTrackLength();

    const int32_t id = info.nSide == BV_TRIM_FRONT ? clip->GetFrontOverlapID() : clip->GetEndOverlapID();
    OverlapRecord overlap;
    if (id != -1 && track->GetOverlapTrackInfoByID(id, overlap) && overlap.pFrontObj && overlap.pEndObj) {
        const bool gone = info.nSide == BV_TRIM_FRONT ? clip->GetObjPosition() >= EndOf(*overlap.pFrontObj)
                                                      : EndOf(*clip) <= overlap.pEndObj->GetObjPosition();
        if (gone) {
            node.pWaveFormObj2 = info.nSide == BV_TRIM_FRONT ? overlap.pFrontObj : overlap.pEndObj;
            auto pair = std::make_unique<OverlapInfoPair>();
            track->GetOverlapTrackInfoByObj(clip, pair->front, pair->end);
            node.pOverlapPairBefore = pair.release();
            node.llOverlapFlag = 1;
            track->RemoveOverlapTrackInfoByID(id, true);
        }
    }
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    return true;
}

bool CBrevasco::BVProcessSplitTrimWaveObj(SplitTrimWaveObjInfo& info) {
    CWaveFormObj* clip = AsClip(info.pWaveFormObj);
    if (!clip || !FitsSource(*clip, info.llTrimIn, info.llSplitPoint))
        return false;
    CWaveTrack* track = info.nTrackID < 0 ? nullptr : FindTrack(info.nTrackID);
    Split split;
    if (!track || !track->Contains(clip) || !split.Prepare(*clip, info.llSplitPoint))
        return false;

    const int64_t oldTrimOut = split.OldTrimOut();
    MixEditNode node;
    node.mapTiedBefore = TiedClipsOfTracks(*this);
    KeepTrimsBefore(node, clip);
    CWaveFormObj* right = split.Apply(*track, info.llTrimIn, info.llSplitPoint, [](const CWaveFormObj& left) {
        return left.GetObjPosition() + left.GetObjDuration(true);
    });
    split.HandOverEndOverlap(*track, right);
    track->UpdateTrackLength();
    info.pWaveFormObj = right;

    FillSplitTrimRecord(node, clip, right, info.nTrackID, {info.llTrimIn, info.llSplitPoint},
                        {info.llSplitPoint, oldTrimOut});
    KeepTrimsAfter(node);
    AddMixEditNode(std::move(node));
    return true;
}

bool CBrevasco::BVProcessInsertEmptyDuration(InsertEmptyDurationInfo& info) {
    CWaveFormObj* clip = AsClip(info.pSplitObj);
    if (!clip || info.nTrackID < 0)
        return false;
    const int64_t trimIn = clip->GetTrimInTime();
    if (!FitsSource(*clip, trimIn, info.llSplitPoint))
        return false;
    CWaveTrack* track = FindTrack(info.nTrackID);
    Split split;
    if (!track || !track->Contains(clip) || !split.Prepare(*clip, info.llRightTrimIn))
        return false;
    std::optional<ClipToPlace> placed = PrepareClipToPlace(*this, info.pWaveFormObj, info.nWaveIndex, info.nTrackID);
    if (!placed || placed->clip == clip)
        return false;
    // The gap opens at the position only when the left part ends there or before, and no other clip lies across it.
    const int64_t position = info.llPosition;
    if (clip->GetObjPosition() + (info.llSplitPoint - trimIn) > position)
        return false;
    for (const CWaveFormObj* other : track->Clips()) {
        if (other != clip && other != placed->clip && other->GetObjPosition() < position &&
            other->GetObjPosition() + other->GetObjDuration(true) > position)
            return false;
    }

    MixEditNode node;
    node.mapTiedBefore = TiedClipsOfTracks(*this);
    KeepTrimsBefore(node, clip);
    CWaveFormObj* right =
        split.Apply(*track, trimIn, info.llSplitPoint, [position](const CWaveFormObj&) { return position; });
    info.pSplitObj = right;

    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    LeaveForTrack(*this, *placed, *track, node, *states, true);
    track->AddEmptyDuration(position, placed->clip->GetObjDuration(true));
    bool shifted = false;
    int64_t shift = 0;
    CWaveFormObj* done = Place(*track, *placed, position, shifted, shift);
    if (done)
        info.pWaveFormObj = done;
    split.HandOverEndOverlap(*track, right);
    track->UpdateTrackLength();

    PlacementFields fields{done, clip, right, -1, info.nTrackID, position, 0};
    if (placed->kind == ClipToPlace::Kind::Moved) {
        fields.nSourceTrackId = placed->nSourceTrackId;
        fields.llOldStart = placed->llOldStart;
    }
    FillInsertEmptyRecord(node, fields, shifted, shift, info.llSplitPoint, states.release());
    KeepTrimsAfter(node);
    VideoTrackSwap video(*this, info.video, done ? done->GetWaveForm() : nullptr, node);
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    video.Apply(*this);
    return done != nullptr;
}

bool CBrevasco::BVProcessSplitWaveObj(SplitWaveObjInfo& info) {
    // The mix starts at 0: the clip is not placed before it.
    if (info.nTrackID < 0 || info.llRangeStart < 0)
        return false;
    CWaveFormObj* left = AsClip(info.pLeftObj);
    CWaveFormObj* right = AsClip(info.pRightObj);
    const bool splitting = info.llSplitPoint >= 0;
    CWaveTrack* track = FindTrack(info.nTrackID);
    if (!track || (left && !track->Contains(left)) || (right && !track->Contains(right)))
        return false;
    if (!info.pWaveFormObj && info.nWaveIndex < 0)
        return false;

    // Every trim is checked against its clip before anything changes.
    const bool trimLeft = left && info.llLeftTrimOut >= 0;
    const bool trimRight = !splitting && right && info.llRightTrimIn >= 0;
    if (left && (static_cast<double>(info.llLeftTrimOut) > UsableLength(*left) ||
                 static_cast<double>(info.llSplitPoint) > UsableLength(*left)))
        return false;
    if (right && static_cast<double>(info.llRightTrimIn) > UsableLength(*right))
        return false;
    if (trimLeft && info.llLeftTrimOut <= left->GetTrimInTime())
        return false;
    if (trimRight && info.llRightTrimIn >= right->GetTrimOutTime())
        return false;
    Split split;
    if (splitting && (!trimLeft || !split.Prepare(*left, info.llSplitPoint)))
        return false;
    std::optional<ClipToPlace> placed = PrepareClipToPlace(*this, info.pWaveFormObj, info.nWaveIndex, info.nTrackID);
    if (!placed || placed->clip == left || placed->clip == right)
        return false;

    RangeFields range;
    range.llSplitPoint = info.llSplitPoint;
    range.llLeftTrimOut = info.llLeftTrimOut;
    range.llRightTrimIn = info.llRightTrimIn;
    std::vector<CWaveFormObj*> removed;
    std::vector<OverlapRecord> droppedOverlaps;
    MixEditNode node;
    node.mapTiedBefore = TiedClipsOfTracks(*this);
    KeepTrimsBefore(node, trimLeft ? left : nullptr);
    KeepTrimsBefore(node, trimRight ? right : nullptr);
    if (!splitting) {
        if (trimLeft) {
            range.llLeftOldTrimOut = left->GetTrimOutTime();
            left->SetTrimRange(left->GetTrimInTime(), info.llLeftTrimOut);
        }
        if (trimRight) {
            range.llRightOldTrimIn = right->GetTrimInTime();
            right->SetTrimRange(info.llRightTrimIn, right->GetTrimOutTime());
        }
        track->UpdateTrackLength();  // the right clip's start moved
        for (CWaveFormObj* covered : track->Clips()) {
            if (covered == placed->clip || covered == left || covered == right)
                continue;
            if (covered->GetObjPosition() >= info.llRangeEnd)
                break;
            if (covered->GetObjPosition() < info.llRangeStart || EndOf(*covered) > info.llRangeEnd)
                continue;
            // Its overlaps name it; the record keeps them for undo.
            OverlapInfoPair overlaps;
            track->GetOverlapTrackInfoByObj(covered, overlaps.front, overlaps.end);
            for (OverlapRecord* overlap : {&overlaps.front, &overlaps.end}) {
                if (overlap->Exists())
                    droppedOverlaps.push_back(std::move(*overlap));
            }
            track->RemoveTrackObjOverlap(covered);
            track->DeleteTrackObj(covered, false, 0);
            removed.push_back(covered);
        }
        DropStaleOverlaps(*track, {trimLeft ? left : nullptr, trimRight ? right : nullptr}, droppedOverlaps);
        track->UpdateTrackLength();
    } else {
        range.llLeftOldTrimOut = split.OldTrimOut();
        const int64_t leftTrimIn = left->GetTrimInTime();
        right = split.Apply(*track, leftTrimIn, info.llLeftTrimOut, [&](const CWaveFormObj& part) {
            return part.GetObjPosition() + (info.llSplitPoint - leftTrimIn);
        });
        info.pRightObj = right;
    }

    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    LeaveForTrack(*this, *placed, *track, node, *states, false);
    bool shifted = false;
    CWaveFormObj* done = Place(*track, *placed, info.llRangeStart, shifted, range.llShift);
    if (done)
        info.pWaveFormObj = done;
    if (splitting)
        split.HandOverEndOverlap(*track, right);
    track->UpdateTrackLength();

    PlacementFields fields{done,
                           trimLeft ? left : nullptr,
                           (trimRight || splitting) ? right : nullptr,
                           -1,
                           info.nTrackID,
                           info.llRangeStart,
                           0};
    if (placed->kind == ClipToPlace::Kind::Moved) {
        fields.nSourceTrackId = info.bKeepSource ? -1 : placed->nSourceTrackId;
        fields.llOldStart = placed->llOldStart;
    }
    FillSplitRecord(node, fields, range, std::move(removed), std::move(droppedOverlaps), states.release());
    KeepTrimsAfter(node);
    VideoTrackSwap video(*this, info.video, done ? done->GetWaveForm() : nullptr, node);
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    video.Apply(*this);
    return done != nullptr;
}

}  // namespace brevasco
