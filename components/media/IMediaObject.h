#pragma once

#include <brevasco/Result.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "components/media/VideoPictures.h"

namespace brevasco {

/// The questions that a media object answers. The answer is a `uint32_t` unless stated.
enum MediaInfoType : uint32_t {
    MO_INFOTYPE_MEDIASUBTYPE = 1,
    MO_INFOTYPE_VIDEOSUBTYPE = 2,  ///< 0 without video; cover art is not video.
    MO_INFOTYPE_AUDIOSUBTYPE = 3,
    MO_INFOTYPE_VIDEO_WIDTH = 4,
    MO_INFOTYPE_VIDEO_HEIGHT = 5,
    MO_INFOTYPE_DURATION = 7,  ///< `int64_t`, 100 ns units.
    MO_INFOTYPE_VBITRATE = 16,
    MO_INFOTYPE_FRAME_RATE = 18,  ///< `float`
    MO_INFOTYPE_ASPECT_X = 21,
    MO_INFOTYPE_ASPECT_Y = 22,
    MO_INFOTYPE_ABITRATE = 4098,
    MO_INFOTYPE_CHANNEL_MASK = 4099,
    MO_INFOTYPE_WAVEFORMAT = 4100,  ///< `WAVEFORMATEX`
    MO_INFOTYPE_VIDEO_ROTATION = 0x5003,
    MO_INFOTYPE_360_METADATA = 0x7003,  ///< 64 opaque bytes; only a fallback for `MO_INFOTYPE_IS_360_VIDEO`.
    MO_INFOTYPE_IS_360_VIDEO = 0x7004,  ///< Also set, into a file named by the path plus ".360".
    MO_INFOTYPE_IS_SPATAIL_AUDIO = 0x7008,
    MO_INFOTYPE_SPATAIL_AUDIO_INFO = 0x7009,  ///< `SpatialAudioInfo`, left as it is for ordinary audio.
};

/// Answers questions about the media file that it loaded last. One thread at a time.
class IMediaObject {
public:
    virtual ~IMediaObject() = default;

    /// Fails for anything but a readable file with audio or video; no file is loaded then.
    virtual HRESULT Load(const std::wstring& path) = 0;

    /// Fails, leaving `out` alone, when the file has no such value or `size` is not the answer's size.
    virtual HRESULT GetMediaInfoEx(MediaInfoType type, void* out, size_t size) = 0;

    /// The text of a tag such as "title", "artist" or "composer" (any case): the container's, else the audio
    /// stream's. Fails, leaving `value` alone, when the file has no such tag.
    virtual HRESULT GetMetadata(std::string_view key, std::wstring& value) = 0;

    /// Only `MO_INFOTYPE_IS_360_VIDEO` can be set. The media file itself is never written.
    virtual HRESULT SetMediaInfoEx(MediaInfoType type, const void* value, size_t size) = 0;

    /// The first picture, scaled to width x height. Fails without video.
    virtual HRESULT GetFrame(uint32_t width, uint32_t height, Picture& picture) = 0;

    template <typename T>
    HRESULT GetInfo(MediaInfoType type, T& out) {
        return GetMediaInfoEx(type, &out, sizeof out);
    }
};

template <class Interface>
std::unique_ptr<Interface> MakeBuiltInComponent();
/// Reads files through the codec libraries.
template <>
std::unique_ptr<IMediaObject> MakeBuiltInComponent<IMediaObject>();

}  // namespace brevasco
