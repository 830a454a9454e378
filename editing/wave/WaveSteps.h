#pragma once

#include <brevasco/Types.h>

#include "model/waveform/WaveEditNode.h"

namespace brevasco {

/// The range steps that the wave editor's commands record. Each fills the fields that its replay reads, and is defined
/// beside that replay (WaveHistory.cpp); the commands add the lists, envelopes and chains.
namespace wave_steps {

/// A cut or a delete (`redoType` BV_EDIT_CUT or BV_EDIT_DELETE) of `removed`; undone by putting pOldLists back.
WaveEditNode Removal(uint32_t redoType, SampleRange removed, uint32_t mask);
/// A crop that removed one end, `removed`, kept in pOldLists.
WaveEditNode CropOfOneEnd(SampleRange removed, uint32_t mask);
/// A crop that removed [0, headLength) into pOldLists and `tail` into pNewLists.
WaveEditNode CropOfBothEnds(int64_t headLength, SampleRange tail, uint32_t mask);
/// `length` frames inserted at `position` on all channels, kept in pOldLists.
WaveEditNode PastedInsertion(int64_t position, int64_t length);
/// `replaced` frames at `position` (pOldLists) replaced by `length` frames (pNewLists).
WaveEditNode PastedReplacement(int64_t position, int64_t replaced, int64_t length, uint32_t mask);
/// A take recorded at `position` over `replaced` frames (pOldLists), `length` frames long (pNewLists); the replay also
/// restores the envelopes when the length changed.
WaveEditNode RecordedReplacement(int64_t position, int64_t replaced, int64_t length, uint32_t mask);
/// Ranges deleted from `span`, copied first when `copied`; `left` frames of the span remain.
WaveEditNode RangesDeleted(SampleRange span, int64_t left, bool copied, int32_t cacheId, uint32_t mask);
/// The range list pasted at `position` over `replaced` frames, spanning `span` frames.
WaveEditNode RangesPasted(int64_t position, int64_t replaced, int64_t span, uint32_t mask);

}  // namespace wave_steps

}  // namespace brevasco
