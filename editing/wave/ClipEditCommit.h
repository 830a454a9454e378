/// The step that accepts the wave edits of a clip into the mix.
#pragma once

#include <cstdint>

#include "model/mix/MixEditNode.h"

namespace brevasco {

class CWaveFormObj;

/// Whether the clip holds the state of its waveform from before an edit.
bool HasSavedWaveState(const CWaveFormObj& clip);

/// How far, in 100 ns units, the clips after this one move when its waveform's edit is accepted: the change of its
/// duration since the state was saved. Needs a saved state.
int64_t CommitShift(const CWaveFormObj& clip);

/// The step of type BV_EDIT_COMMIT_WAVE_OBJ_EDIT for the clip, holding both sides of its waveform. `shift` is that
/// of the later clips; the trims are kept only when the length changed. Needs a saved state. The parts that the step
/// owns are the caller's until the history takes them; FreeCommitWaveObjEditNode gives them back.
MixEditNode MakeCommitWaveObjEditNode(CWaveFormObj& clip, int32_t value, int64_t shift);
void FreeCommitWaveObjEditNode(MixEditNode& node);

}  // namespace brevasco
