// Questions about media files: their video, the 360-degree mark, spatial sound, and a thumbnail of the first picture.
#include "components/media/IMediaObject.h"
#include "core/Log.h"
#include "editing/mix/ArrangementState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/media/SingleFileTranscoderWrapper.h"
#include "model/waveform/WaveForm.h"
#include "platform/ComponentTable.h"
#include "platform/Text.h"

#include <brevasco/MediaInfo.h>

#include <cstdlib>

namespace brevasco {
namespace {

constexpr int kThumbnailQuality = 87;

/// What the file holds, or nothing when it cannot be read.
std::optional<MediaFileInfo> AskAbout(CSingleFileTranscoderWrapper* transcoder, const wchar_t* path) {
    // An empty result covers a missing transcoder, a null path and a file that cannot be read. The
    // three questions built on it turn that into false, so the host cannot tell "no" from "could
    // not find out".
    if (transcoder == nullptr || path == nullptr)
        return std::nullopt;
    MediaFileInfo info;
    if (FAILED(transcoder->GetMediaInfo(path, &info)))
        return std::nullopt;
    return info;
}

}  // namespace

// The file is loaded before the size and the target path are looked at, so an unreadable file is
// reported first even when the other arguments are bad too. True means that the JPEG was written,
// not just that a picture was found.
bool CBrevasco::GetVideoThumbnail(const wchar_t* mediaPath, int32_t width, int32_t height,
                                  const wchar_t* jpegPath) try {
    std::unique_ptr<IMediaObject> media = CreateComponent<IMediaObject>();
    if (!media) {
        DebugLogA("[CBrevasco] [ERROR] GetVideoThumbnail() Create IID_IMEDIAOBJ13 failed!!!");
        return false;
    }
    const std::wstring path(TextOrEmpty(mediaPath));
    if (FAILED(media->Load(path))) {
        DebugLogA("[CBrevasco] [ERROR] GetVideoThumbnail() Load clip (%s) failed!!!", path);
        return false;
    }
    // A negative height asks for rows from the top, which every picture here has.
    if (width <= 0 || height == 0 || jpegPath == nullptr) {
        DebugLogA("CreateDIBSection32 Invalid argument! return FALSE\n");
        DebugLogA("[CBrevasco::GetVideoThumbnail] failed creating bitmap handle!");
        return false;
    }
    Picture picture;
    // Only the size of the height counts: a request for 320 by -180 asks for a frame of 320 by
    // 180. Zero was turned away above.
    if (FAILED(media->GetFrame(static_cast<uint32_t>(width), static_cast<uint32_t>(std::abs(height)), picture)))
        return false;
    DebugLogA("[CBrevasco::GetVideoThumbnail] GetFrame succeeded");
    DebugLogA("[CBrevasco::GetVideoThumbnail] video thumbnail dimension is (%ld, %ld)", picture.width, picture.height);
    return SUCCEEDED(WriteJpegFile(jpegPath, picture, kThumbnailQuality));
} catch (...) {
    return AfterException(false);
}

// Marks the file itself first and then the copies of its media information held in memory. A file
// that cannot be loaded leaves both untouched, but a refused mark is merely logged and the copies
// in memory are still changed.
void CBrevasco::TagVideoAs360Format(uint32_t flag, const wchar_t* path) try {
    if (path == nullptr)
        return;
    const std::wstring file(path);
    {
        // The block destroys the media object before the waveforms in memory are updated.
        std::unique_ptr<IMediaObject> media = CreateComponent<IMediaObject>();
        if (!media || FAILED(media->Load(file)))
            return;
        if (FAILED(media->SetMediaInfoEx(MO_INFOTYPE_IS_360_VIDEO, &flag, sizeof flag)))
            DebugLogA("CBrevasco::TagVideoAs360Format SetMediaInfo Fail!!");
    }
    // Paths are compared character by character, so the same file spelled differently is not
    // found. The search ends at the first waveform that matches.
    for (const WaveFormRef& wave : m_waves->m_OpenWaveForms) {
        if (wave && wave->GetFilePath() == file) {
            // The flag is written to the file as it is, but here only 1 counts as set: a flag of 2
            // gives false.
            wave->GetMediaInfo()->bVideo360 = flag == 1;
            break;
        }
    }
    // The mix's video track is checked apart from the list of open waveforms, and the mix's own
    // flag follows only when that track plays this file.
    if (const WaveFormRef& video = m_arrangement->m_pVideoTrack; video && video->GetFilePath() == file) {
        video->GetMediaInfo()->bVideo360 = flag == 1;
        SetMix360Flag(flag);
    }
} catch (...) {
    LogException();
}

bool CBrevasco::HasVideoStream(const wchar_t* path) try {
    const std::optional<MediaFileInfo> info = AskAbout(Transcoder(), path);
    return info && info->HasVideo();
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::Is360VideoFile(const wchar_t* path) try {
    const std::optional<MediaFileInfo> info = AskAbout(Transcoder(), path);
    return info && info->bVideo360 != 0;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::IsSpatialAudioFile(const wchar_t* path) try {
    const std::optional<MediaFileInfo> info = AskAbout(Transcoder(), path);
    return info && info->bSpatailAudio != 0;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
