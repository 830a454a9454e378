#pragma once

#include <brevasco/WaveFormat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brevasco {

/// A numbered value of a profile.
struct ProfileEntry {
    uint32_t id = 0;
    std::vector<uint8_t> value;
};

/// Tells the media engine what to encode. It owns all its values, so it may outlive the host's record.
struct EncodeProfile {
    static constexpr uint32_t kAudioBlockId = 3;
    static constexpr uint32_t kSpatialBlockId = 1001;

    std::wstring outputPath;
    uint32_t formatId = 0;
    uint32_t outputKind = 0;
    uint32_t profileType = 0;
    uint32_t fieldMode = 0;
    uint32_t aspectX = 0;
    uint32_t aspectY = 0;
    uint32_t profileValue = 0;
    uint32_t audioBitRate = 0;  ///< Bits per second; 0 for the encoder's choice.
    std::vector<ProfileEntry> parameters;
    std::vector<ProfileEntry> extraBlocks;
    std::wstring profileFile;  ///< Only in a file-based profile.
    /// Channels, rate and bits of the result, each 0 for the stream's own. An audio export needs it.
    std::optional<WAVEFORMATEXTENSIBLE> audioFormat;
};

}  // namespace brevasco
