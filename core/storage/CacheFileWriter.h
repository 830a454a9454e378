#pragma once

#include "core/storage/VirtualWavData.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace brevasco {

/// Cache files are named "~RQ_..." or, when effects and smoothing write them, "~RQ_EFFECT_...".
enum class CacheFileKind { Plain, Effect };

/// Writes a one-channel cache file together with its peak file, and removes both unless committed.
///
///     CacheFileWriter out(folder, channel);
///     out.Write(samples, count);                 // as often as needed
///     CVirtualWavData segment;
///     if (HRESULT hr = out.Finish(channel, segment); FAILED(hr))
///         return hr;
///     out.Commit();                              // once nothing else can fail
///
/// The first failure sticks: every later call returns it. Nothing is buffered, so a reader sees the
/// samples as soon as Write returns. Putting the file on the engine's cache-file list is up to the caller.
class CacheFileWriter {
public:
    /// Whether a peak file that cannot be written fails the writer. Display can do without one.
    enum class Peaks { Required, Optional };

    /// Holds no file; its status is a failure.
    CacheFileWriter();
    /// Creates the files under the next temporary name at which neither file exists, never through a symbolic
    /// link. E_INVALIDARG when there is no such name (the folder is missing), and then the path is empty.
    CacheFileWriter(const std::wstring& folder, int32_t channelCode, CacheFileKind kind = CacheFileKind::Plain,
                    Peaks peaks = Peaks::Required);
    /// What a writer under a given name does with files that already have the name or its peak file's.
    enum class Existing {
        Replace,  ///< Removes them first, never truncating them, because a waveform may have them mapped.
        Refuse,   ///< Keeps them, and the status is E_FILE_EXISTS.
    };

    /// Creates the files under a given name, never through a symbolic link.
    explicit CacheFileWriter(const std::wstring& path, Existing existing = Existing::Replace);
    CacheFileWriter(CacheFileWriter&&) noexcept;
    CacheFileWriter& operator=(CacheFileWriter&&) noexcept;
    ~CacheFileWriter();

    HRESULT GetStatus() const;
    std::wstring GetPath() const;
    int64_t GetSampleCount() const;

    HRESULT Write(const float* samples, int64_t count);
    HRESULT WriteSilence(int64_t count);
    /// Returns when the samples written so far are on the disk.
    HRESULT Flush();
    /// Completes and closes both files. May be repeated.
    HRESULT Close();
    /// Closes, and gives the segment that shows the whole file, with its peak file attached.
    HRESULT Finish(uint32_t channelTag, CVirtualWavData& segment);
    /// Keeps the files. A recording commits at the start, to keep what was written whatever happens.
    void Commit();

private:
    struct Files;
    std::unique_ptr<Files> m_files;
};

/// One CacheFileWriter per channel, written in step and kept or removed together.
class ChannelCacheWriter {
public:
    ChannelCacheWriter() = default;
    /// Channel i is named with the code i. Check GetStatus, or the result of any later call.
    ChannelCacheWriter(const std::wstring& folder, size_t channels, CacheFileKind kind = CacheFileKind::Plain);

    /// Adds a channel whose file is named in another way, and returns its status.
    HRESULT Add(CacheFileWriter writer);

    size_t GetChannelCount() const { return m_writers.size(); }
    CacheFileWriter& operator[](size_t channel) { return m_writers[channel]; }
    HRESULT GetStatus() const;
    /// The frames that every channel holds.
    int64_t GetSampleCount() const;
    std::vector<std::wstring> GetPaths() const;

    /// E_INVALIDARG when there are fewer planes than channels.
    HRESULT Write(std::span<const float* const> planes, int64_t frames);
    HRESULT Close();
    /// Gives one segment per channel, tagged with the channel's index.
    HRESULT Finish(std::vector<CVirtualWavData>& segments);
    void Commit();

private:
    std::vector<CacheFileWriter> m_writers;
};

}  // namespace brevasco
