// Projects as a host saves and opens them: the file's root, what a failure leaves, and the cache files that an
// exported project decodes again from its copied media.
#include <gtest/gtest.h>

#include <brevasco/Queries.h>
#include <brevasco/WaveForm.h>
#include <brevasco/WaveTrack.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cwchar>
#include <filesystem>

#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObj.h"
#include "model/master/MasterTrack.h"
#include "model/track/WaveTrack.h"
#include "platform/File.h"
#include "tests/model/waveform/WaveFormSupport.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;

ProjectFileInfo Record(const std::wstring& file, const std::wstring& folder = {}) {
    ProjectFileInfo info;
    // copy() writes no terminator, so both arrays in the record have to start out zeroed. MAX_PATH
    // - 1 leaves the last element free for the closing zero, and a longer path is cut short
    // without an error.
    file.copy(info.projectFile, MAX_PATH - 1);
    folder.copy(info.projectFolder, MAX_PATH - 1);
    return info;
}

// Asks the engine for one value by id. A refused query marks the test as failed and prints the id,
// but the test goes on with a value-initialized result (0, false or null), so a pointer from here
// needs care.
template <class Value>
Value Query(Host& host, int32_t id, int32_t index = 0) {
    Value value{};
    EXPECT_TRUE(host.Engine().QueryInfo(id, index, &value)) << id;
    return value;
}

/// Writes below this size fail with EFBIG while it lives, as on a full disk.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        // Passing the limit raises SIGXFSZ, which by default ends the process. With the signal
        // ignored, the write call returns an error that the code under test can handle.
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged
        // process can raise the soft one again in the destructor. The limit holds for the whole
        // process, not for one file, so keep the scope small.
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~ScopedFileSizeLimit() {
        // The limit goes back first. In the other order there would be a moment with the low limit
        // and the default signal action, when a write could end the process.
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler = SIG_DFL;
};

std::string Root(const std::string& attributes, const std::string& content) {
    return "<Project " + attributes + ">" + content + "</Project>";
}

// ---- Opening: what a refused file leaves ----

/// An engine with an open waveform, a track with a clip and a step to undo.
struct OpenedMix : testing::Test {
    // A constructor can't use the ASSERT macros, as they return from the function, so the setup
    // steps only record a failure and carry on. The clip starts at 0 on track 0 and uses the
    // imported waveform, which is one second long: 8,000 frames at 8,000 per second.
    OpenedMix() {
        EXPECT_NE(host.Import(RampWav("source.wav", 1, 8'000, 8'000)), nullptr);
        AddTrackInfo track{&added, 0};
        EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, track));
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo place;
        place.ppWaveFormObj = &clip;
        place.llStart = 0;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
    }

    // Checks both halves of the state, the open waveform and the mix, and that the undo step and
    // the unsaved mark are still there. The clip count is read through the pointer taken at setup,
    // so it is the original track that answers and not a replacement with the same contents.
    void ExpectUnchanged() {
        EXPECT_EQ(Query<int32_t>(host, BV_QUERY_WAVE_TRACK_COUNT), 1);
        EXPECT_EQ(Query<int32_t>(host, BV_QUERY_TRACK_COUNT), 1);
        EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_CAN_UNDO, 0, nullptr));
        EXPECT_TRUE(Query<bool>(host, BV_QUERY_PROJECT_MODIFIED));
        ASSERT_EQ(added->GetWaveFormObjCount(), 1u);
    }

    Host host;
    IWaveTrack* added = nullptr;
};

TEST_F(OpenedMix, RefusedFilesChangeNothing) {
    // Has 159 characters, so the half used below is the first 79: the complete root tag (64), the
    // empty EditContent (14) and one "<". The header of the cut file is therefore valid, and a
    // reader that acted on it before reaching the break would show up here.
    const std::string whole = Root(R"(Application="Mellovar" Version="9.0" ExportPrj="false")",
                                   "<EditContent/><MixContent/><MiscContent><TLXAlignInfo TLXAlignNum=\"3\"/>"
                                   "</MiscContent>");
    const struct {
        const char* name;
        std::string text;  // empty: no file
    } cases[] = {
        {"missing file", {}},
        {"cut to half", whole.substr(0, whole.size() / 2)},
        {"application in other letter case", Root(R"(Application="mellovar" Version="9.0")", "<EditContent/>")},
        {"no application", Root(R"(Version="9.0")", "<EditContent/>")},
        {"other root", "<Projects Application=\"Mellovar\"/>"},
        {"not XML", "Mellovar 9.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own file name, so the missing file can't be found as a leftover of
        // another case.
        const std::wstring path = TestPathW(std::string(c.name) + ".xml");
        if (!c.text.empty())
            WriteBytes(path, c.text);
        ProjectFileInfo info = Record(path);
        // Neither value occurs in the files above or is what an absent attribute reads as (false
        // and 0). If a refused command wrote anything back into the record, the checks at the end
        // of the loop would see it.
        info.ExportPrj = true;
        info.Version = 5.0f;
        EXPECT_FALSE(host.Send(BV_CMD_OPEN_PROJECT, info));
        EXPECT_FALSE(host.Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, info));
        ExpectUnchanged();
        EXPECT_TRUE(info.ExportPrj);
        EXPECT_EQ(info.Version, 5.0f);
    }
}

