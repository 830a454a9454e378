/*
 * Checks how effect lists from older project files are turned into current ones. The first tests
 * call the conversion functions directly, with numbers worked out by hand, and try the matching of
 * stored plug-in paths. The later ones go through the whole reader: `OlderFile` writes a small
 * project, parses its effect list under a chosen version and keeps the chain, the recorded plug-in
 * paths and the result for the test to inspect. The file's version decides whether a plug-in track
 * is recorded, replaced by a built-in effect or loaded as a plug-in.
 */
#include "project/OlderEffectLists.h"

#include <brevasco/Dsp.h>

#include <gtest/gtest.h>

#include <bit>

#include "model/chain/EffectChain.h"
#include "platform/Paths.h"
#include "project/EffectListContent.h"
#include "tests/effects/TestEffects.h"
#include "tests/support/TestFolder.h"

namespace brevasco {
namespace {

using test::TestPathW;
using test::WriteBytes;

// Custom values are stored as `uint32_t` even where they carry a float, so expected floats are
// compared by their bit pattern.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

// Takes `fValue` without looking at `uType`, so a test that cares about the type checks it
// separately.
std::vector<float> Floats(const std::vector<EffectParamItem>& params) {
    std::vector<float> values;
    for (const EffectParamItem& item : params)
        values.push_back(item.fValue);
    return values;
}

const std::wstring kPanner = L"/Kernel/Brevasco/ZVSurroundSoundVSTPlugin.dll";

TEST(OlderEffectLists, RoundsHalvesAwayFromZero) {
    // 2.25 is exact in binary and gives a true half, 22.5, after scaling. Rounding to even would
    // yield 2.2 here and 1234 in the last line, so these values tell the two rules apart.
    EXPECT_EQ(RoundToDecimals(2.25f, 1), 2.3f);
    EXPECT_EQ(RoundToDecimals(-2.25f, 1), -2.3f);
    EXPECT_EQ(RoundToDecimals(0.04f, 1), 0.0f);
    EXPECT_EQ(RoundToDecimals(1234.5f, 0), 1235.0f);
}

TEST(OlderEffectLists, ConvertsTheDynamicsPlugInsValues) {
    // p0 to p12; the expected entries follow the table: RTD(p1*120-120), RTD(p2*29+1), RTD(p3*500), floor(p4*5000),
    // the same for p5 to p8, then RTD(p9*120-120), RTD(p10*30), RTD(p11*500), floor(p12*5000), RTD(p0*60-30).
    const std::vector<float> p{0.5f, 0.5f, 0.0f, 0.1f, 0.99999f, 0.0f, 1.0f, 0.25f, 0.5f, 1.0f, 0.5f, 0.2f, 0.0f};
    std::vector<EffectParamItem> params;
    EffectCustomSetting custom;
    uint32_t count = 0;
    EffectCustomSetting vst;
    // Given so that the empty result below shows the plug-in's own custom values being dropped.
    vst.customValues = {1, 2};
    ASSERT_EQ(ConvertDynamicsParameters(p, vst, &params, &custom, &count), S_OK);
    // p4 tells floor from rounding: 0.99999 * 5000 = 4999.95 must give 4999. The first input is
    // used last, 0.5 * 60 - 30 = 0, so the output is shifted by one against the input.
    EXPECT_EQ(Floats(params), (std::vector<float>{-60.0f, 1.0f, 50.0f, 4999.0f, -120.0f, 30.0f, 125.0f, 2500.0f, 0.0f,
                                                  15.0f, 100.0f, 0.0f, 0.0f}));
    for (const EffectParamItem& item : params)
        EXPECT_EQ(item.uType, PARAM_DT_FLOAT);
    EXPECT_EQ(count, 13u);
    EXPECT_TRUE(custom.customValues.empty());

    std::vector<EffectParamItem> none;
    // One value short of 13: the conversion is refused and the output stays empty.
    EXPECT_EQ(ConvertDynamicsParameters(std::vector<float>(12, 0.5f), vst, &none, &custom, &count), E_FAIL);
    EXPECT_TRUE(none.empty());
}

TEST(OlderEffectLists, ConvertsTheDelayPlugInsValuesAndCustomValues) {
    EffectCustomSetting vst;
    // In the order of the plug-in's parameters, and converted by the same formulas: the third,
    // 1.0, becomes 7990 + 10 = 8000 and moves to the front, then 0.01 gives 1, 0.02 gives 2 and
    // 0.5 gives 100.
    vst.customValues = {Bits(0.01f), Bits(0.02f), Bits(1.0f), Bits(0.5f)};
    std::vector<EffectParamItem> params;
    EffectCustomSetting custom;
    uint32_t count = 0;
    ASSERT_EQ(ConvertDelayParameters({0.005f, 0.5f, 0.5f, 1.0f}, vst, &params, &custom, &count), S_OK);
    ASSERT_EQ(params.size(), 4u);
    // R(p2*7990)+10, R(p0*100), R(p1*100), R(p3*200); 0.005 * 100 rounds up from its half.
    const uint32_t expected[] = {4005, 1, 50, 200};
    for (size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(params[k].uType, PARAM_DT_UINT);
        EXPECT_EQ(params[k].uValue, expected[k]);
    }
    EXPECT_EQ(custom.customValues, (std::vector<uint32_t>{Bits(8000.0f), Bits(1.0f), Bits(2.0f), Bits(100.0f)}));
    EXPECT_EQ(count, 4u);

    params.clear();
    // Missing custom values are accepted. With the input at zero the first parameter is 10, the
    // lowest value its formula yields for inputs from 0 to 1.
    ASSERT_EQ(ConvertDelayParameters({0.0f, 0.0f, 0.0f, 0.0f}, EffectCustomSetting{}, &params, &custom, &count), S_OK);
    EXPECT_EQ(params[0].uValue, 10u);
    params.clear();
    EXPECT_EQ(ConvertDelayParameters({0.5f, 0.5f, 0.5f}, vst, &params, &custom, &count), E_FAIL);
    EXPECT_TRUE(params.empty());
}

TEST(OlderEffectLists, GivesEffect2OfVersion3ItsFiveParameters) {
    std::vector<EffectParamItem> params{{.uType = PARAM_DT_FLOAT, .fValue = 0.1f},
                                        {.uType = PARAM_DT_FLOAT, .fValue = 0.2f},
                                        {.uType = PARAM_DT_FLOAT, .fValue = 0.3f}};
    EffectCustomSetting custom;
    uint32_t count = 3;
    // The three floats are kept, a float 1.0 and an integer 0 are appended, and the custom values
    // receive the four floats as bits. The count has to follow the vector, from 3 to 5.
    ASSERT_EQ(ConvertEffectParameterV3(2, &params, &custom, &count), S_OK);
    ASSERT_EQ(params.size(), 5u);
    EXPECT_EQ(params[3].uType, PARAM_DT_FLOAT);
    EXPECT_EQ(params[3].fValue, 1.0f);
    EXPECT_EQ(params[4].uType, PARAM_DT_INT);
    EXPECT_EQ(params[4].nValue, 0);
    EXPECT_EQ(custom.customValues, (std::vector<uint32_t>{Bits(0.1f), Bits(0.2f), Bits(0.3f), Bits(1.0f)}));
    EXPECT_EQ(count, 5u);

    // Only two values, too few for effect 2: the call fails and leaves vector and count as they
    // were. For effect 3 the same input succeeds unchanged, as there is nothing to convert.
    std::vector<EffectParamItem> two(params.begin(), params.begin() + 2);
    EffectCustomSetting empty;
    count = 2;
    EXPECT_EQ(ConvertEffectParameterV3(2, &two, &empty, &count), E_FAIL);
    EXPECT_EQ(two.size(), 2u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ConvertEffectParameterV3(3, &two, &empty, &count), S_OK);
    EXPECT_EQ(two.size(), 2u);
    EXPECT_EQ(ConvertEffectParameterV3(2, nullptr, &empty, &count), E_FAIL);
}

TEST(OlderEffectLists, MatchesTheStoredPlugInNamesAsSuffixes) {
    EXPECT_TRUE(IsBuiltInPluginName(L"C:\\Program Files\\Old\\Kernel\\Brevasco\\ZVSurroundSoundVSTPlugin.dll"));
    EXPECT_TRUE(IsBuiltInPluginName(L"/opt/x/Kernel/Brevasco/ZVSurroundSoundVSTPlugin.dll"));
    // Differs from the first path in the letter case of one folder, which is enough to miss.
    // Either kind of slash matches, but a different file extension does not.
    EXPECT_FALSE(IsBuiltInPluginName(L"C:\\Old\\kernel\\Brevasco\\ZVSurroundSoundVSTPlugin.dll"));
    EXPECT_FALSE(IsBuiltInPluginName(L"/opt/x/Kernel/Brevasco/ZVSurroundSoundVSTPlugin.so"));
    EXPECT_TRUE(IsDelayPluginPath(L"D:\\Kernel\\Brevasco\\iZotope\\AnalogDelayAdvanced.dll"));
    EXPECT_TRUE(IsDynamicsPluginPath(L"/a/Kernel/Brevasco/iZotope/SingleBandDynamicsAdvanced.dll"));
    EXPECT_FALSE(IsDelayPluginPath(L"/a/Kernel/Brevasco/iZotope/SingleBandDynamicsAdvanced.dll"));

    std::wstring full;
    // The folder an old installation used is exchanged for the present application folder. A path
    // that is not the built-in plug-in's comes back untouched.
    GetBuiltInPluginFullPath(L"E:\\Old\\Kernel\\Brevasco\\ZVSurroundSoundVSTPlugin.dll", full, true);
    EXPECT_EQ(full, ApplicationFolder() + kPanner);
    GetBuiltInPluginFullPath(L"/a/Other.dll", full, true);
    EXPECT_EQ(full, L"/a/Other.dll");

    // The built-in panner is found where the platform puts its module; letter case counts.
    EXPECT_TRUE(IsBuiltInPluginPath(ApplicationFolder() + kPanner));
    EXPECT_TRUE(IsBuiltInPluginPath(ApplicationFolder() + L"\\Kernel\\Brevasco\\ZVSurroundSoundVSTPlugin.dll"));
    EXPECT_FALSE(IsBuiltInPluginPath(ApplicationFolder() + L"/Kernel/Brevasco/zvsurroundsoundvstplugin.dll"));
    // Has the right ending but the wrong folder. The check of a full path is stricter than the one
    // of a stored name, which accepts that ending anywhere.
    EXPECT_FALSE(IsBuiltInPluginPath(L"/elsewhere" + kPanner));
}

/// Reads a hand-written `EffectList` of a file of that version into a chain.
struct OlderFile {
    CXmlDocument document;
    EffectChain chain{EffectChain::Owner::WaveForm};
    std::set<std::wstring> paths;
    // Starts as a failure so that a test cannot pass on a result the parser did not set.
    HRESULT result = E_FAIL;

