// Plug-ins of other makers, as Debian installs them.
#include <gmock/gmock.h>

#include <charconv>
#include <cmath>
#include <filesystem>

#include "core/AudioFormat.h"
#include "effects/EffectProcessor.h"
#include "platform/Text.h"
#include "tests/support/ForeignAllocations.h"
#include "tests/support/Signals.h"

namespace brevasco::test {
namespace {

using namespace RuntimeEffectProcessor;

constexpr uint32_t kMonoTypes[kMaxChannels] = {SPEAKER_FRONT_LEFT};

constexpr uint32_t kRate = 48'000;

// A directory is listed in no particular order, so the paths are sorted to make runs repeatable. A
// folder that does not exist throws, which fails the test.
std::vector<std::wstring> PlugInsIn(const char* folder) {
    std::vector<std::wstring> plugins;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        plugins.push_back(FromUtf8(entry.path().string()));
    std::ranges::sort(plugins);
    return plugins;
}

TEST(ThirdPartyPlugIns, EveryOneOpensOrIsRefusedAndUnloads) {
    [[maybe_unused]] const ForeignAllocations foreign;
    std::vector<std::wstring> plugins = PlugInsIn("/usr/lib/vst");
    const std::vector<std::wstring> vst3 = PlugInsIn("/usr/lib/vst3");
    plugins.insert(plugins.end(), vst3.begin(), vst3.end());
    // Without a lower bound an almost empty folder would let the loop below pass having tried next
    // to nothing.
    ASSERT_GT(vst3.size(), 10u);
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, kRate);
    int opened = 0;
    for (const std::wstring& path : plugins) {
        SCOPED_TRACE(ToUtf8(path));
        CVstPlugInHost host;
        const int32_t result = host.Open(path.c_str());
        EXPECT_THAT(result, testing::AnyOf(0, 2, E_FAIL, VSTHOST_E_NOT_REPLACING));
        // Zero and positive results both mean an open plug-in. A refusal must leave the host
        // closed, and the loop goes on to the next path.
        if (result < 0) {
            EXPECT_FALSE(host.IsOpen());
            continue;
        }
        ++opened;
        uint32_t inputs = 0;
        uint32_t outputs = 0;
        ASSERT_EQ(host.GetIOCount(&inputs, &outputs), S_OK);
        // An instrument may report 0 inputs; one spare plane still gives Process a valid buffer to
        // point to.
        PlanarBuffer in(std::max(inputs, 1u), 256);
        PlanarBuffer out(std::max(outputs, 1u), 256);
        EXPECT_EQ(host.Resume(), S_OK);
        EXPECT_EQ(host.Process(in.Data(), out.Data(), 256), S_OK);
        EXPECT_EQ(host.Suspend(), S_OK);
        host.Unload();
        EXPECT_FALSE(host.IsOpen());

        HRESULT hr = E_FAIL;
        CRuntimeEffectProcessor processor(&format, &hr);
        const HRESULT added = processor.AddVSTTrack(path, 0, -1, 0);
        EXPECT_THAT(added, testing::AnyOf(S_OK, E_INVALIDARG, E_FAIL));  // instruments have no inputs
        // The track count must agree with the result: a plug-in that the chain refuses leaves no
        // half-added track.
        EXPECT_EQ(processor.GetTrackCount(), added == S_OK ? 1u : 0u);
    }
    EXPECT_GT(opened, 20);
}

// Sums in double, since tens of thousands of small float squares would lose precision in a float.
// The count must not be 0.
double Rms(const float* samples, size_t count) {
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(count));
}

/// The gain that the plug-in's own text gives for the parameter, in dB.
double DisplayedGain(CVstPlugInHost& host, uint32_t index) {
    wchar_t text[MAX_PATH] = {};
    EXPECT_EQ(host.GetParamDisplay(index, text), S_OK);
    // from_chars reads the number at the start of the text and ignores what follows it, such as a
    // unit. A display of -6 gives 10^(-6/20), about 0.501.
    const std::string narrow = ToUtf8(text);
    double decibels = 0;
    EXPECT_EQ(std::from_chars(narrow.data(), narrow.data() + narrow.size(), decibels).ec, std::errc()) << narrow;
    return std::pow(10.0, decibels / 20);
}

