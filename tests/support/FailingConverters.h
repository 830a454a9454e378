/// The built-in effects with a converter that gives out after a number of blocks, for failures halfway through.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "components/dsp/IZVAudFxMgr.h"
#include "platform/ComponentTable.h"

namespace brevasco::test {

/// A converter that converts its first `goodBlocks` blocks and refuses every later one with no output.
class FailingConverter final : public IDSPInstance {
public:
    FailingConverter(std::unique_ptr<IDSPInstance> inner, int goodBlocks)
        : m_inner(std::move(inner)), m_goodBlocks(goodBlocks) {}

    HRESULT SetInputType(const WAVEFORMATEX& format) override { return m_inner->SetInputType(format); }
    HRESULT GetOutputType(WAVEFORMATEXTENSIBLE& format) override { return m_inner->GetOutputType(format); }
    HRESULT QueryCapability(DSPBlockInfo& info) override { return m_inner->QueryCapability(info); }
    HRESULT GetParamNumber(uint32_t& count) override { return m_inner->GetParamNumber(count); }
    int32_t ProcessCustom(void* buffer, uint32_t first, uint32_t second, uint32_t third) override {
        return m_inner->ProcessCustom(buffer, first, second, third);
    }
    HRESULT GetParamInfo(uint32_t index, DSPParamInfo& info) override { return m_inner->GetParamInfo(index, info); }
    HRESULT SetParamValue(uint32_t index, const void* value) override { return m_inner->SetParamValue(index, value); }
    HRESULT GetParamValue(uint32_t index, void* value) override { return m_inner->GetParamValue(index, value); }
    // Passes the reset on but leaves m_blocks alone: a converter that has used up its good blocks
    // keeps refusing after a reset.
    HRESULT Reset() override { return m_inner->Reset(); }
    HRESULT Process(std::span<const float* const> in, uint32_t inBytes, std::span<float* const> out,
                    uint32_t& outBytes) override {
        // The old count is compared and then raised. With m_goodBlocks at 2 the calls see 0, 1 and
        // 2, so the first two reach the inner converter and the third fails; with 0 the very first
        // call fails. A block that the inner converter itself refuses is counted too.
        if (m_blocks++ >= m_goodBlocks) {
            // The inner converter is not called on this path, so without this line the caller
            // would find its own old value in outBytes.
            outBytes = 0;
            return E_FAIL;
        }
        return m_inner->Process(in, inBytes, out, outBytes);
    }

private:
    std::unique_ptr<IDSPInstance> m_inner;
    int m_goodBlocks;
    int m_blocks = 0;
};

/// The built-in effects, with every converter a `FailingConverter` that converts `goodBlocks` blocks.
class FailingConverters final : public IZVAudFxMgr {
public:
    explicit FailingConverters(int goodBlocks) : m_goodBlocks(goodBlocks) {}

    HRESULT GetDSPGroupList(std::vector<DSPGroupEntry>& groups) override { return m_inner->GetDSPGroupList(groups); }
    HRESULT GetDSPTable(uint32_t groupId, std::vector<DSPTableEntry>& effects) override {
        return m_inner->GetDSPTable(groupId, effects);
    }
    HRESULT CoCreateDSPInstance(uint32_t dspId, std::unique_ptr<IDSPInstance>& instance) override {
        const HRESULT hr = m_inner->CoCreateDSPInstance(dspId, instance);
        // A failed or empty result is passed on as it came, since a wrapper around null would
        // crash on its first forwarded call. Effects with another id stay unwrapped. The limit
        // holds for each converter separately, because every wrapper starts its own count.
        if (SUCCEEDED(hr) && instance && dspId == DSP_ID_CONVERTER)
            instance = std::make_unique<FailingConverter>(std::move(instance), m_goodBlocks);
        return hr;
    }

private:
    std::unique_ptr<IZVAudFxMgr> m_inner = MakeBuiltInComponent<IZVAudFxMgr>();
    int m_goodBlocks;
};

}  // namespace brevasco::test
