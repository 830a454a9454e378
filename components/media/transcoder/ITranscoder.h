#pragma once

#include <brevasco/MediaInfo.h>
#include <brevasco/Result.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "components/media/MediaMessage.h"
#include "components/media/encoding/EncodeProfile.h"

namespace brevasco {

/// Writes decoded channel i into the cache file named for bit 1 << i, with its peak file.
class IChannelDumper {
public:
    virtual ~IChannelDumper() = default;

    /// `channelBit` is one of the bits 1 to 0x80. Not during a run.
    virtual HRESULT SetFileNameEx(const std::wstring& path, uint32_t channelBit) = 0;
    /// Valid from the start of a run, and still after it.
    virtual HRESULT GetOutputFormat(DumpOutputFormat& format) const = 0;
    /// The decode's place in the source, in 100 ns units. Any thread.
    virtual int64_t GetLastSampleTime() const = 0;

    /// The transcoder's side: `Begin`, any number of `Receive`, then `End`, which keeps the files or removes them.
    /// A full disk is E_OUTOFMEMORY.
    virtual HRESULT Begin(const DumpOutputFormat& format) = 0;
    virtual HRESULT Receive(std::span<const float* const> planes, size_t frames, int64_t sourceTime) = 0;
    virtual HRESULT End(bool keep) = 0;
};

/// Decodes the first audio stream of a file, at its own rate, into a dumper.
class ITranscoder {
public:
    /// Stops a run and waits for its end.
    virtual ~ITranscoder() = default;

    virtual HRESULT SetInputFileInfoEx(const std::wstring& path) = 0;
    virtual HRESULT SetEncodeProfile(const EncodeProfile& profile) = 0;
    /// Null removes the dumper.
    virtual HRESULT SetDumper(std::shared_ptr<IChannelDumper> dumper) = 0;
    /// The handler is called on the decoding thread.
    virtual HRESULT SetMessageHandler(MediaMessageHandler handler) = 0;

    /// Starts decoding the frames from `start` up to, but not including, `end` (100 ns units) and returns at once.
    /// An end of 0, or at or past the duration, is the end of the file.
    virtual HRESULT MakeMovie(int64_t start, int64_t end) = 0;
    /// Asks a run to end. Any thread, any time; does not wait.
    virtual HRESULT Stop() = 0;
};

template <class Interface>
std::unique_ptr<Interface> MakeBuiltInComponent();
/// Writes cache files through `CacheFileWriter`.
template <>
std::unique_ptr<IChannelDumper> MakeBuiltInComponent<IChannelDumper>();
/// Decodes through the codec libraries, on a thread of its own.
template <>
std::unique_ptr<ITranscoder> MakeBuiltInComponent<ITranscoder>();

}  // namespace brevasco
