/// Undo and redo of the records of transitions and overwrites.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace brevasco {

class CBrevasco;
class CWaveFormObj;
class CWaveTrack;
struct MixEditNode;

/// Gives the track's clips that share a start the order that `tied` records for it, if it records one.
void RestoreTiedOrder(CWaveTrack& track, const std::map<int64_t, std::vector<CWaveFormObj*>>& tied);

/// False when the record cannot be applied (a missing clip, track or state); `result` is the action's result.
bool ApplyPlacementRecord(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result);

}  // namespace brevasco
