/// The records of spectral editing: the host's selection on the spectrogram, the edit to apply to it,
/// and a copied block of region data.
#pragma once

#include <brevasco/Types.h>
#include <brevasco/WaveFormat.h>

#include <cstdint>
#include <vector>

namespace brevasco {

class CVirtualWavList;

/// One selection on the spectrogram of the current waveform, shared by the host and the engine.
///
/// The view mask has `nWidth` x `nHeight` bytes, row-major, row 0 at the top (the highest frequency); 255
/// marks a cell. Its columns span the samples `llViewStart` to `llViewEnd`, its rows all frequencies.
/// Sample positions are frames of the waveform.
struct SpectralMaskRecord {
    uint8_t* pMask = nullptr;  ///< The view mask, or null for a band from `nTop` to `nBottom`.
    int32_t nWidth = 0;
    int32_t nHeight = 0;
    /// Bounding box of the marked pixels, written by a point selection; -1 when nothing is marked.
    int32_t nLeft = -1;
    int32_t nRight = -1;
    int32_t nTop = -1;
    int32_t nBottom = -1;
    int32_t nEngineParam = 0;    ///< The tolerance of a point selection in dB; 12 when not positive.
    int32_t nClickRow = 0;       ///< Pixel row of a point selection; becomes height - row.
    uint8_t bExtraAnalysis = 0;  ///< Non-zero: a point selection also takes the harmonics of what it finds.
    int32_t nChannel = 0;        ///< The channel index a point selection reads.
    int64_t llClickPosition = 0;
    int32_t nReserved = 0;
    int32_t nCacheId = -1;  ///< Cache resource id of the history step; negative for none.
    int64_t llReserved = 0;
    int64_t llViewStart = 0;
    int64_t llViewEnd = 0;
    int64_t llTailLength = 0;       ///< Silence appended after the rendered range.
    int64_t llSelectionLength = 0;  ///< Frames of a copied selection.
    int64_t llFoundStart = -1;      ///< Cells found by a point selection; the first sample of a render.
    int64_t llFoundEnd = -1;
    int64_t llEditStart = 0;  ///< The block being edited, both ends included.
    int64_t llEditEnd = 0;
    /// A pasted region: its region data, one sample list per channel (starting at the copy's first sample),
    /// and beside them the data's size, the data columns and the source samples of the copy, and its format.
    uint8_t* pReferenceData = nullptr;
    CVirtualWavList* pReferences[kMaxChannels] = {};
    int32_t nCopyMode = 0;  ///< 1 when a single channel was copied, so that every channel pastes reference 0.
    int32_t nReserved2 = 0;
    uint32_t nReferenceWidth = 0;
    uint32_t nReferenceHeight = 0;
    int32_t nReferenceFirstColumn = 0;
    int32_t nReferenceLastColumn = 0;
    int64_t llReferenceFirst = 0;
    int64_t llReferenceLast = 0;
    WAVEFORMATEXTENSIBLE referenceFormat = {};
};

/// The edit applied to the cells of a selection.
struct SpectralEditParams {
    int32_t nSwitch = 0;  ///< 1: a repair takes its surroundings from the columns beside the selection.
    int32_t nLevel = 2;   ///< Repair strength, 1 to 3.
    /// 0 repair, 1, 2 and 5 keep the selection alone, 3 silence it, 4 scale it by `fAmount`, 6 paste the copy.
    int32_t nKind = 0;
    float fAmount = 1.0f;  ///< 0 to 2.
};

/// A copied block of region data: `nWidth` x `nHeight` bytes.
struct SpectralRegionData {
    uint32_t nWidth = 0;
    uint32_t nHeight = 0;
    std::vector<uint8_t> data;
};

}  // namespace brevasco
