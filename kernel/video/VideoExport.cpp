#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessExportVideo(const ExportSetting&) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessExportVideoEx(const ExportSetting&) {
    return false;
}

}  // namespace brevasco
