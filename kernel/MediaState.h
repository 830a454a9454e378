#pragma once

#include <brevasco/Types.h>
#include <brevasco/commands/WaveCommands.h>

#include <atomic>
#include <mutex>
#include <string>

#include "kernel/OwnerThreadHolder.h"
#include "kernel/media/QuarnelWrapper.h"
#include "kernel/media/SingleFileTranscoderWrapper.h"

namespace brevasco {

using QuarnelWrapperHolder = OwnerThreadHolder<CQuarnelWrapper>;
using SingleFileTranscoderHolder = OwnerThreadHolder<CSingleFileTranscoderWrapper>;

/// The video that goes with the mix, as the host described it. Times are in 100 ns units.
struct MixEngineSetup {
    int64_t llVideoStart = BV_TIME_NOT_GIVEN;
    int64_t llVideoEnd = BV_TIME_NOT_GIVEN;
    int64_t llVideoLength = 0;
    uint32_t nRotation = 0;
    uint32_t b360 = 0;
    uint32_t nVideoWidth = 0;
    uint32_t nVideoHeight = 0;
};

/// The media components, and what their runs are set up with.
struct MediaState {
    QuarnelWrapperHolder quarnel;
    SingleFileTranscoderHolder transcoder;

    std::mutex videoLock;             // innermost; the end of a repeated playback reads these on the event thread
    std::wstring m_szPlaybackFile;    // guarded by videoLock
    MixEngineSetup m_MixEngineSetup;  // guarded by videoLock

    // Set by the export commands, cleared on the event thread.
    std::atomic<bool> m_bMixExportRunning = false;
    std::atomic<bool> m_bVideoExportRunning = false;

    /// Marks an export as running, audio or `video`. The export before it, which its set-up has ended, stops counting.
    /// A start that fails must be given up again.
    void BeginExport(bool video) {
        const std::lock_guard guard(exportLock);
        ++m_nExportEndsDue;
        m_bMixExportRunning = !video;
        m_bVideoExportRunning = video;
    }
    /// For a start that failed: no end will come for it.
    void AbandonExport() {
        const std::lock_guard guard(exportLock);
        m_nExportEndsDue = m_nExportEndsDue > 0 ? m_nExportEndsDue - 1 : 0;
        m_bMixExportRunning = false;
        m_bVideoExportRunning = false;
    }
    /// For the end of an export. Exports end in the order they began, each once; an export that a later one ended
    /// may report its end after the later one has begun, and leaves that one running. True for the end of the
    /// latest export.
    bool EndExport() {
        const std::lock_guard guard(exportLock);
        if (m_nExportEndsDue > 0)
            --m_nExportEndsDue;
        if (m_nExportEndsDue > 0)
            return false;
        m_bMixExportRunning = false;
        m_bVideoExportRunning = false;
        return true;
    }

    MixOutputFormat m_ExportFormat{0, 0, 0, 0, false};  // engine thread only; unset at first

    /// The video of mix playback, for its start and for every repeat. A start or an end not given plays the video
    /// untrimmed. Takes videoLock.
    PlaybackVideo MixPlaybackVideo() {
        const std::lock_guard guard(videoLock);
        const MixEngineSetup& setup = m_MixEngineSetup;
        PlaybackVideo video;
        video.file = m_szPlaybackFile;
        video.length = setup.llVideoLength;
        video.rotationCode = setup.nRotation;
        video.is360 = setup.b360;
        video.width = setup.nVideoWidth;
        video.height = setup.nVideoHeight;
        const bool trimmed = setup.llVideoStart != BV_TIME_NOT_GIVEN && setup.llVideoEnd != BV_TIME_NOT_GIVEN;
        video.start = trimmed ? setup.llVideoStart : -1;
        video.end = trimmed ? setup.llVideoEnd : -1;
        return video;
    }

private:
    std::mutex exportLock;          // innermost
    uint32_t m_nExportEndsDue = 0;  // the exports begun whose end has not come; guarded by exportLock
};

}  // namespace brevasco
