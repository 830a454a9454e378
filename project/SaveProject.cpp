#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::BVProcessSaveProject(ProjectFileInfo&) {
    return false;
}

}  // namespace brevasco
