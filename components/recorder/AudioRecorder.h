#pragma once

#include "components/recorder/IZVAudioRecorderMgr.h"
#include "components/recorder/WavFileWriter.h"

#include <cstdint>
#include <memory>

namespace brevasco {

struct RecorderSettings {
    /// Data bytes at which a WAV file is full and the capture ends.
    uint64_t wavDataLimit = WavFileWriter::kMaxDataBytes;
    /// How long the disk may fall behind the device before frames would be lost, and the capture ends instead.
    uint32_t bufferSeconds = 10;
};

/// The built-in recorder, capturing from the input component of the table (IAudioInput).
std::unique_ptr<IZVAudioRecorderMgr> MakeAudioRecorder(const RecorderSettings& settings = {});

}  // namespace brevasco