TEST(ProjectHeader, VersionAndExportedFlagAsTheFileSays) {
    // An absent Version reads as 0 and an absent ExportPrj as false. Only the exact lower-case
    // text "true" counts as exported: "True" and "1" both give false.
    const struct {
        const char* attributes;
        float version;
        bool exported;
    } cases[] = {
        {R"(Application="Mellovar" Version="9.0" ExportPrj="false")", 9.0f, false},
        {R"(Application="Mellovar" Version="7.5" ExportPrj="true")", 7.5f, true},
        {R"(Application="Mellovar")", 0.0f, false},
        {R"(Application="Mellovar" Version="3.0" ExportPrj="True")", 3.0f, false},
        {R"(Application="Mellovar" Version="8" ExportPrj="1")", 8.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        Host host;
        const std::wstring path = TestPathW("header.xml");
        WriteBytes(path, Root(c.attributes, ""));
        ProjectFileInfo open = Record(path);
        // Starts with the opposite of the expected flag, so a command that left the record
        // untouched would fail the check.
        open.ExportPrj = !c.exported;
        EXPECT_TRUE(host.Send(BV_CMD_OPEN_PROJECT, open));
        EXPECT_EQ(open.Version, c.version);
        EXPECT_EQ(open.ExportPrj, c.exported);
        // Opening leaves nothing to save.
        EXPECT_FALSE(Query<bool>(host, BV_QUERY_PROJECT_MODIFIED));
        ProjectFileInfo reconstruct = Record(path);
        EXPECT_TRUE(host.Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, reconstruct));
        EXPECT_EQ(reconstruct.Version, c.version);
        EXPECT_EQ(reconstruct.ExportPrj, c.exported);
    }
}

// ---- Saving and opening ----

std::vector<float> RampChannel(int64_t frames, uint32_t channel) {
    // Builds the expected samples of an uncut channel. Dividing by 32,768, a power of two, only
    // changes the exponent of a float, so the tests can compare with == instead of a tolerance.
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int64_t i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] = static_cast<float>(RampValue(i, channel)) / 32'768.0f;
    return samples;
}

// As many frames as the rate has per second, so the source lasts exactly one second, or 10,000,000
// in the engine's time units.
constexpr int64_t kFrames = 44'100;
constexpr uint32_t kRate = 44'100;

/// Channel `channel` of the ramp source with frames 10,000 to 19,999 cut out.
Samples CutRamp(uint32_t channel) {
    // RampValue gets the frame's index in the source, not in the result. The 34,100 samples
    // therefore jump at the cut: element 9,999 is source frame 9,999 and element 10,000 is source
    // frame 20,000.
    Samples samples;
    for (int64_t i = 0; i < kFrames; ++i)
        if (i < 10'000 || i >= 20'000)
            samples.push_back(static_cast<float>(RampValue(i, channel)) / 32'768.0f);
    return samples;
}

// Gives the tests the kernel's own class behind the public interface, for tracks, clips and
// waveforms that queries don't return. As a cast to a reference, it throws std::bad_cast if the
// engine is of another class.
CBrevasco& Kernel(Host& host) {
    return dynamic_cast<CBrevasco&>(host.Engine());
}

/// A stereo source with a range cut out, on the third of three tracks; the track is muted and the second hidden.
struct SavedMix : testing::Test {
    SavedMix() {
        // The database is loaded before the import, so it is already there when the import creates
        // the cache files, one per channel.
        host.Engine().LoadCacheDatabase(database.c_str());
        EXPECT_NE(host.Import(RampWav("stereo.wav", 2, kRate, kFrames)), nullptr);
        // Both ends belong to the range: 19,999 - 10,000 + 1 = 10,000 frames go and 34,100 stay,
        // the same ones that CutRamp leaves out and keeps.
        SampleRange cut{10'000, 19'999};
        EXPECT_TRUE(host.Send(BV_CMD_WAVE_CUT, cut));
        for (uint32_t id = 0; id < 3; ++id) {
            AddTrackInfo track{&tracks[id], id};
            EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, track));
        }
        AddWaveObjInfo place;
        place.nTrackID = 2;
        // Half a second, as a second has 10,000,000 units.
        place.llStart = 5'000'000;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
        TrackFlagInfo mute{2, true};
        EXPECT_TRUE(host.Send(BV_CMD_SET_TRACK_MUTE, mute));
        // A hidden track isn't written to the project. The file then has two tracks, and the third
        // track here, with the clip, comes back as the one with id 1.
        tracks[1]->SetHide(true);
    }

    bool Save(Host& on, const std::wstring& file) {
        ProjectFileInfo info = Record(file);
        return on.Send(BV_CMD_SAVE_PROJECT, info);
    }

    // Evaluates an expression on the saved project with xmllint. The expression stands between
    // single quotes on the command line, so string literals inside it need double quotes. The
    // tool's closing line break is removed, so results compare with plain text.
    std::string XPath(const std::string& expression) {
        std::string value = RunTool("xmllint --xpath '" + expression + "' " + Narrow(project));
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }

    // The paths are declared before the host. Members are destroyed in reverse order, so the
    // strings whose c_str() is handed to the engine outlive it.
    const std::wstring database = TestPathW("cache.db");
    const std::wstring project = TestPathW("mix.prj");
    Host host;
    IWaveTrack* tracks[3] = {};
};

