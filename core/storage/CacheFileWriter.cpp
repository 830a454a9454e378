/*
 * Streams float samples into a cache file and feeds the same samples to the peak file beside it,
 * under one status that keeps the first failure. The constructors make both files, Write appends
 * to both, and Finish closes them and opens the result as a segment. Cleanup hangs on the shared
 * state's destructor, so a caller may return early at any point before Commit. The multi-channel
 * writer passes each call on to its one-channel writers and reports the failure of the lowest
 * failed channel.
 */
#include "core/storage/CacheFileWriter.h"

#include "core/FileUtil.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <utility>

namespace brevasco {

// Owned through a unique_ptr, so moving a writer hands over the duty to remove the files. The
// writer moved from holds nothing and reports E_UNEXPECTED.
struct CacheFileWriter::Files {
    std::wstring path;
    File samples;
    CPeakFile peakFile;
    Peaks peaks = Peaks::Required;
    int64_t sampleCount = 0;
    HRESULT status = S_OK;
    // Only files that this writer made are ever removed.
    bool madeSamples = false;
    bool madePeaks = false;
    bool committed = false;

    ~Files() {
        if (committed)
            return;
        if (madeSamples)
            RemoveFile(path);
        if (madePeaks)
            RemoveFile(GetPeakFileName(path));
    }

    /// Makes both files anew, never through a symbolic link. When the peak file's name is taken, the cache file is
    /// left made but closed, and the result is E_FILE_EXISTS: a stale peak file must not pass for the new one's.
    HRESULT Create() {
        status = samples.Open(path, File::Mode::CreateNew);
        madeSamples = SUCCEEDED(status);
        if (!madeSamples)
            return status;
        madePeaks = peakFile.InitNew(GetPeakFileName(path));
        // A taken name is a failure even where peak files are optional. Other peak failures go
        // through NotePeaks, which ignores them in that case.
        if (!madePeaks && peakFile.GetLastError() == E_FILE_EXISTS) {
            samples.Close();
            return status = E_FILE_EXISTS;
        }
        NotePeaks(madePeaks);
        return status;
    }

    void Note(HRESULT result) {
        if (SUCCEEDED(status))
            status = result;
    }

