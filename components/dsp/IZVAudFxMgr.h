#pragma once

#include "platform/ComponentTable.h"

#include <brevasco/Dsp.h>

#include <memory>
#include <vector>

namespace brevasco {

/// Lists the effects and makes their instances. Usable from any thread; instances may outlive it.
class IZVAudFxMgr {
public:
    virtual ~IZVAudFxMgr() = default;

    virtual HRESULT GetDSPGroupList(std::vector<DSPGroupEntry>& groups) = 0;
    /// The effects of one group; E_INVALIDARG for an unknown group.
    virtual HRESULT GetDSPTable(uint32_t groupId, std::vector<DSPTableEntry>& effects) = 0;
    /// E_INVALIDARG and a null instance for an id that is not offered, DSP_ID_NONE included.
    virtual HRESULT CoCreateDSPInstance(uint32_t dspId, std::unique_ptr<IDSPInstance>& instance) = 0;
};

template <>
std::unique_ptr<IZVAudFxMgr> MakeBuiltInComponent<IZVAudFxMgr>();

}  // namespace brevasco
