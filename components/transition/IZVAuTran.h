#pragma once

#include "platform/ComponentTable.h"

#include <brevasco/Transition.h>
#include <brevasco/WaveFormat.h>

#include <cstdint>
#include <span>

namespace brevasco {

/// The overlap lengths that a transition accepts, in frames.
struct ZVAuTranRange {
    uint32_t uMaxOverlap = 0;
    uint32_t uMinOverlap = 0;
    uint32_t uReserved[4] = {};
};

/// Mixes the overlap of two clips and finds their tempos. It may be configured again at any time,
/// and locks itself because two tracks can share it. Byte counts cover all channels.
class IZVAuTran {
public:
    // The results of all operations but Process.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kFailed = 1;
    // The results of Process.
    static constexpr int32_t kEnded = 0;
    static constexpr int32_t kRunning = 1;

    static constexpr uint32_t kFrontSide = 0;  ///< The earlier clip.
    static constexpr uint32_t kBackSide = 1;   ///< The later clip.

    /// 1 to 8 float channels.
    virtual int32_t SetWaveFormat(const WAVEFORMATEXTENSIBLE& format) = 0;
    virtual int32_t GetOverlapRange(ZVAuTranRange& range) = 0;
    /// Takes any lengths and settings; fails only without a format.
    virtual int32_t SetConfig(const ZVAuTranConfig& config) = 0;

    /// The frames of a side's clip that its tempo is taken from, counted from its trim-in.
    virtual int32_t GetAnalysisRange(uint32_t side, uint32_t& offset, uint32_t& frames) = 0;
    virtual int32_t BeginAnalysis(uint32_t side) = 0;
    virtual int32_t Analyze(std::span<const float* const> planes, uint32_t bytes) = 0;
    /// A whole number from 60 to 180 beats per minute, or 0 when there is no beat.
    virtual int32_t GetTempo(uint32_t side, float& bpm) = 0;

    /// Goes to `offset` frames into the overlap and writes that to `progress`.
    virtual int32_t Start(uint32_t offset, uint32_t& progress, float firstBpm, float secondBpm) = 0;
    /// The preferred size of one step's input per clip, and of its output.
    virtual int32_t QueryBufferSize(uint32_t& inBytes, uint32_t& outBytes) = 0;
    /// The overlap's length, at least 1.
    virtual int32_t GetSegmentLength(uint32_t& frames) = 0;
    /// Mixes any whole number of frames into `out`, which must have room for as many; `outBytes` is
    /// only written. Answers kEnded with the step that ends the overlap, and with 0 bytes for bad input.
    virtual int32_t Process(std::span<const float* const> earlier, std::span<const float* const> later,
                            uint32_t inBytes, std::span<float* const> out, uint32_t& outBytes) = 0;

    virtual ~IZVAuTran() = default;
};

template <>
std::unique_ptr<IZVAuTran> MakeBuiltInComponent<IZVAuTran>();

/// Not yet configured; null when the component is missing.
inline std::unique_ptr<IZVAuTran> CreateZVAuTranInstance() {
    return CreateComponent<IZVAuTran>();
}

}  // namespace brevasco
