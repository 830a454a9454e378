// What the clip commands share: finding clips and tracks, the overlaps a clip takes with it, clips to place, the
// project's video, and the records they leave in the history.
#pragma once

#include <brevasco/commands/ClipCommands.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "editing/history/OperationHelper.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

class CBrevasco;

/// The engine's clip behind a host's pointer, or null.
CWaveFormObj* AsClip(IWaveFormObj* clip);

/// How far a clip's trims may reach: its source's duration on the clip's own time scale.
double UsableLength(const CWaveFormObj& clip);

/// The end of a clip on its track.
int64_t EndOf(const CWaveFormObj& clip);

/// Every track's clips that share a start with another, by track id (`CWaveTrack::TiedClips`): a record keeps them
/// from before and after its change, so that undo and redo give back their order.
std::map<int64_t, std::vector<CWaveFormObj*>> TiedClipsOfTracks(const CBrevasco& kernel);
/// Gives each track that `tied` names the order among equals that it records (`CWaveTrack::RestoreTiedOrder`).
void RestoreTiedOrder(CBrevasco& kernel, const std::map<int64_t, std::vector<CWaveFormObj*>>& tied);

/// A record's owned member: the record frees it once it leaves the history.
template <class T, class... Args>
T* NewOwned(Args&&... args) {
    return std::make_unique<T>(std::forward<Args>(args)...).release();
}

/// The clip's two overlaps as they are; then the track drops both, and the clips on their other sides lose them.
std::unique_ptr<OverlapInfoPair> TakeOverlaps(CWaveTrack& track, CWaveFormObj& clip);

/// Each overlap of `clips` whose two clips no longer overlap: the track drops it, and `dropped` keeps it.
void DropStaleOverlaps(CWaveTrack& track, std::initializer_list<CWaveFormObj*> clips,
                       std::vector<OverlapRecord>& dropped);

/// A clip that lies on no track yet, deleted unless the caller places it.
using NewClip = std::unique_ptr<CWaveFormObj>;

/// A clip of the open waveform at `index` over a copy of its own, for track `trackId`. Null when there is no such
/// waveform or it cannot be copied.
NewClip MakeClipOfWaveForm(CBrevasco& kernel, int32_t index, int32_t trackId);

/// Raises the clip's volume key frames by the track's volume less unity, as a clip that joins a track from nowhere,
/// and lists the track's volume on both sides; with `keepFrames` also the key frames that result.
void JoinFromNowhere(CWaveFormObj& clip, const CWaveTrack& track, std::vector<KeyFrameUpdateInfo>& states,
                     bool keepFrames);

/// What the placing commands put into a track: a new clip of an open waveform, a copy of the clip clipboard, or a
/// clip that leaves its own track.
struct ClipToPlace {
    enum class Kind { New, Pasted, Moved };
    Kind kind = Kind::New;
    NewClip made;                  // New and Pasted, until placed
    CWaveFormObj* clip = nullptr;  // the one to place
    CWaveTrack* source = nullptr;  // Moved: the track it leaves
    int32_t nSourceTrackId = -1;   // Pasted: the clipboard clip's track; Moved: its own
    int64_t llOldStart = 0;        // Moved
};

/// Finds or makes the clip to place without changing anything: null `given` makes one of the open waveform at
/// `waveIndex`, the clip clipboard gives a copy of it, any other clip must lie on its track. None on failure.
std::optional<ClipToPlace> PrepareClipToPlace(CBrevasco& kernel, IWaveFormObj* given, int32_t waveIndex,
                                              int32_t trackId);

/// Takes a moved clip from its track, its overlaps into `node` (had-overlaps flag and pair), and makes the clip's key
/// frames follow it to `track`, listing what they were in `states`. A new clip joins as from nowhere.
void LeaveForTrack(CBrevasco& kernel, ClipToPlace& placed, CWaveTrack& track, MixEditNode& node,
                   std::vector<KeyFrameUpdateInfo>& states, bool keepFramesOfNew);

/// The project's video as an edit changes it. The record gets both paths and flags; when the paths differ, also the
/// video before and a new one over `source`. Apply it only once the record is in the history, which holds its own
/// reference to the video before, so that the engine's release cannot free it.
class VideoTrackSwap {
public:
    VideoTrackSwap(CBrevasco& kernel, const VideoTrackChange& change, CWaveForm* source, MixEditNode& node);
    void Apply(CBrevasco& kernel);

private:
    WaveFormRef m_next;
    bool m_bSwap = false;
};

}  // namespace brevasco
