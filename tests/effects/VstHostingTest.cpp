/*
 * Runs small test plug-ins of VST 2.4 and VST 3 through the host, the shared instance factory and
 * whole effect chains. The plug-ins keep counts of what they were told, and the helpers read these
 * back, so a test can check both the sound and the calls behind it. The counts live in the
 * plug-in's module, so a test that compares them after its hosts are gone holds the module loaded
 * itself. Most chain tests add tracks, then units, then call BeginProcess, and then feed a second
 * of constant signal, whose level shows which gains were applied.
 */
#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/AudioFormat.h"
#include "effects/EffectProcessor.h"
#include "effects/vst/Vst3Wrapper.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "tests/support/FakeEngine.h"
#include "tests/support/Signals.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

using namespace RuntimeEffectProcessor;

// File names are appended directly, so the folder has to end in a separator.
const std::wstring kFolder = FromUtf8(TEST_PLUGIN_FOLDER);
const std::wstring kGain = kFolder + L"TestGain.so";
const std::wstring kGainVst3 = kFolder + L"TestGain.vst3";
constexpr uint32_t kStereoTypes[kMaxChannels] = {SPEAKER_FRONT_LEFT, SPEAKER_FRONT_RIGHT};
constexpr uint32_t kMonoTypes[kMaxChannels] = {SPEAKER_FRONT_LEFT};
constexpr int32_t kStatsOpcode = 50;

/// What the test plug-in of VST 2.4 was told, read through an instance of our own: the module is loaded once.
int Vst2Stat(int32_t which, const std::wstring& plugin = kGain) {
    Module module;
    if (!module.Load(plugin))
        return -1;
    AEffect* effect = module.Find<AEffect*(audioMasterCallback)>("main")(&VstHostCallback);
    const auto value = static_cast<int>(effect->dispatcher(effect, kStatsOpcode, which, 0, nullptr, 0));
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0);
    return value;
}

// Reads from the module that the caller already holds, and gives -1 where the export is absent, so
// a wrong bundle cannot look like a count of 0.
int Vst3Count(const Module& module, int which) {
    auto* counts = module.Find<int(int)>("TestModuleCounts");
    return counts != nullptr ? counts(which) : -1;
}

/// Two tracks of the gain plug-in; halves left in [10000, 20000) and both channels in [15000, 30000).
void AddGainTracks(CRuntimeEffectProcessor& processor, const std::wstring& plugin) {
    ASSERT_EQ(processor.AddVSTTrack(plugin, 0, -1, 0), S_OK);
    ASSERT_EQ(processor.AddVSTTrack(plugin, 0, -1, 0), S_OK);
    ASSERT_EQ(processor.AddVSTUnit(0, 0, 10'000, 20'000, VSTEffectParam{{0.5f}, {}}, SPEAKER_FRONT_LEFT), S_OK);
    ASSERT_EQ(processor.AddVSTUnit(1, 0, 15'000, 30'000, VSTEffectParam{{0.5f}, {}}, kAllChannels), S_OK);
}