TEST_F(SavedMix, ReopensAsSaved) {
    ASSERT_TRUE(Save(host, project));
    EXPECT_FALSE(Query<bool>(host, BV_QUERY_PROJECT_MODIFIED));
    const std::string text = ReadBytes(project);
    // Compares the raw text, not the parsed document, and so also fixes the order and the spelling
    // of the root's attributes.
    EXPECT_TRUE(text.starts_with(R"(<Project Application="Mellovar" Version="9.0" ExportPrj="false")")) << text;
    RunTool("xmllint --noout " + Narrow(project));
    EXPECT_EQ(XPath("count(/Project/BurnContent)"), "0");
    // Two of the three tracks, as the hidden one is left out. XPath counts from 1, so MixTrack[2]
    // below is the fixture's third track, the muted one.
    EXPECT_EQ(XPath("count(/Project/MixContent/MixTrack)"), "2");
    EXPECT_EQ(XPath("string(/Project/MixContent/MixTrack[2]/@TrackMode)"), "8");
    // The same edit is stored twice, once for the open waveform and once for the clip's own
    // waveform, each with one WaveList per channel.
    for (const char* list : {"/Project/EditContent/File/WaveList", "//MixTrackObject//WaveList"}) {
        SCOPED_TRACE(list);
        EXPECT_EQ(XPath("count(" + std::string(list) + ")"), "2");
        for (int channel = 1; channel <= 2; ++channel) {
            const std::string data = std::string(list) + "[" + std::to_string(channel) + "]/WaveData";
            // Reads offset, duration and length of the cache file for both segments of a channel.
            // The cut doesn't rewrite the cache file, which still has 44,100 frames. The segments
            // only skip the gap: 0 to 9,999, then 24,100 frames from 20,000 on, which end exactly
            // at 44,100.
            EXPECT_EQ(XPath("concat(string(" + data + "[1]/@Offset), \",\", string(" + data +
                            "[1]/@Duration), \",\", string(" + data + "[1]/@WaveDataDuration), \" \", string(" + data +
                            "[2]/@Offset), \",\", string(" + data + "[2]/@Duration), \",\", string(" + data +
                            "[2]/@WaveDataDuration), \" \", count(" + data + "))"),
                      "0,10000,44100 20000,24100,44100 2");
        }
    }
    // The first host is released before another one opens the file, so the checks below depend on
    // what is on disk and not on an engine that still holds the project.
    host.Release();

    Host reopened;
    reopened.Engine().LoadCacheDatabase(database.c_str());
    ProjectFileInfo info = Record(project);
    ASSERT_TRUE(reopened.Send(BV_CMD_OPEN_PROJECT, info));
    EXPECT_EQ(Query<int32_t>(reopened, BV_QUERY_WAVE_TRACK_COUNT), 1);
    EXPECT_EQ(Query<int32_t>(reopened, BV_QUERY_TRACK_COUNT), 2);
    EXPECT_FALSE(Query<bool>(reopened, BV_QUERY_PROJECT_MODIFIED));
    EXPECT_EQ(Query<ProjectLoadStatus>(reopened, BV_QUERY_MIX_ENGINE_SETUP).bMissingMedia, 0u);

    CBrevasco& kernel = Kernel(reopened);
    // Ids are given anew on opening. The track had id 2 when it was saved and now has 1, while its
    // name still says 3.
    CWaveTrack* track = kernel.FindTrack(1);
    ASSERT_NE(track, nullptr);
    EXPECT_STREQ(track->GetTrackName(), L"Track 3");
    EXPECT_TRUE(track->IsMute());
    ASSERT_EQ(track->Clips().size(), 1u);
    const CWaveFormObj& clip = *track->Clips()[0];
    EXPECT_EQ(clip.GetObjPosition(), 5'000'000);
    EXPECT_EQ(clip.GetTrimOutTime(), 34'100 * 10'000'000LL / kRate);  // 7,732,426
    // The clip's start plus its length: 5,000,000 + 7,732,426. The hidden track adds nothing.
    EXPECT_EQ(Query<IMasterTrack*>(reopened, BV_QUERY_MASTER_TRACK)->GetLength(), 12'732'426);
    // The open waveform and the clip's waveform are restored separately, so both must have the cut
    // and both channels are compared sample by sample.
    for (const CWaveForm* wave : {kernel.OpenWaveForm(0), clip.GetWaveForm()}) {
        ASSERT_NE(wave, nullptr);
        for (uint32_t channel = 0; channel < 2; ++channel)
            EXPECT_TRUE(ChannelOf(*wave, channel) == CutRamp(channel)) << channel;
    }

    // From the second save on, opening and saving gives the same file.
    const std::wstring again = TestPathW("again.prj");
    ASSERT_TRUE(Save(reopened, again));
    Host third;
    ProjectFileInfo reread = Record(again);
    ASSERT_TRUE(third.Send(BV_CMD_OPEN_PROJECT, reread));
    const std::wstring once_more = TestPathW("once-more.prj");
    ASSERT_TRUE(Save(third, once_more));
    EXPECT_TRUE(ReadBytes(again) == ReadBytes(once_more));
}

// At about 1.5 times its speed, a clip's trim-out lies a rounding step past the end that its source reaches, so the
// clip reports that end. The file keeps the trims themselves: the opened clip reports what the saved one did.
TEST(SavedClip, AStretchedClipReopensWithTheTrimsThatItReported) {
    const std::wstring database = TestPathW("cache.db");
    Host host(false);
    host.Engine().LoadCacheDatabase(database.c_str());
    ASSERT_NE(host.Import(RampWav("source.wav", 2, 8'000, 3'500)), nullptr);  // 4,375,000 long
    IWaveTrack* track = nullptr;
    AddTrackInfo add{&track, 0};
    ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
    AddWaveObjInfo place;
    ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
    CWaveFormObj& clip = *Kernel(host).FindTrack(0)->Clips()[0];
    // The source range is 4,375,000 - 1,093,749 = 3,281,251 long and the range on the track
    // 2,916,666 - 729,166 = 2,187,500, a speed of about 1.5000005. At that speed the source ends
    // at 2,916,665.8 on the track, just before the trim-out set here.
    clip.SetTrimInTime(729'166);
    clip.SetTrimOutTime(2'916'666);
    clip.SetTrimInTime1X(1'093'749);
    clip.SetTrimOutTime1X(4'375'000);
    const auto trims = [](const CWaveFormObj& of) {
        return std::vector<int64_t>{of.GetTrimInTime(), of.GetTrimOutTime(), of.GetTrimInTime1X(),
                                    of.GetTrimOutTime1X(), of.GetObjDuration(true)};
    };
    const std::vector<int64_t> saved = trims(clip);
    // Makes sure that the rounding case really occurs. If the clip reported 2,916,666, the value
    // that was set, the comparison after reopening would prove nothing.
    ASSERT_EQ(saved[1], 2'916'665);  // 4,375,000 / (3,281,251 / 2,187,500), rounded down
    const std::wstring project = TestPathW("stretched.prj");
    ProjectFileInfo info = Record(project);
    ASSERT_TRUE(host.Send(BV_CMD_SAVE_PROJECT, info));

    Host reopened(false);
    reopened.Engine().LoadCacheDatabase(database.c_str());
    ProjectFileInfo open = Record(project);
    ASSERT_TRUE(reopened.Send(BV_CMD_OPEN_PROJECT, open));
    CWaveTrack* opened = Kernel(reopened).FindTrack(0);
    ASSERT_TRUE(opened != nullptr && opened->Clips().size() == 1);
    // Had the file stored the reported 2,916,665 as the trim-out, the speed would be worked out as
    // 3,281,251 / 2,187,499, the end would round down to 2,916,664, and the clip would lose a unit
    // with each save.
    EXPECT_EQ(trims(*opened->Clips()[0]), saved);
}

TEST_F(SavedMix, AFailedSaveLeavesTheOldFileAndTheUnsavedMark) {
    ASSERT_TRUE(Save(host, project));
    const std::string saved = ReadBytes(project);
    // The folder's listing is taken while the project is saved. Comparing it after the failed save
    // shows whether a partly written file was left beside the project.
    const std::vector<std::string> files = FilesIn(TestPathW());
    AddWaveObjInfo place;
    place.nTrackID = 0;
    EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
    ASSERT_TRUE(Query<bool>(host, BV_QUERY_PROJECT_MODIFIED));
    {
        // The project is longer than 100 bytes, so it can't be written in full. The limit ends
        // with this block, since the last save of the test has to succeed.
        const ScopedFileSizeLimit limit(100);
        EXPECT_FALSE(Save(host, project));
    }
    EXPECT_TRUE(ReadBytes(project) == saved);
    EXPECT_EQ(FilesIn(TestPathW()), files);
    EXPECT_TRUE(Query<bool>(host, BV_QUERY_PROJECT_MODIFIED));

    // Without the limit the same save goes through.
    ASSERT_TRUE(Save(host, project));
    EXPECT_FALSE(Query<bool>(host, BV_QUERY_PROJECT_MODIFIED));
}

TEST_F(SavedMix, TheDatabaseForgetsNoFileThatAProjectStillNames) {
    ASSERT_TRUE(Save(host, project));
    const std::string db = Narrow(database);
    const std::string count = "sqlite3 " + db + " 'SELECT count(*) FROM CacheSummary'";
    // One row for each of the two channels' cache files. RunTool keeps the line break that the
    // tool prints.
    ASSERT_EQ(RunTool(count), "2\n");
    const std::string right = XPath("string(/Project/EditContent/File/WaveList[2]/WaveData[1]/@CacheFile)");
    // With an empty path, the remove below would delete nothing and no waveform would be lost.
    ASSERT_FALSE(right.empty());

    // A refused open touches no list; one that loses a waveform only adds to its project's list.
    const std::wstring cut = TestPathW("cut.prj");
    WriteBytes(cut, ReadBytes(project).substr(0, 200));
    ProjectFileInfo refused = Record(cut);
    EXPECT_FALSE(host.Send(BV_CMD_OPEN_PROJECT, refused));
    // Deletes the right channel's cache file only. The project still opens, reports missing media,
    // and the database keeps both rows although one file is gone.
    fs::remove(right);
    ProjectFileInfo info = Record(project);
    ASSERT_TRUE(host.Send(BV_CMD_OPEN_PROJECT, info));
    EXPECT_EQ(Query<ProjectLoadStatus>(host, BV_QUERY_MIX_ENGINE_SETUP).bMissingMedia, 1u);
    EXPECT_EQ(RunTool(count), "2\n");
    // Exactly one project is listed: the refused cut.prj was not added, and saving and opening the
    // same path did not list it twice.
    EXPECT_EQ(RunTool("sqlite3 " + db + " 'SELECT FilePath FROM ProjectSummary'"), Narrow(project) + "\n");
}

TEST_F(SavedMix, AnExportedRecordWithoutAnExportSavesAnOrdinaryProject) {
    ProjectFileInfo info = Record(project, TestPathW());
    info.ExportPrj = true;
    ASSERT_TRUE(host.Send(BV_CMD_SAVE_PROJECT, info));
    // The engine writes back what it really saved. It made no export, so the caller's flag is
    // reset, and the file has no list of cache files to decode.
    EXPECT_FALSE(info.ExportPrj);
    EXPECT_EQ(XPath("string(/Project/@ExportPrj)"), "false");
    EXPECT_EQ(XPath("count(/Project/ReconstructTempList)"), "0");
    // This host loads no cache database, so the paths in the project file alone have to lead to
    // the cache files.
    Host reopened;
    ProjectFileInfo open = Record(project, TestPathW());
    ASSERT_TRUE(reopened.Send(BV_CMD_OPEN_PROJECT, open));
    EXPECT_EQ(Query<ProjectLoadStatus>(reopened, BV_QUERY_MIX_ENGINE_SETUP).bMissingMedia, 0u);
    EXPECT_TRUE(ChannelOf(*Kernel(reopened).OpenWaveForm(0), 1) == CutRamp(1));
}

TEST_F(SavedMix, RefusedOpensOfTheSavedFileChangeNothing) {
    ASSERT_TRUE(Save(host, project));
    const std::string whole = ReadBytes(project);
    const std::wstring cut = TestPathW("cut.prj");
    WriteBytes(cut, whole.substr(0, whole.size() / 2));
    std::string lower = whole;
    // Both words have eight letters, so only the case of one letter changes and the file stays
    // whole and well-formed. The first match is the Application attribute of the root tag.
    lower.replace(lower.find("Mellovar"), 8, "mellovar");
    const std::wstring foreign = TestPathW("foreign.prj");
    WriteBytes(foreign, lower);
    AddWaveObjInfo place;
    EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
    for (const std::wstring& path : {TestPathW("missing.prj"), cut, foreign}) {
        SCOPED_TRACE(Narrow(path));
        ProjectFileInfo info = Record(path);
        EXPECT_FALSE(host.Send(BV_CMD_OPEN_PROJECT, info));
        // The saved file has only two tracks, as the hidden one is left out, so a count of 3 shows
        // that the engine still has its own mix. The clip on track 0 was added after the save and
        // is in no file.
        EXPECT_EQ(Query<int32_t>(host, BV_QUERY_TRACK_COUNT), 3);
        EXPECT_EQ(tracks[0]->GetWaveFormObjCount(), 1u);
        EXPECT_EQ(tracks[2]->GetWaveFormObjCount(), 1u);
        EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_CAN_UNDO, 0, nullptr));
        EXPECT_TRUE(Query<bool>(host, BV_QUERY_PROJECT_MODIFIED));
    }
}

