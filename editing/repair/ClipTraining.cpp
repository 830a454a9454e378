#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessAudioRemixTrain(const WaveObjRef&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessDeNoiseTrainWaveObj(const WaveObjRef&) {
    return false;
}

}  // namespace brevasco
