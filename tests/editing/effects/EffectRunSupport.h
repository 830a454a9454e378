#pragma once

#include <brevasco/Dsp.h>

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
