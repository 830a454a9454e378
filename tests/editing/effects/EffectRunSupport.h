#pragma once

#include <brevasco/Dsp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <optional>

#include "core/AudioFormat.h"

#include "kernel/DspState.h"
#include "tests/editing/wave/CurrentWaveSupport.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {

/// A current waveform with the current effect chosen, and the progress values the host saw.
struct EffectRun : CurrentWave {
    EffectRun() {
        const auto notes = host.onMessage;
        host.onMessage = [this, notes](const HostMessage& message) {
            notes(message);
            if (message.progress && message.id == BV_NOTIFY_PROGRESS)
                progress.push_back(static_cast<int32_t>(message.value));
            if (message.progress && message.id == BV_NOTIFY_PROCESS_END)
                ends.push_back(static_cast<HRESULT>(message.value));
            if (onProgress && message.progress)
                onProgress(message);
        };
    }

    void Choose(uint32_t dspId) { ASSERT_EQ(host.Engine().SelectDSP(dspId), S_OK); }
    IDSPInstance& Effect() { return *kernel().m_dsp->m_pDSPInst; }
    void Cancel(bool on = true) {
        uint8_t flag = on ? 1 : 0;
        host.Send(BV_CMD_SET_CANCEL, flag);
    }
    /// The cache files of the test's temporary folder.
    std::vector<std::string> Files() { return FilesIn(host.TempFolder()); }

    std::vector<int32_t> progress;
    std::vector<HRESULT> ends;
    std::function<void(const HostMessage&)> onProgress;
};

}  // namespace brevasco::test

namespace brevasco::test {

/// An effect that passes its input through and records what it is told: "in", "out", "set <index>=<value>" (the
/// first eight bytes as an integer), "get <index>", "process <frames>", "reset". `silentChannels` counts the
/// processed blocks whose channel was all zeros.
class SpyEffect final : public IDSPInstance {
public:
    HRESULT SetInputType(const WAVEFORMATEX& format) override {
        calls.push_back("in");
        m_channels = format.nChannels;
        return S_OK;
    }
    HRESULT GetOutputType(WAVEFORMATEXTENSIBLE& format) override {
        calls.push_back("out");
        format = MakeFloatFormat(m_channels, 44'100);
        return S_OK;
    }
    HRESULT QueryCapability(DSPBlockInfo& info) override {
        info.uInputBlockBytes = 4'410 * 4 * m_channels;
        info.uOutputBlockBytes = info.uInputBlockBytes;
        return S_OK;
    }
    HRESULT GetParamNumber(uint32_t& count) override {
        count = 10;
        return S_OK;
    }
    int32_t ProcessCustom(void*, uint32_t, uint32_t, uint32_t) override { return 0; }
    HRESULT GetParamInfo(uint32_t, DSPParamInfo&) override { return S_OK; }
    HRESULT SetParamValue(uint32_t index, const void* value) override {
        int64_t cell = 0;
        std::memcpy(&cell, value, sizeof cell);
        calls.push_back("set " + std::to_string(index) + "=" + std::to_string(cell));
        if (index == 0)
            m_param0 = cell;
        return S_OK;
    }
    HRESULT GetParamValue(uint32_t index, void* value) override {
        calls.push_back("get " + std::to_string(index));
        if (index == 7)
            std::wcsncpy(static_cast<wchar_t*>(value), folder.c_str(), 259);
        return S_OK;
    }
    HRESULT Reset() override {
        calls.push_back("reset");
        return S_OK;
    }
    HRESULT Process(std::span<const float* const> in, uint32_t inBytes, std::span<float* const> out,
                    uint32_t& outBytes) override {
        const size_t frames = inBytes / (4 * in.size());
        calls.push_back("process " + std::to_string(frames));
        if (failWhenParam0 && m_param0 == *failWhenParam0)
            return E_FAIL;
        for (size_t c = 0; c < in.size(); ++c) {
            if (std::all_of(in[c], in[c] + frames, [](float x) { return x == 0.0f; }))
                ++silentChannels[c];
            std::copy_n(in[c], frames, out[c]);
        }
        outBytes = inBytes;
        return S_OK;
    }

    std::vector<std::string> calls;
    std::array<int, kMaxChannels> silentChannels{};
    std::wstring folder;
    /// Process fails while parameter 0 holds this value.
    std::optional<int64_t> failWhenParam0;

private:
    uint32_t m_channels = 2;
    int64_t m_param0 = 0;
};

/// Makes `spy` the current effect under the id `id`, and keeps a pointer to it.
inline SpyEffect& UseSpy(CBrevasco& kernel, uint32_t id) {
    auto spy = std::make_unique<SpyEffect>();
    SpyEffect& ref = *spy;
    kernel.m_dsp->m_pDSPInst = std::move(spy);
    kernel.m_dsp->m_nCurDSPId = id;
    return ref;
}

}  // namespace brevasco::test
