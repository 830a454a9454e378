/*
 * Checks how a mix is saved as the `MixContent` XML element and read back. An `Engine` bundles a
 * kernel with the reading and writing context; the tests build a mix in one, save it to a file,
 * open that file in a second one and compare what the two hold. Further tests skip the saving and
 * feed the reader hand-written XML, to pin down defaults, older clip forms and what happens to
 * entries that are refused. The last test takes a saved file and replaces its numbers one at a
 * time with extreme values. Opening always starts by emptying the mix, so pointers to tracks and
 * clips taken from an engine do not outlive the next open.
 */
#include "project/MixContent.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <regex>

#include "core/SampleTime.h"
#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObj.h"
#include "model/clip/WaveFormObjRef.h"
#include "project/EffectListContent.h"
#include "project/ProjectState.h"
#include "tests/model/waveform/WaveFormSupport.h"
#include "tests/support/Host.h"

namespace brevasco {
namespace {

using test::ChannelOf;
using test::MakeWaveForm;
using test::Narrow;
using test::Ramp;
using test::Samples;
using test::TestPathW;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

/// One engine with the context of a save or an open.
struct Engine {
    // The cast is to a reference, so a host with another kind of engine throws here and no test
    // goes on with a null kernel.
    Engine() : kernel(dynamic_cast<CBrevasco&>(host.Engine())), context(kernel, info) {
        info.Version = 9.0f;
        // The mix code reaches effect lists through these two callbacks, both of which work on the
        // waveform's own effect chain. Without them the effect tracks set up by the round trip
        // would have no way into the file.
        context.writeEffectList = [](CXmlDocument& document, XmlNode parent, CWaveForm& wave) {
            return WriteEffectList(&document, parent, &wave.GetEffectChain());
        };
        context.parseEffectList = [](CXmlDocument& document, XmlNode list, CWaveForm& wave) {
            const EffectListReadContext read;
            return ParseEffectTrackList(&document, list, &read, &wave.GetEffectChain());
        };
    }

    CWaveTrack& AddTrack(uint32_t id) {
        IWaveTrack* track = nullptr;
        // `track` only satisfies the out parameter of the request. The track itself is looked up
        // by id afterwards, which also shows that it is registered under that id.
        EXPECT_TRUE(kernel.BVProcessAddTrack(AddTrackInfo{&track, id}));
        return *kernel.FindTrack(id);
    }
    /// A clip over the waveform, which it takes over, at `start` on the track.
    static CWaveFormObj* Place(CWaveTrack& track, WaveFormRef wave, int64_t start) {
        // `Detach` hands the waveform's reference over to the clip, so the caller's `wave` is
        // spent. The local reference to the clip ends with this method; the pointer returned is
        // good only as long as the track holds the clip.
        const WaveFormObjRef clip(new CWaveFormObj(wave.Detach(), track.GetTrackID(), false, false, false));
        EXPECT_TRUE(track.AddTrackObj(clip.get(), start));
        return clip.get();
    }

    /// Writes the mix into a file and returns its text.
    std::string Save(const std::wstring& path) {
        CXmlDocument out;
        XmlNode root = out.CreateElement("Project");
        // The root has to hang in the document before the mix is written below it, as `Save`
        // stores the document and not the node.
        EXPECT_EQ(out.AppendToDocument(root), S_OK);
        EXPECT_EQ(WriteMixContent(context, out, root), S_OK);
        EXPECT_EQ(out.Save(path), S_OK);
        return test::ReadBytes(path);
    }
    /// Reads the `MixContent` of a file into the engine.
    HRESULT Open(const std::wstring& path) {
        CXmlDocument in;
        EXPECT_EQ(in.Load(path), S_OK);
        // The context is built anew from `info` for each open, so a test can still set
        // `info.Version` on a finished engine and have it count. Only the effect list reader is
        // carried over from the member context.
        WaveContentContext opening(kernel, info);
        opening.parseEffectList = context.parseEffectList;
        return ParseMixContent(opening, in, CXmlDocument::SelectSingleNode(in.SelectRootNode("Project"), "MixContent"));
    }
    HRESULT OpenText(const std::string& mixContent) {
        const std::wstring path = TestPathW("hand.xml");
        // The stream is a temporary that closes at the end of this statement. The text is
        // therefore on disk before `Open` loads it.
        std::ofstream(Narrow(path)) << "<Project>" << mixContent << "</Project>";
        return Open(path);
    }

    // Pointers in the order of the map. The tests count on that order when they take index 0 for
    // the track with id 0. Fetch the list again after another open.
    std::vector<CWaveTrack*> Tracks() const {
        std::vector<CWaveTrack*> tracks;
        for (const auto& [id, track] : kernel.m_tracks->m_TrackMap)
            tracks.push_back(track.get());
        return tracks;
    }
    uint32_t MissingMedia() const { return kernel.m_project->loadStatus.bMissingMedia; }
    CMasterTrack& Master() const { return *kernel.m_tracks->m_pMasterTrack; }
    MixerPanelMap& Panels() const { return kernel.m_arrangement->m_MixerPanelMap; }

