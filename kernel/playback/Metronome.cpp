#include "kernel/Brevasco.h"
#include "kernel/playback/MetronomeState.h"

namespace brevasco {

void CBrevasco::EnableMetronome(bool on) {
    m_metronome->m_bMetronomeOn = on;
}

void CBrevasco::SetMetronomeTempo(uint32_t beatsPerMinute) {
    m_metronome->m_nMetronomeTempo = beatsPerMinute;
}

// Unavailable.
bool CBrevasco::BuildMetronomeClick() {
    return false;
}

// Unavailable.
bool CBrevasco::MixMetronomeClicks(int64_t, int64_t, uint32_t, std::span<float* const>) {
    return false;
}

}  // namespace brevasco
