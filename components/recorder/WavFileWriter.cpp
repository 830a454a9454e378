#include "components/recorder/WavFileWriter.h"

#include "core/Numeric.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace brevasco {
namespace {

constexpr uint16_t kFormatPcm = 1;

void Put(uint8_t* at, uint32_t value, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::array<uint8_t, WavFileWriter::kHeaderBytes> Header(uint32_t channels, uint32_t rate, uint32_t bytesPerSample,
                                                        uint32_t dataBytes) {
    std::array<uint8_t, WavFileWriter::kHeaderBytes> header{};
    const uint32_t blockAlign = channels * bytesPerSample;
    std::memcpy(&header[0], "RIFF", 4);
    Put(&header[4], 36 + dataBytes, 4);
    std::memcpy(&header[8], "WAVEfmt ", 8);
    Put(&header[16], 16, 4);
    Put(&header[20], kFormatPcm, 2);
    Put(&header[22], channels, 2);
    Put(&header[24], rate, 4);
    Put(&header[28], rate * blockAlign, 4);
    Put(&header[32], blockAlign, 2);
    Put(&header[34], bytesPerSample * 8, 2);
    std::memcpy(&header[36], "data", 4);
    Put(&header[40], dataBytes, 4);
    return header;
}

}  // namespace

WavFileWriter::WavFileWriter(const std::wstring& path, uint32_t channels, uint32_t rate, uint32_t bits,
                             uint64_t dataLimit)
    : m_path(path), m_channels(channels), m_bytesPerSample(bits / 8), m_dataLimit(std::min(dataLimit, kMaxDataBytes)) {
    if (channels == 0 || channels > 8 || rate == 0 || (bits != 16 && bits != 24 && bits != 32)) {
        m_status = E_INVALIDARG;
        return;
    }
    m_status = m_file.Open(path, File::Mode::CreateNew);
    if (SUCCEEDED(m_status)) {
        const auto header = Header(channels, rate, m_bytesPerSample, 0);
        m_status = m_file.Write(header.data(), header.size());
    }
}

int64_t WavFileWriter::GetRoom() const {
    const uint64_t frameBytes = uint64_t{m_channels} * m_bytesPerSample;
    return static_cast<int64_t>(m_dataLimit / frameBytes) - m_frames;
}

HRESULT WavFileWriter::Write(std::span<const float* const> planes, int64_t frames) {
    if (FAILED(m_status))
        return m_status;
    if (frames < 0 || frames > GetRoom() || planes.size() < m_channels)
        return E_INVALIDARG;
    const double scale = std::ldexp(1.0, static_cast<int>(m_bytesPerSample * 8 - 1));
    const auto lowest = SaturatingCast<int32_t>(-scale);
    const auto highest = SaturatingCast<int32_t>(scale - 1);
    m_block.resize(static_cast<size_t>(frames) * m_channels * m_bytesPerSample);
    uint8_t* at = m_block.data();
    for (int64_t frame = 0; frame < frames; ++frame) {
        for (uint32_t channel = 0; channel < m_channels; ++channel) {
            const int32_t value =
                std::clamp(SaturatingCast<int32_t>(std::nearbyint(planes[channel][frame] * scale)), lowest, highest);
            Put(at, static_cast<uint32_t>(value), m_bytesPerSample);
            at += m_bytesPerSample;
        }
    }
    m_status = m_file.Write(m_block.data(), m_block.size());
    if (SUCCEEDED(m_status))
        m_frames += frames;
    return m_status;
}

HRESULT WavFileWriter::UpdateHeader(int64_t frames) {
    if (!m_file.IsOpen())
        return E_UNEXPECTED;
    const auto dataBytes = static_cast<uint32_t>(uint64_t(frames) * m_channels * m_bytesPerSample);
    std::array<uint8_t, 4> riffSize;
    std::array<uint8_t, 4> dataSize;
    Put(riffSize.data(), 36 + dataBytes, 4);
    Put(dataSize.data(), dataBytes, 4);
    HRESULT hr = m_file.WriteAt(4, riffSize.data(), riffSize.size());
    if (SUCCEEDED(hr))
        hr = m_file.WriteAt(40, dataSize.data(), dataSize.size());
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
    const int64_t kept = SUCCEEDED(updated) ? frames : std::min(m_headerFrames, m_frames);
    const HRESULT resized =
        m_file.Resize(static_cast<int64_t>(kHeaderBytes + uint64_t(kept) * m_channels * m_bytesPerSample));
    const HRESULT closed = m_file.Close();
    for (const HRESULT hr : {updated, resized, closed}) {
        if (FAILED(hr) && SUCCEEDED(m_status))
            m_status = hr;
    }
    return m_status;
}

}  // namespace brevasco
