#pragma once

#include <brevasco/ExportSetting.h>

#include "components/media/encoding/EncodeProfile.h"

namespace brevasco {

/// Translates the host's export setting into the media engine's encoding profile.
class ProfileMng {
public:
    /// False, with an empty profile, for an unknown field mode or a missing block or path that the output kind needs.
    static bool LoadProfile(EncodeProfile& profile, const ExportSetting& setting);

    static void FreeProfile(EncodeProfile& profile) { profile = {}; }
};

}  // namespace brevasco