// ---- An exported project, moved ----

std::string XPathOf(const std::wstring& file, const std::string& expression) {
    std::string value = RunTool("xmllint --xpath '" + expression + "' " + Narrow(file));
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

TEST(ExportedProject, OpensWhereverItIsMovedWithoutItsSourceOrCache) {
    for (const bool includeTempFiles : {false, true}) {
        // Only a cache file that is used whole can be decoded again.
        const bool cut = !includeTempFiles;
        Samples mono = cut ? CutRamp(0) : RampChannel(kFrames, 0);
        SCOPED_TRACE(includeTempFiles ? "cache files decoded again" : "cache files packed");
        const std::string name = includeTempFiles ? "rebuilt" : "packed";
        const std::wstring destination = MakeTestFolder(name + "-export");
        // Only a path: the folder itself is not created, because the rename below gives the
        // exported folder this name.
        const std::wstring moved = TestPathW(name + "-moved/");
        std::wstring source;
        {
            Host host;
            source = RampWav(name + ".wav", 1, kRate, kFrames);
            ASSERT_NE(host.Import(source), nullptr);
            SampleRange range{10'000, 19'999};
            if (cut) {
                ASSERT_TRUE(host.Send(BV_CMD_WAVE_CUT, range));
            }
            IWaveTrack* track = nullptr;
            AddTrackInfo add{&track, 0};
            ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
            AddWaveObjInfo place;
            ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));

            ProjectFileInfo info = Record(destination + L"mix.prj", destination);
            info.IncludeTempFiles = includeTempFiles;
            ASSERT_TRUE(host.Send(BV_CMD_EXPORT_PROJECT, info));
            const std::wstring exported = destination + L"mix.prj";
            EXPECT_EQ(XPathOf(exported, "string(/Project/@ExportPrj)"), "true");
            RunTool("xmllint --noout " + Narrow(exported));
            const std::string data = "/Project/EditContent/File/WaveList/WaveData";
            const auto value = [&](int segment, const char* name) {
                return "string(" + data + "[" + std::to_string(segment) + "]/@" + name + ")";
            };
            // A packed export writes only the frames in use, so the second segment moves from
            // offset 20,000 to 10,000 and the file is 34,100 long. An uncut waveform has one
            // segment, and the attributes of the absent second one read as empty strings, hence
            // the bare commas.
            EXPECT_EQ(XPathOf(exported, "concat(" + value(1, "Offset") + ",\",\"," + value(1, "Duration") + ",\",\"," +
                                            value(1, "WaveDataDuration") + ",\" \"," + value(2, "Offset") + ",\",\"," +
                                            value(2, "Duration") + ",\",\"," + value(2, "WaveDataDuration") + ")"),
                      cut ? "0,10000,34100 10000,24100,34100" : "0,44100,44100 ,,");
            const std::vector<std::string> files = FilesIn(destination);
            // The checks by index need exactly three names in byte order, where the capital T of
            // the cache folder comes before the small letters.
            ASSERT_EQ(files.size(), 3u);
            ASSERT_TRUE(files[0].starts_with("Temp_")) << files[0];
            EXPECT_EQ(files[1], "mix.prj");
            EXPECT_EQ(files[2], name + ".wav");
            if (cut) {
                const std::string packFolder = Narrow(destination) + files[0] + "/";
                const std::vector<std::string> packs = FilesIn(Wide(packFolder));
                ASSERT_EQ(packs.size(), 2u);
                // 34,100 frames of 4-byte floats.
                EXPECT_EQ(fs::file_size(packFolder + packs[0]), 136'400u);
                EXPECT_EQ(fs::file_size(packFolder + packs[1]), 1'072u);
            }
            EXPECT_EQ(XPathOf(exported, "count(/Project/ReconstructTempList/Src/CacheFile)"),
                      includeTempFiles ? "1" : "0");

            // Saved again into the export's folder, it stays an exported project; elsewhere it becomes an ordinary one.
            ProjectFileInfo again = Record(destination + L"again.prj", destination);
            again.ExportPrj = true;
            ASSERT_TRUE(host.Send(BV_CMD_SAVE_PROJECT, again));
            EXPECT_TRUE(again.ExportPrj);
            EXPECT_EQ(XPathOf(destination + L"again.prj", "string(/Project/@ExportPrj)"), "true");
            // The extra project is deleted again, so the folder that is moved holds only what the
            // export wrote.
            fs::remove(Narrow(destination + L"again.prj"));
            ProjectFileInfo elsewhere = Record(TestPathW(name + "-elsewhere.prj"), TestPathW());
            elsewhere.ExportPrj = true;
            ASSERT_TRUE(host.Send(BV_CMD_SAVE_PROJECT, elsewhere));
            EXPECT_FALSE(elsewhere.ExportPrj);
            EXPECT_EQ(XPathOf(TestPathW(name + "-elsewhere.prj"), "string(/Project/@ExportPrj)"), "false");

            host.Release();
            fs::remove(Narrow(source));
            // With the source and all temporary files gone, and the folder renamed below, the
            // moved folder is the only place the audio can come from. A project that kept absolute
            // paths would find nothing.
            for (const std::string& file : FilesIn(host.TempFolder()))
                fs::remove(Narrow(host.TempFolder()) + file);
        }
        fs::rename(Narrow(destination), Narrow(moved));

        std::wstring reopened = moved + L"reopened.prj";
        {
            Host host;
            ProjectFileInfo info = Record(moved + L"mix.prj", moved);
            // Has to come before the open. In the second round the cache files don't exist until
            // this command decodes them from the copied source. In the first round the list is
            // empty and the command still succeeds.
            ASSERT_TRUE(host.Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, info));
            ASSERT_TRUE(host.Send(BV_CMD_OPEN_PROJECT, info));
            EXPECT_TRUE(info.ExportPrj);
            EXPECT_EQ(Query<ProjectLoadStatus>(host, BV_QUERY_MIX_ENGINE_SETUP).bMissingMedia, 0u);
            CBrevasco& kernel = Kernel(host);
            ASSERT_NE(kernel.OpenWaveForm(0), nullptr);
            EXPECT_TRUE(ChannelOf(*kernel.OpenWaveForm(0), 0) == mono);
            ASSERT_NE(kernel.FindTrack(0), nullptr);
            ASSERT_EQ(kernel.FindTrack(0)->Clips().size(), 1u);
            EXPECT_TRUE(ChannelOf(*kernel.FindTrack(0)->Clips()[0]->GetWaveForm(), 0) == mono);

            // The host's record still says "exported", but this engine made no export: an ordinary project.
            reopened.copy(info.projectFile, MAX_PATH - 1);
            // The record is used again and copy() writes no terminator, so the new path needs its
            // own.
            info.projectFile[reopened.size()] = L'\0';
            ASSERT_TRUE(host.Send(BV_CMD_SAVE_PROJECT, info));
            EXPECT_FALSE(info.ExportPrj);
            EXPECT_EQ(XPathOf(reopened, "string(/Project/@ExportPrj)"), "false");
        }
        Host host;
        // The ordinary project opens without a project folder in the record and without decoding
        // first, so it must name cache files that are already in the moved folder.
        ProjectFileInfo info = Record(reopened);
        ASSERT_TRUE(host.Send(BV_CMD_OPEN_PROJECT, info));
        EXPECT_EQ(Query<ProjectLoadStatus>(host, BV_QUERY_MIX_ENGINE_SETUP).bMissingMedia, 0u);
        ASSERT_NE(Kernel(host).OpenWaveForm(0), nullptr);
        EXPECT_TRUE(ChannelOf(*Kernel(host).OpenWaveForm(0), 0) == mono);
    }
}

