/*
 * Effect chains and per-effect custom settings are written as project XML and read back, and the
 * results are compared field by field, floating-point values by their bits. The round-trip tests
 * build a chain, write it under a Project element, and parse the text into a second chain. The
 * reading tests start from hand-written XML, which goes through a file in the test folder, and pin
 * which mistakes skip one track or unit and which stop the whole list. In each test that uses a
 * chain, the test effects are set up before the chain is.
 */
#include "project/EffectListContent.h"

#include <brevasco/Dsp.h>

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <limits>
#include <sstream>

#include "model/chain/EffectChain.h"
#include "platform/Text.h"
#include "tests/effects/TestEffects.h"
#include "tests/support/TestFolder.h"

namespace brevasco {
namespace {

using test::TestEffectManager;
using test::TestPathW;
using test::WriteBytes;

// No separator is added here, so TEST_PLUGIN_FOLDER has to end with one.
const std::wstring kGain = FromUtf8(TEST_PLUGIN_FOLDER) + L"TestGain.so";

/// An empty stereo chain of a waveform.
struct Chain : EffectChain {
    Chain() : EffectChain(Owner::WaveForm) { Create(MakeChainFormat(2, 44'100, 0x3)); }
};

// Raw format puts no indentation or line breaks between elements, so a test can search for several
// neighbouring tags as one string.
std::string Text(XmlNode node) {
    std::ostringstream out;
    node.Raw().print(out, "", pugi::format_raw);
    return out.str();
}

/// A document loaded from the text, with the element of that name under the root.
struct Loaded {
    CXmlDocument document;
    // A node is only a handle into the tree that the document owns, so the two are kept together
    // and live equally long.
    XmlNode list;

    // Each call writes the same in.xml, so a second one in a test replaces the file, but not the
    // document already loaded. Failures are reported with EXPECT, because gtest's ASSERT macros
    // return from the function and cannot be used in a constructor.
    explicit Loaded(const std::string& body, const char* name = "EffectList") {
        WriteBytes(TestPathW("in.xml"), "<Project>" + body + "</Project>");
        EXPECT_EQ(document.Load(TestPathW("in.xml")), S_OK);
        list = CXmlDocument::SelectSingleNode(document.SelectRootNode("Project"), name);
    }
};

// Gathers the out parameters of GetDSPUnit and GetUnitValid, so that tests can name the field they
// check.
struct DSPUnit {
    int64_t start = 0;
    int64_t end = 0;
    uint32_t count = 0;
    std::vector<EffectParamItem> params;
    EffectCustomSetting custom;
    uint32_t mask = 0;
    uint32_t valid = 0;
};

// A refused read is reported but does not end the test; the caller then goes on with the struct as
// it stands.
DSPUnit ReadDSPUnit(const EffectChain& chain, uint32_t track, uint32_t unit) {
    DSPUnit read;
    EXPECT_TRUE(
        chain.GetDSPUnit(track, unit, &read.start, &read.end, &read.count, &read.params, &read.custom, &read.mask));
    chain.GetUnitValid(track, unit, &read.valid);
    return read;
}

// Comparing bits tells -0.0f from 0.0f, which compare equal as floats. It also builds custom
// values, which a chain holds as the bits of floats: 1.5f becomes 0x3FC00000.
uint32_t Bits(float value) {
    return std::bit_cast<uint32_t>(value);
}

uint64_t Bits(double value) {
    return std::bit_cast<uint64_t>(value);
}

// Every parameter type keeps its value, bit for bit, through a saved and reloaded file.
TEST(EffectListContent, ChainsComeBackWholeThroughAFile) {
    // Declared before the chains, so it is destroyed after them.
    test::TestEffects effects;
    Chain chain;
    // Position -1 appends, so the three tracks added in this test get the indexes 0, 1 and 2.
    ASSERT_TRUE(chain.AddDSPTrack(TestEffectManager::kNegate, true, -1));
    // Its bits are just 0x00000003. Text with too few digits, or a reader that flushes denormals
    // to zero, would lose it.
    const float denormal = std::numeric_limits<float>::denorm_min() * 3;
    // The values sit where a wrong type would show: 200 does not fit a signed char, 4294967295
    // does not fit an int, and 2^32 + 5 would come back as 5 from 32 bits.
    const std::vector<EffectParamItem> params{
        {.uType = PARAM_DT_UCHAR, .ucValue = 200},
        {.uType = PARAM_DT_CHAR, .cValue = -100},
        {.uType = PARAM_DT_UINT, .uValue = 4294967295u},
        {.uType = PARAM_DT_INT, .nValue = -2147483647 - 1},
        {.uType = PARAM_DT_FLOAT, .fValue = denormal},
        {.uType = PARAM_DT_DOUBLE, .dValue = 0.1 + std::numeric_limits<double>::denorm_min()},
        {.uType = PARAM_DT_DOUBLE, .dValue = std::numeric_limits<double>::denorm_min() * 7},
        {.uType = PARAM_DT_BOOL, .bValue = true},
        {.uType = PARAM_DT_PRESET_11, .nValue = 12},
        {.uType = PARAM_DT_UINT64, .ullValue = (uint64_t{1} << 32) + 5},
        {.uType = PARAM_DT_PHASER_PRESET, .nValue = 3},
    };
    EffectCustomSetting custom;
    custom.fWetProportion = 0.3f;
    custom.customValues = {7, Bits(-0.0f), Bits(1.5f)};  // small integers are denormal floats
    // The letter outside ASCII checks the conversion between wide text and the encoding of the
    // file.
    CopyText(custom.szName, std::wstring_view(L"Sm\u00e9ll"));
    ASSERT_TRUE(chain.AddDSPUnit(0, 0, 10, 20, static_cast<uint32_t>(params.size()), params, custom, kAllChannels));
    ASSERT_TRUE(chain.AddDSPUnit(0, 1, 40, 50, 1, {params[4]}, EffectCustomSetting{}, 0x2));
    // Unit 0 stays valid, so both states of the flag pass through the file.
    ASSERT_TRUE(chain.SetUnitValid(0, 1, 0));
    ASSERT_TRUE(chain.AddDSPTrack(TestEffectManager::kNegate, false, -1));  // no units: not stored
    ASSERT_TRUE(chain.AddVSTTrack(kGain, false, -1));
    // The plug-in track has index 2 here but index 1 in the copy, because the track before it has
    // no units and is not stored.
    ASSERT_TRUE(chain.AddVSTUnit(2, 0, 0, 100, {0.25f, denormal}, {9, Bits(2.0f)}, 0x1));

    CXmlDocument written;
    XmlNode root = written.CreateElement("Project");
    ASSERT_EQ(WriteEffectList(&written, root, &chain), S_OK);
    // The element is filled first and attached to the document here. This has to come before Save,
    // or the file would lack the list; the handle can still be printed afterwards.
    ASSERT_EQ(written.AppendToDocument(root), S_OK);
    const std::string xml = Text(root);
    // The file's own forms: the bits of the unsigned value and the mask as signed numbers, every track's fields.
    EXPECT_NE(xml.find(R"(<Parameter Value="-1" Type="3"/>)"), std::string::npos) << xml;
    EXPECT_NE(xml.find(R"(<Parameter Value="4294967301" Type="14"/>)"), std::string::npos) << xml;
    // Only the first unit can give this number: kAllChannels is bit 31 alone, the lowest signed
    // 32-bit value, while the other masks are 2 and 1.
    EXPECT_NE(xml.find(R"(ChannelType="-2147483648")"), std::string::npos) << xml;
    EXPECT_NE(xml.find(R"(TrackType="1" TrackEffectMode="1" DspID="3" VstPath="" EmbeddedVST="0")"), std::string::npos)
        << xml;
    EXPECT_NE(xml.find(R"(TrackType="2" TrackEffectMode="0" DspID="-1" VstPath=")"), std::string::npos) << xml;
    size_t tracks = 0;
    // The trailing space limits the match to opening tags that have attributes, and the search
    // goes on one character past each hit.
    for (size_t at = xml.find("<EffectTrack "); at != std::string::npos; at = xml.find("<EffectTrack ", at + 1))
        ++tracks;
    EXPECT_EQ(tracks, 2u) << "the track without units is left out";
    ASSERT_EQ(written.Save(TestPathW("chain.xml")), S_OK);

    CXmlDocument read;
    ASSERT_EQ(read.Load(TestPathW("chain.xml")), S_OK);
    Chain copy;
    const EffectListReadContext info;
    ASSERT_EQ(ParseEffectTrackList(&read, CXmlDocument::SelectSingleNode(read.SelectRootNode("Project"), "EffectList"),
                                   &info, &copy),
              S_OK);
    ASSERT_EQ(copy.GetTrackCount(), 2u);
    bool mode = false;
    ASSERT_TRUE(copy.GetTrackEffectMode(0, &mode));
    EXPECT_TRUE(mode);
    EXPECT_EQ(copy.GetTrackDSPID(0), TestEffectManager::kNegate);
    ASSERT_EQ(copy.GetUnitCount(0), 2u);

    const DSPUnit unit = ReadDSPUnit(copy, 0, 0);
    EXPECT_EQ(unit.start, 10);
    EXPECT_EQ(unit.end, 20);
    EXPECT_EQ(unit.mask, kAllChannels);
    EXPECT_EQ(unit.valid, 1u);
    ASSERT_EQ(unit.count, params.size());
    ASSERT_EQ(unit.params.size(), params.size());
    EXPECT_EQ(unit.params[0].ucValue, 200);
    EXPECT_EQ(unit.params[1].cValue, -100);
    EXPECT_EQ(unit.params[2].uValue, 4294967295u);
    EXPECT_EQ(unit.params[3].nValue, -2147483647 - 1);
    EXPECT_EQ(Bits(unit.params[4].fValue), Bits(denormal));
    EXPECT_EQ(Bits(unit.params[5].dValue), Bits(params[5].dValue));
    EXPECT_EQ(Bits(unit.params[6].dValue), Bits(params[6].dValue));
    EXPECT_TRUE(unit.params[7].bValue);
    EXPECT_EQ(unit.params[8].nValue, 12);
    EXPECT_EQ(unit.params[9].ullValue, (uint64_t{1} << 32) + 5);
    EXPECT_EQ(unit.params[10].nValue, 3);
    // The presets keep their value in the same nValue as a plain integer, so a lost type would not
    // show in the values alone.
    for (size_t k = 0; k < params.size(); ++k)
        EXPECT_EQ(unit.params[k].uType, params[k].uType);
    EXPECT_EQ(Bits(unit.custom.fWetProportion), Bits(0.3f));
    EXPECT_EQ(unit.custom.customValues, custom.customValues);
    EXPECT_EQ(std::wstring(TextOf(unit.custom.szName)), L"Sm\u00e9ll");

    const DSPUnit second = ReadDSPUnit(copy, 0, 1);
    EXPECT_EQ(second.valid, 0u);
    EXPECT_EQ(second.mask, 0x2u);
    EXPECT_EQ(second.count, 1u);

    int64_t start = 0;
    int64_t end = 0;
    std::vector<float> values;
    std::vector<uint32_t> customValues;
    uint32_t mask = 0;
    ASSERT_EQ(copy.GetUnitCount(1), 1u);
    ASSERT_TRUE(copy.GetVSTUnit(1, 0, &start, &end, &values, &customValues, &mask));
    EXPECT_EQ(end, 100);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(Bits(values[1]), Bits(denormal));
    EXPECT_EQ(customValues, (std::vector<uint32_t>{9, Bits(2.0f)}));
    EXPECT_EQ(mask, 0x1u);
}

// A track without units leaves no trace in the XML, but the list element itself is still written.
TEST(EffectListContent, AnEmptyChainIsAnEmptyList) {
    test::TestEffects effects;
    Chain chain;
    ASSERT_TRUE(chain.AddDSPTrack(TestEffectManager::kNegate, false, -1));
    CXmlDocument document;
    XmlNode root = document.CreateElement("Project");
    EXPECT_EQ(WriteEffectList(&document, root, &chain), S_OK);
    EXPECT_EQ(Text(root), "<Project><EffectList/></Project>");
    EXPECT_EQ(WriteEffectList(&document, root, nullptr), E_UNEXPECTED);
    EXPECT_EQ(WriteEffectList(nullptr, root, &chain), E_UNEXPECTED);
}

// The opening tag of a valid unit, left open so that each test can add its own children and the
// closing tag. The channel type -1 is read as the mask 0xFFFFFFFF.
const char kNode[] = R"(<EffectNode SampleBegin="0" SampleEnd="10" ChannelType="-1" Valid="1">)";

// The mistakes in this list cost at most the track or unit they are in: parsing still answers
// S_OK.
TEST(EffectListContent, ReadsHandWrittenListsByTheFileRules) {
    test::TestEffects effects;
    // Names in any case; a first track that the chain refuses is skipped with its units; values without `Value`
    // for the types that older files did not keep; hexadecimal and "2" for the unsigned and boolean readings; a
    // count of 2 with three values takes all three; a range that the chain refuses drops just that unit.
    const Loaded file(std::string(R"(<EffectList>
        <EFFECTTRACK TrackType="1" DspID="99">)") +
                      kNode + R"(</EffectNode></EFFECTTRACK>
        <EffectTrack TrackType="1" DspID="3"><effectnode SampleBegin="5" SampleEnd="5" ChannelType="1" Valid="1"/>)" +
                      kNode + R"(
            <Parameter Type="6"/><Parameter Type="1"/><Parameter Type="2"/><Parameter Type="11"/>
            <Parameter Type="3" Value="#10"/><Parameter Type="7" Value="2"/><Parameter Value="5"/>
            <Parameter Type="4" Value="4294967297"/><Comment/>
            <customnode Value="2"><CustomSetting Value="1.5"/><CustomSetting/><CustomSetting Value="2"/></customnode>
        </EffectNode>
        <EffectNode SampleBegin="20" SampleEnd="30" ChannelType="1" Valid="7"><CustomNode Value="0">
            <CustomSetting Value="1"/></CustomNode></EffectNode></EffectTrack>
        <EffectTrack TrackType="5" DspID="3">)" +
                      kNode + R"(</EffectNode></EffectTrack></EffectList>)");
    Chain chain;
    const EffectListReadContext info;
    ASSERT_EQ(ParseEffectTrackList(&const_cast<CXmlDocument&>(file.document), file.list, &info, &chain), S_OK);
    // Of the three tracks, the one with effect 99 and the one with track type 5 are dropped.
    ASSERT_EQ(chain.GetTrackCount(), 1u);
    // The middle track has three nodes. The one from 5 to 5 is refused, so the node from 0 to 10
    // becomes unit 0 and the one from 20 to 30 becomes unit 1.
    ASSERT_EQ(chain.GetUnitCount(0), 2u);
    const DSPUnit unit = ReadDSPUnit(chain, 0, 0);
    EXPECT_EQ(unit.mask, 0xFFFFFFFFu);
    ASSERT_EQ(unit.params.size(), 8u);
    // A missing value reads as -1 for these types, not as 0.
    EXPECT_EQ(unit.params[0].dValue, -1.0);
    EXPECT_EQ(unit.params[3].nValue, -1);
    EXPECT_EQ(unit.params[4].uValue, 16u);
    EXPECT_TRUE(unit.params[5].bValue);
    // The parameter without a Type is kept in its place, with type 0, so the ones after it do not
    // move up.
    EXPECT_EQ(unit.params[6].uType, 0u);
    EXPECT_EQ(unit.params[7].nValue, 1);  // the low 32 bits
    // The setting without a value becomes 0 and keeps its position between the other two.
    EXPECT_EQ(unit.custom.customValues, (std::vector<uint32_t>{Bits(1.5f), 0, Bits(2.0f)}));
    // The node has no dry/wet element, and the proportion is then 1, fully wet.
    EXPECT_EQ(unit.custom.fWetProportion, 1.0f);
    const DSPUnit second = ReadDSPUnit(chain, 0, 1);
    EXPECT_EQ(second.start, 20);
    // The file says 7; a valid flag other than 0 comes back as 1.
    EXPECT_EQ(second.valid, 1u);
    // A count of 0 gives no values although one setting follows, whereas the count of 2 above did
    // not limit the three.
    EXPECT_TRUE(second.custom.customValues.empty());
}

// Here parsing answers E_FAIL and reads no further, but what was added before the fault stays in
// the chain: nothing is rolled back.
TEST(EffectListContent, StopsTheListWhereTheFileCannotBeRead) {
    test::TestEffects effects;
    struct Case {
        const char* name;
        std::string body;
        uint32_t tracks;  // added before the stop
        uint32_t units;   // of the last track
    };
    const std::string track = R"(<EffectTrack TrackType="1" DspID="3">)";
    const Case cases[] = {
        {"attribute names are exact", R"(<EffectTrack TrackType="1" dspid="3"/>)", 0, 0},
        {"missing TrackType", R"(<EffectTrack DspID="3"/>)", 0, 0},
        {"plug-in track without a path", R"(<EffectTrack TrackType="2" DspID="-1"/>)", 0, 0},
        {"missing Valid", track + kNode + R"(</EffectNode><EffectNode SampleBegin="20" SampleEnd="30"
            ChannelType="1"/></EffectTrack>)",
         1, 1},
        {"an integer without its value", track + kNode + R"(<Parameter Type="4"/></EffectNode></EffectTrack>)", 1, 0},
    };
    for (const Case& c : cases) {
        // A good track follows the faulty part in each case. If parsing went on after the fault,
        // the track count would be one higher than expected.
        const Loaded file("<EffectList>" + c.body + R"(<EffectTrack TrackType="1" DspID="3"/></EffectList>)");
        Chain chain;
        const EffectListReadContext info;
        EXPECT_EQ(ParseEffectTrackList(&const_cast<CXmlDocument&>(file.document), file.list, &info, &chain), E_FAIL)
            << c.name;
        ASSERT_EQ(chain.GetTrackCount(), c.tracks) << c.name;
        // With no tracks, c.tracks - 1 would wrap around to the largest unsigned number.
        if (c.tracks > 0) {
            EXPECT_EQ(chain.GetUnitCount(c.tracks - 1), c.units) << c.name;
        }
    }
}

// A unit keeps 32 parameters and 32 custom values, and its count is that of the kept parameters.
TEST(EffectListContent, KeepsTheFirst32ParametersAndCountsThem) {
    test::TestEffects effects;
    std::string body = R"(<EffectList><EffectTrack TrackType="1" DspID="3">)" + std::string(kNode);
    // Each value equals its index, so the last kept one tells which end was cut: 31 when the first
    // 32 stay, 39 if it were the last 32.
    for (int k = 0; k < 40; ++k)
        body += R"(<Parameter Type="5" Value=")" + std::to_string(k) + R"("/>)";
    // The count admits all 40 settings, so it is the limit of 32 that cuts them.
    body += R"(<CustomNode Value="40">)";
    for (int k = 0; k < 40; ++k)
        body += R"(<CustomSetting Value="1"/>)";
    body += "</CustomNode></EffectNode></EffectTrack></EffectList>";
    const Loaded file(body);
    Chain chain;
    const EffectListReadContext info;
    ASSERT_EQ(ParseEffectTrackList(&const_cast<CXmlDocument&>(file.document), file.list, &info, &chain), S_OK);
    const DSPUnit unit = ReadDSPUnit(chain, 0, 0);
    EXPECT_EQ(unit.count, 32u);
    ASSERT_EQ(unit.params.size(), 32u);
    EXPECT_EQ(unit.params[31].fValue, 31.0f);
    EXPECT_EQ(unit.custom.customValues.size(), 32u);

    // So the writer, which leaves out a unit whose count differs from its parameters, stores it.
    CXmlDocument document;
    XmlNode root = document.CreateElement("Project");
    ASSERT_EQ(WriteEffectList(&document, root, &chain), S_OK);
    // The dry/wet element comes straight after parameter 31, which shows that no later parameter
    // was written.
    EXPECT_NE(Text(root).find(R"(<Parameter Value="31" Type="5"/><DryWetRatio)"), std::string::npos);
}

// A plug-in track is more lenient than an effect track: a node that lacks attributes is skipped,
// and a parameter needs no type and reads as 0 without a value.
TEST(EffectListContent, APlugInTrackThatCannotLoadIsSkippedWithItsUnits) {
    test::TestEffects effects;
    const Loaded file(std::string(R"(<EffectList>
        <EffectTrack TrackType="2" DspID="-1" VstPath="relative/TestGain.so">)") +
                      kNode + R"(</EffectNode></EffectTrack>
        <EffectTrack TrackType="2" DspID="-1" VstPath="/nowhere/Gone.dll">)" +
                      kNode + R"(</EffectNode></EffectTrack>
        <EffectTrack TrackType="2" DspID="-1" VstPath=")" +
                      test::Narrow(kGain) + R"(">)" + kNode + R"(<Parameter Value="0.5"/><Parameter/></EffectNode>
            <EffectNode SampleBegin="20" SampleEnd="30"/>
            <EffectNode SampleBegin="40" SampleEnd="50" ChannelType="3" Valid="0"/></EffectTrack></EffectList>)");
    Chain chain;
    const EffectListReadContext info;
    ASSERT_EQ(ParseEffectTrackList(&const_cast<CXmlDocument&>(file.document), file.list, &info, &chain), S_OK);
    ASSERT_EQ(chain.GetTrackCount(), 1u);
    ASSERT_EQ(chain.GetUnitCount(0), 2u);  // the node without a channel mask is skipped
    int64_t start = 0;
    int64_t end = 0;
    std::vector<float> values;
    std::vector<uint32_t> custom;
    uint32_t mask = 0;
    ASSERT_TRUE(chain.GetVSTUnit(0, 0, &start, &end, &values, &custom, &mask));
    EXPECT_EQ(values, (std::vector<float>{0.5f, 0.0f}));
    // Starts at 1, so the 0 expected below has to come from the chain. Unit 1 is the node from 40
    // to 50, since the one before it was skipped.
    uint32_t valid = 1;
    ASSERT_TRUE(chain.GetUnitValid(0, 1, &valid));
    EXPECT_EQ(valid, 0u);
}

// A path longer than a fixed buffer of 260 characters names another file when it is cut.
TEST(EffectListContent, LongPlugInPathsAreKeptWhole) {
    test::TestEffects effects;
    std::wstring folder = TestPathW();
    // The length is spread over many short folder names, because file systems commonly limit a
    // single name to 255 bytes.
    for (int k = 0; folder.size() < 300; ++k)
        folder += L"folder-with-a-long-name-" + std::to_wstring(k) + L"/";
    std::filesystem::create_directories(test::Narrow(folder));
    const std::wstring plugin = folder + L"TestGain.so";
    // The track is kept only if the plug-in loads, so a real library has to lie at the long path.
    // The copy throws if the target already exists.
    std::filesystem::copy_file(test::Narrow(kGain), test::Narrow(plugin));
    const Loaded file(R"(<EffectList><EffectTrack TrackType="2" DspID="-1" VstPath=")" + test::Narrow(plugin) +
                      R"(">)" + kNode + "</EffectNode></EffectTrack></EffectList>");
    Chain chain;
    const EffectListReadContext info;
    ASSERT_EQ(ParseEffectTrackList(&const_cast<CXmlDocument&>(file.document), file.list, &info, &chain), S_OK);
    ASSERT_EQ(chain.GetTrackCount(), 1u);
    CXmlDocument document;
    XmlNode root = document.CreateElement("Project");
    ASSERT_EQ(WriteEffectList(&document, root, &chain), S_OK);
    // Covers both directions: a path cut by the reader would not load, and one cut by the writer
    // would not match this text.
    EXPECT_NE(Text(root).find("VstPath=\"" + test::Narrow(plugin) + "\""), std::string::npos) << Text(root);
}

// Settings are keyed by effect number, which may be negative.
TEST(EffectListContent, CustomSettingsComeBackAndALaterNodeWins) {
    const EffectCustomSettings settings{{-3, {1, Bits(0.5f)}}, {29, {Bits(-2.0f)}}};
    CXmlDocument document;
    XmlNode root = document.CreateElement("Project");
    ASSERT_EQ(WriteEffectContent(&document, root, settings), S_OK);
    const std::string xml = Text(root);
    // The expected text stops before the first value, because the bits 1 are the smallest denormal
    // float and its decimal form is not pinned here.
    EXPECT_EQ(xml.find(R"(<Project><EffectContent><EffectNodeDsp DspID="-3"><CustomNode Value="2"><CustomSetting )"),
              0u)
        << xml;
    EXPECT_NE(xml.find(R"(<EffectNodeDsp DspID="29"><CustomNode Value="1"><CustomSetting Value="-2"/></CustomNode>)"),
              std::string::npos)
        << xml;
    ASSERT_EQ(document.AppendToDocument(root), S_OK);
    ASSERT_EQ(document.Save(TestPathW("content.xml")), S_OK);
    CXmlDocument read;
    ASSERT_EQ(read.Load(TestPathW("content.xml")), S_OK);
    EffectCustomSettings back;
    EXPECT_EQ(ParseEffectContent(&read, CXmlDocument::SelectSingleNode(read.SelectRootNode("Project"), "EffectContent"),
                                 back),
              S_OK);
    EXPECT_EQ(back, settings);

    const Loaded file(R"(<EffectContent>
        <EffectNodeDsp DspID="4"><CustomNode Value="1"><CustomSetting Value="1"/></CustomNode></EffectNodeDsp>
        <EffectNodeDsp DspID="4"><CustomNode Value="1"><CustomSetting Value="2"/></CustomNode></EffectNodeDsp>
        <EffectNodeDsp DspID="5"><CustomNode Value="0"><CustomSetting Value="2"/></CustomNode></EffectNodeDsp>
        <EffectNodeDsp><CustomNode Value="1"><CustomSetting Value="3"/></CustomNode></EffectNodeDsp>
        </EffectContent>)",
                      "EffectContent");
    EffectCustomSettings later;
    ParseEffectContent(&const_cast<CXmlDocument&>(file.document), file.list, later);
    // For effect 4 the second node replaces the first, effect 5 has a count of 0 and gets no
    // entry, and the node without a DspID is stored under 0.
    EXPECT_EQ(later, (EffectCustomSettings{{0, {Bits(3.0f)}}, {4, {Bits(2.0f)}}}));
}

}  // namespace
}  // namespace brevasco
