#pragma once

#include "platform/File.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brevasco {

/// Writes a WAV file of integer PCM in its simplest form: a 44-byte header and the data chunk, nothing else, so
/// that it can be lengthened in place later. The header's sizes are only as new as the last UpdateHeader.
class WavFileWriter {
public:
    /// The most data bytes whose sizes the header can hold.
    static constexpr uint64_t kMaxDataBytes = 0xFFFF'FFFFull - 36;
    static constexpr size_t kHeaderBytes = 44;

    /// Creates the file, which must not exist yet, with 16, 24 or 32 bits. Check GetStatus.
    WavFileWriter(const std::wstring& path, uint32_t channels, uint32_t rate, uint32_t bits,
                  uint64_t dataLimit = kMaxDataBytes);
    WavFileWriter(WavFileWriter&&) noexcept = default;
    WavFileWriter& operator=(WavFileWriter&&) noexcept = default;

    HRESULT GetStatus() const { return m_status; }
    int64_t GetFrames() const { return m_frames; }
    /// The frames that still fit under the limit.
    int64_t GetRoom() const;

    /// Appends frames from one plane per channel, limited to full scale. Fails, writing nothing, past the limit.
    HRESULT Write(std::span<const float* const> planes, int64_t frames);
    /// Writes the sizes of `frames` frames into the header.
    HRESULT UpdateHeader(int64_t frames);
    /// Makes the file hold `frames` frames at most, with a header that says so when it can still be written, and
    /// closes it. What the header said last is what the file keeps when it cannot.
    HRESULT Close(int64_t frames);

private:
    File m_file;
    std::wstring m_path;
    uint32_t m_channels;
    uint32_t m_bytesPerSample;
    uint64_t m_dataLimit;
    int64_t m_frames = 0;
    int64_t m_headerFrames = 0;  // as the header says
    HRESULT m_status = S_OK;
    std::vector<uint8_t> m_block;
};

}  // namespace brevasco