    void NotePeaks(bool succeeded) {
        if (!succeeded && peaks == Peaks::Required)
            Note(peakFile.GetLastError());
    }
};

// These are defaulted here and not in the header because the unique_ptr needs the complete Files
// type to destroy it.
CacheFileWriter::CacheFileWriter() = default;
CacheFileWriter::CacheFileWriter(CacheFileWriter&&) noexcept = default;
CacheFileWriter& CacheFileWriter::operator=(CacheFileWriter&&) noexcept = default;
CacheFileWriter::~CacheFileWriter() = default;

CacheFileWriter::CacheFileWriter(const std::wstring& folder, int32_t channelCode, CacheFileKind kind, Peaks peaks)
    : m_files(std::make_unique<Files>()) {
    Files& files = *m_files;
    files.peaks = peaks;
    // Another thread or process may take a free name first. A cache file whose peak file's name was taken is held
    // until a name is found, so that the search goes past it, and then removed.
    std::vector<std::wstring> passed;
    HRESULT created = E_FILE_EXISTS;
    // Only E_FILE_EXISTS leads to another try; success or any other failure ends the search with
    // that status.
    while (created == E_FILE_EXISTS &&
           MakeUniqueTempTextFileName(folder, files.path, kind == CacheFileKind::Effect, channelCode)) {
        created = files.Create();
        // The flag is cleared because files.path is about to change, and removal of this file
        // passes to the list. A name that someone else took first never sets the flag, so their
        // file is not listed.
        if (created == E_FILE_EXISTS && std::exchange(files.madeSamples, false))
            passed.push_back(files.path);
    }
    for (const auto& name : passed)
        RemoveFile(name);
    // The names ran out, so the last E_FILE_EXISTS is replaced by the code that callers are
    // promised.
    if (created == E_FILE_EXISTS)
        files.status = E_INVALIDARG;
}

CacheFileWriter::CacheFileWriter(const std::wstring& path, Existing existing) : m_files(std::make_unique<Files>()) {
    m_files->path = path;
    if (existing == Existing::Replace) {
        RemoveFile(path);
        RemoveFile(GetPeakFileName(path));
    }
    m_files->Create();
}

HRESULT CacheFileWriter::GetStatus() const {
    return m_files ? m_files->status : E_UNEXPECTED;
}

std::wstring CacheFileWriter::GetPath() const {
    return m_files ? m_files->path : std::wstring();
}

int64_t CacheFileWriter::GetSampleCount() const {
    return m_files ? m_files->sampleCount : 0;
}

HRESULT CacheFileWriter::Write(const float* samples, int64_t count) {
    // A writer without files has a failed status, so m_files is not null below this check. A count
    // of 0 is harmless even with null samples.
    if (FAILED(GetStatus()) || count == 0)
        return GetStatus();
    Files& files = *m_files;
    // A negative count must be caught before the multiplication, where it would turn into a huge
    // unsigned size. The refusal sticks like a failed write.
    files.Note(!samples || count < 0 ? E_INVALIDARG : files.samples.Write(samples, count * sizeof(float)));
    if (SUCCEEDED(files.status)) {
        files.sampleCount += count;
        files.NotePeaks(files.peakFile.AddData(samples, count));
    }
    return files.status;
}

// Writes blocks from one zeroed buffer: 150,000 samples go out as 65,536, 65,536 and 18,928. The
// loop body runs at least once, so that a count of 0 returns the status and a negative one reaches
// Write and is refused.
HRESULT CacheFileWriter::WriteSilence(int64_t count) {
    constexpr int64_t kBlockSamples = 65'536;
    const std::vector<float> zeros(std::clamp<int64_t>(count, 0, kBlockSamples));
    HRESULT hr = S_OK;
    do {
        const int64_t step = std::min(count, kBlockSamples);
        hr = Write(zeros.data(), step);
        count -= step;
    } while (count > 0 && SUCCEEDED(hr));
    return hr;
}

// Covers the samples only; the peak file is not flushed here.
HRESULT CacheFileWriter::Flush() {
    if (SUCCEEDED(GetStatus()))
        m_files->Note(m_files->samples.Flush());
    return GetStatus();
}

// Closes both files even after an earlier failure, which is still the one returned.
HRESULT CacheFileWriter::Close() {
    if (m_files) {
        m_files->Note(m_files->samples.Close());
        m_files->NotePeaks(m_files->peakFile.Close());
    }
    return GetStatus();
}

// Closing comes first because it writes the last, partial peak record, which the segment's peak
// file needs: 300 samples make two records, the second for 44 samples. The files are still removed
// later unless Commit follows.
HRESULT CacheFileWriter::Finish(uint32_t channelTag, CVirtualWavData& segment) {
    if (SUCCEEDED(Close()))
        m_files->Note(OpenCacheSegment(m_files->path, m_files->sampleCount, channelTag, segment));
    return GetStatus();
}

// Sets a flag that only the destructor reads, so it may come before the first Write, and a later
// failure does not undo it.
void CacheFileWriter::Commit() {
    if (m_files)
        m_files->committed = true;
}

ChannelCacheWriter::ChannelCacheWriter(const std::wstring& folder, size_t channels, CacheFileKind kind) {
    for (size_t channel = 0; channel < channels; ++channel)
        Add(CacheFileWriter(folder, static_cast<int32_t>(channel), kind));
}

HRESULT ChannelCacheWriter::Add(CacheFileWriter writer) {
    return m_writers.emplace_back(std::move(writer)).GetStatus();
}

HRESULT ChannelCacheWriter::GetStatus() const {
    for (const auto& writer : m_writers) {
        if (FAILED(writer.GetStatus()))
            return writer.GetStatus();
    }
    return S_OK;
}

// Channels can differ in length after a failure, so the shortest counts: 4096 and 3584 give 3584.
// Without channels the result is 0.
int64_t ChannelCacheWriter::GetSampleCount() const {
    const auto shortest = std::ranges::min_element(m_writers, {}, &CacheFileWriter::GetSampleCount);
    return shortest == m_writers.end() ? 0 : shortest->GetSampleCount();
}

std::vector<std::wstring> ChannelCacheWriter::GetPaths() const {
    std::vector<std::wstring> paths;
    for (const auto& writer : m_writers)
        paths.push_back(writer.GetPath());
    return paths;
}

// Every channel gets its call even when an earlier one failed. A missing plane is passed as null,
// which Write refuses, except when `frames` is 0; surplus planes are ignored.
HRESULT ChannelCacheWriter::Write(std::span<const float* const> planes, int64_t frames) {
    for (size_t channel = 0; channel < m_writers.size(); ++channel)
        m_writers[channel].Write(channel < planes.size() ? planes[channel] : nullptr, frames);
    return GetStatus();
}

HRESULT ChannelCacheWriter::Close() {
    for (auto& writer : m_writers)
        writer.Close();
    return GetStatus();
}

// Collects into a local vector, so `segments` is unchanged when a channel fails. The channels
// after the failed one are then not finished.
HRESULT ChannelCacheWriter::Finish(std::vector<CVirtualWavData>& segments) {
    std::vector<CVirtualWavData> finished(m_writers.size());
    for (uint32_t channel = 0; channel < m_writers.size(); ++channel) {
        if (const HRESULT hr = m_writers[channel].Finish(channel, finished[channel]); FAILED(hr))
            return hr;
    }
    segments = std::move(finished);
    return S_OK;
}

void ChannelCacheWriter::Commit() {
    for (auto& writer : m_writers)
        writer.Commit();
}

}  // namespace brevasco
