// A small effect manager whose one effect negates its input, and which records what is asked of it.
#pragma once

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/dsp/IZVAudFxMgr.h"
#include "core/AudioFormat.h"
#include "effects/EffectProcessor.h"
#include "platform/ComponentTable.h"

namespace brevasco::test {

/// What the instances were asked, in order: "process <frames>", "reset", "set <index>", "info <index>".
struct EffectCalls {
    std::mutex lock;
    std::vector<std::string> calls;

    void Add(std::string call) {
        const std::lock_guard guard(lock);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> Take() {
        const std::lock_guard guard(lock);
        return std::exchange(calls, {});
    }
};

/// Negates its input in blocks of `blockFrames`. Its parameters: 0 a float, 1 an int, 2 a record of 16 bytes,
/// 3 a float.
class NegatingEffect final : public IDSPInstance {
public:
    NegatingEffect(EffectCalls& calls, uint32_t blockFrames) : m_calls(calls), m_blockFrames(blockFrames) {}

    HRESULT SetInputType(const WAVEFORMATEX& format) override {
        m_format = MakeFloatFormat(format.nChannels, format.nSamplesPerSec);
        return S_OK;
    }
    HRESULT GetOutputType(WAVEFORMATEXTENSIBLE& format) override {
        format = m_format;
        return S_OK;
    }
    HRESULT QueryCapability(DSPBlockInfo& info) override {
        info.uInputFrames = info.uOutputFrames = m_blockFrames;
        info.uInputBlockBytes = info.uOutputBlockBytes = m_blockFrames * m_format.Format.nBlockAlign;
        return S_OK;
    }
    HRESULT GetParamNumber(uint32_t& count) override {
        count = 4;
        return S_OK;
    }
    int32_t ProcessCustom(void*, uint32_t, uint32_t, uint32_t) override { return 0; }
    HRESULT GetParamInfo(uint32_t index, DSPParamInfo& info) override {
        m_calls.Add("info " + std::to_string(index));
        if (index >= 4)
            return E_INVALIDARG;
        info.ATTRID = index;
        info.TYPE_DT = index == 1 ? PARAM_DT_INT : index == 2 ? PARAM_DT_RECORD : PARAM_DT_FLOAT;
        return S_OK;
    }
    HRESULT SetParamValue(uint32_t index, const void* value) override {
        if (index >= 4)
            return E_INVALIDARG;
        m_calls.Add("set " + std::to_string(index));
        std::memcpy(m_values[index], value, index == 2 ? 16 : 4);
        return S_OK;
    }
    HRESULT GetParamValue(uint32_t index, void* value) override {
        if (index >= 4)
            return E_INVALIDARG;
        std::memcpy(value, m_values[index], index == 2 ? 16 : 4);
        return S_OK;
    }
    HRESULT Reset() override {
        m_calls.Add("reset");
        return S_OK;
    }
    HRESULT Process(std::span<const float* const> in, uint32_t inBytes, std::span<float* const> out,
                    uint32_t& outBytes) override {
        if (outBytes < inBytes)
            return E_INVALIDARG;
        const uint32_t frames = inBytes / m_format.Format.nBlockAlign;
        m_calls.Add("process " + std::to_string(frames));
        for (uint32_t c = 0; c < m_format.Format.nChannels; ++c)
            for (uint32_t i = 0; i < frames; ++i)
                out[c][i] = -in[c][i];
        outBytes = inBytes;
        return S_OK;
    }

    float Float(uint32_t index) const {
        float value = 0;
        std::memcpy(&value, m_values[index], 4);
        return value;
    }

private:
    EffectCalls& m_calls;
    uint32_t m_blockFrames;
    WAVEFORMATEXTENSIBLE m_format = MakeFloatFormat(2, 44'100);
    uint8_t m_values[4][16] = {};
};

/// Offers kNegate, kPositioned, kSingleParam and kAfterAllOthers (all negate in blocks of 256 frames, the last two
/// under the ids whose rules are about positions, a single parameter and running last) and kNoBlock (a block size of
/// 0). It refuses the creation whose number is `failCreation` (counting from 1), and keeps every instance it made.
struct TestEffectManager final : IZVAudFxMgr {
    static constexpr uint32_t kNegate = 3;
    static constexpr uint32_t kNoBlock = 5;
    static constexpr uint32_t kPositioned = 22;
    static constexpr uint32_t kSingleParam = 29;
    static constexpr uint32_t kAfterAllOthers = DSP_ID_LIMITER;

    struct Shared {
        EffectCalls calls;
        std::vector<NegatingEffect*> instances;
        int creations = 0;
        int failCreation = 0;
    };

    explicit TestEffectManager(Shared& shared) : m_shared(shared) {}

    HRESULT GetDSPGroupList(std::vector<DSPGroupEntry>&) override { return S_OK; }
    HRESULT GetDSPTable(uint32_t, std::vector<DSPTableEntry>&) override { return S_OK; }
    HRESULT CoCreateDSPInstance(uint32_t dspId, std::unique_ptr<IDSPInstance>& instance) override {
        const bool offered = dspId == kNegate || dspId == kNoBlock || dspId == kPositioned || dspId == kSingleParam ||
                             dspId == kAfterAllOthers;
        if (!offered || ++m_shared.creations == m_shared.failCreation)
            return E_INVALIDARG;
        auto effect = std::make_unique<NegatingEffect>(m_shared.calls, dspId == kNoBlock ? 0 : 256);
        m_shared.instances.push_back(effect.get());
        instance = std::move(effect);
        return S_OK;
    }

    Shared& m_shared;
};

/// Puts the test manager in the place of the built-in one while it lives.
struct TestEffects {
    TestEffectManager::Shared shared;
    ComponentOverride<IZVAudFxMgr> override{[this] { return std::make_unique<TestEffectManager>(shared); }};
};

}  // namespace brevasco::test