TEST(ExportedProject, AudioAddedAfterTheExportMakesTheNextSaveOrdinary) {
    const std::wstring destination = MakeTestFolder("export");
    Host host;
    ASSERT_NE(host.Import(RampWav("first.wav", 1, 8'000, 8'000)), nullptr);
    ProjectFileInfo info = Record(destination + L"mix.prj", destination);
    ASSERT_TRUE(host.Send(BV_CMD_EXPORT_PROJECT, info));
    // The export folder holds no copy of this source. Folder and flag are the same as for a save
    // that stays exported in the test above, so the new audio alone makes the difference.
    ASSERT_NE(host.Import(RampWav("second.wav", 1, 8'000, 4'000)), nullptr);

    ProjectFileInfo again = Record(destination + L"again.prj", destination);
    again.ExportPrj = true;
    ASSERT_TRUE(host.Send(BV_CMD_SAVE_PROJECT, again));
    EXPECT_FALSE(again.ExportPrj);
    EXPECT_EQ(XPathOf(destination + L"again.prj", "string(/Project/@ExportPrj)"), "false");
    EXPECT_EQ(XPathOf(destination + L"again.prj", "count(/Project/EditContent/File)"), "2");
}

// ---- Decoding an exported project's cache files again ----

/// An exported project's folder with a stereo copy of its source.
struct ExportedFolder : testing::Test {
    ExportedFolder() : folder(MakeTestFolder("exported")) {
        fs::copy_file(Narrow(RampWav("take.wav", 2, 8'000, 4'000)), Narrow(folder + L"take.wav"));
    }

