/*
 * Checks that the profile, video track and track group elements of a project's `MixContent`
 * survive writing and parsing, and what the parsers do with bad input. The fixture runs a kernel
 * inside a test host: a test fills state, lets a writer save it to an XML file, loads that file
 * into a second document and hands the resulting node to the parser. Tests that would otherwise
 * find their own values again reset that state in between. Bad and older input is given as
 * hand-written text instead.
 */
#include "project/MixSettingsContent.h"

#include <gmock/gmock.h>

#include <brevasco/commands/TrackCommands.h>

#include <filesystem>
#include <fstream>

#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"
#include "platform/Paths.h"
#include "project/ExportFileCollector.h"
#include "project/ProjectState.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco {
namespace {

using test::Narrow;
using test::TestPathW;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// gtest builds a new fixture, and with it a new host and kernel, for each test, so nothing set in
// one test reaches the next. The cast to a reference throws if the host's engine is another class.
// Version 9.0 keeps the tests on the current reading rules; the test for older projects lowers it.
struct MixSettingsFixture : ::testing::Test {
    MixSettingsFixture() : kernel(dynamic_cast<CBrevasco&>(host.Engine())) { info.Version = 9.0f; }

    /// Writes one element through `write` under `MixContent`, saves, loads and gives the element back.
    template <class Write>
    XmlNode WriteAndLoad(Write write, const char* name) {
        // The writing document is local and ends with this call. The node handed back belongs to
        // the member `in`, which is why callers can still parse it afterwards.
        CXmlDocument out;
        XmlNode root = out.CreateElement("MixContent");
        EXPECT_EQ(out.AppendToDocument(root), S_OK);
        EXPECT_EQ(write(out, root), S_OK);
        path = TestPathW("mix.xml");
        EXPECT_EQ(out.Save(path), S_OK);
        return Reload(name);
    }
    XmlNode Reload(const char* name) {
        // Loads whatever `path` names, so a file must have been written first. `name` is looked up
        // below `MixContent`, not in the whole document.
        EXPECT_EQ(in.Load(path), S_OK);
        return in.SelectSingleNode(in.SelectRootNode("MixContent"), name);
    }
    /// Hand-written children of `MixContent`, and the first of them.
    XmlNode LoadText(const std::string& text) {
        path = TestPathW("hand.xml");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before `Load` opens it. The text goes in as it stands, without escaping, so
        // callers must pass well-formed XML.
        std::ofstream(Narrow(path)) << "<MixContent>" << text << "</MixContent>";
        EXPECT_EQ(in.Load(path), S_OK);
        return in.SelectRootNode("MixContent").FirstChild();
    }
    std::string FileText() const { return test::ReadBytes(path); }

    CWaveTrack* AddTrack(uint32_t id) {
        // The command hands the new track back through this pointer, whose address travels in the
        // record. If the command sets nothing, the cast of null gives null.
        IWaveTrack* made = nullptr;
        AddTrackInfo record{&made, id};
        EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, record));
        return dynamic_cast<CWaveTrack*>(made);
    }
    uint32_t MissingMedia() const { return kernel.m_project->loadStatus.bMissingMedia; }
    CWaveForm* Video() const { return kernel.m_arrangement->m_pVideoTrack.get(); }

    // `kernel` refers to an object owned by `host`. Members are initialised in the order of their
    // declaration and destroyed in reverse, so `host` has to stay above `kernel`.
    test::Host host{false};
    CBrevasco& kernel;
    ProjectFileInfo info;
    CXmlDocument in;
    std::wstring path;
};

// ---- ProfileSetting ----

using ProfileSetting = MixSettingsFixture;