    // Members are initialised in the order of their declaration and destroyed in reverse: `kernel`
    // refers into `host`, and `context` takes both `kernel` and `info`, so this order must stay.
    test::Host host{false};
    CBrevasco& kernel;
    ProjectFileInfo info;
    WaveContentContext context;
};

// The search moves on by one character after a hit, so overlapping matches count too. Callers pass
// `<MixTrack ` with its trailing blank, which keeps `<MixTrackObject` out of the count.
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

/// Everything a clip shows of itself, for comparing one mix with another.
void ExpectSameClip(const CWaveFormObj& read, const CWaveFormObj& saved) {
    EXPECT_EQ(read.GetObjPosition(), saved.GetObjPosition());
    EXPECT_EQ(read.GetTrimInTime(), saved.GetTrimInTime());
    EXPECT_EQ(read.GetTrimOutTime(), saved.GetTrimOutTime());
    EXPECT_EQ(read.GetTrimInTime1X(), saved.GetTrimInTime1X());
    EXPECT_EQ(read.GetTrimOutTime1X(), saved.GetTrimOutTime1X());
    EXPECT_EQ(read.GetObjTotalSample(), saved.GetObjTotalSample());
    EXPECT_EQ(read.IsRecord(), saved.IsRecord());
    EXPECT_EQ(read.IsIdleMode(), saved.IsIdleMode());
    EXPECT_TRUE(read.IsOnTrack());
    const CWaveForm& a = *read.GetWaveForm();
    const CWaveForm& b = *saved.GetWaveForm();
    EXPECT_EQ(a.GetFilePath(), b.GetFilePath());
    EXPECT_EQ(a.GetTotalSample(), b.GetTotalSample());
    EXPECT_EQ(a.GetDuration(), b.GetDuration());
    EXPECT_EQ(a.GetSampleRate(), b.GetSampleRate());
    // An assertion that ends this helper, but not the test that called it. The loop below takes
    // its bounds from `a` alone and would ask `b` for channels it does not have if the counts
    // differed.
    ASSERT_EQ(a.GetChannelCount(), b.GetChannelCount());
    for (int32_t c = 0; c < a.GetChannelCount(); ++c)
        EXPECT_EQ(ChannelOf(a, static_cast<size_t>(c)), ChannelOf(b, static_cast<size_t>(c)));
    EXPECT_EQ(a.GetEnvelopes().volume.Copy(), b.GetEnvelopes().volume.Copy());
    EXPECT_EQ(a.GetEnvelopes().balance.Copy(), b.GetEnvelopes().balance.Copy());
    EXPECT_EQ(a.GetTrackCount(), b.GetTrackCount());
}

// Builds a mix with three tracks: id 0 has unusual settings but no clips, id 1 is hidden, id 2 is
// muted and has three clips with two transitions. The hidden track sits in the middle on purpose
// of the checks: leaving it out makes a gap in the ids that reading has to close.
struct MixContentRoundTrip : ::testing::Test {
    Engine saved;
    CWaveTrack* kept = nullptr;
    CWaveTrack* muted = nullptr;
    std::vector<CWaveFormObj*> clips;  // of `muted`

