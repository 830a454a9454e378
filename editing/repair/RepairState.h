#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace brevasco {

class IZVAuDialogRep;

/// Dialogue repair and the training of a clip's effect.
struct RepairState {
    uint32_t m_nAlignCounter = 0;  // engine thread only; numbers the results of dialogue repair

    // The instance of a running dialogue repair, null otherwise. A cancel from another thread calls it while the
    // repairing thread may be letting it go, so both hold the lock, which guards nothing else.
    std::mutex m_csDialogRepair;
    IZVAuDialogRep* m_pDialogRepair = nullptr;

    // The thread that reports the remix analysis's progress while its Reset runs. The engine thread starts it and
    // joins it before the training command returns.
    std::thread m_hRemixProgressThread;
    std::mutex m_csRemixProgress;                 // guards the stop request
    std::condition_variable m_remixProgressWake;  // ends the wait between polls early
    bool m_bStopRemixProgress = false;

    RepairState() = default;
    RepairState(const RepairState&) = delete;
    RepairState& operator=(const RepairState&) = delete;
    ~RepairState() {
        {
            const std::lock_guard guard(m_csRemixProgress);
            m_bStopRemixProgress = true;
        }
        m_remixProgressWake.notify_all();
        if (m_hRemixProgressThread.joinable())
            m_hRemixProgressThread.join();
    }
};

}  // namespace brevasco