    // Writes a new project with the given list over the last one and runs the command. The result
    // says only that the list was read: it is true for skipped entries and failed decodes as well,
    // so a test has to look at the files.
    bool Reconstruct(const std::string& list) {
        WriteBytes(project, Root(R"(Application="Mellovar" Version="9.0" ExportPrj="true")",
                                 "<ReconstructTempList>" + list + "</ReconstructTempList>"));
        ProjectFileInfo info = Record(project, folder);
        return host.Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, info);
    }

    Host host;
    const std::wstring folder;
    const std::wstring project = folder + L"project.xml";
};

TEST_F(ExportedFolder, DecodesEachListedChannelIntoItsPackFile) {
    // An old target that an open waveform might have mapped: it is replaced, not rewritten.
    fs::create_directory(Narrow(folder + L"Temp_1"));
    WriteBytes(folder + L"Temp_1/right.txt", "old");
    // A second name for the same file. Writing into right.txt in place would change held.txt too,
    // while a replacement leaves "old" readable there.
    fs::create_hard_link(Narrow(folder + L"Temp_1/right.txt"), Narrow(folder + L"held.txt"));

    // The entries aren't in channel order, one path uses a backslash, and Temp_2 doesn't exist yet
    // and has to be created. Channel 8 is not in a stereo source, so far.txt must not appear.
    ASSERT_TRUE(Reconstruct(R"(<Src Path="take.wav" trimIn="0" trimOut="0">)"
                            R"(<CacheFile Path="Temp_1/right.txt" ChannelIndex="1"/>)"
                            R"(<CacheFile Path="Temp_2\left.txt" ChannelIndex="0"/>)"
                            R"(<CacheFile Path="Temp_2/far.txt" ChannelIndex="8"/></Src>)"));
    EXPECT_EQ(ReadFloats(folder + L"Temp_2/left.txt"), RampChannel(4'000, 0));
    EXPECT_EQ(ReadFloats(folder + L"Temp_1/right.txt"), RampChannel(4'000, 1));
    EXPECT_TRUE(ReadBytes(folder + L"held.txt") == "old");
    EXPECT_TRUE(fs::is_regular_file(Narrow(folder + L"Temp_2/left.txt.pk")));
    EXPECT_TRUE(fs::is_regular_file(Narrow(folder + L"Temp_1/right.txt.pk")));
    EXPECT_EQ(FilesIn(folder + L"Temp_2"), (std::vector<std::string>{"left.txt", "left.txt.pk"}));
    // Channels that the source lacks leave no file; the temporary folder gets nothing for a stereo source.
    EXPECT_TRUE(FilesIn(host.TempFolder()).empty());

    // The left channel alone: the right one goes to a temporary file named with its channel bit.
    ASSERT_TRUE(Reconstruct(R"(<Src Path="take.wav"><CacheFile Path="Temp_1/right.txt" ChannelIndex="0"/></Src>)"));
    EXPECT_EQ(ReadFloats(folder + L"Temp_1/right.txt"), RampChannel(4'000, 0));
    const std::vector<std::string> temporary = FilesIn(host.TempFolder());
    ASSERT_EQ(temporary.size(), 2u);
    // The right channel has index 1, so its bit is 1 << 1 = 2, the digit before the extension.
    EXPECT_TRUE(temporary[0].starts_with("~RQ_") && temporary[0].ends_with("2.txt")) << temporary[0];
    EXPECT_EQ(ReadFloats(host.TempFolder() + Wide(temporary[0])), RampChannel(4'000, 1));
}

TEST_F(ExportedFolder, AFailedDecodeLeavesNoneOfItsFiles) {
    fs::create_directory(Narrow(folder + L"Temp_1"));
    WriteBytes(folder + L"Temp_1/right.txt", "old");
    {
        const ScopedWriteFault full(2);
        ASSERT_TRUE(Reconstruct(R"(<Src Path="take.wav"><CacheFile Path="Temp_1/left.txt" ChannelIndex="0"/>)"
                                R"(<CacheFile Path="Temp_1/right.txt" ChannelIndex="1"/></Src>)"));
        // Proves that the write fault struck. Without it, the empty folders below could have
        // another cause.
        EXPECT_TRUE(full.Happened());
    }
    // The old right.txt is gone too: a target is not restored when the decode that was to replace
    // it fails.
    EXPECT_TRUE(FilesIn(folder + L"Temp_1").empty());
    EXPECT_TRUE(FilesIn(host.TempFolder()).empty());
}

TEST_F(ExportedFolder, FollowsOnlyTheNamesThatAnExportWrites) {
    const std::wstring outside = MakeTestFolder("outside");
    WriteBytes(outside + L"victim", "keep me");
    WriteBytes(TestPathW("victim"), "keep me too");
    // The link's name begins with Temp_ like a real cache folder, so the name alone can't rule it
    // out. The same goes for linked.txt, which lies in a genuine Temp_1.
    fs::create_directory_symlink(Narrow(outside), Narrow(folder + L"Temp_link"));
    fs::create_directory(Narrow(folder + L"Temp_1"));
    fs::create_symlink(Narrow(outside + L"victim"), Narrow(folder + L"Temp_1/linked.txt"));
    fs::create_directory(Narrow(folder + L"sub"));
    // A real copy of the source, so that an entry for it is skipped because of its path and not
    // because the file is missing.
    fs::copy_file(Narrow(folder + L"take.wav"), Narrow(folder + L"sub/take.wav"));
    fs::create_symlink(Narrow(folder + L"take.wav"), Narrow(folder + L"linked.wav"));

    // None of these is a plain file name directly inside a real folder whose name begins with
    // Temp_. They go up with either kind of slash, pass through links, start at the root, name
    // another or a deeper folder, or lack a file name.
    const char* const cacheFiles[] = {
        "../victim",
        "../outside/victim",
        "Temp_1/../../outside/victim",
        "Temp_1\\..\\..\\outside\\victim",
        "Temp_link/victim",
        "Temp_link/new.txt",
        "Temp_1/linked.txt",
        "Other/victim.txt",
        "/tmp/victim.txt",
        "Temp_1/sub/x.txt",
        "Temp_1/..",
        "..",
        "Temp_1/",
        "",
    };
    // One source per file, as a later entry of a source replaces an earlier one.
    for (const char* path : cacheFiles) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(Reconstruct(std::string(R"(<Src Path="take.wav"><CacheFile Path=")") + path + R"("/></Src>)"));
    }
    // The cache path is a valid one here, so only the source can stop the decode. Just a file name
    // directly in the project's folder is accepted, and neither a link nor the folder itself will
    // do.
    for (const char* source : {"../exported/take.wav", "sub/take.wav", "linked.wav", "/tmp/take.wav", "."}) {
        SCOPED_TRACE(source);
        EXPECT_TRUE(
            Reconstruct(std::string(R"(<Src Path=")") + source + R"("><CacheFile Path="Temp_1/ok.txt"/></Src>)"));
    }

    EXPECT_TRUE(ReadBytes(outside + L"victim") == "keep me");
    EXPECT_EQ(FilesIn(outside), (std::vector<std::string>{"victim"}));
    EXPECT_TRUE(ReadBytes(TestPathW("victim")) == "keep me too");
    // A decode also writes a .pk file next to its target, so that name is checked as well.
    EXPECT_FALSE(fs::exists(TestPath("victim.pk")));
    EXPECT_TRUE(fs::is_symlink(Narrow(folder + L"Temp_1/linked.txt")));
    EXPECT_EQ(FilesIn(folder + L"Temp_1"), (std::vector<std::string>{"linked.txt"}));
    // The full listing also catches a folder that was created for an entry and then left empty,
    // such as Other.
    EXPECT_EQ(FilesIn(folder),
              (std::vector<std::string>{"Temp_1", "Temp_link", "linked.wav", "project.xml", "sub", "take.wav"}));
}

TEST_F(ExportedFolder, AWalkEndsAtAMissingPathAndSkipsMissingSources) {
    // The first source doesn't exist and is skipped. The second is decoded, without a
    // ChannelIndex. The third has no Path, which ends the walk, so c.txt is never made although
    // its entry is valid.
    ASSERT_TRUE(Reconstruct(R"(<Src Path="gone.wav"><CacheFile Path="Temp_1/a.txt"/></Src>)"
                            R"(<Src Path="take.wav"><CacheFile Path="Temp_1/b.txt"/></Src>)"
                            R"(<Src Path="take.wav"><CacheFile ChannelIndex="1"/></Src>)"
                            R"(<Src Path="take.wav"><CacheFile Path="Temp_1/c.txt"/></Src>)"));
    EXPECT_EQ(FilesIn(folder + L"Temp_1"), (std::vector<std::string>{"b.txt", "b.txt.pk"}));

    // Not exported: nothing is decoded, and the command still succeeds.
    WriteBytes(project, Root(R"(Application="Mellovar" Version="9.0" ExportPrj="false")",
                             R"(<ReconstructTempList><Src Path="take.wav"><CacheFile Path="Temp_3/a.txt"/></Src>)"
                             "</ReconstructTempList>"));
    ProjectFileInfo info = Record(project, folder);
    EXPECT_TRUE(host.Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, info));
    // Not even the target's folder is created.
    EXPECT_FALSE(fs::exists(Narrow(folder + L"Temp_3")));
}

}  // namespace
}  // namespace brevasco::test
