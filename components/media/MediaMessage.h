#pragma once

#include <cstdint>
#include <functional>

namespace brevasco {

/// What the transcoder and the media engine report from their own threads.
enum MediaMessage : uint32_t {
    WM_SFT_END_OF_PLAY = 0x80C8,
    WM_SFT_MAKEMOVIE_RUNFINISH = 0x80C9,
    WM_SFT_MAKEMOVIECOMPLETE = 0x80CA,  ///< Ends every run that started, exactly once, after its files are closed.
    WM_SFT_EXCEEDFILELIMIT = 0x80CB,
    WM_SFT_WRITE_DISK_FULL = 0x80CC,
    WM_SFT_MAKEMOVIE_ERROR = 0x80CE,
    WM_SFT_MAKEMOVIE_RUNSTART = 0x80DC,
    WM_SFT_MAKEMOVIE_HALTED = 1324,  ///< A halt ended the run before its file was whole; the completion follows.
};

/// Whether the message reports a failure; the completion follows it.
constexpr bool IsMediaError(uint32_t message) {
    return message == WM_SFT_EXCEEDFILELIMIT || message == WM_SFT_WRITE_DISK_FULL ||
           (message >= WM_SFT_MAKEMOVIE_ERROR && message <= 0x80D4) || message == 0x80D8 || message == 0x80DB ||
           message == 0x80DF;
}

using MediaMessageHandler = std::function<void(uint32_t message)>;

}  // namespace brevasco
