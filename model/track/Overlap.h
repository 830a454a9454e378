/// The overlap of two neighbouring clips. The front clip is the earlier one, the end clip the later one.
#pragma once

#include <brevasco/Transition.h>

#include <cstdint>
#include <memory>

namespace brevasco {

class CWaveFormObj;
class IZVAuTran;

using TransitionPtr = std::shared_ptr<IZVAuTran>;

/// The engine's own results beside those of the transition component.
inline constexpr int32_t kTransitionNoBuffers = 2;
inline constexpr int32_t kTransitionIncomplete = 6;  // a clip or the instance is missing

/// A copy of one overlap, as the edits keep it. Its clips are not counted references.
struct OverlapRecord {
    int32_t nTrackId = -1;
    int32_t nOverlapId = -1;
    CWaveFormObj* pFrontObj = nullptr;
    CWaveFormObj* pEndObj = nullptr;
    TransitionPtr spTransition;
    AuTranConfig config;

    bool Exists() const { return nOverlapId != -1; }
};

/// The overlaps at the two ends of one clip.
struct OverlapInfoPair {
    OverlapRecord front;
    OverlapRecord end;
};

/// An entry of a track's overlap map. Its clips are not counted references.
struct OverlapTrackInfo {
    CWaveFormObj* pFrontObj = nullptr;
    CWaveFormObj* pEndObj = nullptr;
    TransitionPtr spTransition;
    AuTranConfig config;

    // The state of rendering. Lengths are frames at nRate.
    bool bStarted = false;
    bool bLastReset = false;
    bool bSegmentLengthKnown = false;
    uint32_t nProgress = 0;      // how far the instance has come, which is ahead of the caller
    int64_t llNextOffset = 0;    // the offset that continues the last call
    int32_t nFrontOffset = 0;    // where the overlap starts within the front clip
    int32_t nOverlapLength = 0;  // 0 or less: the clips do not overlap any more
    uint32_t nRate = 0;
};

/// The overlap of two clips as they lie now, in frames at `rate`, with the settings that the component needs.
ZVAuTranConfig MakeSegmentConfig(const CWaveFormObj& front, const CWaveFormObj& end, const TransitionSetting& setting,
                                 uint32_t rate);

}  // namespace brevasco
