#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessSetMixOutputFormat(const MixOutputFormat&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessSetWaveOutputFormat(const WaveOutputFormat&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessExportWaveAudio(const ExportSetting&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessExportMixAudio(const ExportSetting&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessHaltEngine() {
    return false;
}

}  // namespace brevasco
