#pragma once

#include "platform/File.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace brevasco {

/// Writes a WAV file of integer PCM in a simple form that can be lengthened in place later: the RIFF header, a
/// chunk of 28 bytes held for 64-bit sizes ("JUNK"), the "fmt " chunk and the data chunk, nothing else. Once the
/// data outgrows what the 32-bit sizes can say, the file becomes RF64: the held chunk turns into "ds64" with the
/// 64-bit sizes, and the 32-bit ones read 0xFFFFFFFF. The header's sizes are only as new as the last UpdateHeader.
class WavFileWriter {
public:
    static constexpr size_t kHeaderBytes = 80;
    /// The most data bytes whose sizes a plain WAV header can hold.
    static constexpr uint64_t kMaxDataBytes = 0xFFFF'FFFFull - (kHeaderBytes - 8);

    /// Creates the file, which must not exist yet, with 16, 24 or 32 bits. Check GetStatus. Past `plainLimit`
    /// data bytes the header is RF64.
    WavFileWriter(const std::wstring& path, uint32_t channels, uint32_t rate, uint32_t bits,
                  uint64_t plainLimit = kMaxDataBytes);
    WavFileWriter(WavFileWriter&&) noexcept = default;
    WavFileWriter& operator=(WavFileWriter&&) noexcept = default;

    HRESULT GetStatus() const { return m_status; }
    int64_t GetFrames() const { return m_frames; }
    /// The frames that still fit in the 64-bit sizes.
    int64_t GetRoom() const;

    /// Appends frames from one plane per channel, limited to full scale. Fails, writing nothing, past the room.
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
    uint32_t m_rate;
    uint64_t m_plainLimit;
    int64_t m_frames = 0;
    int64_t m_headerFrames = 0;  // as the header says
    HRESULT m_status = S_OK;
    std::vector<uint8_t> m_block;
};

}  // namespace brevasco
