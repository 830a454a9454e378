/*
 * Serves the samples of one cache file, either from a copy of the whole file in memory or through
 * a mapped window that moves with the reads. OpenStorage chooses by file size and free places, and
 * CopyBytes then reads from m_memory when it is set and otherwise from m_window. Both sample
 * readers go through CopyFloats, which turns whatever could not be read into zeros, so they report
 * no read error. OpenStorage, CopyBytes and CopyFloats take no lock: once the object is shared,
 * their caller has to hold m_dataLock.
 */
#include "core/storage/WavData.h"

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/storage/FileWindow.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

namespace brevasco {
namespace {

// Atomic because each CWavData has a mutex of its own, so none of them guards this count.
std::atomic<int32_t> g_filesInMemory = 0;

/// A new window leaves room on both sides of the offset, since playback runs in either direction.
uint64_t WindowStartFor(uint64_t offset) {
    constexpr uint64_t kAlignment = FileWindow::kWindowBytes / 2;
    constexpr uint64_t kLead = kAlignment / 2;
    // The offset lands between a quarter and three quarters of the window. With a window of 4
    // units the alignment is 2 and the lead 1: offset 4 gives 5 / 2 * 2 - 2 = 2, and offset 5
    // gives 4. Offsets below 2 start at 0, which also keeps the subtraction from wrapping.
    return offset < kAlignment ? 0 : (offset + kLead) / kAlignment * kAlignment - kAlignment;
}

}  // namespace

/// A whole file in memory. It occupies one of the process's few places for as long as it lives.
class CWavData::MemoryImage {
public:
    /// Null when every place is taken.
    static std::unique_ptr<MemoryImage> Reserve() {
        auto image = std::make_unique<MemoryImage>();
        // Construction has already taken a number, and a refused image gives it back in its
        // destructor. With 21 images alive the next one gets 22, is destroyed, and the count
        // returns to 21.
        return image->m_place <= kMaxInMemoryFiles ? std::move(image) : nullptr;
    }

    ~MemoryImage() { --g_filesInMemory; }

    HRESULT Load(const std::wstring& path, uint64_t size) {
        File file;
        if (const HRESULT hr = file.Open(path, File::Mode::Read); FAILED(hr))
            return hr;
        m_bytes.reset(new (std::nothrow) std::byte[size]);
        if (!m_bytes)
            return E_OUTOFMEMORY;
        const int64_t read = file.ReadAt(0, m_bytes.get(), size);
        // A short read still succeeds: only the bytes that arrived count, and CopyFloats fills the
        // rest with zeros.
        m_size = std::max<int64_t>(read, 0);
        return read < 0 ? E_FAIL : S_OK;
    }