    void SetUp() override {
        kept = &saved.AddTrack(0);
        CWaveTrack& hidden = saved.AddTrack(1);
        muted = &saved.AddTrack(2);
        hidden.SetHide(true);
        Engine::Place(hidden, MakeWaveForm({Ramp(100)}, 44'100), 0);

        kept->SetTrackName(L"Drums & \"bass\"");
        kept->SetTrackColor(0x12345678);
        kept->SetIconId(40'000);
        kept->SetVolume(0.1f);
        kept->SetSolo(true);
        TrackPanner panner;
        panner.fGain[1] = 0.5f;
        // The last of the eight gains is set as well as an inner one, so a list cut short or
        // shifted by one place shows up. The untouched gains stay at 1.
        panner.fGain[7] = -0.25f;
        panner.fX = 0.3f;
        panner.fZ = -2.5f;
        kept->SetPanner(&panner);
        kept->SetEnable(false);
        saved.Panels()[2] = MixerPanelInfo{2, 3, 1.0f, 1.0f, 0};
        saved.Panels()[kMasterPanelKey] = MixerPanelInfo{kMasterPanelKey, 4, 1.0f, 1.0f, 0};

        // Three clips on the muted track, the first two at the same start, with two transitions.
        WaveFormRef cut = MakeWaveForm({Ramp(44'100), Ramp(44'100, -1.0f)}, 44'100);
        ASSERT_TRUE(cut->CutWaveData(10'000, 19'999, {}, kAllChannels));
        cut->GetEnvelopes().volume.Assign({{0, 0, 1.0f}, {50, 2, 0.25f}});
        cut->GetEnvelopes().balance.Assign({{0, 0, 0.5f}, {100, 441, 2.0f}});
        ASSERT_TRUE(cut->AddDSPTrack(DSP_ID_REVERSE, true, -1));
        ASSERT_TRUE(cut->AddDSPUnit(0, 0, 10, 20, 0, {}, EffectCustomSetting{}, kAllChannels));
        // No file is ever created at this path. The test still expects equal samples and no
        // missing media after reading, so the audio must not depend on the source file.
        cut->SetFilePath(TestPathW("deleted-source.wav"));
        // All changes to the waveform come before this line, because the move leaves `cut` empty.
        // Times are in units of 100 ns: the first two clips start at 0.5 s, the third at 0.9 s.
        clips.push_back(Engine::Place(*muted, std::move(cut), 5'000'000));
        clips.push_back(Engine::Place(*muted, MakeWaveForm({Ramp(4'410)}, 44'100), 5'000'000));
        clips.push_back(Engine::Place(*muted, MakeWaveForm({Ramp(2'000)}, 48'000), 9'000'000));
        ASSERT_EQ(muted->Clips()[0], clips[1]);  // a clip goes ahead of those with its start
        clips[0]->SetTrimRange(1'000'000, 6'000'000);
        // The position is set after the trims, so the saved start is 5,000,000 whatever trimming
        // does to it. The trims keep the stretch from 0.1 s to 0.6 s of the waveform.
        clips[0]->SetObjPosition(5'000'000);
        clips[0]->SetIdleMode(true);
        clips[2]->SetRecord(true);
        muted->UpdateTrackLength();
        AuTranConfig first;
        first.Type = 7;
        first.ScratchStrength = 0.75f;
        first.AnalyzedSecondBPM = 120;
        AuTranConfig second;
        second.CrossFadeType = 1;
        second.RepeatCount = 9;
        // The ids 4 and 9 have gaps so that renumbering can be seen: the file has 0 and 1.
        // `clips[1]` comes first on the track and `clips[0]` second, so this transition is saved
        // with FrontId 0 and EndId 1, the reverse of the indexes used here.
        muted->AddOverlapTrackInfo(4, clips[1], clips[0], first, {});
        muted->AddOverlapTrackInfo(9, clips[0], clips[2], second, {});
        ASSERT_TRUE(saved.kernel.BVProcessSetTrackMute(TrackFlagInfo{2, true}));

        CMasterTrack& master = saved.Master();
        // The value holds neither the solo bit (4) nor the mute bit (8), so it shows that the
        // master's mode is kept whole and not rebuilt from those two flags.
        master.SetTrackMode(0x21);
        ASSERT_TRUE(master.SetTrackVolume(0.5f));
        master.GetKeyFrames().Assign({{0, 0, 1.0f}, {70, 3, 0.5f}});
        master.GetBalanceFrames().Assign({{0, 0, 1.0f}, {70, 3, 1.5f}});
        ASSERT_TRUE(master.AddDSPTrack(DSP_ID_REVERSE, true, -1));
        ASSERT_TRUE(master.AddDSPUnit(0, 0, 0, 50, 0, {}, EffectCustomSetting{}, kAllChannels));
        WaveBookmark mark;
        mark.cnsTime = 123;
        std::wcscpy(mark.description, L"chorus");
        saved.kernel.m_arrangement->m_ProjectBookmarks.push_back(mark);
    }

    // Key of the master's entry in the panel map, next to the track ids. Reading gives the tracks'
    // entries new keys but must leave this one alone.
    static constexpr uint32_t kMasterPanelKey = static_cast<uint32_t>(BV_MASTER_TRACK_ID);
};

TEST_F(MixContentRoundTrip, TheReadMixEqualsTheSavedOneAndSavesAlike) {
    const std::wstring first = TestPathW("first.xml");
    const std::string text = saved.Save(first);
    // Needs `xmllint` on the path. It parses the file independently of `CXmlDocument`, so XML that
    // only our own reader accepts would fail here. The track name with `&` and quotes makes the
    // escaping matter.
    EXPECT_EQ(std::system(("xmllint --noout '" + Narrow(first) + "'").c_str()), 0);
    // The hidden track is left out; the muted one carries its mute bit, the other its solo bit.
    EXPECT_EQ(Count(text, "<MixTrack "), 2u);
    // The file still has the engine's ids, 0 and 2, with the gap between them; only reading closes
    // it. `Valid` follows `SetEnable`, hence the 0 of the first track.
    EXPECT_THAT(text, HasSubstr("id=\"2\" Valid=\"1\" TrackMode=\"8\""));
    EXPECT_THAT(text, HasSubstr("id=\"0\" Valid=\"0\" TrackMode=\"4\""));
    EXPECT_THAT(text, HasSubstr("TrackPannerVolume=\"1.000000#0.500000#1.000000#1.000000#1.000000#1.000000#1.000000#-"
                                "0.250000\""));
    // Overlaps and clips are numbered by their place.
    EXPECT_THAT(text, HasSubstr("<OverlapInfo id=\"0\" FrontId=\"0\" EndId=\"1\" Type=\"7\""));
    EXPECT_THAT(text, HasSubstr("<OverlapInfo id=\"1\" FrontId=\"1\" EndId=\"2\""));
    EXPECT_THAT(text, Not(HasSubstr("OriginalTotalSample")));
    EXPECT_THAT(text, Not(HasSubstr("CheckSrcPath")));

    Engine read;
    // Stale state is planted before opening: a last clip of another engine and a length of 1.
    // Reading has to clear the first and work out the second again, which is checked further down.
    read.kernel.m_tracks->m_pLastClip = WaveFormObjRef(clips[0]);
    read.Master().SetLength(1);
    ASSERT_EQ(read.Open(first), S_OK);
    EXPECT_EQ(read.MissingMedia(), 0u);
    ASSERT_EQ(read.Tracks().size(), 2u);
    EXPECT_EQ(read.kernel.m_tracks->m_TrackOrder.size(), 2u);
    EXPECT_EQ(read.kernel.m_tracks->m_pLastClip.get(), nullptr);

    const CWaveTrack& a = *read.Tracks()[0];
    EXPECT_EQ(a.GetTrackID(), 0u);
    EXPECT_STREQ(a.GetTrackName(), L"Drums & \"bass\"");
    EXPECT_EQ(a.GetTrackColor(), 0x12345678u);
    EXPECT_EQ(a.GetIconId(), 40'000u);
    // Compared exactly and not within a tolerance: 0.1 written with six decimals parses back to
    // the same float.
    EXPECT_EQ(a.GetVolume(), 0.1f);
    EXPECT_TRUE(a.IsSolo());
    EXPECT_FALSE(a.IsMute());
    EXPECT_FALSE(a.IsEnable());
    EXPECT_EQ(a.GetPanner(), kept->GetPanner());
    EXPECT_EQ(a.GetWaveFormObjCount(), 0u);

    const CWaveTrack& b = *read.Tracks()[1];
    EXPECT_EQ(b.GetTrackID(), 1u);
    // The name goes by the old id. It was stored as text when the track had id 2 (names count from
    // 1), so it stays `Track 3` although the default for the new id 1 would be `Track 2`.
    EXPECT_STREQ(b.GetTrackName(), L"Track 3");
    EXPECT_TRUE(b.IsMute());
    EXPECT_EQ(b.GetTrackMode(), BV_TRACK_MODE_MUTE);
    const std::vector<CWaveFormObj*> readClips = b.Clips();
    // Taken in track order and not from `clips`, which is in the order of placing. Index 0 is
    // `clips[1]` here, matching the first clip in the file.
    const std::vector<CWaveFormObj*> savedClips = muted->Clips();
    ASSERT_EQ(readClips.size(), 3u);
    for (size_t i = 0; i < readClips.size(); ++i) {
        SCOPED_TRACE(i);
        ExpectSameClip(*readClips[i], *savedClips[i]);
        EXPECT_EQ(readClips[i]->GetTrackID(), 1u);
    }
    // The clip holds the only reference on its waveform.
    EXPECT_EQ(readClips[1]->GetWaveForm()->AddRef(), 2);
    // Gives back the reference that the check above took. Otherwise the waveform would outlive its
    // clip.
    readClips[1]->GetWaveForm()->Release();

    const std::vector<OverlapRecord> overlaps = b.Overlaps();
    ASSERT_EQ(overlaps.size(), 2u);
    EXPECT_EQ(overlaps[0].nOverlapId, 0);
    EXPECT_EQ(overlaps[0].pFrontObj, readClips[0]);
    EXPECT_EQ(overlaps[0].pEndObj, readClips[1]);
    EXPECT_EQ(overlaps[0].config, muted->Overlaps()[0].config);
    EXPECT_EQ(overlaps[1].nOverlapId, 1);
    EXPECT_EQ(overlaps[1].config, muted->Overlaps()[1].config);
    // The names are seen from the clip and not from the transition: a clip's front overlap is the
    // one where it is the end clip. The middle clip has both, 0 where it follows the first and 1
    // where it leads into the third.
    EXPECT_EQ(readClips[1]->GetFrontOverlapID(), 0);
    EXPECT_EQ(readClips[1]->GetEndOverlapID(), 1);
    EXPECT_EQ(readClips[2]->GetFrontOverlapID(), 1);

    // Only the enabled track has a panel entry, under its new id; the master keeps its own.
    EXPECT_EQ(read.Panels().size(), 2u);
    // Mode 3 was stored under key 2, the track's id at the time of saving.
    EXPECT_EQ(read.Panels().at(1).MixerPanelMode, 3u);
    EXPECT_EQ(read.Panels().at(kMasterPanelKey).MixerPanelMode, 4u);

    CMasterTrack& master = read.Master();
    EXPECT_EQ(master.GetTrackMode(), 0x21);
    EXPECT_EQ(master.GetTrackVolume(), 0.5f);
    EXPECT_EQ(master.GetKeyFrames().Copy(), saved.Master().GetKeyFrames().Copy());
    EXPECT_EQ(master.GetBalanceFrames().Copy(), saved.Master().GetBalanceFrames().Copy());
    EXPECT_EQ(master.GetTrackCount(), 1u);
    EXPECT_EQ(master.GetLength(), read.kernel.GetProjectLength());
    // The second track is the only one with clips, so its duration is the length of the whole
    // project.
    EXPECT_EQ(master.GetLength(), b.GetDuration());
    ASSERT_EQ(read.kernel.m_arrangement->m_ProjectBookmarks.size(), 1u);
    EXPECT_STREQ(read.kernel.m_arrangement->m_ProjectBookmarks[0].description, L"chorus");
    EXPECT_FALSE(read.kernel.m_arrangement->m_bSurroundEnabled);

    // From the second save on the file stays the same, and opening it again leaves one set of effect tracks.
    const std::wstring second = TestPathW("second.xml");
    // This text cannot equal the first one, since the muted track now has id 1 instead of 2. Only
    // files written after the renumbering can be compared with each other.
    const std::string secondText = read.Save(second);
    ASSERT_EQ(read.Open(second), S_OK);
    EXPECT_EQ(read.Master().GetTrackCount(), 1u);
    // The engine has read over a mix it already held, so equal text also shows that nothing left
    // from the earlier mix gets into the file.
    EXPECT_EQ(read.Save(TestPathW("third.xml")), secondText);
}

TEST(MixContent, AnEmptyMapIsWrittenAsTenPlaceholdersThatReadBackAsTracks) {
    Engine saved;
    const std::wstring path = TestPathW("empty.xml");
    const std::string text = saved.Save(path);
    EXPECT_EQ(Count(text, "<MixTrack "), 10u);
    EXPECT_THAT(text,
                HasSubstr("<MixTrack id=\"9\" Valid=\"0\" TrackMode=\"0\" IconId=\"0\" TrackName=\"Track 10\" />"));

    Engine read;
    ASSERT_EQ(read.Open(path), S_OK);
    const std::vector<CWaveTrack*> tracks = read.Tracks();
    ASSERT_EQ(tracks.size(), 10u);
    // A placeholder like the one above gives only id, validity, mode, icon and name, so volume,
    // colour and panner are the reader's defaults. Of the ten tracks, the first three come back
    // enabled and with a panel entry, the others with neither.
    for (uint32_t id = 0; id < 10; ++id) {
        const CWaveTrack& track = *tracks[id];
        EXPECT_EQ(track.GetTrackID(), id);
        EXPECT_EQ(track.GetTrackName(), L"Track " + std::to_wstring(id + 1));
        EXPECT_EQ(track.IsEnable(), id < 3);
        EXPECT_EQ(read.Panels().contains(id), id < 3);
        EXPECT_EQ(track.GetVolume(), 1.0f);
        EXPECT_EQ(track.GetTrackColor(), 0xFF90DEFFu);
        EXPECT_EQ(track.GetPanner(), TrackPanner{});
    }
    // A missing MixerPanelMode is the one the writer uses for a track without an entry.
    EXPECT_EQ(read.Panels().at(0).MixerPanelMode, 1u);

    // Tracks that are all hidden or inactive give no MixTrack at all.
    Engine hiddenOnly;
    // The placeholders depend on the map being empty and not on how many tracks get written. This
    // map has two entries, both of which are skipped, so the file has no track at all.
    hiddenOnly.AddTrack(0).SetHide(true);
    hiddenOnly.kernel.m_tracks->m_TrackMap.emplace(BV_TRACK_ID_MARK | 1,
                                                   std::make_shared<CWaveTrack>(BV_TRACK_ID_MARK | 1));
    EXPECT_EQ(Count(hiddenOnly.Save(TestPathW("hidden.xml")), "<MixTrack "), 0u);
    // `read` still has the ten tracks of the earlier open. A mix without tracks is a success and
    // removes them.
    ASSERT_EQ(read.Open(TestPathW("hidden.xml")), S_OK);
    EXPECT_TRUE(read.Tracks().empty());
}

// Six decimals, with a zero before the point for fractions of either sign. The gains in
// `TrackPannerVolume` have the same form, and the saved text is compared literally, so a change
// here changes files.
TEST(MixContent, FixedTextOfFloats) {
    EXPECT_EQ(FloatToFixedString(1.0f), "1.000000");
    EXPECT_EQ(FloatToFixedString(0.1f), "0.100000");
    EXPECT_EQ(FloatToFixedString(-0.5f), "-0.500000");
    EXPECT_EQ(FloatToFixedString(-0.25f), "-0.250000");
}

// ---- Hand-written files ----

std::string Attr(const char* name, const std::string& value) {
    // The leading blank lets calls be strung together, and `ClipText` relies on it to find a name
    // among the overrides. The value goes in unescaped, so it must not contain markup characters.
    return std::string(" ") + name + "=\"" + value + "\"";
}

/// A mono clip of 441 frames at 44,100 Hz over a cache file, with attributes replaced or added by `overrides` and
/// `drop` naming those to leave out.
struct ClipText {
    std::wstring cache;
    // Each attribute must start with a blank, as `Attr` writes it. Otherwise `Text` would not
    // notice it and would write the default as well, and an attribute given twice is not
    // well-formed XML.
    std::string overrides;
    // Applies to the defaults only; a name given in `overrides` is written even if it stands here.
    std::vector<std::string> drop;
    std::string list;  // the WaveList, by default one segment of the whole cache file

    std::string Text() const {
        // The defaults describe a valid clip, so a test case differs from it in just what it
        // names. The trim-out fits the frames: 441 × 10,000,000 / 44,100 is 100,000 units of 100
        // ns.
        std::vector<std::pair<std::string, std::string>> values = {{"id", "0"},
                                                                   {"startTime", "0"},
                                                                   {"trimInTime", "0"},
                                                                   {"trimOutTime", "100000"},
                                                                   {"trimInTime1X", "0"},
                                                                   {"trimOutTime1X", "100000"},
                                                                   {"record", "0"},
                                                                   {"mute", "0"},
                                                                   {"Src", "gone.wav"},
                                                                   {"TotalSample", "441"},
                                                                   {"BPS", "16"},
                                                                   {"Channel", "1"},
                                                                   {"SampleRate", "44100"},
                                                                   {"OriginalBPS", "16"},
                                                                   {"OriginalChannel", "1"},
                                                                   {"OriginalSampleRate", "44100"},
                                                                   {"OriginalChannelMask", "4"},
                                                                   {"AudioSubType", "1"}};
        std::string attributes;
        for (const auto& [name, value] : values) {
            const bool dropped = std::find(drop.begin(), drop.end(), name) != drop.end();
            // The blank before and the equals sign after the name make the match exact. An
            // override of `OriginalChannel` does not hide `Channel`, nor one of `trimInTime1X` the
            // plain `trimInTime`.
            if (!dropped && overrides.find(" " + name + "=") == std::string::npos)
                attributes += Attr(name.c_str(), value);
        }
        const std::string segments =
            list.empty()
                ? "<WaveList ChannelIndex=\"0\" ChannelType=\"1\"><WaveData" + Attr("CacheFile", Narrow(cache)) +
                      " Offset=\"0\" Duration=\"441\" WaveDataDuration=\"441\" DataType=\"1\"/></WaveList>"
                : list;
        return "<MixTrackObject" + attributes + overrides + ">" + segments + "</MixTrackObject>";
    }
};

std::wstring CacheFile() {
    const std::wstring file = TestPathW("cache.txt");
    const Samples samples = Ramp(441);
    // The file is the bare samples with no header, 441 floats of 4 bytes or 1,764 bytes. That is
    // why the segment in `ClipText` can start at offset 0.
    test::WriteBytes(file, std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)));
    return file;
}

// Attributes passed in replace the default, so a caller that gives its own must add `Valid` itself
// if it wants it.
std::string Track(const std::string& inner, const std::string& attributes = " Valid=\"1\"") {
    return "<MixTrack" + attributes + ">" + inner + "</MixTrack>";
}

std::string Mix(const std::string& inner) {
    return "<MixContent>" + inner + "</MixContent>";
}

TEST(MixContent, OlderClipFormsAndTheirFailures) {
    const std::wstring cache = CacheFile();
    const std::vector<std::string> all100ns = {"startTime", "trimInTime", "trimOutTime", "trimInTime1X",
                                               "trimOutTime1X"};
    // The numbers are the expected times in units of 100 ns. Cases that expect the clip to be
    // dropped leave them out; they are then zero and never compared.
    struct Case {
        const char* what;
        float version;
        std::string overrides;
        std::vector<std::string> drop;
        bool kept;
        int64_t start, trimIn, trimOut, trimIn1X, trimOut1X;
    };
    const int64_t duration = 441 * 10'000'000LL / 44'100;
    // The older form counts in frames: position 44,100 is one second, or 10,000,000 units. The
    // trim-out names the last frame that is kept, so 440 stands for 441 frames and gives the full
    // duration of 100,000.
    const std::string older = Attr("pos", "44100") + Attr("trimIn", "0") + Attr("trimOut", "440");
    // In the third case `startTime` is 0, yet the start expected is 10,000,000: one missing 1X
    // value sends the start and trims back to the frames too. A missing start does not work the
    // other way round, as the 1X values 5 and 7 survive. Frames must also be checked before
    // conversion: the position in the last case is 2^62, which overflows 64 bits once multiplied
    // by 10,000,000.
    const std::vector<Case> cases = {
        {"frames only", 9.0f, older, all100ns, true, 10'000'000, 0, duration, 0, duration},
        // 100 × 10^7 / 44,100 and 220 × 10^7 / 44,100, truncated.
        {"trim-out before the end", 9.0f, Attr("pos", "0") + Attr("trimIn", "100") + Attr("trimOut", "219"), all100ns,
         true, 0, 22'675, 49'886, 22'675, 49'886},
        {"one 1X missing takes both from the frames",
         9.0f,
         older,
         {"trimInTime1X"},
         true,
         10'000'000,
         0,
         duration,
         0,
         duration},
        {"start missing keeps the 1X values",
         9.0f,
         older + Attr("trimInTime1X", "5") + Attr("trimOutTime1X", "7"),
         {"startTime"},
         true,
         10'000'000,
         0,
         duration,
         5,
         7},
        {"no frames either", 9.0f, "", {"trimInTime1X"}, false},
        {"no id", 9.0f, "", {"id"}, false},
        {"no id in 3.0", 3.0f, "", {"id"}, true, 0, 0, 100'000, 0, 100'000},
        {"no mute", 9.0f, "", {"mute"}, false},
        {"nine channels", 9.0f, Attr("Channel", "9"), {}, false},
        {"no channels", 9.0f, Attr("Channel", "0"), {}, false},
        {"no rate", 9.0f, Attr("SampleRate", "0"), {}, false},
        {"negative rate", 9.0f, Attr("SampleRate", "-44100"), {}, false},
        {"negative start", 9.0f, Attr("startTime", "-1"), {}, false},
        {"trims crossed", 9.0f, Attr("trimInTime", "100001"), {}, false},
        {"1X trims crossed", 9.0f, Attr("trimOutTime1X", "-5"), {}, false},
        {"start beyond any mix", 9.0f, Attr("startTime", "9223372036854775807"), {}, false},
        {"overflowing start", 9.0f, Attr("pos", "4611686018427387904") + Attr("trimIn", "0") + Attr("trimOut", "440"),
         all100ns, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine read;
        read.info.Version = c.version;
        const std::string clip = ClipText{cache, c.overrides, c.drop, {}}.Text();
        read.OpenText(Mix(Track(clip)));
        ASSERT_EQ(read.Tracks().size(), 1u);
        const std::vector<CWaveFormObj*> clips = read.Tracks()[0]->Clips();
        ASSERT_EQ(clips.size(), c.kept ? 1u : 0u);
        // A refused clip leaves its track in place and is reported as missing media, even when the
        // fault lies in an attribute and the cache file is there.
        EXPECT_EQ(read.MissingMedia(), c.kept ? 0u : 1u);
        if (!c.kept)
            continue;
        EXPECT_EQ(clips[0]->GetObjPosition(), c.start);
        EXPECT_EQ(clips[0]->GetTrimInTime(), c.trimIn);
        EXPECT_EQ(clips[0]->GetTrimOutTime(), c.trimOut);
        EXPECT_EQ(clips[0]->GetTrimInTime1X(), c.trimIn1X);
        EXPECT_EQ(clips[0]->GetTrimOutTime1X(), c.trimOut1X);
        // Trims taken from frames give the clip its length.
        if (c.trimOut1X > 1'000) {
            EXPECT_GT(clips[0]->GetObjTotalSample(), 0);
        }
    }

    // A channel index past the eight lists drops the clip too.
    Engine read;
    const std::string list = "<WaveList ChannelIndex=\"8\" ChannelType=\"1\"/>";
    read.OpenText(Mix(Track(ClipText{cache, "", {}, list}.Text())));
    EXPECT_EQ(read.Tracks()[0]->GetWaveFormObjCount(), 0u);
    EXPECT_EQ(read.MissingMedia(), 1u);
}

TEST(MixContent, BadOverlapEntriesAreSkippedOneByOne) {
    const std::wstring cache = CacheFile();
    std::string clips;
    // The clips start at 0, 50,000, 100,000 and 150,000 and last 100,000 each, so each one
    // overlaps the next by half.
    for (int id = 0; id < 4; ++id)
        clips += ClipText{
            cache,
            Attr("id", std::to_string(id)) + Attr("startTime", std::to_string(id * 50'000)),
            {},
            {}}.Text();
    const auto overlap = [](int id, int front, int end) {
        return "<OverlapInfo" + Attr("id", std::to_string(id)) + Attr("FrontId", std::to_string(front)) +
               Attr("EndId", std::to_string(end)) +
               " Type=\"0\" CrossFadeType=\"2\" ScratchStrength=\"1\" RepeatCount=\"3\" FirstBPM=\"0\" SecondBPM=\"0\""
               " AnalyzedFirstBPM=\"0\" AnalyzedSecondBPM=\"0\"/>";
    };
    // The order matters. The repeated id and the taken end are refused only because the good entry
    // with id 3 comes before them, and the good entry with id 5 stands last to show that reading
    // goes on after every kind of refusal.
    const std::string list = "<OverlapList>" + overlap(0, 7, 1) +                   // unknown clip
                             overlap(1, 1, 1) +                                     // one clip twice
                             overlap(-1, 0, 1) +                                    // negative id
                             "<OverlapInfo id=\"2\" FrontId=\"0\" EndId=\"1\"/>" +  // incomplete
                             overlap(3, 0, 1) +                                     // good
                             overlap(3, 1, 2) +                                     // repeated id
                             overlap(4, 0, 2) +                                     // the front clip's end is taken
                             overlap(5, 2, 3) + "</OverlapList>";                   // good
    Engine read;
    read.OpenText(Mix(Track(clips + list)));
    const CWaveTrack& track = *read.Tracks()[0];
    const std::vector<CWaveFormObj*> placed = track.Clips();
    ASSERT_EQ(placed.size(), 4u);
    const std::vector<OverlapRecord> overlaps = track.Overlaps();
    ASSERT_EQ(overlaps.size(), 2u);
    // Reading keeps the overlap ids of the file, 3 and 5 here, unlike track ids, which are
    // numbered anew. It is saving that renumbers overlaps.
    EXPECT_EQ(overlaps[0].nOverlapId, 3);
    EXPECT_EQ(overlaps[0].pFrontObj, placed[0]);
    EXPECT_EQ(overlaps[0].pEndObj, placed[1]);
    EXPECT_EQ(overlaps[1].nOverlapId, 5);
    EXPECT_EQ(placed[2]->GetEndOverlapID(), 5);
    // This clip was the front one in the refused entry that repeated id 3. The -1 means no
    // overlap, so a refused entry leaves no trace on its clips.
    EXPECT_EQ(placed[1]->GetEndOverlapID(), -1);
    EXPECT_EQ(read.MissingMedia(), 0u);
}

TEST(MixContent, TracksAndPannerValuesAsTheFileGivesThem) {
    Engine read;
    const std::string tracks =
        Track("", Attr("id", "5") + Attr("Valid", "1") + Attr("TrackPannerVolume", "0.500000#0.250000")) +
        Track("", Attr("id", "9") + Attr("TrackPannerVolume", "1#2#3#4#5#6#7#8#9#10") + Attr("TrackMode", "-32760")) +
        Track("", Attr("id", "12") + Attr("TrackPannerVolume", "loud#0.5") + Attr("TrackColor", "4294967296"));
    EXPECT_EQ(read.OpenText(Mix(tracks + "<MasterTrack MixerPanelMode=\"2\"/>")), S_OK);
    const std::vector<CWaveTrack*> list = read.Tracks();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->GetTrackID(), 0u);
    EXPECT_EQ(list[2]->GetTrackID(), 2u);
    // A short list fills the gains from the front and leaves the rest at 1; a long one loses what
    // comes after the eighth value. In the third track the unreadable first value also discards
    // the 0.5 behind it.
    EXPECT_THAT(list[0]->GetPanner().fGain, ElementsAre(0.5f, 0.25f, 1, 1, 1, 1, 1, 1));
    EXPECT_THAT(list[1]->GetPanner().fGain, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8));
    EXPECT_THAT(list[2]->GetPanner().fGain, ElementsAre(1, 1, 1, 1, 1, 1, 1, 1));
    // The mode is held in 16 bits: -32,760 becomes 65,536 - 32,760 = 32,776, or 0x8008. That
    // includes the mute bit 8, hence the next check.
    EXPECT_EQ(list[1]->GetTrackMode(), 0x8008);
    EXPECT_TRUE(list[1]->IsMute());
    // The colour given is 2^32, one past the largest 32-bit value. It reads as 0 and not as the
    // default colour of a track without the attribute.
    EXPECT_EQ(list[2]->GetTrackColor(), 0u);
    // A master track without id keeps its panel entry under 0.
    EXPECT_EQ(read.Panels().at(0).MixerPanelMode, 2u);
}

TEST(MixContent, BalanceListsOfOlderFilesTurnSurroundOn) {
    const std::wstring cache = CacheFile();
    struct Case {
        float version;
        std::string frames;
        bool surround;
    };
    const auto frame = [](const char* value) {
        return "<BalanceKey cnsKeyTime=\"0\" sampleKeyTime=\"0\" balance=\"" + std::string(value) + "\"/>";
    };
    // In a version 6 file, two keys turn surround on only if their balances differ, while three do
    // so even if all are equal; a single key never does here. Version 7 files are not judged by
    // their keys at all.
    const std::vector<Case> cases = {
        {6.0f, frame("1.0") + frame("0.8"), true},
        {6.0f, frame("1.0") + frame("1.0"), false},
        {6.0f, frame("0.3"), false},
        {6.0f, frame("1.0") + frame("1.0") + frame("1.0"), true},
        {7.0f, frame("1.0") + frame("0.8"), false},
    };
    for (const Case& c : cases) {
        for (const bool onMaster : {false, true}) {
            SCOPED_TRACE(c.frames + (onMaster ? " on the master" : " on a clip"));
            Engine read;
            read.info.Version = c.version;
            // Starts out as true, so the cases that expect false also prove that opening resets
            // the flag.
            read.kernel.m_arrangement->m_bSurroundEnabled = true;
            const std::string list = "<BalanceList>" + c.frames + "</BalanceList>";
            std::string clip = ClipText{cache, "", {}, {}}.Text();
            // Puts the list inside the clip element, just ahead of its closing tag; for the master
            // it goes into an element of its own below.
            if (!onMaster)
                clip.insert(clip.rfind("</MixTrackObject>"), list);
            read.OpenText(Mix(Track(clip) + (onMaster ? "<MasterTrack>" + list + "</MasterTrack>" : "")));
            EXPECT_EQ(read.kernel.m_arrangement->m_bSurroundEnabled, c.surround);
        }
    }
}

TEST(MixContent, WithoutMixContentTheMixIsStillEmptied) {
    Engine read;
    CWaveTrack& track = read.AddTrack(0);
    Engine::Place(track, MakeWaveForm({Ramp(100)}, 44'100), 0);
    // Each container and flag is filled first, since checking it for empty afterwards would
    // otherwise prove nothing.
    read.Panels()[0] = MixerPanelInfo{};
    read.kernel.m_arrangement->m_TrackGroups[L"g"] = TrackGroupEntry{};
    read.kernel.m_arrangement->m_pVideoTrack = MakeWaveForm({Ramp(100)}, 44'100);
    read.kernel.m_arrangement->m_bVideoTrackExist = true;
    CXmlDocument document;
    // Called directly, because `Open` always looks up a node in a loaded file. The null node gives
    // an error, yet the mix must be emptied by then, so clearing has to come before the node is
    // checked.
    EXPECT_EQ(ParseMixContent(read.context, document, XmlNode()), E_UNEXPECTED);
    EXPECT_TRUE(read.Tracks().empty());
    EXPECT_TRUE(read.kernel.m_tracks->m_TrackOrder.empty());
    EXPECT_TRUE(read.Panels().empty());
    EXPECT_TRUE(read.kernel.m_arrangement->m_TrackGroups.empty());
    EXPECT_FALSE(read.kernel.m_arrangement->m_pVideoTrack);
    EXPECT_FALSE(read.kernel.m_arrangement->m_bVideoTrackExist);

    // An element of another name fails the content but the reading goes on.
    EXPECT_EQ(read.OpenText(Mix("<Stray/><MixTrack Valid=\"1\"/><MasterTrack/>")), S_OK);
    EXPECT_EQ(read.Tracks().size(), 1u);
    // The place of the stray element decides the result: with good elements after it, as above,
    // the call still succeeds, but as the last one it gives `E_FAIL`. The track is kept in both
    // cases.
    EXPECT_EQ(read.OpenText(Mix("<MixTrack Valid=\"1\"><Stray/></MixTrack><Stray/>")), E_FAIL);
    EXPECT_EQ(read.Tracks().size(), 1u);
}

// Every number of a saved mix, replaced by values at the ends of its range, reads without harm: the clips that are
// kept render, and the mix saves again.
TEST(MixContent, HostileValuesNeitherCrashNorCorruptTheMix) {
    Engine saved;
    CWaveTrack& track = saved.AddTrack(0);
    // Small, but with many kinds of numbers: two sample rates, envelopes, a transition and master
    // key frames. The first clip lasts 0.1 s; the second runs from 0.05 s to 0.25 s.
    WaveFormRef stereo = MakeWaveForm({Ramp(4'410), Ramp(4'410, -1.0f)}, 44'100);
    stereo->GetEnvelopes().volume.Assign({{0, 0, 1.0f}, {50'000, 2'205, 0.5f}});
    CWaveFormObj* front = Engine::Place(track, std::move(stereo), 0);
    CWaveFormObj* end = Engine::Place(track, MakeWaveForm({Ramp(4'410)}, 22'050), 500'000);
    track.AddOverlapTrackInfo(0, front, end, AuTranConfig{}, {});
    saved.Master().GetKeyFrames().Assign({{0, 0, 1.0f}, {90, 4, 0.5f}});
    const std::string text = saved.Save(TestPathW("saved.xml"));

    // Captures attribute values that begin like a number, without their quotes. A list of gains
    // joined by `#` is one match and gets replaced as a whole.
    const std::regex number("=\"(-?[0-9.#][^\"]*)\"");
    std::vector<std::pair<size_t, size_t>> values;  // where each number stands in the text
    for (auto at = std::sregex_iterator(text.begin(), text.end(), number); at != std::sregex_iterator(); ++at)
        values.emplace_back(static_cast<size_t>(at->position(1)), static_cast<size_t>(at->length(1)));
    // Guards the loops below: with a pattern that matched nothing they would pass without testing
    // anything.
    ASSERT_GT(values.size(), 100u);

    // One engine takes all the files in turn, so damage left behind by one of them can also
    // surface in a later round.
    Engine read;
    const MixOutputFormat format{2, 44'100, 32, kNoSurround, false};
    std::vector<float> left(1'024), right(1'024);
    float* planes[] = {left.data(), right.data()};
    for (const auto& [position, length] : values) {
        // Each value is tried in each place whatever its type, so whole numbers also meet `nan`
        // and counts meet both ends of the 64-bit range.
        for (const char* hostile : {"-1", "9223372036854775807", "-9223372036854775808", "nan", "0"}) {
            // Starts again from the saved text, so only one value is wrong at a time and the
            // recorded positions still fit.
            std::string mutated = text;
            mutated.replace(position, length, hostile);
            const std::wstring path = TestPathW("hostile.xml");
            test::WriteBytes(path, mutated);
            // The result is ignored, as refusing the file is as good an answer as reading it. What
            // counts is the state of the mix afterwards.
            read.Open(path);
            for (CWaveTrack* opened : read.Tracks()) {
                opened->InitWaveTrack(format);
                opened->InitWaveTrackObj(format, CWaveTrack::kRebuildRenderStages);
                const int64_t last = TimeToSample(opened->GetDuration(), 44'100);
                // Start, middle and 512 frames before the end, where a request for 1,024 frames
                // runs past the track. For the unchanged mix of 0.25 s, or 11,025 frames, these
                // are 0, 5,512 and 10,513. The lower bound of 0 is for tracks shorter than 512
                // frames.
                for (const int64_t frame : {int64_t{0}, last / 2, std::max<int64_t>(last - 512, 0)}) {
                    uint32_t bytes = 0;
                    // The size is in bytes over both channels: 1,024 frames of 4 bytes, twice. It
                    // must match the two buffers above, or the render would write past them.
                    opened->FillBufferWithKeyFrame(planes, frame, 1'024 * 4 * 2, bytes, false);
                    EXPECT_LE(bytes, 1'024u * 4 * 2);
                }
                for (const CWaveFormObj* clip : opened->Clips()) {
                    // A clip that breaks one of these two rules has to be dropped while reading,
                    // so every clip still on a track must satisfy them.
                    EXPECT_GE(clip->GetObjPosition(), 0);
                    EXPECT_LE(clip->GetTrimInTime(), clip->GetTrimOutTime());
                }
            }
            CXmlDocument again;
            XmlNode root = again.CreateElement("Project");
            EXPECT_EQ(again.AppendToDocument(root), S_OK);
            EXPECT_EQ(WriteMixContent(read.context, again, root), S_OK);
        }
    }
}

}  // namespace
}  // namespace brevasco
