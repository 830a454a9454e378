/// Undo and redo of the records that change the audio of clips' sources.
#pragma once

namespace brevasco {

class CBrevasco;
struct MixEditNode;

/// False when the record cannot be applied (a missing clip, track or item); `result` is the action's result.
bool ApplySourceEditRecord(CBrevasco& kernel, MixEditNode& node, bool undo, bool& result);

}  // namespace brevasco
