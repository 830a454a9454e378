#include "components/dsp/EffectTable.h"
#include "components/dsp/IZVAudFxMgr.h"
#include "platform/Text.h"

namespace brevasco {
namespace {

class EffectManager final : public IZVAudFxMgr {
public:
    HRESULT GetDSPGroupList(std::vector<DSPGroupEntry>& groups) override {
        groups.clear();
        for (const char* name : dsp::EffectGroupNames())
            groups.push_back({static_cast<uint32_t>(groups.size()), FromUtf8(name)});
        return S_OK;
    }

    HRESULT GetDSPTable(uint32_t groupId, std::vector<DSPTableEntry>& effects) override {
        if (groupId >= dsp::EffectGroupNames().size())
            return E_INVALIDARG;
        effects.clear();
        for (const dsp::EffectDescription* effect : dsp::EffectTable())
            if (static_cast<uint32_t>(effect->group) == groupId)
                effects.push_back({effect->id, FromUtf8(effect->name)});
        return S_OK;
    }

    HRESULT CoCreateDSPInstance(uint32_t dspId, std::unique_ptr<IDSPInstance>& instance) override {
        instance.reset();
        for (const dsp::EffectDescription* effect : dsp::EffectTable())
            if (effect->id == dspId)
                instance = effect->create(*effect);
        return instance ? S_OK : E_INVALIDARG;
    }
};

}  // namespace

template <>
std::unique_ptr<IZVAudFxMgr> MakeBuiltInComponent<IZVAudFxMgr>() {
    return std::make_unique<EffectManager>();
}

}  // namespace brevasco
