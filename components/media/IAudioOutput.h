#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brevasco {

/// The shape of interleaved float audio.
struct FrameLayout {
    uint32_t channels = 0;
    uint32_t rate = 0;

    bool operator==(const FrameLayout&) const = default;
};

/// What an open output plays.
class IAudioFeed {
public:
    /// Writes up to `frames` frames of audio into `out`, which the output has filled with silence, and answers how
    /// many. `latency` is the number of frames that the device has taken but not yet played. Never blocks or allocates.
    virtual size_t Fill(float* out, size_t frames, size_t latency) = 0;

    /// Whether more audio is to be expected: false when paused, stopped or at the end.
    virtual bool IsPlaying() const = 0;

protected:
    ~IAudioFeed() = default;
};

/// A sound device, or what takes its place. Only `GetDevices` may be called from a second thread.
class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;

    virtual std::vector<std::wstring> GetDevices() = 0;

    /// Starts taking audio from `feed` at the device's pace, and answers the layout in which it wants it: `wanted`, or
    /// the nearest that the device has. An empty or unknown name is the default device. Nothing when none is usable.
    virtual std::optional<FrameLayout> Open(const std::wstring& device, FrameLayout wanted, IAudioFeed& feed) = 0;

    /// The feed is not called after this returns.
    virtual void Close() = 0;

    /// Whether the open device has stopped working.
    virtual bool IsLost() const { return false; }
};

template <class Interface>
std::unique_ptr<Interface> MakeBuiltInComponent();
/// The system's sound server or card. Probing prints nothing.
template <>
std::unique_ptr<IAudioOutput> MakeBuiltInComponent<IAudioOutput>();

}  // namespace brevasco