    OlderFile(float version, const std::string& tracks) {
        WriteBytes(TestPathW("old.xml"), "<Project><EffectList>" + tracks + "</EffectList></Project>");
        EXPECT_EQ(document.Load(TestPathW("old.xml")), S_OK);
        // The chain gets its format, two channels at 44,100 Hz, before the reader adds tracks to
        // it.
        chain.Create(MakeChainFormat(2, 44'100, 0x3));
        const EffectListReadContext info{.fVersion = version, .pluginPaths = &paths};
        result = ParseEffectTrackList(
            &document, CXmlDocument::SelectSingleNode(document.SelectRootNode("Project"), "EffectList"), &info, &chain);
    }
};

std::string PlugInTrack(const std::string& path, int embedded, const std::string& nodes = {}) {
    return R"(<EffectTrack TrackType="2" TrackEffectMode="1" DspID="-1" VstPath=")" + path + R"(" EmbeddedVST=")" +
           std::to_string(embedded) + R"(">)" + nodes + "</EffectTrack>";
}

std::string DynamicsNode() {
    // The channel value is the signed form of 0x80000000; the reader has to turn it into
    // `kAllChannels`. The node carries the 13 parameters the dynamics conversion demands, and a
    // custom value that must not survive it.
    std::string node = R"(<EffectNode SampleBegin="0" SampleEnd="100" ChannelType="-2147483648" Valid="1">)";
    for (int k = 0; k < 13; ++k)
        node += R"(<Parameter Value="0.5"/>)";
    return node + R"(<CustomNode Value="1"><CustomSetting Value="3"/></CustomNode></EffectNode>)";
}

const char kDynamics[] = "C:\\Program Files\\Old\\Kernel\\Brevasco\\iZotope\\SingleBandDynamicsAdvanced.dll";
const char kDelay[] = "C:\\Program Files\\Old\\Kernel\\Brevasco\\iZotope\\AnalogDelayAdvanced.dll";
const char kOldPanner[] = "D:\\Apps\\Old\\Kernel\\Brevasco\\ZVSurroundSoundVSTPlugin.dll";

TEST(OlderEffectLists, FilesBelow6ReplaceTheBuiltInDynamicsPlugIn) {
    // Stands before the file because reading already asks which effects are available.
    test::TestEffects effects;  // offers effect 29
    // The same path twice, differing in `EmbeddedVST`: the track marked 1 is replaced by the
    // built-in effect, while the one marked 0 is treated as an ordinary plug-in.
    const OlderFile file(5.0f, PlugInTrack(kDynamics, 1, DynamicsNode()) + PlugInTrack(kDynamics, 0, DynamicsNode()));
    EXPECT_EQ(file.result, S_OK);
    ASSERT_EQ(file.chain.GetTrackCount(), 1u);  // the plug-in that is not built in cannot be loaded
    EXPECT_EQ(file.chain.GetTrackType(0), EffectChain::kDSPTrack);
    EXPECT_EQ(file.chain.GetTrackDSPID(0), kDynamicsReplacementDSPID);
    bool mode = false;
    ASSERT_TRUE(file.chain.GetTrackEffectMode(0, &mode));
    EXPECT_TRUE(mode);
    ASSERT_EQ(file.chain.GetUnitCount(0), 1u);
    int64_t start = 0;
    int64_t end = 0;
    uint32_t count = 0;
    std::vector<EffectParamItem> params;
    EffectCustomSetting custom;
    uint32_t mask = 0;
    ASSERT_TRUE(file.chain.GetDSPUnit(0, 0, &start, &end, &count, &params, &custom, &mask));
    EXPECT_EQ(count, 13u);
    // Every value 0.5: -60, 15.5, 250, 2500 twice, then -60, 15 (entry 10 scales by 30 alone), 250, 2500, 0.
    EXPECT_EQ(Floats(params), (std::vector<float>{-60.0f, 15.5f, 250.0f, 2500.0f, -60.0f, 15.5f, 250.0f, 2500.0f,
                                                  -60.0f, 15.0f, 250.0f, 2500.0f, 0.0f}));
    EXPECT_TRUE(custom.customValues.empty());
    EXPECT_EQ(mask, kAllChannels);
    // Recording belongs to version 3.0; here the track that could not be loaded leaves no path
    // behind.
    EXPECT_TRUE(file.paths.empty());
}

TEST(OlderEffectLists, Version3RecordsOtherPlugInsAndMovesTheBuiltInOne) {
    test::TestEffects effects;
    const std::string node = R"(<EffectNode SampleBegin="0" SampleEnd="10" ChannelType="3" Valid="1"/>)";
    // In 3.0 `EmbeddedVST` is not read, and the delay plug-in is recorded, not replaced.
    const OlderFile file(3.0f, PlugInTrack(kOldPanner, 0, node) + PlugInTrack("C:\\x\\Other.dll", 1) +
                                   PlugInTrack(kDelay, 1) + PlugInTrack("C:\\x\\Other.dll", 0) +
                                   R"(<EffectTrack TrackType="1" DspID="3">)" + node + "</EffectTrack>");
    // Plug-ins that were recorded and not loaded do not make the reading fail.
    EXPECT_EQ(file.result, S_OK);
    EXPECT_EQ(file.paths, (std::set<std::wstring>{L"C:\\x\\Other.dll", test::Wide(kDelay)}));
    ASSERT_EQ(file.chain.GetTrackCount(), 2u);
    EXPECT_EQ(file.chain.GetTrackType(0), EffectChain::kVSTTrack);
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(file.chain.GetTrackPlugInPath(0, path));
    EXPECT_EQ(std::wstring(path), ApplicationFolder() + kPanner);
    EXPECT_EQ(file.chain.GetUnitCount(0), 1u);
    EXPECT_EQ(file.chain.GetTrackDSPID(1), test::TestEffectManager::kNegate);
    EXPECT_EQ(file.chain.GetUnitCount(1), 1u);
}

TEST(OlderEffectLists, CurrentFilesOnlyMoveTheBuiltInPlugIn) {
    test::TestEffects effects;  // offers 29 but not 28
    // From 6.0 on neither older plug-in is replaced: they stay plug-in tracks, which cannot be loaded here.
    const OlderFile file(
        9.0f, PlugInTrack(kOldPanner, 1) + PlugInTrack(kDynamics, 1, DynamicsNode()) + PlugInTrack(kOldPanner, 0));
    EXPECT_EQ(file.result, S_OK);
    ASSERT_EQ(file.chain.GetTrackCount(), 1u);
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(file.chain.GetTrackPlugInPath(0, path));
    EXPECT_EQ(std::wstring(path), ApplicationFolder() + kPanner);
    EXPECT_TRUE(file.paths.empty());
}

// The reader converts effect 2's nodes of a 3.0 file, and only of 3.0; a node that cannot be converted is kept as
// read.
TEST(OlderEffectLists, Version3NodesOfEffect2GetTheirNewParameters) {
    const std::string track = R"(<EffectTrack TrackType="1" DspID="2">)"
                              R"(<EffectNode SampleBegin="0" SampleEnd="10" ChannelType="3" Valid="1">)"
                              R"(<Parameter Type="5" Value="0.1"/><Parameter Type="5" Value="0.2"/>)"
                              R"(<Parameter Type="5" Value="0.3"/></EffectNode>)"
                              R"(<EffectNode SampleBegin="20" SampleEnd="30" ChannelType="3" Valid="1">)"
                              R"(<Parameter Type="5" Value="0.1"/><Parameter Type="5" Value="0.2"/></EffectNode>)"
                              "</EffectTrack>";
    // The nodes are the same for both versions, so the difference below comes from the version
    // alone.
    for (const float version : {3.0f, 3.5f}) {
        const OlderFile file(version, track);
        EXPECT_EQ(file.result, S_OK);
        ASSERT_EQ(file.chain.GetUnitCount(0), 2u) << version;
        // The first node has three parameters and grows to five in a 3.0 file. The second has two,
        // cannot be converted and keeps them, without failing the list or losing the unit.
        const uint32_t expected[] = {version == 3.0f ? 5u : 3u, 2u};
        for (uint32_t unit = 0; unit < 2; ++unit) {
            int64_t start = 0;
            int64_t end = 0;
            uint32_t count = 0;
            std::vector<EffectParamItem> params;
            EffectCustomSetting custom;
            uint32_t mask = 0;
            ASSERT_TRUE(file.chain.GetDSPUnit(0, unit, &start, &end, &count, &params, &custom, &mask));
            EXPECT_EQ(count, expected[unit]) << version;
            // Four custom values appear where the conversion ran; the nodes in the file have none.
            EXPECT_EQ(custom.customValues.size(), version == 3.0f && unit == 0 ? 4u : 0u) << version;
        }
    }
}

TEST(OlderEffectLists, TheDelayPlugInBecomesEffect28) {
    // The built-in effects, which offer 28.
    const std::string node = R"(<EffectNode SampleBegin="0" SampleEnd="10" ChannelType="3" Valid="0">)"
                             R"(<Parameter Value="0.005"/><Parameter Value="0.5"/><Parameter Value="0.5"/>)"
                             R"(<Parameter Value="1"/></EffectNode>)";
    // 4.5 lies above 3.0, where the delay plug-in would be recorded, and below 6.0, from which on
    // it would stay a plug-in.
    const OlderFile file(4.5f, PlugInTrack(kDelay, 1, node));
    EXPECT_EQ(file.result, S_OK);
    ASSERT_EQ(file.chain.GetTrackCount(), 1u);
    EXPECT_EQ(file.chain.GetTrackDSPID(0), kDelayReplacementDSPID);
    ASSERT_EQ(file.chain.GetUnitCount(0), 1u);
    // Starts at 1 so that the 0 must come from the chain: a unit that was switched off in the file
    // stays off when its plug-in is replaced.
    uint32_t valid = 1;
    ASSERT_TRUE(file.chain.GetUnitValid(0, 0, &valid));
    EXPECT_EQ(valid, 0u);
}

}  // namespace
}  // namespace brevasco
