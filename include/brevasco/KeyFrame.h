#pragma once

#include <cstdint>
#include <vector>

namespace brevasco {

inline constexpr float KEY_FRAME_VOLUME_MAX = 4.0f;
inline constexpr float KEY_FRAME_BALANCE_MAX = 2.0f;

/// One point of a volume envelope. Between two points the gain is interpolated linearly.
struct CVolumeKeyFrame {
    int64_t cnsKeyTime = 0;     ///< 100 ns units on the owner's time line
    int64_t sampleKeyTime = 0;  ///< the same point in frames; the owner derives it, the master track ignores it
    float volume = 0.0f;        ///< linear gain, 0 to KEY_FRAME_VOLUME_MAX; 1 is unity

    bool operator==(const CVolumeKeyFrame&) const = default;
};

/// One point of a balance envelope. A value b below 1 scales the left-hand channels by b,
/// a value above 1 scales the right-hand channels by 2 - b.
struct CBalanceFrame {
    int64_t cnsKeyTime = 0;
    int64_t sampleKeyTime = 0;
    float balance = 0.0f;  ///< 0 to KEY_FRAME_BALANCE_MAX; 1 is the centre

    bool operator==(const CBalanceFrame&) const = default;
};

/// The points of an envelope in ascending order. Nothing sorts them: every edit names its index.
using VolumeKeyFrames = std::vector<CVolumeKeyFrame>;
using BalanceFrames = std::vector<CBalanceFrame>;

/// The track id that addresses the master track.
inline constexpr int32_t BV_MASTER_TRACK_ID = 99999;

/// Values of MasterKeyFrameMode::nMode. Under any other value both envelopes apply.
enum : uint32_t {
    KEY_FRAME_MODE_ENVELOPES = 0,
    KEY_FRAME_MODE_CONSTANT_BALANCE = 2,  ///< fBalance replaces the balance envelope
    KEY_FRAME_MODE_CONSTANT_VOLUME = 3,   ///< fVolume replaces the volume envelope
    KEY_FRAME_MODE_IDLE = 4,              ///< neither volume nor balance is applied
    KEY_FRAME_MODE_RECORD_BALANCE = 6,    ///< as CONSTANT_BALANCE, while the host writes balance key frames
    KEY_FRAME_MODE_RECORD_VOLUME = 7,     ///< as CONSTANT_VOLUME, while the host writes volume key frames
};

/// Lets a mixer control stand in for an envelope of a track or of the master track.
struct MasterKeyFrameMode {
    uint32_t nTrackId = 0;
    uint32_t nMode = KEY_FRAME_MODE_ENVELOPES;
    float fVolume = 1.0f;
    float fBalance = 1.0f;
    uint32_t nReserved = 0;  ///< the step of the key-frame backup command; otherwise 0
};

}  // namespace brevasco
