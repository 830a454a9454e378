/*
 * Writes planar float samples as interleaved integer PCM behind a fixed 80-byte header. The
 * constructor creates the file with a header for no frames, Write appends and counts in m_frames,
 * UpdateHeader rewrites the header in place, and Close brings file length and header into
 * agreement. The first file error stays in m_status and makes later calls of Write fail at once.
 */
#include "components/recorder/WavFileWriter.h"

#include "core/Numeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace brevasco {
namespace {

constexpr uint16_t kFormatPcm = 1;

// Stores the low byte first and drops what lies above `bytes`: 0x1234 in 2 bytes becomes 34 12.
void Put(uint8_t* at, uint64_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

/// The header of a file of `frames` frames: plain while `plainLimit` holds the data bytes, else RF64.
std::array<uint8_t, WavFileWriter::kHeaderBytes> Header(uint32_t channels, uint32_t rate, uint32_t bytesPerSample,
                                                        uint64_t frames, uint64_t plainLimit) {
    // Three 64-bit sizes and a 4-byte table length. Both forms use the same 28 bytes, so "fmt "
    // stays at offset 48 and the samples at 80 when a file turns into RF64.
    constexpr uint32_t kHeldBytes = 28;
    constexpr uint32_t kUnsized = 0xFFFF'FFFF;
    std::array<uint8_t, WavFileWriter::kHeaderBytes> header{};
    const uint32_t blockAlign = channels * bytesPerSample;
    const uint64_t dataBytes = frames * blockAlign;
    // The RIFF size leaves out the first 8 bytes. Ten stereo frames of 16 bits are 40 data bytes,
    // giving 72 + 40 = 112.
    const uint64_t riffBytes = WavFileWriter::kHeaderBytes - 8 + dataBytes;
    const bool plain = dataBytes <= plainLimit;
    std::memcpy(&header[0], plain ? "RIFF" : "RF64", 4);
    Put(&header[4], plain ? riffBytes : kUnsized, 4);
    std::memcpy(&header[8], "WAVE", 4);
    std::memcpy(&header[12], plain ? "JUNK" : "ds64", 4);
    Put(&header[16], kHeldBytes, 4);
    if (!plain) {
        Put(&header[20], riffBytes, 8);
        Put(&header[28], dataBytes, 8);
        Put(&header[36], frames, 8);
        // A table of further chunk sizes, empty, takes the last 4 bytes.
    }
    std::memcpy(&header[48], "fmt ", 4);
    Put(&header[52], 16, 4);
    Put(&header[56], kFormatPcm, 2);
    Put(&header[58], channels, 2);
    Put(&header[60], rate, 4);
    Put(&header[64], uint64_t{rate} * blockAlign, 4);
    Put(&header[68], blockAlign, 2);
    Put(&header[70], bytesPerSample * 8, 2);
    std::memcpy(&header[72], "data", 4);
    Put(&header[76], plain ? dataBytes : kUnsized, 4);
    return header;
}

}  // namespace

WavFileWriter::WavFileWriter(const std::wstring& path, uint32_t channels, uint32_t rate, uint32_t bits,
                             uint64_t plainLimit)
    : m_path(path),
      m_channels(channels),
      m_bytesPerSample(bits / 8),
      m_rate(rate),
      m_plainLimit(std::min(plainLimit, kMaxDataBytes)) {
    // Tested before the file is opened, so a refused format creates none.
    if (channels == 0 || channels > 8 || rate == 0 || (bits != 16 && bits != 24 && bits != 32)) {
        m_status = E_INVALIDARG;
        return;
    }
    m_status = m_file.Open(path, File::Mode::CreateNew);
    if (SUCCEEDED(m_status)) {
        const auto header = Header(channels, rate, m_bytesPerSample, 0, m_plainLimit);
        m_status = m_file.Write(header.data(), header.size());
    }
}

int64_t WavFileWriter::GetRoom() const {
    const uint64_t frameBytes = uint64_t{m_channels} * m_bytesPerSample;
    // Keeps header plus data within a signed 64-bit file size.
    constexpr auto kMostBytes = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) - kHeaderBytes;
    return static_cast<int64_t>(kMostBytes / frameBytes) - m_frames;
}

HRESULT WavFileWriter::Write(std::span<const float* const> planes, int64_t frames) {
    if (FAILED(m_status))
        return m_status;
    // Comes before the buffer size is computed. A refusal here is not kept in m_status, so a later
    // valid call can still succeed.
    if (frames < 0 || frames > GetRoom() || planes.size() < m_channels)
        return E_INVALIDARG;
    // For 16 bits the scale is 32768 and the range -32768 to 32767: 0.5 becomes 16384, while 1.0
    // would be 32768 and is limited to 32767.
    const double scale = std::ldexp(1.0, static_cast<int>(m_bytesPerSample * 8 - 1));
    const auto lowest = SaturatingCast<int32_t>(-scale);
    const auto highest = SaturatingCast<int32_t>(scale - 1);
    m_block.resize(static_cast<size_t>(frames) * m_channels * m_bytesPerSample);
    uint8_t* at = m_block.data();
    for (int64_t frame = 0; frame < frames; ++frame) {
        for (uint32_t channel = 0; channel < m_channels; ++channel) {
            const int32_t value =
                std::clamp(SaturatingCast<int32_t>(std::nearbyint(planes[channel][frame] * scale)), lowest, highest);
            // The cast keeps the two's complement bits, so -1 in 24 bits is stored as FF FF FF.
            Put(at, static_cast<uint32_t>(value), m_bytesPerSample);
            at += m_bytesPerSample;
        }
    }
    m_status = m_file.Write(m_block.data(), m_block.size());
    // After a failed write the count stays put; whatever part reached the file lies beyond it, and
    // Close cuts it off.
    if (SUCCEEDED(m_status))
        m_frames += frames;
    return m_status;
}

// Takes `frames` as given, without comparing it to m_frames; the caller must pass a count that is
// not negative.
HRESULT WavFileWriter::UpdateHeader(int64_t frames) {
    if (!m_file.IsOpen())
        return E_UNEXPECTED;
    const auto header = Header(m_channels, m_rate, m_bytesPerSample, static_cast<uint64_t>(frames), m_plainLimit);
    const HRESULT hr = m_file.WriteAt(0, header.data(), header.size());
    if (SUCCEEDED(hr))
        m_headerFrames = frames;
    else if (SUCCEEDED(m_status))
        m_status = hr;
    return hr;
}

HRESULT WavFileWriter::Close(int64_t frames) {
    if (!m_file.IsOpen())
        return m_status;
    frames = std::clamp<int64_t>(frames, 0, m_frames);
    const HRESULT updated = UpdateHeader(frames);
    // If the header cannot be rewritten, the length follows the old one: with 1000 frames written
    // and 800 in the header, the file is cut to 800.
    const int64_t kept = SUCCEEDED(updated) ? frames : std::min(m_headerFrames, m_frames);
    const HRESULT resized =
        m_file.Resize(static_cast<int64_t>(kHeaderBytes + uint64_t(kept) * m_channels * m_bytesPerSample));
    const HRESULT closed = m_file.Close();
    // All three steps have run by now, whichever failed. An error from before Close takes
    // precedence, then the earliest of these.
    for (const HRESULT hr : {updated, resized, closed}) {
        if (FAILED(hr) && SUCCEEDED(m_status))
            m_status = hr;
    }
    return m_status;
}

}  // namespace brevasco
