#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::OpenProject(ProjectFileInfo&) {
    return false;
}

// Unavailable.
bool CBrevasco::LoadReconstructTempList(ProjectFileInfo&) {
    return false;
}

}  // namespace brevasco
