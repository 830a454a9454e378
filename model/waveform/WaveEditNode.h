#pragma once

#include <brevasco/KeyFrame.h>
#include <brevasco/WaveFormRecords.h>

#include <array>
#include <memory>
#include <vector>

#include "model/chain/EffectList.h"
#include "model/envelope/Evaluation.h"
#include "model/waveform/ChannelLists.h"

namespace brevasco {

class CWaveFormObj;

/// A clip's trims (100 ns units) and the length of its source (frames) on one side of an edit.
struct ClipTrimState {
    int64_t llTrimIn = 0;
    int64_t llTrimOut = 0;
    int64_t llTrimIn1X = 0;
    int64_t llTrimOut1X = 0;
    int64_t llSourceLength = 0;
};

/// One range of a step that changes several, in the wave-level or the mix-level history. Copies share the lists.
struct EditNodeItem {
    uint32_t nId = UINT32_MAX;  // mix level: the clip's track
    WavListVector vecOldLists;
    WavListVector vecNewLists;
    int64_t llStart = 0;  // the first frame; for a baked clip its place on the track, in 100 ns units
    int64_t llLength = 0;
    int64_t llNewLength = 0;
    CWaveFormObj* pWaveFormObj = nullptr;  // mix level; counted while the step is in the mix history
    ClipTrimState before;
    ClipTrimState after;
};

/// Indices into the two-entry arrays of a step.
inline constexpr size_t kBeforeEdit = 0;  // also: what the edit removed
inline constexpr size_t kAfterEdit = 1;

/// One step of a waveform's undo history. It owns all that it holds, whatever its type, and is moved, not copied.
struct WaveEditNode {
    uint32_t nRedoType = UINT32_MAX;  // BV_EDIT_ values
    uint32_t nUndoType = UINT32_MAX;

    // The edited range, then the range of the new material. A bookmark change keeps the bookmark's new index in
    // llStart and its old one in llLength; a conversion keeps the view's frame range before and after.
    int64_t llStart = 0;
    int64_t llLength = 0;
    int64_t llStart2 = 0;
    int64_t llLength2 = 0;
    uint32_t dwChannelMask = UINT32_MAX;

    WavListArray pOldLists;
    WavListArray pNewLists;
    std::array<std::vector<WaveBookmark>, 2> pBookmarks;
    // Null means that the step saved no such state, which differs from an empty envelope or chain.
    std::array<std::unique_ptr<VolumeKeyFrames>, 2> pVolumeKeys;
    std::array<std::unique_ptr<BalanceFrames>, 2> pBalanceKeys;
    std::unique_ptr<EffectList> pEffectsBefore;
    std::unique_ptr<EffectList> pEffectsAfter;
    // The first and last frame to report; for a conversion channels, rate, bits, channel mask and total.
    std::vector<int64_t> pUndoValues;
    std::vector<int64_t> pRedoValues;
    std::vector<EditNodeItem> pItems;

    // A single key frame; a balance frame is kept in the same record (see ConvertKeyFrame). After an insertion the
    // index is that of the frame which the new one follows, -1 at the head.
    int32_t nKeyIndex = 0;
    CVolumeKeyFrame keyFrame;
    CVolumeKeyFrame keyFramePrev;
    // The envelope before it was cleared, in time order.
    VolumeKeyFrames pSavedVolumeKeys;
    BalanceFrames pSavedBalanceKeys;

    int32_t nCacheId = -1;  // reported to the host when the step is discarded, unless negative
    bool bMediaSubType = false;
};

/// The same point as a record of the other kind.
template <class To, class From>
To ConvertKeyFrame(const From& frame) {
    return {frame.cnsKeyTime, frame.sampleKeyTime, ValueOf(frame)};
}

}  // namespace brevasco