TEST_F(ProfileSetting, TheMasterFormatComesBackAndAnotherOneReconfiguresTheMaster) {
    // This is a reference into the kernel, so the assignments to `format` below change what the
    // writer saves and what the parser finds.
    MixOutputFormat& format = kernel.m_tracks->m_MasterFormat;
    format = MixOutputFormat{6, 48'000, 24, kNoSurround, true};
    XmlNode node = WriteAndLoad(
        [&](CXmlDocument& out, XmlNode root) { return WriteProfileSetting(&kernel, &out, root); }, "ProfileSetting");
    // The file counts bytes where the format counts bits: 24 / 8 = 3.
    EXPECT_THAT(FileText(), HasSubstr(R"(BytesPerSample="3" Channel="6" SamplesPerSecond="48000" )"
                                      R"(MixPreviewSpatialAudio="1")"));

    // With the default format and a cleared flag, both the format and the change flag checked
    // below must come from the parser.
    format = MixOutputFormat{};
    kernel.m_tracks->m_bMixFormatChanged = false;
    ASSERT_EQ(ParseProfileSetting(&kernel, &in, node), S_OK);
    EXPECT_EQ(format, (MixOutputFormat{6, 48'000, 24, kNoSurround, true}));
    EXPECT_TRUE(kernel.m_tracks->m_bMixFormatChanged);
}

TEST_F(ProfileSetting, OnlyTheValueOneTurnsTheSpatialPreviewOnAndAMissingFlagKeepsTheFormat) {
    // The preview starts switched on, so the `false` expected below shows that the value 2
    // switches it off and is not merely ignored. Four bytes per sample read back as 32 bits.
    kernel.m_tracks->m_MasterFormat.bSpatial = true;
    XmlNode node = LoadText(R"(<ProfileSetting BytesPerSample="4" Channel="6" SamplesPerSecond="48000" )"
                            R"(MixPreviewSpatialAudio="2"/>)");
    ASSERT_EQ(ParseProfileSetting(&kernel, &in, node), S_OK);
    EXPECT_EQ(kernel.m_tracks->m_MasterFormat, (MixOutputFormat{6, 48'000, 32, kNoSurround, false}));

    // A file from before the flag still gives its format; the missing flag reads as off and fails the result.
    kernel.m_tracks->m_MasterFormat = MixOutputFormat{2, 44'100, 32, kNoSurround, true};
    node = LoadText(R"(<ProfileSetting BytesPerSample="2" Channel="1" SamplesPerSecond="22050"/>)");
    // A negative HRESULT is a failure; which one is left open. The format is taken over all the
    // same: 2 bytes become 16 bits, and the one channel and 22,050 Hz replace the values set
    // above.
    EXPECT_LT(ParseProfileSetting(&kernel, &in, node), 0);
    EXPECT_EQ(kernel.m_tracks->m_MasterFormat, (MixOutputFormat{1, 22'050, 16, kNoSurround, false}));
}

TEST_F(ProfileSetting, AFormatTheMixCannotRunKeepsThePresentOne) {
    // Channels fail at 0 and at 9, bytes per sample at 0 and at 5, and the rate at 0 and below.
    // The last two entries leave out the rate and the sample size, which fails in the same way.
    const char* kBad[] = {
        R"(BytesPerSample="4" Channel="0" SamplesPerSecond="48000")",
        R"(BytesPerSample="4" Channel="9" SamplesPerSecond="48000")",
        R"(BytesPerSample="0" Channel="2" SamplesPerSecond="48000")",
        R"(BytesPerSample="5" Channel="2" SamplesPerSecond="48000")",
        R"(BytesPerSample="4" Channel="2" SamplesPerSecond="0")",
        R"(BytesPerSample="4" Channel="2" SamplesPerSecond="-1")",
        R"(BytesPerSample="4" Channel="2" SamplesPerSecond="#80000000")",
        R"(BytesPerSample="4" Channel="2")",
        R"(Channel="2" SamplesPerSecond="48000")",
    };
    // Differs from the entries in rate, sample size and spatial flag, so a parser that stored some
    // values before refusing the others would be noticed. The flag added to each entry is valid,
    // which leaves the format as the reason for the failure.
    const MixOutputFormat before{2, 96'000, 16, kNoSurround, true};
    for (const char* attributes : kBad) {
        SCOPED_TRACE(attributes);
        kernel.m_tracks->m_MasterFormat = before;
        kernel.m_tracks->m_bMixFormatChanged = false;
        XmlNode node = LoadText(std::string("<ProfileSetting ") + attributes + " MixPreviewSpatialAudio=\"0\"/>");
        EXPECT_LT(ParseProfileSetting(&kernel, &in, node), 0);
        EXPECT_EQ(kernel.m_tracks->m_MasterFormat, before);
        EXPECT_FALSE(kernel.m_tracks->m_bMixFormatChanged);
    }
    // A missing kernel or document gives its own code, E_UNEXPECTED, even though the node is empty
    // too.
    EXPECT_EQ(ParseProfileSetting(nullptr, &in, XmlNode()), E_UNEXPECTED);
    EXPECT_EQ(ParseProfileSetting(&kernel, nullptr, XmlNode()), E_UNEXPECTED);
}

// ---- VideoTrack ----

using VideoTrack = MixSettingsFixture;

// Times count units of 100 nanoseconds, so `AudioDuration="20000000"` in the texts below is 2
// seconds.
constexpr int64_t kSecond = 10'000'000;

/// A video waveform of a 48 kHz mono source with a file at `source`.
WaveFormRef MakeVideo(const std::wstring& source) {
    WaveFormRef wave = WaveFormRef::Make();
    WaveFormFormat format;
    // Unlike the media information's subtype of 21, so a test can tell which of the two was
    // written.
    format.audioSubType = 7;
    format.bitsPerSample = 16;
    format.channels = 1;
    format.sampleRate = 48'000;
    format.originalBitsPerSample = 16;
    format.originalChannels = 1;
    format.originalSampleRate = 48'000;
    WaveFormTagInfo tags;
    std::wcscpy(tags.title, L"Take");
    std::wcscpy(tags.arranger, L"Üna");
    WaveFormMediaInfo media;
    // Two seconds at 48,000 Hz are the 96,000 samples set as the length below; the two have to
    // agree for the totals the round trip test compares.
    media.llAudioDuration = 2 * kSecond;
    media.nAudioSubType = 21;
    media.nVideoWidth = 1920;
    media.nVideoHeight = 1080;
    media.fVideoFrameRate = 29.97f;
    media.nVideoAspectRatioX = 16;
    media.nVideoAspectRatioY = 9;
    media.bVideo360 = true;
    media.llVideoTrimIn = kSecond / 2;
    media.llVideoTrimOut = kSecond;
    // These are EXPECT checks because gtest's ASSERT macros return without a value and so cannot
    // be used in a function that returns one.
    EXPECT_EQ(wave->SetFilePath(source), S_OK);
    EXPECT_TRUE(wave->Init(format, &tags, &media));
    wave->SetLength(96'000);
    return wave;
}

TEST_F(VideoTrack, AVideoComesBackWithItsFormatTagsAndMediaInformation) {
    const std::wstring source = TestPathW("clip.mp4");
    // The file has to exist for the video to load, but its content is no media at all. What comes
    // back from a version 9 project is therefore taken from the attributes.
    test::WriteBytes(source, "not decoded");
    kernel.m_arrangement->m_pVideoTrack = MakeVideo(source);
    kernel.m_arrangement->m_bVideoTrackExist = true;
    XmlNode node = WriteAndLoad(
        [&](CXmlDocument& out, XmlNode root) { return WriteVideoTrack(&kernel, &out, root, &info); }, "VideoTrack");
    const std::string text = FileText();
    // The media information's subtype replaces the waveform's in its place, and no original total is written.
    EXPECT_THAT(text, HasSubstr(R"(OriginalBPS="16" AudioSubType="21" TotalSample="96000")"));
    // The first and the last match are the same place, so the name occurs exactly once. Writing
    // both subtypes would put the same attribute into one element twice, which is not well-formed
    // XML.
    EXPECT_EQ(text.find("AudioSubType"), text.rfind("AudioSubType"));
    EXPECT_THAT(text, Not(HasSubstr("OriginalTotalSample")));

    // Without this the parser could fail to store anything and the checks below would still find
    // the video that was written.
    kernel.m_arrangement->m_pVideoTrack = nullptr;
    kernel.m_arrangement->m_bVideoTrackExist = false;
    ASSERT_EQ(ParseVideoTrack(&kernel, &in, node, &info), S_OK);
    CWaveForm* video = Video();
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(kernel.m_arrangement->m_bVideoTrackExist);
    EXPECT_EQ(video->GetFilePath(), source);
    EXPECT_EQ(video->GetTotalSample(), 96'000);
    // Computed from the rate and the audio duration: 48,000 x 2 s.
    EXPECT_EQ(video->GetOriginalTotalSample(), 96'000);
    // 96,000 samples at 48,000 Hz are 2 seconds again, this time derived from the length.
    EXPECT_EQ(video->GetDuration(), 2 * kSecond);
    EXPECT_EQ(video->GetOriginalSampleRate(), 48'000u);
    EXPECT_EQ(video->GetOriginalChannel(), 1u);
    EXPECT_EQ(video->GetAudioSubType(), 21u);
    EXPECT_STREQ(video->GetTagInfo()->title, L"Take");
    EXPECT_STREQ(video->GetTagInfo()->arranger, L"Üna");
    const WaveFormMediaInfo& media = *video->GetMediaInfo();
    EXPECT_EQ(media.nVideoWidth, 1920);
    // Compared exactly, so the text must hold enough digits to give back the same float.
    EXPECT_EQ(media.fVideoFrameRate, 29.97f);
    EXPECT_TRUE(media.bVideo360);
    EXPECT_EQ(media.nVideoAspectRatioX, 16);
    EXPECT_EQ(media.llVideoTrimIn, kSecond / 2);
    EXPECT_EQ(media.llVideoTrimOut, kSecond);
    EXPECT_EQ(MissingMedia(), 0u);
}

TEST_F(VideoTrack, WithoutAVideoTheDefaultsAreWrittenAndReadAsNoVideo) {
    XmlNode node = WriteAndLoad(
        [&](CXmlDocument& out, XmlNode root) { return WriteVideoTrack(&kernel, &out, root, &info); }, "VideoTrack");
    EXPECT_THAT(FileText(), HasSubstr(R"(<VideoTrack VideoTrackExist="0" Valid="0" Src="" SampleRate="44100" )"
                                      R"(OriginalSampleRate="44100" OriginalChannel="2" OriginalBPS="32" )"
                                      R"(AudioSubType="0" TotalSample="0")"));
    // The flag is set against the file, so the `false` below is the parser's work. A project
    // without a video is a normal one, hence S_OK and not a failure.
    kernel.m_arrangement->m_bVideoTrackExist = true;
    EXPECT_EQ(ParseVideoTrack(&kernel, &in, node, &info), S_OK);
    EXPECT_EQ(Video(), nullptr);
    EXPECT_FALSE(kernel.m_arrangement->m_bVideoTrackExist);
}

TEST_F(VideoTrack, AnExportedNameIsTheCopyInTheProjectFolder) {
    const std::wstring folder = TestPathW("export");
    std::filesystem::create_directories(Narrow(folder));
    const std::wstring source = TestPathW("clip.mp4");
    test::WriteBytes(source, "source");
    kernel.m_arrangement->m_pVideoTrack = MakeVideo(source);
    CExportFileCollector collector;
    collector.SetDestFolder(folder + L"/");
    // Switches both directions: the writer saves a bare file name, and the parser joins it to the
    // project folder.
    info.ExportPrj = true;
    // A target of another name: the copy's name is written, not the source's.
    test::WriteBytes(TestPathW("export/clip.mp4"), "another file");
    ASSERT_TRUE(collector.AddSourceFile(source));
    std::wstring target;
    ASSERT_TRUE(collector.GetSourceTarget(source, target));
    ASSERT_EQ(FileNameOf(target), L"clip_0.mp4");
    // The test puts the copy there itself. It must exist before the element is written, as a
    // missing copy is saved under an empty name, and the parser needs it again later.
    test::WriteBytes(target, "source");
    XmlNode node = WriteAndLoad(
        [&](CXmlDocument& out, XmlNode root) { return WriteVideoTrack(&kernel, &out, root, &info, &collector); },
        "VideoTrack");
    EXPECT_THAT(FileText(), HasSubstr(R"(Src="clip_0.mp4")"));

    // Set with its closing slash, since the name is appended directly: the folder, `/` and
    // `clip_0.mp4` give the path expected below.
    std::wcscpy(info.projectFolder, (folder + L"/").c_str());
    ASSERT_EQ(ParseVideoTrack(&kernel, &in, node, &info), S_OK);
    ASSERT_NE(Video(), nullptr);
    EXPECT_EQ(Video()->GetFilePath(), folder + L"/clip_0.mp4");
}

TEST_F(VideoTrack, AnEnabledVideoWithoutItsFileSetsTheMissingMediaFlag) {
    const std::wstring present = TestPathW("clip.mp4");
    test::WriteBytes(present, "x");
    // Holds the values a video needs, so that the missing file is the cause of the failure below
    // and not a missing attribute.
    const std::string required =
        R"(SampleRate="48000" TotalSample="96000" AudioSubType="0" OriginalBPS="16" OriginalChannel="1" )"
        R"(OriginalSampleRate="48000" AudioDuration="20000000")";
    // An exported video whose copy was missing is written with an empty name, which names the project folder.
    std::wcscpy(info.projectFolder, (TestPathW() + L"/").c_str());
    // The first pass names a file that does not exist. The second has an empty name, which leads
    // to the project folder: that path exists, yet it must count as missing too, because it is no
    // file.
    for (const bool exported : {false, true}) {
        SCOPED_TRACE(exported);
        info.ExportPrj = exported;
        kernel.m_project->loadStatus.bMissingMedia = 0;
        kernel.m_arrangement->m_bVideoTrackExist = false;
        const std::string src = exported ? "" : Narrow(TestPathW("gone.mp4"));
        XmlNode node = LoadText(R"(<VideoTrack VideoTrackExist="1" Valid="1" Src=")" + src + "\" " + required + "/>");
        EXPECT_EQ(ParseVideoTrack(&kernel, &in, node, &info), E_FAIL);
        EXPECT_EQ(MissingMedia(), 1u);
        EXPECT_FALSE(kernel.m_arrangement->m_bVideoTrackExist);
        EXPECT_EQ(Video(), nullptr);
    }

    // Present and no VideoTrackExist: the video counts as present.
    info.ExportPrj = false;
    kernel.m_project->loadStatus.bMissingMedia = 0;
    // The same attributes as above with a file that exists, which shows that the file alone made
    // the difference.
    XmlNode node = LoadText(R"(<VideoTrack Valid="1" Src=")" + Narrow(present) + "\" " + required + "/>");
    EXPECT_EQ(ParseVideoTrack(&kernel, &in, node, &info), S_OK);
    EXPECT_TRUE(kernel.m_arrangement->m_bVideoTrackExist);
    EXPECT_NE(Video(), nullptr);
    EXPECT_EQ(MissingMedia(), 0u);
}

TEST_F(VideoTrack, ValuesNoWaveformCanHoldDropTheVideo) {
    const std::wstring present = TestPathW("clip.mp4");
    test::WriteBytes(present, "x");
    struct Case {
        const char* values;
        uint32_t missingMedia;  // a missing required value is no missing medium
    };
    // The product of 48,000 and the duration 9223372036854775807 does not fit into 64 bits, so
    // computing the original total has to notice the overflow. The rows without `AudioDuration`
    // still report a missing medium, so that attribute is not a required one;
    // `OriginalSampleRate`, absent from the last row, is.
    const Case kCases[] = {
        {R"(TotalSample="96000" OriginalChannel="9" OriginalSampleRate="48000" AudioDuration="1")", 1},
        {R"(TotalSample="96000" OriginalChannel="2" OriginalSampleRate="0" AudioDuration="1")", 1},
        {R"(TotalSample="96000" OriginalChannel="2" OriginalSampleRate="-1" AudioDuration="1")", 1},
        {R"(TotalSample="-1" OriginalChannel="2" OriginalSampleRate="48000" AudioDuration="1")", 1},
        {R"(TotalSample="9223372036854775807" OriginalChannel="2" OriginalSampleRate="48000")", 1},
        {R"(TotalSample="1" OriginalChannel="2" OriginalSampleRate="48000" AudioDuration="9223372036854775807")", 1},
        {R"(TotalSample="1" OriginalChannel="2" OriginalSampleRate="48000" OriginalTotalSample="-5")", 1},
        {R"(TotalSample="1" OriginalChannel="2")", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.values);
        kernel.m_project->loadStatus.bMissingMedia = 0;
        kernel.m_arrangement->m_pVideoTrack = nullptr;
        // The file named here exists, so a raised flag means that the waveform refused the values.
        XmlNode node = LoadText(R"(<VideoTrack Valid="1" Src=")" + Narrow(present) +
                                R"(" SampleRate="48000" AudioSubType="0" OriginalBPS="16" )" + c.values + "/>");
        EXPECT_LT(ParseVideoTrack(&kernel, &in, node, &info), 0);
        EXPECT_EQ(Video(), nullptr);
        EXPECT_EQ(MissingMedia(), c.missingMedia);
    }
    // Both directions need the file information and answer E_UNEXPECTED without it.
    EXPECT_EQ(ParseVideoTrack(&kernel, &in, XmlNode(), nullptr), E_UNEXPECTED);
    EXPECT_EQ(WriteVideoTrack(&kernel, &in, XmlNode(), nullptr), E_UNEXPECTED);
}

TEST_F(VideoTrack, AnOlderProjectTakesTheSpatialAndAspectValuesFromTheFile) {
    const std::wstring wav = TestPathW("clip.wav");
    // A real sound file is needed here, as the older version reads it. 4,800 samples at 48,000 Hz
    // last 0.1 seconds, which is the 1,000,000 given as `AudioDuration`.
    test::WriteWav16(wav, 1, 48'000, std::vector<int16_t>(4'800, 100));
    const std::string element =
        R"(<VideoTrack Valid="1" Src=")" + Narrow(wav) +
        R"(" SampleRate="48000" TotalSample="4800" AudioSubType="0" OriginalBPS="16" OriginalChannel="1" )"
        R"(OriginalSampleRate="48000" AudioDuration="1000000" SpatialAudio="1" Video360="1" VideoAspectRatioX="4" )"
        R"(VideoAspectRatioY="3"/>)";
    // The two versions lie on either side of the limit: 7.0 ignores the four attributes and asks
    // the file, 8.0 is the first to trust the attributes. The element is the same for both.
    for (const float version : {7.0f, 8.0f}) {
        SCOPED_TRACE(version);
        info.Version = version;
        XmlNode node = LoadText(element);
        ASSERT_EQ(ParseVideoTrack(&kernel, &in, node, &info), S_OK);
        const WaveFormMediaInfo& media = *Video()->GetMediaInfo();
        const bool fromFile = version < 8.0f;  // a plain sound file has neither
        EXPECT_EQ(media.bSpatialAudio, !fromFile);
        EXPECT_EQ(media.bVideo360, !fromFile);
        EXPECT_EQ(media.nVideoAspectRatioX, fromFile ? 0 : 4);
        EXPECT_EQ(media.nVideoAspectRatioY, fromFile ? 0 : 3);
    }
}

// ---- TrackGroupInfo ----

using TrackGroups = MixSettingsFixture;

// The texts are copied without a length check, so they must fit the entry's fixed arrays; the
// names used here are a few characters long.
TrackGroupEntry Group(const wchar_t* id, const wchar_t* name, std::vector<int32_t> members) {
    TrackGroupEntry entry;
    std::wcscpy(entry.TrackGroupId, id);
    std::wcscpy(entry.TrackGroupName, name);
    entry.vecTrackIds = std::move(members);
    return entry;
}

// Tracks 0, 2 and 3 are saved and come back at positions 0, 1 and 2. The list 3, 1, 0, 7, 2 thus
// becomes 2, 0, 1: 3 turns into 2, 0 stays, 2 turns into 1, and 1 and 7 drop out. The order within
// the group is kept.
TEST_F(TrackGroups, MembersAreWrittenAsThePositionsTheirTracksHaveAfterReloading) {
    AddTrack(0);
    AddTrack(1)->SetHide(true);
    AddTrack(2);
    AddTrack(3);
    TrackGroupMap groups;
    // Track 1 is hidden and 7 does not exist: neither is saved, so neither can be a member after reloading.
    groups[L"b"] = Group(L"b", L"Drums", {3, 1, 0, 7, 2});
    groups[L"a"] = Group(L"a", L"Empty", {});
    XmlNode node =
        WriteAndLoad([&](CXmlDocument& out, XmlNode root) { return WriteTrackGroupInfo(&kernel, &out, root, &groups); },
                     "TrackGroupInfo");
    const std::string text = FileText();
    // A group without members is still written, with an empty list, and must not vanish on
    // loading.
    EXPECT_THAT(text, HasSubstr(R"(<TrackGroup TrackGroupId="a" TrackGroupName="Empty" TrackGroupList="" />)"));
    EXPECT_THAT(text, HasSubstr(R"(<TrackGroup TrackGroupId="b" TrackGroupName="Drums" TrackGroupList="2,0,1" />)"));
    // `b` was put into the map first, so the file follows the order of the keys and not of
    // insertion.
    EXPECT_LT(text.find(R"(TrackGroupId="a")"), text.find(R"(TrackGroupId="b")"));

    TrackGroupMap read;
    // Must be gone afterwards: parsing replaces the map's content and does not add to it.
    read[L"old"] = Group(L"old", L"Old", {0});
    ASSERT_EQ(ParseTrackGroupInfo(&kernel, &in, node, &read), S_OK);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_TRUE(read.at(L"a").vecTrackIds.empty());
    EXPECT_THAT(read.at(L"b").vecTrackIds, ElementsAre(2, 0, 1));
    EXPECT_STREQ(read.at(L"b").TrackGroupName, L"Drums");
    EXPECT_STREQ(read.at(L"b").TrackGroupId, L"b");
}

TEST_F(TrackGroups, ALaterGroupOfTheSameIdWinsAndAnEmptyElementEmptiesTheMap) {
    // One comma after each member, the last one's too, is how a list may be written.
    XmlNode node = LoadText(R"(<TrackGroupInfo><TrackGroup TrackGroupId="g" TrackGroupName="1" TrackGroupList="0"/>)"
                            R"(<Other/><TrackGroup TrackGroupId="g" TrackGroupName="2" TrackGroupList="4,5"/>)"
                            R"(<TrackGroup TrackGroupId="h" TrackGroupName="3" TrackGroupList="2,0,1,"/>)"
                            R"(</TrackGroupInfo>)");
    TrackGroupMap groups;
    // The unknown element between the groups is passed over. Only the comma at the end of a list
    // is tolerated; it adds no further member.
    ASSERT_EQ(ParseTrackGroupInfo(&kernel, &in, node, &groups), S_OK);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_STREQ(groups.at(L"g").TrackGroupName, L"2");
    EXPECT_THAT(groups.at(L"g").vecTrackIds, ElementsAre(4, 5));
    EXPECT_THAT(groups.at(L"h").vecTrackIds, ElementsAre(2, 0, 1));

    // The map still holds `g` and `h` from above, so its being empty afterwards shows that an
    // element without groups clears it.
    node = LoadText("<TrackGroupInfo/>");
    EXPECT_EQ(ParseTrackGroupInfo(&kernel, &in, node, &groups), S_OK);
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(ParseTrackGroupInfo(&kernel, &in, node, nullptr), E_UNEXPECTED);
}

TEST_F(TrackGroups, ABadGroupEndsTheReadingAndKeepsTheGroupsBeforeIt) {
    // The first three entries lack one attribute each. The others hold a list that cannot be read:
    // an empty member between two commas, a blank as separator, a word, and a number above the
    // 2,147,483,647 an `int32_t` can hold.
    const char* kBad[] = {
        R"(TrackGroupName="n" TrackGroupList="1")",
        R"(TrackGroupId="x" TrackGroupList="1")",
        R"(TrackGroupId="x" TrackGroupName="n")",
        R"(TrackGroupId="x" TrackGroupName="n" TrackGroupList="1,,2")",
        R"(TrackGroupId="x" TrackGroupName="n" TrackGroupList="1 2")",
        R"(TrackGroupId="x" TrackGroupName="n" TrackGroupList="one")",
        R"(TrackGroupId="x" TrackGroupName="n" TrackGroupList="99999999999")",
    };
    for (const char* bad : kBad) {
        SCOPED_TRACE(bad);
        // The bad group stands between two good ones. `a` stays in the map although the call
        // fails, and `c` is not reached, so a caller that sees a failure may still hold part of
        // the groups.
        XmlNode node = LoadText(std::string(R"(<TrackGroupInfo><TrackGroup TrackGroupId="a" TrackGroupName="A" )") +
                                R"(TrackGroupList="3"/><TrackGroup )" + bad +
                                R"(/><TrackGroup TrackGroupId="c" TrackGroupName="C" TrackGroupList="1"/>)"
                                "</TrackGroupInfo>");
        TrackGroupMap groups;
        EXPECT_LT(ParseTrackGroupInfo(&kernel, &in, node, &groups), 0);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_THAT(groups.at(L"a").vecTrackIds, ElementsAre(3));
    }
}

TEST_F(TrackGroups, ALongIdIsCutAndStaysTheKeyOfItsGroup) {
    const std::string id(300, 'i');
    XmlNode node = LoadText(R"(<TrackGroupInfo><TrackGroup TrackGroupId=")" + id + R"(" TrackGroupName=")" +
                            std::string(400, 'n') + R"(" TrackGroupList="0"/></TrackGroupInfo>)");
    TrackGroupMap groups;
    ASSERT_EQ(ParseTrackGroupInfo(&kernel, &in, node, &groups), S_OK);
    // 259 characters and the terminator fill an array of 260. The map is keyed by the shortened id
    // and not by the 300 characters of the file, so the key and the entry's own id stay equal.
    const std::wstring key(259, L'i');
    ASSERT_EQ(groups.count(key), 1u);
    EXPECT_EQ(std::wcslen(groups.at(key).TrackGroupName), 259u);
}

}  // namespace
}  // namespace brevasco
