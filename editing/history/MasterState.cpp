// The master track's length and envelopes, which an edit of the mix refits and its record keeps for undo and redo.
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/mix/MixEditNode.h"

namespace brevasco {

namespace {

// Refits the master track to the project's length after an edit and replays that refit later.
// Saving reads the envelopes, refits them and reads them again, leaving both versions in the
// record; restoring picks one by direction and writes it back. bNodeFlag joins the two: saving
// sets it to true only when the length differed, and restoring does nothing without it.
template <class Frames, class Insert>
void Refill(const Frames& frames, Insert insert) {
    for (size_t index = 0; index < frames.size(); ++index) {
        // The inserters take a non-const reference, so they get a copy and the record's frames
        // stay as saved.
        auto frame = frames[index];
        insert(static_cast<int32_t>(index), frame);
    }
}

}  // namespace

bool CBrevasco::SaveMasterStateToEditNode(MixEditNode& node) {
    CMasterTrack& master = *m_tracks->m_pMasterTrack;
    const int64_t length = GetProjectLength();
    if (length == master.GetLength()) {
        node.bNodeFlag = false;
        return true;
    }
    node.fMasterVolume = master.GetTrackVolume();
    auto volumeBefore = std::make_unique<VolumeKeyFrames>();
    auto balanceBefore = std::make_unique<BalanceFrames>();
    master.GetKeyFrameList(*volumeBefore);
    master.GetBalanceFrameList(*balanceBefore);
    auto volumeAfter = std::make_unique<VolumeKeyFrames>();
    auto balanceAfter = std::make_unique<BalanceFrames>();

    master.SetLength(length);
    // The fit follows the new length, and the lists from before must have been read by now.
    master.FitKeyFrameToLength();
    master.GetKeyFrameList(*volumeAfter);
    master.GetBalanceFrameList(*balanceAfter);

    // A record that is saved twice keeps the state from before the first time.
    if (!node.pMasterVolumeBefore) {
        node.pMasterVolumeBefore = volumeBefore.release();
        node.pMasterBalanceBefore = balanceBefore.release();
    }
    delete node.pMasterVolumeAfter;
    delete node.pMasterBalanceAfter;
    node.pMasterVolumeAfter = volumeAfter.release();
    node.pMasterBalanceAfter = balanceAfter.release();
    NotifyHost(BV_NOTIFY_MASTER_TRACK_CHANGED, 0);
    node.bNodeFlag = true;
    return true;
}

void CBrevasco::RestoreMasterTrackState(const MixEditNode& node, bool undo) {
    if (!node.bNodeFlag)
        return;
    CMasterTrack& master = *m_tracks->m_pMasterTrack;
    master.SetTrackVolume(node.fMasterVolume);
    // The record holds no length: it comes from the project, so callers put tracks and clips in
    // place first.
    master.SetLength(GetProjectLength());
    if (const VolumeKeyFrames* volume = undo ? node.pMasterVolumeBefore : node.pMasterVolumeAfter) {
        // Clearing first lets the saved frames go in from index 0; a missing list leaves the
        // envelope as it is.
        master.ClearKeyFrame();
        Refill(*volume, [&](int32_t index, CVolumeKeyFrame& frame) { master.InsertKeyFrame(index, frame); });
    }
    if (const BalanceFrames* balance = undo ? node.pMasterBalanceBefore : node.pMasterBalanceAfter) {
        master.ClearBalanceFrame();
        Refill(*balance, [&](int32_t index, CBalanceFrame& frame) { master.InsertBalanceFrame(index, frame); });
    }
}

}  // namespace brevasco