/// 48,000 frames of 0.5 in blocks of 4,800.
std::vector<Samples> RunSecond(CRuntimeEffectProcessor& processor, uint32_t channels) {
    std::vector<Samples> result(channels);
    PlanarBuffer block(channels, 4'800);
    for (int64_t start = 0; start < 48'000; start += 4'800) {
        for (uint32_t c = 0; c < channels; ++c)
            std::fill_n(block[c], 4'800, 0.5f);
        uint32_t bytes = 4'800 * 4 * channels;
        EXPECT_EQ(processor.ProcessData(start, block.Planes(), bytes, block.Planes(), &bytes, 48'000, 1, -1), S_OK);
        EXPECT_EQ(bytes, 4'800u * 4 * channels);
        for (uint32_t c = 0; c < channels; ++c)
            result[c].insert(result[c].end(), block[c], block[c] + 4'800);
    }
    return result;
}

// Each gain halves the signal of 0.5. On the left, track 0 alone gives 0.25 from 10,000, both
// tracks give 0.125 from 15,000, and track 1 alone gives 0.25 again from 20,000 to 30,000. None of
// these borders falls on a multiple of 4,800, so the chain has to split blocks at the right frame.
// Halving is exact in float, which allows ASSERT_EQ.
void ExpectGainRanges(const std::vector<Samples>& result) {
    for (int64_t i = 0; i < 48'000; ++i) {
        const float left = i >= 15'000 && i < 20'000 ? 0.125f : (i >= 10'000 && i < 30'000 ? 0.25f : 0.5f);
        const float right = i >= 15'000 && i < 30'000 ? 0.25f : 0.5f;
        ASSERT_EQ(result[0][i], left) << "left " << i;
        ASSERT_EQ(result[1][i], right) << "right " << i;
    }
}

TEST(VstHosting, RunsAPlugInOverItsUnitsAndChannels) {
    // Loading the module here keeps it in memory after the processor has closed its plug-ins. If
    // it were unloaded, its counts would be lost before Vst2Stat reads them.
    Module keepsItsCounts;
    ASSERT_TRUE(keepsItsCounts.Load(kGain));
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 48'000);
    HRESULT hr = E_FAIL;
    {
        CRuntimeEffectProcessor processor(&format, &hr);
        AddGainTracks(processor, kGain);
        ASSERT_EQ(processor.BeginProcess(kStereoTypes, 0), S_OK);
        ExpectGainRanges(RunSecond(processor, 2));
    }
    EXPECT_EQ(Vst2Stat(0), 48'000);
    EXPECT_EQ(Vst2Stat(3), 0);
    EXPECT_GT(Vst2Stat(1), 0);
    EXPECT_LE(Vst2Stat(1), 256);
    // Every instance is closed again but the one that asks, each stopped first.
    EXPECT_EQ(Vst2Stat(2), 1);
    EXPECT_EQ(Vst2Stat(9), 0);
}

// A plug-in that asks while it opens hears the rate and block size it is about to run at; one that asks later hears
// what its host told it last; 0 means that the host knows none.
TEST(VstHosting, AnswersAPlugInThatAsksForTheRateAndBlockSize) {
    Module keepsItsCounts;
    ASSERT_TRUE(keepsItsCounts.Load(kGain));
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 96'000);
    HRESULT hr = E_FAIL;
    {
        CRuntimeEffectProcessor processor(&format, &hr);
        ASSERT_EQ(processor.AddVSTTrack(kGain, 0, -1, 0), S_OK);
        // Stat 6 is the rate and stat 7 the block size that the plug-in got when it asked while
        // opening. The track has no unit yet and nothing has been processed, so the chain must
        // have passed both on before it opened the plug-in.
        EXPECT_EQ(Vst2Stat(6), 96'000);
        EXPECT_GE(Vst2Stat(7), 256);
    }
    CVstPlugInHost* cached = nullptr;
    // The factory is given a rate but no block size, so the plug-in hears 22,050 and 0.
    ASSERT_EQ(GetVSTInstFactory().GetInstance(kGain, &cached, 22'050), S_OK);
    EXPECT_EQ(Vst2Stat(6), 22'050);
    EXPECT_EQ(Vst2Stat(7), 0);
    // The factory keeps its instance beyond this test, and SharesOneOpenedPlugInPerPath expects to
    // find none for this path.
    ASSERT_EQ(GetVSTInstFactory().ReleaseInstance(kGain), S_OK);

    CVstPlugInHost host;
    ASSERT_EQ(host.Open(kGain.c_str()), 2);
    EXPECT_EQ(Vst2Stat(6), 0);
    AEffect* effect = host.GetEffect();
    ASSERT_EQ(host.SetSampleRate(32'000), S_OK);
    // Stat 8 is asked of the host's own effect. Vst2Stat would ask an instance of its own, which
    // was never told 32,000.
    EXPECT_EQ(effect->dispatcher(effect, kStatsOpcode, 8, 0, nullptr, 0), 32'000);
}

// Plug-ins opened at once on several threads each hear the rate of their own host.
TEST(VstHosting, AnswersEachPlugInForItsOwnHostAcrossThreads) {
    Module keepsItsCounts;
    ASSERT_TRUE(keepsItsCounts.Load(kGain));
    // The threads only count their failures; the one expectation runs after all of them have
    // joined, which also keeps this variable alive for as long as they use it.
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (int t = 1; t <= 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 50; ++round) {
                CVstPlugInHost host;
                // This has to come before Open, because the plug-in asks while it is being opened.
                // Each thread uses a rate of its own, from 8,000 to 32,000, so an answer given for
                // another thread's host shows up as a wrong number.
                host.ExpectFormat(static_cast<float>(t * 8'000), 0);
                if (host.Open(kGain.c_str()) < 0) {
                    ++wrong;
                    continue;
                }
                AEffect* effect = host.GetEffect();
                if (effect->dispatcher(effect, kStatsOpcode, 8, 0, nullptr, 0) != t * 8'000)
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// The plug-in hears the rate when its track is added, and has to hear the new one when the chain
// is rebuilt, without any block being processed in between.
TEST(VstHosting, TellsItsPlugInTheRateOfARebuiltChain) {
    Module keepsItsCounts;
    ASSERT_TRUE(keepsItsCounts.Load(kGain));
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 48'000);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    ASSERT_EQ(processor.AddVSTTrack(kGain, 0, -1, 0), S_OK);
    ASSERT_EQ(processor.AddVSTUnit(0, 0, 0, 48'000, VSTEffectParam{{0.5f}, {}}, kAllChannels), S_OK);
    EXPECT_EQ(Vst2Stat(0), 48'000);
    processor.ResetEffectAdapter(MakeFloatFormat(2, 44'100));
    EXPECT_EQ(Vst2Stat(0), 44'100);
    // Rebuilt, it runs again.
    ASSERT_EQ(processor.BeginProcess(kStereoTypes, 0), S_OK);
    // The unit given before the rebuild still applies: 0.5 times its gain of 0.5 is 0.25.
    const std::vector<Samples> result = RunSecond(processor, 2);
    EXPECT_THAT(result[0], testing::Each(0.25f));
}

// Adding a stereo plug-in to a mono chain succeeds, but the track is flagged. The signal then
// passes it unchanged, so the result stays 0.5 and is not the 0.25 that the unit's gain would
// give.
TEST(VstHosting, PassesOverAPlugInOfOtherChannels) {
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(1, 48'000);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    ASSERT_EQ(processor.AddVSTTrack(kGain, 0, -1, 0), S_OK);
    ASSERT_EQ(processor.AddVSTUnit(0, 0, 0, 48'000, VSTEffectParam{{0.5f}, {}}, kAllChannels), S_OK);
    uint32_t conflict = 0;
    ASSERT_EQ(processor.GetTrackChannelConflict(0, &conflict), S_OK);
    EXPECT_EQ(conflict, 1u);
    ASSERT_EQ(processor.BeginProcess(kMonoTypes, 0), S_OK);
    const std::vector<Samples> result = RunSecond(processor, 1);
    EXPECT_THAT(result[0], testing::Each(0.5f));
}

TEST(VstHosting, SetsOnlyTheParametersThatThePlugInHas) {
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 48'000);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    ASSERT_EQ(processor.AddVSTTrack(kGain, 0, -1, 0), S_OK);
    // The plug-in has one parameter and the unit brings three values. The two of 7.0 must be
    // dropped without failing the unit or touching the gain, so the result is 0.25.
    ASSERT_EQ(processor.AddVSTUnit(0, 0, 0, 48'000, VSTEffectParam{{0.5f, 7.0f, 7.0f}, {}}, kAllChannels), S_OK);
    ASSERT_EQ(processor.BeginProcess(kStereoTypes, 0), S_OK);
    const std::vector<Samples> result = RunSecond(processor, 2);
    EXPECT_THAT(result[0], testing::Each(0.25f));
    EXPECT_THAT(result[1], testing::Each(0.25f));
}

// Uses the same tracks and the same expected levels as the VST 2.4 test, so both formats must
// split blocks and choose channels alike.
TEST(VstHosting, RunsAVst3PlugInAsItRunsAVst2One) {
    Module bundle;
    ASSERT_TRUE(bundle.Load(kGainVst3));
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 48'000);
    HRESULT hr = E_FAIL;
    {
        CRuntimeEffectProcessor processor(&format, &hr);
        AddGainTracks(processor, kGainVst3);
        ASSERT_EQ(processor.BeginProcess(kStereoTypes, 0), S_OK);
        ExpectGainRanges(RunSecond(processor, 2));
        // Count 0 is of instances made and count 1 of instances released. They differ while the
        // chain lives and have to be equal once it is destroyed, which is why the processor has a
        // scope of its own.
        EXPECT_GT(Vst3Count(bundle, 0), Vst3Count(bundle, 1));
    }
    EXPECT_GT(Vst3Count(bundle, 0), 0);
    EXPECT_EQ(Vst3Count(bundle, 0), Vst3Count(bundle, 1));
    EXPECT_EQ(Vst3Count(bundle, 2), 48'000);
    EXPECT_LE(Vst3Count(bundle, 3), 256);
    // One object is component and controller: it is initialised and terminated once per instance.
    EXPECT_EQ(Vst3Count(bundle, 4), Vst3Count(bundle, 5));
    EXPECT_EQ(Vst3Count(bundle, 4), Vst3Count(bundle, 0));
}

TEST(VstHosting, DescribesAVst3PlugInsParameters) {
    CVstPlugInHost host;
    ASSERT_EQ(host.Open(kGainVst3.c_str()), 0);
    // The read-only meter is not offered.
    EXPECT_EQ(host.GetNumParams(), 1);
    wchar_t text[MAX_PATH] = {};
    ASSERT_EQ(host.GetParamName(0, text), S_OK);
    EXPECT_EQ(std::wstring(text), L"Gain");
    ASSERT_EQ(host.SetParameter(0, 0.5f), S_OK);
    ASSERT_EQ(host.GetParamDisplay(0, text), S_OK);
    EXPECT_EQ(std::wstring(text), L"50");
    float value = 0;
    ASSERT_EQ(host.GetParameter(0, &value), S_OK);
    EXPECT_EQ(value, 0.5f);
    // With the meter left out there is a single parameter, so index 1 is already out of range.
    EXPECT_EQ(host.SetParameter(1, 0.5f), E_FAIL);
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    ASSERT_EQ(host.GetSpeakerArrangement(&inputs, &outputs), S_OK);
    EXPECT_EQ(std::pair(inputs, outputs), std::pair(2u, 2u));
}

// Asks through the VST 2.4 opcode, so the VST 3 speaker bits must be translated into the older
// records. Type 15 is that standard's 5.1 arrangement and -2 a user-defined one, used here for ten
// speakers that match no preset.
TEST(VstHosting, NamesTheSpeakersOfAVst3PlugIn) {
    struct Case {
        const wchar_t* bundle;
        int32_t type;
        int32_t channels;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {L"TestGainSurround.vst3", 15, 6, {"L", "R", "C", "Lfe", "Ls", "Rs"}},
        // Bits 9 and 10 are the side speakers, 12 and 13 two at the top front.
        {L"TestGainTen.vst3", -2, 10, {"L", "R", "C", "Lfe", "Ls", "Rs", "Sl", "Sr", "Tfl", "Tfc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.bundle));
        CVstPlugInHost host;
        ASSERT_GE(host.Open((kFolder + c.bundle).c_str()), 0);
        AEffect* effect = host.GetEffect();
        VstSpeakerArrangement* input = nullptr;
        VstSpeakerArrangement* output = nullptr;
        // The effect answers by filling in two pointers. The opcode has one pointer argument,
        // which takes the output, so the address of the input pointer travels in the integer
        // argument. The test only reads the records and does not free them.
        ASSERT_EQ(
            effect->dispatcher(effect, effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&input), &output, 0), 1);
        EXPECT_EQ(output->type, c.type);
        EXPECT_EQ(output->numChannels, c.channels);
        // Speakers beyond the eighth follow the record.
        const VstSpeakerProperties* speakers = output->speakers;
        for (int32_t k = 0; k < c.channels; ++k)
            EXPECT_EQ(std::string(speakers[k].name), c.names[k]) << k;
    }
}

TEST(VstHosting, APathInOtherLetterCaseIsAnotherPlugIn) {
    // Two files whose names differ only in letter case: the second is opened, not taken for the first.
    const std::wstring lower = TestPathW("gain.so");
    const std::wstring upper = TestPathW("GAIN.so");
    std::filesystem::copy_file(TEST_PLUGIN_FOLDER "TestGain.so", ToUtf8(lower));
    std::filesystem::copy_file(TEST_PLUGIN_FOLDER "TestGainWide.so", ToUtf8(upper));
    CVstPlugInHost host;
    ASSERT_EQ(host.Open(lower.c_str()), 2);
    // An open host may be given another path without Unload. The result 2 tells a fresh opening
    // from the 1 that a repeated path gives.
    ASSERT_EQ(host.Open(upper.c_str()), 2);
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    ASSERT_EQ(host.GetIOCount(&inputs, &outputs), S_OK);
    // Only the wide plug-in has six outputs, so these counts prove that the second file was
    // loaded.
    EXPECT_EQ(std::pair(inputs, outputs), std::pair(2u, 6u));
}

// Walks one host through its states in order: refused openings, open but stopped, running, stopped
// again and unloaded. The later expectations depend on the earlier calls. After that it covers the
// static queries and a chain that refuses its plug-ins.
TEST(VstHosting, OpensAndRefusesPlugInsCleanly) {
    CVstPlugInHost host;
    EXPECT_EQ(host.Open(nullptr), E_INVALIDARG);
    EXPECT_EQ(host.Open(L""), E_INVALIDARG);
    const std::wstring text = TestPathW("notes.so");
    WriteBytes(text, "no plug-in");
    EXPECT_EQ(host.Open(text.c_str()), E_FAIL);
    EXPECT_EQ(host.Open((kFolder + L"missing.so").c_str()), E_FAIL);
    EXPECT_EQ(host.Open((kFolder + L"TestGainNoReplacing.so").c_str()), VSTHOST_E_NOT_REPLACING);
    EXPECT_FALSE(host.IsOpen());
    EXPECT_EQ(host.Suspend(), E_FAIL);

    ASSERT_EQ(host.Open(kGain.c_str()), 2);
    EXPECT_EQ(host.Open(kGain.c_str()), 1);
    // An opened plug-in starts out stopped, so stopping it reports 1 for nothing to do, while the
    // same call without a plug-in failed above. Process is refused until Resume.
    EXPECT_EQ(host.Suspend(), 1);
    float plane[4] = {1, 1, 1, 1};
    float* planes[2] = {plane, plane};
    EXPECT_EQ(host.Process(planes, planes, 4), E_FAIL);
    EXPECT_EQ(host.SetParameter(1, 0.5f), E_FAIL);
    // Starts with a letter in it, so the check below shows that a failed call empties the text and
    // does not leave old contents behind.
    wchar_t name[MAX_PATH] = {L'x'};
    EXPECT_EQ(host.GetParamName(1, name), E_FAIL);
    EXPECT_EQ(name[0], L'\0');
    EXPECT_EQ(host.Resume(), S_OK);
    EXPECT_EQ(host.Process(planes, planes, 4), S_OK);
    EXPECT_EQ(host.Suspend(), S_OK);
    WindowRect rect;
    // This plug-in has no editor, which is reported as 1 and not as an error.
    EXPECT_EQ(host.OpenEditor(&rect), 1);
    host.Unload();
    EXPECT_FALSE(host.IsOpen());

    uint32_t inputs = 9;
    uint32_t outputs = 9;
    EXPECT_EQ(CRuntimeEffectProcessor::GetVSTChannelCounts(kFolder + L"TestGainWide.so", &inputs, &outputs), 2);
    EXPECT_EQ(std::pair(inputs, outputs), std::pair(2u, 6u));
    std::vector<float> defaults;
    EXPECT_EQ(CRuntimeEffectProcessor::GetVSTDefaultParams(kGain, &defaults), 2);
    EXPECT_THAT(defaults, testing::ElementsAre(1.0f));

    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 44'100);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    // The chain refuses a plug-in that turns two channels into six. Neither this nor the
    // unreadable file may leave a track behind, as the count below confirms.
    EXPECT_EQ(processor.AddVSTTrack(kFolder + L"TestGainWide.so", 0, -1, 0), E_INVALIDARG);
    EXPECT_EQ(processor.AddVSTTrack(text, 0, -1, 0), E_FAIL);
    EXPECT_EQ(processor.GetTrackCount(), 0u);
}

TEST(VstHosting, TakesPlugInTextsLongerThanTheirStandardAllows) {
    // Names and vendor of 200 characters, where VST 2.4 allows 32 and 64.
    const std::wstring plugin = kFolder + L"TestGainLongTexts.so";
    CVstPlugInHost host;
    ASSERT_EQ(host.Open(plugin.c_str()), 2);
    // Room for 200 characters and the terminator. The comparisons are for the full length, so a
    // text cut at the standard's limit would fail too.
    char name[256] = {};
    EXPECT_TRUE(host.GetEffectName(name));
    EXPECT_EQ(std::string(name), std::string(200, 'n'));
    EXPECT_EQ(host.IsZorvanePlugIn(), 0);
    wchar_t effect[256] = {};
    wchar_t vendor[256] = {};
    wchar_t product[256] = {};
    ASSERT_TRUE(host.GetPlugInNames(effect, vendor, product));
    EXPECT_EQ(std::wstring(effect), std::wstring(200, L'n'));
    EXPECT_EQ(std::wstring(vendor), std::wstring(200, L'v'));
    EXPECT_EQ(std::wstring(product), std::wstring(200, L'p'));
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 44'100);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    // A chain reads the texts of its plug-ins as well, so it has to cope with the same lengths.
    EXPECT_EQ(processor.AddVSTTrack(plugin, 0, -1, 0), S_OK);
}

TEST(VstHosting, MakesTheLastAudioClassOfAVst3Factory) {
    // The first of its two audio classes cannot be made.
    CVstPlugInHost host;
    EXPECT_EQ(host.Open((kFolder + L"TestGainTwoClasses.vst3").c_str()), 0);
    EXPECT_EQ(host.GetNumParams(), 1);
}

// Drives the wrapper directly, without a host, to control when it is switched on and off. Count 6
// is the block size that the plug-in was last set up with; it must not change while processing is
// on.
TEST(VstHosting, SetsUpAVst3PlugInOnlyWhileItDoesNotProcess) {
    Module bundle;
    ASSERT_TRUE(bundle.Load(kGainVst3));
    auto* entry = bundle.Find<bool(void*)>("ModuleEntry");
    auto* exit = bundle.Find<bool()>("ModuleExit");
    auto* getFactory = bundle.Find<Steinberg::IPluginFactory*()>("GetPluginFactory");
    ASSERT_TRUE(entry != nullptr && exit != nullptr && getFactory != nullptr);
    // The module is entered before its factory is asked for, and left only after the wrapper is
    // gone. The inner scope destroys the wrapper in time, since it still uses code and objects of
    // the module.
    ASSERT_TRUE(entry(bundle.Handle()));
    {
        std::unique_ptr<CVst3Wrapper> wrapper = CVst3Wrapper::create(getFactory(), VstHostCallback);
        ASSERT_TRUE(wrapper);
        wrapper->init();
        AEffect* effect = wrapper->getAeffect();
        EXPECT_EQ(Vst3Count(bundle, 6), 1'024);
        // A value of 1 switches processing on and 0 switches it off.
        effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0);
        PlanarBuffer in(2, 256);
        PlanarBuffer out(2, 256);
        effect->processReplacing(effect, in.Data(), out.Data(), 256);
        effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0);
        // The request for 512 came while processing was on, so the plug-in still has its first
        // setup of 1,024. Sent again after the switch-off, it goes through.
        EXPECT_EQ(Vst3Count(bundle, 6), 1'024);
        effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0);
        effect->dispatcher(effect, effSetBlockSize, 0, 512, nullptr, 0);
        EXPECT_EQ(Vst3Count(bundle, 6), 512);

        // No flag means nothing to do, which is answered with kResultFalse. Flags that the wrapper
        // handles give kResultOk, also when two are combined.
        EXPECT_EQ(wrapper->restartComponent(0), Steinberg::kResultFalse);
        EXPECT_EQ(wrapper->restartComponent(Steinberg::Vst::kParamValuesChanged), Steinberg::kResultOk);
        EXPECT_EQ(wrapper->restartComponent(Steinberg::Vst::kIoChanged | Steinberg::Vst::kLatencyChanged),
                  Steinberg::kResultOk);
        EXPECT_EQ(std::tuple(effect->numInputs, effect->numOutputs, effect->initialDelay), std::tuple(2, 2, 0));
    }
    // This is the module's own export found above, which hides the C function of that name; the
    // process goes on.
    exit();
}

TEST(VstHosting, SharesOneOpenedPlugInPerPath) {
    CVstPlugInHost* first = nullptr;
    CVstPlugInHost* second = nullptr;
    // Holds only if no earlier test leaves an instance of this path in the factory.
    EXPECT_EQ(CRuntimeEffectProcessor::FindVSTInstance(kGain), E_FAIL);
    ASSERT_EQ(GetVSTInstFactory().GetInstance(kGain, &first), S_OK);
    ASSERT_EQ(GetVSTInstFactory().GetInstance(kGain, &second), 1);
    EXPECT_EQ(first, second);
    EXPECT_EQ(CRuntimeEffectProcessor::FindVSTInstance(kGain), S_OK);
    // The instance was handed out twice, yet one release ends it: requests are not counted, and
    // the second release finds nothing.
    EXPECT_EQ(CRuntimeEffectProcessor::ReleaseVSTInstance(kGain), S_OK);
    EXPECT_EQ(CRuntimeEffectProcessor::ReleaseVSTInstance(kGain), E_FAIL);
    EXPECT_EQ(GetVSTInstFactory().GetInstance(kFolder + L"missing.so", &first), E_FAIL);
    // A failed request overwrites the pointer with null, so the caller is not left with the
    // address of the instance released above.
    EXPECT_EQ(first, nullptr);
}

TEST(VstHosting, KeepsARetiredPlugInUntilReleased) {
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 44'100);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    ASSERT_EQ(processor.AddVSTTrack(kGain, 0, -1, 0), S_OK);
    const int live = Vst2Stat(2);
    // The 1 keeps the removed track's instances open in a list of retired ones. The number of live
    // instances therefore stays the same until ReleaseRetiredVSTInstances.
    ASSERT_EQ(processor.RemoveTrack(0, 1), S_OK);
    EXPECT_EQ(Vst2Stat(2), live);
    ASSERT_EQ(processor.ReleaseRetiredVSTInstances(), S_OK);
    // The track held three instances. If no others are open, the count falls from 4 to 1, the last
    // being the one that Vst2Stat makes to ask.
    EXPECT_EQ(Vst2Stat(2), live - 3);
}

TEST(VstHosting, KeepsAnOpenEditorIdleUntilItCloses) {
    const std::wstring plugin = kFolder + L"TestGainEditor.so";
    Module keepsItsCounts;
    ASSERT_TRUE(keepsItsCounts.Load(plugin));
    CVstPlugInHost host;
    ASSERT_EQ(host.Open(plugin.c_str()), 0);
    EXPECT_EQ(host.HasEditor(), 1);
    WindowRect rect{7, 7, 7, 7};
    ASSERT_EQ(host.OpenEditor(&rect), S_OK);
    // The editor is 50 by 30 pixels; no window is smaller than 100 by 100.
    EXPECT_EQ(std::tuple(rect.left, rect.top, rect.right, rect.bottom), std::tuple(0, 0, 100, 100));
    {
        // A host that comes and goes does not take the idle calls away from the editor.
        CVstPlugInHost other;
    }
    // Taken after the other host is gone, so the three further idle calls must come later than its
    // destruction. The loop ends as soon as they have arrived and gives up after 500 waits of 10
    // ms, about 5 seconds.
    const int idles = Vst2Stat(4, plugin);
    for (int wait = 0; wait < 500 && Vst2Stat(4, plugin) < idles + 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(Vst2Stat(4, plugin), idles + 3);
    // Stat 5 is 1 while the editor is open and 0 once it is closed.
    EXPECT_EQ(Vst2Stat(5, plugin), 1);
    ASSERT_EQ(host.CloseEditor(), S_OK);
    EXPECT_EQ(Vst2Stat(5, plugin), 0);
    // Asking for the size of a closed editor must not leave it open.
    ASSERT_EQ(host.GetEditorRect(&rect), S_OK);
    EXPECT_EQ(Vst2Stat(5, plugin), 0);
}

TEST(VstHosting, EmbedsAVst3EditorInAnX11WindowAndServesItsTimers) {
    const std::wstring plugin = kFolder + L"TestGainEditor.vst3";
    Module bundle;
    ASSERT_TRUE(bundle.Load(plugin));
    CVstPlugInHost host;
    ASSERT_EQ(host.Open(plugin.c_str()), 0);
    WindowRect rect{7, 7, 7, 7};
    ASSERT_EQ(host.OpenEditor(&rect), S_OK);
    // 640 by 20 pixels; no window is lower than 100.
    EXPECT_EQ(std::tuple(rect.left, rect.top, rect.right, rect.bottom), std::tuple(0, 0, 640, 100));
    // Count 8 goes to 1 when the view is attached, and count 9 does so when it is removed after
    // CloseEditor.
    EXPECT_EQ(Vst3Count(bundle, 8), 1);
    // The timer runs by itself while the editor is open, so the test only waits: up to about 5
    // seconds for three calls.
    for (int wait = 0; wait < 500 && Vst3Count(bundle, 7) < 3; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(Vst3Count(bundle, 7), 3);
    ASSERT_EQ(host.CloseEditor(), S_OK);
    EXPECT_EQ(Vst3Count(bundle, 9), 1);
}

TEST(VstHosting, ClosesAnEditorThatGivesNoSize) {
    const std::wstring plugin = kFolder + L"TestGainNoEditorSize.so";
    Module keepsItsCounts;
    ASSERT_TRUE(keepsItsCounts.Load(plugin));
    CVstPlugInHost host;
    ASSERT_EQ(host.Open(plugin.c_str()), 0);
    WindowRect rect;
    EXPECT_EQ(host.OpenEditor(&rect), E_FAIL);
    // The editor may already be open when its size turns out to be missing, so a failed OpenEditor
    // has to close it again.
    EXPECT_EQ(Vst2Stat(5, plugin), 0);
}

TEST(VstHosting, PassesTheSignalOfAPlugInOf64BitSamplesOnly) {
    CVstPlugInHost host;
    ASSERT_EQ(host.Open((kFolder + L"TestGain64.vst3").c_str()), 0);
    // A gain of 0.5 would halve the ramp if the plug-in ran, so an unchanged ramp shows that the
    // signal went past it.
    ASSERT_EQ(host.SetParameter(0, 0.5f), S_OK);
    ASSERT_EQ(host.Resume(), S_OK);
    const Samples ramp = Ramp(256);
    PlanarBuffer in(2, 256);
    PlanarBuffer out(2, 256);
    std::ranges::copy(ramp, in[0]);
    std::ranges::copy(ramp, in[1]);
    // The value 9 does not come from the input, so an output that nobody wrote to cannot be taken
    // for a passed signal.
    std::fill_n(out[1], 256, 9.0f);
    ASSERT_EQ(host.Process(in.Data(), out.Data(), 256), S_OK);
    EXPECT_TRUE(std::equal(ramp.begin(), ramp.end(), out[1]));
}

TEST(VstHosting, WidensTheChainWithOurSurroundPanner) {
    FakeEngine engine;
    // The panner takes its output width from the engine's master channels, so the engine must be
    // set up before the track is added. Without one the chain keeps its two channels, as the next
    // test shows.
    engine.masterChannels = 6;
    const std::wstring panner = ModuleFileOf(GetAppDirectory() + L"Kernel/Brevasco/ZVSurroundSoundVSTPlugin.dll");
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 48'000);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    ASSERT_EQ(processor.AddVSTTrack(panner, 0, -1, 0), S_OK);
    WAVEFORMATEXTENSIBLE out{};
    ASSERT_EQ(processor.GetEffectOutputFormat(&out), S_OK);
    EXPECT_EQ(out.Format.nChannels, 6);
    EXPECT_EQ(out.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
    EXPECT_EQ(out.dwChannelMask, 0x3Fu);

    // A short block is copied into the wider format, with silent new channels.
    ASSERT_EQ(processor.BeginProcess(kStereoTypes, 0), S_OK);
    PlanarBuffer block(6, 255);
    std::fill_n(block[0], 255, 0.5f);
    // The last channel starts at 0.5 to prove that the chain clears it; only the first two
    // channels are input.
    std::fill_n(block[5], 255, 0.5f);
    // A frame takes 8 bytes for two input channels and 24 for six output channels. The variable
    // gives the room in the output and returns what was written.
    uint32_t bytes = 255 * 24;
    ASSERT_EQ(processor.ProcessData(0, block.Planes(), 255 * 8, block.Planes(), &bytes, 48'000, 1, 0.25f), S_OK);
    EXPECT_EQ(bytes, 255u * 24);
    EXPECT_EQ(block[0][9], 0.5f);
    EXPECT_EQ(block[5][9], 0.0f);

    // The block's place goes into the fourth value of a unit that has one, and into no unit that has fewer.
    ASSERT_EQ(processor.AddVSTUnit(0, 0, 0, 1'000, VSTEffectParam{{0.5f, 0.5f, 0.0f}, {}}, kAllChannels), S_OK);
    ASSERT_EQ(processor.AddVSTUnit(0, 1, 1'000, 2'000, VSTEffectParam{{0.5f, 0.5f, 0.0f, 0.0f}, {}}, kAllChannels),
              S_OK);
    // The 2,048 frames reach over both units, [0, 1,000) and [1,000, 2,000), so a single call
    // offers the place 0.25 to each of them.
    PlanarBuffer wide(6, 2'048);
    bytes = 2'048 * 24;
    ASSERT_EQ(processor.ProcessData(0, wide.Planes(), 2'048 * 8, wide.Planes(), &bytes, 48'000, 1, 0.25f), S_OK);
    EXPECT_EQ(bytes, 2'048u * 24);
    // Reads the values back from the chain, since the place is written into the unit stored there
    // and not into the parameters passed in above.
    const auto values = [&](int32_t unit) {
        VSTEffectParam param;
        EXPECT_EQ(processor.GetVSTUnit(0, unit, nullptr, nullptr, &param, nullptr, 0), S_OK);
        return param.params;
    };
    EXPECT_THAT(values(0), testing::ElementsAre(0.5f, 0.5f, 0.0f));
    EXPECT_THAT(values(1), testing::ElementsAre(0.5f, 0.5f, 0.0f, 0.25f));

    CVstPlugInHost host;
    ASSERT_GE(host.Open(panner.c_str()), 0);
    EXPECT_TRUE(host.SetSurroundPannerValue(kPannerSpread, 0, 0.5f));
    CVstPlugInHost foreign;
    ASSERT_GE(foreign.Open(kGain.c_str()), 0);
    // The panner calls refuse any other plug-in, so they cannot overwrite parameters that mean
    // something else there.
    EXPECT_FALSE(foreign.SetSurroundPannerValue(kPannerSpread, 0, 0.5f));
    EXPECT_FALSE(foreign.SetSurroundPannerState(0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0));
}

TEST(VstHosting, AddsOurSurroundPannerWithoutAnEngineAtTheChainsChannels) {
    const std::wstring panner = ModuleFileOf(GetAppDirectory() + L"Kernel/Brevasco/ZVSurroundSoundVSTPlugin.dll");
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 48'000);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    ASSERT_EQ(processor.AddVSTTrack(panner, 0, -1, 0), S_OK);
    // Starts at 9, so a 0 below must have been written by the call.
    uint32_t conflict = 9;
    ASSERT_EQ(processor.GetTrackChannelConflict(0, &conflict), S_OK);
    EXPECT_EQ(conflict, 0u);
    WAVEFORMATEXTENSIBLE out{};
    ASSERT_EQ(processor.GetEffectOutputFormat(&out), S_OK);
    EXPECT_EQ(out.Format.nChannels, 2);
}

// A panner widens the chain only while it has a valid unit. The stereo plug-in behind it fits as
// long as the panner is idle, and is flagged as soon as six channels would reach it.
TEST(VstHosting, FlagsThePlugInsAfterAnActivePannerThatCannotTakeItsChannels) {
    FakeEngine engine;
    engine.masterChannels = 6;
    const std::wstring panner = ModuleFileOf(GetAppDirectory() + L"Kernel/Brevasco/ZVSurroundSoundVSTPlugin.dll");
    const WAVEFORMATEXTENSIBLE format = MakeFloatFormat(2, 48'000);
    HRESULT hr = E_FAIL;
    CRuntimeEffectProcessor processor(&format, &hr);
    ASSERT_EQ(processor.AddVSTTrack(panner, 1, -1, 0), S_OK);
    ASSERT_EQ(processor.AddVSTTrack(kGain, 1, -1, 0), S_OK);
    ASSERT_EQ(processor.AddVSTUnit(0, 0, 0, 1'000, VSTEffectParam{{0.5f, 0.5f, 0.0f, 0.0f}, {}}, kAllChannels), S_OK);
    const auto conflicts = [&] {
        std::vector<uint32_t> flags(2);
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(processor.GetTrackChannelConflict(i, &flags[i]), S_OK);
        return flags;
    };
    // With its only unit switched off the panner is inactive, so neither track conflicts, but the
    // change already calls for a reconfiguration.
    ASSERT_EQ(processor.SetUnitValid(0, 0, 0), S_OK);
    EXPECT_EQ(processor.NeedReconfig(), 1);
    EXPECT_THAT(conflicts(), testing::ElementsAre(0, 0));
    ASSERT_EQ(processor.SetUnitValid(0, 0, 1), S_OK);
    EXPECT_THAT(conflicts(), testing::ElementsAre(0, 1));
    // Only the argument 1 is supported. The refused call does the work in no part; the one after
    // it clears the request.
    EXPECT_EQ(processor.ReconfigEffects(0), E_NOTIMPL);
    EXPECT_GE(processor.ReconfigEffects(1), 0);
    EXPECT_EQ(processor.NeedReconfig(), 0);
    ASSERT_EQ(processor.RemoveTrack(0, 0), S_OK);
    // Removing the panner changes the channels that the remaining plug-in receives, so the chain
    // has to be configured again.
    EXPECT_EQ(processor.NeedReconfig(), 1);
}

}  // namespace
}  // namespace brevasco::test
