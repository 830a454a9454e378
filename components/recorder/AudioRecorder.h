#pragma once

#include "components/recorder/IZVAudioRecorderMgr.h"
#include "components/recorder/WavFileWriter.h"

#include <cstdint>
#include <memory>

namespace brevasco {

struct RecorderSettings {
    /// Data bytes past which a WAV file goes on as RF64.
    uint64_t wavPlainLimit = WavFileWriter::kMaxDataBytes;
    /// How long the disk may fall behind the device before frames would be lost, and the capture ends instead.
    uint32_t bufferSeconds = 10;
};

/// The built-in recorder, capturing from the input component of the table (IAudioInput).
std::unique_ptr<IZVAudioRecorderMgr> MakeAudioRecorder(const RecorderSettings& settings = {});

}  // namespace brevasco
