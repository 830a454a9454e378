/// Undo and redo of the records of transitions and overwrites.
#pragma once

namespace brevasco {

class CBrevasco;
struct MixEditNode;

/// False when the record cannot be applied (a missing clip, track or state); `result` is the action's result.
bool ApplyPlacementRecord(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result);

}  // namespace brevasco
