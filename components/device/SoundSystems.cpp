/*
 * Lists the usable sound systems, closes streams without letting RtAudio's exceptions out, and
 * mutes ALSA's error messages for the whole process.
 */
#include "components/device/SoundSystems.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <mutex>

namespace brevasco {
namespace {

// The order here is the order of the result, PulseAudio before ALSA.
constexpr RtAudio::Api kApis[] = {RtAudio::LINUX_PULSE, RtAudio::LINUX_ALSA};

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

}  // namespace

std::vector<RtAudio::Api> SoundSystems() {
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    std::vector<RtAudio::Api> systems;
    for (const RtAudio::Api api : kApis)
        if (std::find(compiled.begin(), compiled.end(), api) != compiled.end())
            systems.push_back(api);
    return systems;
}

// Returns an empty string on success and the error's message otherwise. Drop discards the queued
// sound, while a normal stop plays it out first.
std::string CloseStream(RtAudio& audio, QueuedOutput queued) {
    try {
        if (audio.isStreamRunning()) {
            if (queued == QueuedOutput::Drop)
                audio.abortStream();
            else
                audio.stopStream();
        }
        if (audio.isStreamOpen())
            audio.closeStream();
    } catch (const RtAudioError& error) {
        return error.getMessage();
    }
    return {};
}

void SilenceSoundLibraries() {
    // The flag makes repeated or simultaneous calls install the handler just once.
    static std::once_flag once;
    std::call_once(once, [] { snd_lib_error_set_handler(SilentAlsaError); });
}

}  // namespace brevasco
