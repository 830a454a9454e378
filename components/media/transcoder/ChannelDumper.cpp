/*
 * Writes each channel of decoded audio into a cache file of its own and keeps the files only as a
 * complete set. Names are set ahead by channel bit; Begin opens one writer per channel of the
 * format, Receive appends a block to each, and End commits them all or drops them. The first write
 * failure of a run is remembered, so that End cannot commit after it. Begin and End take the lock;
 * Receive goes without it and must run between them on the same thread.
 */
#include "components/media/transcoder/ITranscoder.h"

#include <brevasco/Types.h>

#include "core/storage/CacheFileWriter.h"
#include "platform/ComponentTable.h"

#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <optional>
#include <vector>

namespace brevasco {
namespace {

class ChannelDumper final : public IChannelDumper {
public:
    HRESULT SetFileNameEx(const std::wstring& path, uint32_t channelBit) override {
        if (path.empty() || channelBit == 0 || channelBit > 0x80 || !std::has_single_bit(channelBit))
            return E_INVALIDARG;
        const std::lock_guard guard(m_lock);
        if (m_running)
            return E_UNEXPECTED;
        // The bit's position is the channel's index: 0x04 has two trailing zeros and names channel
        // 2. Names outlast a run, so the next Begin uses them again unless they are replaced.
        m_names[std::countr_zero(channelBit)] = path;
        return S_OK;
    }

    HRESULT GetOutputFormat(DumpOutputFormat& format) const override {
        const std::lock_guard guard(m_lock);
        if (!m_format)
            return E_FAIL;
        format = *m_format;
        return S_OK;
    }

    int64_t GetLastSampleTime() const override { return m_lastSampleTime.load(); }

    HRESULT Begin(const DumpOutputFormat& format) override {
        const std::lock_guard guard(m_lock);
        if (m_running || format.nChannels == 0 || format.nChannels > kMaxChannels)
            return E_INVALIDARG;
        m_format = format;
        m_lastSampleTime = 0;
        m_writers.clear();
        m_status = S_OK;
        for (size_t i = 0; i < format.nChannels; ++i) {
            // Each channel of the format needs a name. One gap drops the writers opened so far,
            // and the running flag stays down.
            if (m_names[i].empty()) {
                m_writers.clear();
                return E_INVALIDARG;
            }
            m_writers.emplace_back(m_names[i]);
            if (const HRESULT status = m_writers.back().GetStatus(); FAILED(status)) {
                m_writers.clear();
                return status;
            }
        }
        m_running = true;
        return S_OK;
    }

    HRESULT Receive(std::span<const float* const> planes, size_t frames, int64_t sourceTime) override {
        if (!m_running || planes.size() < m_writers.size())
            return E_UNEXPECTED;
        // A failure sticks: later calls write nothing and return the same error until the next
        // Begin resets it.
        for (size_t i = 0; i < m_writers.size() && SUCCEEDED(m_status); ++i)
            m_status = m_writers[i].Write(planes[i], static_cast<int64_t>(frames));
        m_lastSampleTime = sourceTime;
        return m_status;
    }

    HRESULT End(bool keep) override {
        const std::lock_guard guard(m_lock);
        if (!m_running)
            return E_UNEXPECTED;
        m_running = false;
        HRESULT status = m_status;
        if (keep && SUCCEEDED(status)) {
            // Each writer is closed even after one has failed, and the first failure is the one
            // reported. Commits wait for the last close, so a late error still leaves no file of
            // the set behind.
            for (CacheFileWriter& writer : m_writers)
                if (const HRESULT closed = writer.Close(); SUCCEEDED(status) && FAILED(closed))
                    status = closed;
            if (SUCCEEDED(status))
                for (CacheFileWriter& writer : m_writers)
                    writer.Commit();
        }
        m_writers.clear();  // removes the files that were not committed
        return keep ? status : S_OK;
    }

private:
    mutable std::mutex m_lock;  // innermost; guards the names, the format and the running flag
    std::array<std::wstring, kMaxChannels> m_names;
    std::optional<DumpOutputFormat> m_format;
    bool m_running = false;
    // Used by the transcoder's thread alone between Begin and End.
    std::vector<CacheFileWriter> m_writers;
    HRESULT m_status = S_OK;
    // Atomic, because GetLastSampleTime reads it without the lock.
    std::atomic<int64_t> m_lastSampleTime = 0;
};

}  // namespace

template <>
std::unique_ptr<IChannelDumper> MakeBuiltInComponent<IChannelDumper>() {
    return std::make_unique<ChannelDumper>();
}

}  // namespace brevasco
