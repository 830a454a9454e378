/// Pictures of video files: single frames, JPEG files, the view into a 360-degree picture, and the pictures that an
/// export copies beside its sound.
#pragma once

#include <brevasco/Result.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;

namespace brevasco {

/// Four bytes a pixel (blue, green, red, alpha), rows from the top without gaps.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

/// Whether the file holds pictures that are not a still image.
bool HasMovingPictures(const std::wstring& path);

/// The picture shown `time` (100 ns units) after the video's start, scaled to width x height; a time past the end
/// gives the last picture. Fails for a file without video and for a size of 0.
HRESULT DecodePicture(const std::wstring& path, int64_t time, uint32_t width, uint32_t height, Picture& picture);

/// The picture turned clockwise by a multiple of 90 degrees.
Picture TurnPicture(const Picture& picture, uint32_t clockwiseDegrees);

/// Writes the picture as a baseline JPEG of the given quality (1 to 100).
HRESULT WriteJpegFile(const std::wstring& path, const Picture& picture, int quality);

/// Draws the perspective view into an equirectangular picture. Angles are degrees: yaw turns right, pitch up, and
/// the field of view is horizontal. `rowBytes` is the target's distance between rows.
void RenderPerspective(const Picture& source, float yaw, float pitch, float fieldOfView, uint8_t* target,
                       uint32_t width, uint32_t height, uint32_t rowBytes);

/// The pictures of one video file, written into an output beside an encoded sound.
class VideoCopy {
public:
    VideoCopy();
    ~VideoCopy();

    /// Adds the video stream to `output`, before its header is written.
    HRESULT Open(const std::wstring& file, AVFormatContext& output, bool spherical);
    /// Writes the pictures shown before `microseconds`, counted from the first picture shown, which the output shows
    /// at 0. Copied pictures come in the file's order, with those stored earlier that they are predicted from.
    HRESULT WriteUpTo(AVFormatContext& output, int64_t microseconds);
    /// The same for the end, then whatever an encoder still holds.
    HRESULT Finish(AVFormatContext& output, int64_t microseconds);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace brevasco
