// One block of a waveform through the open plug-in.
#include <algorithm>
#include <array>

#include "effects/vst/VstPlugInHost.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/RenderState.h"
#include "kernel/plugins/PluginState.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

/// A plug-in hears and gives at most a stereo pair.
constexpr uint32_t kPluginChannels = 2;

void ZeroPlanes(std::span<float* const> planes, size_t frames) {
    for (float* plane : planes)
        std::fill_n(plane, frames, 0.0f);
}

}  // namespace

// Renders one block: the waveform's samples go into m_ProcessInput, the plug-in fills
// m_ProcessOutput, and that is copied to `out`. `bytes` counts all planes of `out` together.
HRESULT CBrevasco::ProcessVstPluginChunk(int64_t start, int32_t bytes, std::span<float* const> out, int32_t& produced,
                                         CWaveForm* waveForm, bool reverse, int64_t readEnd) try {
    produced = 0;
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    PlanarBuffer& vstInput = m_render->m_ProcessInput;
    PlanarBuffer& vstOutput = m_render->m_ProcessOutput;
    if (!host || !waveForm || vstInput.Channels() == 0 || vstOutput.Channels() == 0 || out.empty())
        return E_UNEXPECTED;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    if (FAILED(host->GetIOCount(&inputs, &outputs)) || inputs < 1 || outputs < 1)
        return E_FAIL;
    // The plug-in reads and writes every one of its planes, so the set-up must have made them all.
    if (inputs > vstInput.Channels() || outputs > vstOutput.Channels() || bytes < 0 || start < 0)
        return E_UNEXPECTED;
    // With two output planes a frame takes 8 bytes, so 4096 bytes are 512 frames. A remainder
    // smaller than a frame is dropped.
    const size_t frameBytes = out.size() * sizeof(float);
    const size_t frames = static_cast<size_t>(bytes) / frameBytes;
    if (frames > vstInput.Frames() || frames > vstOutput.Frames())
        return E_INVALIDARG;

    // Both buffers outlive the call, so without this an unread input channel or a short read would
    // replay the previous block.
    ZeroPlanes(vstInput.Planes(), frames);
    ZeroPlanes(vstOutput.Planes(), frames);
    const uint32_t inUsed = std::min(inputs, kPluginChannels);
    const size_t outUsed = std::min<size_t>({outputs, kPluginChannels, out.size()});
    const uint32_t selection = ChannelSelection();
    // Selection 1 reads channel 0 alone and selection 2 channel 1 alone; the other input stays
    // silent. Selection 2 on a mono waveform gives the range 1 to 1, so nothing is read.
    const uint32_t firstChannel = selection == 2 ? 1 : 0;
    const uint32_t endChannel = std::min<uint32_t>(selection == 1 ? 1 : inUsed,
                                                   static_cast<uint32_t>(std::max(waveForm->GetChannelCount(), 0)));
    const int64_t readTo = std::min(waveForm->GetTotalSample(), readEnd);
    // Frames past the end stay silent.
    const int64_t readable = std::clamp<int64_t>(readTo - start, 0, static_cast<int64_t>(frames));
    for (uint32_t c = firstChannel; c < endChannel; ++c) {
        int64_t read = 0;
        waveForm->GetSamples(start, readable, vstInput[c], &read, static_cast<int32_t>(c), false);
        // The whole block is turned round, silent tail included: of 512 frames with 100 readable,
        // the samples end up in the last 100.
        if (reverse)
            std::reverse(vstInput[c], vstInput[c] + frames);
    }
    produced = static_cast<int32_t>(frames * frameBytes);

    std::array<float*, kMaxChannels> inPlanes{};
    std::array<float*, kMaxChannels> outPlanes{};
    // The plug-in gets every plane it declares, not just the stereo pair; further inputs stay
    // zero.
    std::copy_n(vstInput.Planes().begin(), inputs, inPlanes.begin());
    std::copy_n(vstOutput.Planes().begin(), outputs, outPlanes.begin());
    const HRESULT hr = host->Process(inPlanes.data(), outPlanes.data(), static_cast<int32_t>(frames));
    if (SUCCEEDED(hr)) {
        // Planes of `out` beyond `outUsed` must be silent, not left with old data. When Process
        // fails, `out` is not touched at all.
        ZeroPlanes(out, frames);
        for (size_t c = 0; c < outUsed; ++c)
            std::copy_n(vstOutput[c], frames, out[c]);
    }
    return hr;
} catch (...) {
    return ExceptionResult();
}

}  // namespace brevasco