struct GainCase {
    const wchar_t* path;
    uint32_t masterGain;  ///< Its index, which counts the read-only parameters of a VST 3 plug-in too.
};

// Sets the gain once through a bare host and once through a unit in a chain, and expects both to
// change the level of a sine by the factor that the plug-in itself displays.
TEST(ThirdPartyPlugIns, AGraphicEqualiserFollowsItsMasterGain) {
    [[maybe_unused]] const ForeignAllocations foreign;
    for (const GainCase& plugin :
         {GainCase{L"/usr/lib/vst/ZamGEQ31-vst.so", 0}, GainCase{L"/usr/lib/vst3/ZamGEQ31.vst3", 3}}) {
        SCOPED_TRACE(ToUtf8(plugin.path));
        constexpr float kValue = 0.3f;
        const Samples sine = Sine(kRate, 1'000, kRate, 0.25);
        // Only the second half second is measured, so the plug-in has time to reach its gain.
        // Those 24,000 frames hold 500 whole periods of 48 frames, so a delay in the output does
        // not change the RMS.
        const size_t settled = kRate / 2;
        double expected = 0;
        {
            CVstPlugInHost host;
            ASSERT_GE(host.Open(plugin.path), 0);
            wchar_t name[MAX_PATH] = {};
            ASSERT_EQ(host.GetParamName(plugin.masterGain, name), S_OK);
            EXPECT_EQ(std::wstring(name), L"Master Gain");
            ASSERT_EQ(host.SetParameter(plugin.masterGain, kValue), S_OK);
            expected = DisplayedGain(host, plugin.masterGain);
            // A plug-in that ignored the parameter would give a ratio of about 1. With less than
            // 0.9 expected and 1% of tolerance, that cannot pass.
            ASSERT_LT(expected, 0.9);
            ASSERT_EQ(host.SetSampleRate(kRate), S_OK);
            ASSERT_EQ(host.SetBlockSize(1024), S_OK);
            ASSERT_EQ(host.Resume(), S_OK);
            Samples output(sine.size());
            // The 48,000 frames divide into 200 calls of 240, so no call runs past the end. Calls
            // may be shorter than the block size of 1024 set above.
            for (size_t at = 0; at < sine.size(); at += 240) {
                float* in = const_cast<float*>(sine.data() + at);
                float* out = output.data() + at;
                ASSERT_EQ(host.Process(&in, &out, 240), S_OK);
            }
            EXPECT_NEAR(Rms(output.data() + settled, settled) / Rms(sine.data() + settled, settled), expected,
                        0.01 * expected);
        }

        // The same inside a chain, where the unit gives the parameter.
        std::vector<float> params;
        ASSERT_GE(CRuntimeEffectProcessor::GetVSTDefaultParams(plugin.path, &params), 0);
        ASSERT_GT(params.size(), plugin.masterGain);
        // The unit carries a value for each parameter, so the defaults are taken first and just
        // the master gain is replaced; the other bands stay as the plug-in starts.
        params[plugin.masterGain] = kValue;
        const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(1, kRate);
        HRESULT hr = E_FAIL;
        CRuntimeEffectProcessor processor(&format, &hr);
        ASSERT_EQ(processor.AddVSTTrack(plugin.path, 0, -1, 0), S_OK);
        ASSERT_EQ(processor.AddVSTUnit(0, 0, 0, kRate, VSTEffectParam{params, {}}, kAllChannels), S_OK);
        ASSERT_EQ(processor.BeginProcess(kMonoTypes, 0), S_OK);
        Samples output = sine;
        // Runs in place: the same plane is input and output, in ten blocks of 4,800 frames.
        for (size_t at = 0; at < output.size(); at += 4'800) {
            float* plane = output.data() + at;
            uint32_t bytes = 4'800 * 4;
            ASSERT_EQ(
                processor.ProcessData(static_cast<int64_t>(at), {&plane, 1}, bytes, {&plane, 1}, &bytes, kRate, 1, -1),
                S_OK);
        }
        EXPECT_NEAR(Rms(output.data() + settled, settled) / Rms(sine.data() + settled, settled), expected,
                    0.01 * expected);
    }
}

}  // namespace
}  // namespace brevasco::test
