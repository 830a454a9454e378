#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace brevasco {

/// Receives what an open input captures, on the input's own thread, which must never wait: neither call blocks,
/// allocates or touches a file.
class IAudioCapture {
public:
    /// One plane per channel that the input was opened with, `frames` samples each, valid during the call.
    virtual void OnFrames(std::span<const float* const> planes, size_t frames) = 0;
    /// The device went away. No frame follows.
    virtual void OnLost() = 0;

protected:
    ~IAudioCapture() = default;
};

struct InputDevice {
    std::wstring name;
    uint32_t channels = 0;
    bool isDefault = false;
};

/// A source of captured sound: the system's sound server or card, or in tests a generated one. One stream at a time.
class IAudioInput {
public:
    virtual ~IAudioInput() = default;

    /// Looks for input devices. The list stays as it is until the next scan. Probing prints nothing.
    virtual std::vector<InputDevice> ScanDevices() = 0;
    /// Opens entry `device` of the last scan with `channels` channels, at `rate` or, when the device cannot take
    /// it, at the rate it prefers. Answers the rate; nothing when the device cannot be opened so. Captures nothing
    /// until Start.
    virtual std::optional<uint32_t> Open(size_t device, uint32_t channels, uint32_t rate, IAudioCapture& capture) = 0;
    virtual bool Start() = 0;
    /// Ends the stream. After it returns, the capture is called no more.
    virtual void Close() = 0;
};

template <class Interface>
std::unique_ptr<Interface> MakeBuiltInComponent();
/// The system's sound server or card.
template <>
std::unique_ptr<IAudioInput> MakeBuiltInComponent<IAudioInput>();

}  // namespace brevasco
