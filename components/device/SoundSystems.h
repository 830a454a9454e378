/// The sound systems that playback and recording go through.
#pragma once

#include <RtAudio.h>

#include <string>
#include <vector>

namespace brevasco {

/// The sound systems to try, in order, of those the sound library was built with: the sound server, then the card.
/// The JACK server is left out: asking for it may start one.
std::vector<RtAudio::Api> SoundSystems();

/// Keeps the card library from printing its own errors while devices are probed. Safe from any thread; the first
/// call takes effect for the life of the process.
void SilenceSoundLibraries();

/// What a stop does with the output that the device has taken but not yet played.
enum class QueuedOutput { Play, Drop };

/// Stops and closes the stream of `audio`, if it has one. Gives the library's message when that fails, else nothing.
/// With `Play` the stop waits until the queued output is heard, which on a sound server can be seconds of it.
std::string CloseStream(RtAudio& audio, QueuedOutput queued = QueuedOutput::Play);

}  // namespace brevasco
