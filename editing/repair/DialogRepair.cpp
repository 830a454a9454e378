#include "kernel/Brevasco.h"

namespace brevasco {

// Unavailable.
HRESULT CBrevasco::LoadAuDialogRep(const DialogRepairParam*) {
    return E_FAIL;
}

// Unavailable.
void CBrevasco::CancelDialogRepair() {}

}  // namespace brevasco
