#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
bool CBrevasco::GetExportProjectInfo(ExportProjectInfo*) {
    return false;
}

// Unavailable.
bool CBrevasco::BVProcessExportProject(ProjectFileInfo&) {
    return false;
}

// Unavailable.
HRESULT CBrevasco::EvaluateProjectInfo(ExportProjectInfo&) {
    return E_FAIL;
}

// Unavailable.
void CBrevasco::SetProjectExportCancel(bool) {}

}  // namespace brevasco