    std::span<const std::byte> From(uint64_t offset) const {
        return std::span<const std::byte>(m_bytes.get(), m_size).subspan(std::min(offset, m_size));
    }

private:
    const int32_t m_place = ++g_filesInMemory;
    std::unique_ptr<std::byte[]> m_bytes;
    uint64_t m_size = 0;
};

CWavData::CWavData(const std::wstring& path, int64_t sampleCount, int32_t channels)
    : m_path(path), m_channels(channels), m_sampleCount(sampleCount) {
    if (sampleCount < 0 || channels < 1)
        throw E_FAIL;
    if (const HRESULT hr = OpenStorage(false); FAILED(hr))
        throw hr;
}

CWavData::CWavData(const std::wstring& path, int descriptor, int64_t sampleCount, int32_t channels,
                   bool tolerateFailure)
    : m_path(path),
      m_channels(channels),
      m_sampleCount(sampleCount),
      m_window(std::make_unique<FileWindow>(path, File::Adopt(descriptor))) {
    if (sampleCount < 0 || channels < 1 || (!m_window->HoldsDescriptor() && !tolerateFailure))
        throw E_FAIL;
    if (m_window->HoldsDescriptor())
        m_window->Measure();
}

// Defined here because unique_ptr needs the complete MemoryImage to delete it, and the header only
// declares that class.
CWavData::~CWavData() = default;

HRESULT CWavData::Open(const std::wstring& path, int64_t sampleCount, int32_t channels,
                       std::shared_ptr<CWavData>& data) {
    try {
        data = std::make_shared<CWavData>(path, sampleCount, channels);
        return S_OK;
    } catch (HRESULT failure) {
        return failure;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

/// A failure keeps the window, so that a recording whose file has lost its name stays readable.
HRESULT CWavData::OpenStorage(bool acceptLonger) {
    // Gives up its own place first, so that a reload can take it again when all others are
    // occupied.
    m_memory.reset();
    const uint64_t size = GetFileSize64(m_path);
    auto memory = size <= kMaxInMemoryBytes ? MemoryImage::Reserve() : nullptr;
    // Made for a file in memory too, since Reopen drops the memory and relies on m_window being
    // there.
    auto window = std::make_unique<FileWindow>(m_path);
    if (memory) {
        const auto frames = static_cast<int64_t>(size / FrameBytes());
        // For 100 mono frames, 402 bytes fail the exact test but pass with `acceptLonger`, and 396
        // bytes fail both. A file read through the window is not compared.
        if (acceptLonger ? frames < m_sampleCount : frames != m_sampleCount || size % FrameBytes() != 0) {
            DebugLogA("Open cache file fail, size doesn't match.");
            return E_FAIL;
        }
    }
    if (const HRESULT hr = memory ? memory->Load(m_path, size) : window->Measure(); FAILED(hr))
        return hr;
    m_memory = std::move(memory);
    m_window = std::move(window);
    return S_OK;
}

/// Gives the number of bytes that could be copied.
uint64_t CWavData::CopyBytes(uint64_t offset, uint64_t count, char* out) {
    uint64_t done = 0;
    while (done < count) {
        const uint64_t at = offset + done;
        const auto bytes = m_memory ? m_memory->From(at) : m_window->MapView(at, WindowStartFor(at));
        if (bytes.empty())
            break;
        const uint64_t step = std::min<uint64_t>(bytes.size(), count - done);
        std::memcpy(out + done, bytes.data(), step);
        done += step;
    }
    return done;
}

/// Fills `count` floats from the start of a frame on.
void CWavData::CopyFloats(int64_t frame, uint64_t count, float* out) {
    uint64_t copied = 0;
    // A negative frame becomes a huge unsigned number and fails this test, as does a frame whose
    // byte offset would overflow.
    if (static_cast<uint64_t>(frame) <= std::numeric_limits<int64_t>::max() / FrameBytes())
        copied = CopyBytes(frame * FrameBytes(), count * sizeof(float), reinterpret_cast<char*>(out)) / sizeof(float);
    std::fill(out + copied, out + count, 0.0f);
}

float CWavData::GetSample(int64_t index, uint32_t) {
    std::lock_guard lock(m_dataLock);
    float sample = 0.0f;
    if (index >= 0 && index < m_sampleCount)
        CopyFloats(index, 1, &sample);
    return sample;
}

void CWavData::ReadSamples(int64_t start, int64_t count, float* out) {
    if (!out || count <= 0)
        return;
    // The frames before the file, at most `count`: start -3 and count 10 give 3 frames of zeros,
    // then 7 from frame 0.
    const int64_t beforeFile = start < 0 ? -std::max(start, -count) : 0;
    out = std::fill_n(out, beforeFile * m_channels, 0.0f);
    std::lock_guard lock(m_dataLock);
    CopyFloats(start + beforeFile, (count - beforeFile) * m_channels, out);
}

bool CWavData::Reopen(int64_t sampleCount, bool byPath) {
    if (sampleCount < 0)
        return false;
    {
        std::lock_guard lock(m_peakLock);
        if (m_peakFile)
            m_peakFile->Init(GetPeakFileName(m_path), CPeakFile::kRead, false);
    }
    std::lock_guard lock(m_dataLock);
    // OpenStorage compares the file with this count, so it has to be set first.
    m_sampleCount = sampleCount;
    if (byPath && SUCCEEDED(OpenStorage(true)))
        return true;
    m_memory.reset();
    m_window->Measure();
    return !byPath;
}

bool CWavData::AttachPeakFile(const std::wstring& peakPath) {
    try {
        auto peakFile = std::make_unique<CPeakFile>(peakPath, CPeakFile::kRead);
        std::lock_guard lock(m_peakLock);
        // The replaced peak file is destroyed after the lock is released, because `lock` is
        // declared later than `peakFile`.
        m_peakFile.swap(peakFile);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CWavData::DetachPeakFile() {
    std::lock_guard lock(m_peakLock);
    m_peakFile.reset();
    return true;
}

bool CWavData::QueryPeakFile(int64_t first, int64_t last, PeakValue& peak, int64_t& minPosition, int64_t& maxPosition) {
    std::lock_guard lock(m_peakLock);
    return m_peakFile && m_peakFile->GetPeakWithPos(first, last, peak, minPosition, maxPosition);
}

int64_t CWavData::GetSampleCount() const {
    std::lock_guard lock(m_dataLock);
    return m_sampleCount;
}

bool CWavData::IsInMemory() const {
    std::lock_guard lock(m_dataLock);
    return m_memory != nullptr;
}

TempSrcData CWavData::GetSource() const {
    std::lock_guard lock(m_dataLock);
    return m_source;
}

void CWavData::SetReferSrc(const std::wstring& path) {
    std::lock_guard lock(m_dataLock);
    m_source.referSrc = path;
}

void CWavData::SetReferSrcChannelIndex(int32_t index) {
    std::lock_guard lock(m_dataLock);
    m_source.channelIndex = index;
}

void CWavData::SetReferSrcRange(int64_t start, int64_t end) {
    std::lock_guard lock(m_dataLock);
    m_source.rangeStart = start;
    m_source.rangeEnd = end;
}

}  // namespace brevasco
