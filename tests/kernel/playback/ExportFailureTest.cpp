// An export whose stream fails on the way must not report completion.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <cmath>

#include "components/dsp/IZVAudFxMgr.h"
#include "tests/components/media/MediaFiles.h"
#include "tests/model/clip/ClipSupport.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"

namespace brevasco::test {
namespace {

/// A converter that takes every setting but refuses to convert a block.
class RefusingConverter final : public IDSPInstance {
public:
    explicit RefusingConverter(std::unique_ptr<IDSPInstance> inner) : m_inner(std::move(inner)) {}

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
    HRESULT Reset() override { return m_inner->Reset(); }
    HRESULT Process(std::span<const float* const>, uint32_t, std::span<float* const>, uint32_t& outBytes) override {
        outBytes = 0;
        return E_FAIL;
    }

private:
    std::unique_ptr<IDSPInstance> m_inner;
};

/// The built-in effects, with every converter refusing its blocks.
class RefusingConverters final : public IZVAudFxMgr {
public:
    HRESULT GetDSPGroupList(std::vector<DSPGroupEntry>& groups) override { return m_inner->GetDSPGroupList(groups); }
    HRESULT GetDSPTable(uint32_t groupId, std::vector<DSPTableEntry>& effects) override {
        return m_inner->GetDSPTable(groupId, effects);
    }
    HRESULT CoCreateDSPInstance(uint32_t dspId, std::unique_ptr<IDSPInstance>& instance) override {
        const HRESULT hr = m_inner->CoCreateDSPInstance(dspId, instance);
        if (SUCCEEDED(hr) && instance && dspId == DSP_ID_CONVERTER)
            instance = std::make_unique<RefusingConverter>(std::move(instance));
        return hr;
    }

private:
    std::unique_ptr<IZVAudFxMgr> m_inner = MakeBuiltInComponent<IZVAudFxMgr>();
};

TEST(ExportFailure, ASilencedStreamEndsTheExportWithAnErrorCode) {
    const ComponentOverride<IZVAudFxMgr> effects([] { return std::make_unique<RefusingConverters>(); });
    Host host(false);
    std::vector<int16_t> samples;
    for (const float sample : Sine(9'600, 1'000.0, 48'000.0))
        samples.push_back(static_cast<int16_t>(std::lround(sample * 32'767.0f)));
    const std::wstring file = TestPathW("tone.wav");
    WriteWav16(file, 1, 48'000, samples);
    IWaveForm* wave = host.Import(file);
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave)));
    WaveOutputFormat format{1, 48'000, 16, kNoSurround};
    ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, format));
    host.ClearMessages();

    const std::wstring output = TestPathW("silenced.wav");
    ExportAudioBlock block;
    ExportSetting setting;
    setting.outputPath = output.c_str();
    setting.audioBlock = &block;
    setting.startTime = 0;
    setting.endTime = 2'000'000;
    setting.leastEndSample = 9'599;
    ASSERT_TRUE(host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_FAILED));
    EXPECT_EQ(host.Count(BV_NOTIFY_EXPORT_COMPLETE), 0u);
    EXPECT_FALSE(host.Engine().IsExportRunning());
}

// The export would up-mix through the surround effect, or convert through the converter, and neither can be made.
TEST(ExportFailure, AnExportRefusedForWantOfItsStagesLeavesThePlayWaveformAlone) {
    struct Case {
        const char* name;
        uint32_t missing;
        WaveOutputFormat format;
    };
    const Case cases[] = {{"surround", DSP_ID_QXSURROUND, {2, 48'000, 16, 0}},
                          {"converter", DSP_ID_CONVERTER, {2, 44'100, 16, kNoSurround}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedManager manager;
        manager.For(c.missing) = nullptr;
        Host host(false);
        IWaveForm* exported = host.Import(RampWav("mono.wav", 1, 48'000, 4'800));
        IWaveForm* playing = host.Import(RampWav("other.wav", 1, 48'000, 4'800));
        ASSERT_NE(exported, nullptr);
        ASSERT_NE(playing, nullptr);
        ASSERT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(playing)));
        IWaveForm* current = nullptr;
        for (int32_t index = 0; index < 2 && current != exported; ++index)
            ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_SELECT_WAVE_TRACK, index, &current));
        ASSERT_EQ(current, exported);
        WaveOutputFormat format = c.format;
        ASSERT_TRUE(host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, format));
        host.ClearMessages();

        const std::wstring output = TestPathW("refused.wav");
        ExportAudioBlock block;
        ExportSetting setting;
        setting.outputPath = output.c_str();
        setting.audioBlock = &block;
        setting.endTime = 1'000'000;
        setting.leastEndSample = 4'799;
        EXPECT_FALSE(host.Send(BV_CMD_EXPORT_WAVE_AUDIO, setting));
        IWaveForm* after = nullptr;
        EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_PLAYING_OBJECT, 0, &after));
        EXPECT_EQ(after, playing);
        EXPECT_FALSE(host.Engine().IsExportRunning());
        EXPECT_TRUE(host.Messages().empty());
    }
}

}  // namespace
}  // namespace brevasco::test
