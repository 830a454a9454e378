// Values that no host means are refused and change nothing: clips placed before the mix or ending past its last
// time, and project files that give a rate no media has; and an exported project takes an earlier copy of its media
// only under the media's own name.
#include <gtest/gtest.h>

#include <brevasco/MasterTrack.h>
#include <brevasco/WaveForm.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/TrackCommands.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/support/Host.h"
#include "tests/support/SavedMix.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 8'000;
constexpr int64_t kTenth = kTimePerSecond / 10;  ///< The length of the clips: 800 frames at 8,000 Hz

int64_t MasterLength(Host& host) {
    IMasterTrack* master = nullptr;
    host.Engine().QueryInfo(BV_QUERY_MASTER_TRACK, 0, &master);
    return master ? master->GetLength() : -1;
}

/// BV_CMD_ADD_WAVE_OBJ of open waveform 0 onto track 0.
bool Place(Host& host, int64_t start, IWaveFormObj*& clip) {
    clip = reinterpret_cast<IWaveFormObj*>(1);  // the command clears it
    AddWaveObjInfo place;
    place.ppWaveFormObj = &clip;
    place.nTrackID = 0;
    place.nWaveIndex = 0;
    place.llStart = start;
    return host.Send(BV_CMD_ADD_WAVE_OBJ, place);
}

TEST(InputBounds, AClipStartsInTheMixAndEndsAtATime) {
    Host host(false);
    ASSERT_NE(host.Import(RampWav("tenth.wav", 1, kRate, 800)), nullptr);
    IWaveTrack* track = nullptr;
    AddTrackInfo add{&track, 0};
    ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
    IWaveFormObj* clip = nullptr;

    // Before 0, or so late that start + 0.1 s passes 2^63 - 1.
    for (const int64_t start : {INT64_MIN, int64_t{-1}, INT64_MAX - kTenth + 1, INT64_MAX}) {
        SCOPED_TRACE(start);
        EXPECT_FALSE(Place(host, start, clip));
        EXPECT_EQ(clip, nullptr);
        EXPECT_EQ(track->GetWaveFormObjCount(), 0u);
        EXPECT_EQ(MasterLength(host), 0);
        EXPECT_FALSE(host.Engine().QueryInfo(BV_QUERY_CAN_UNDO, 0, nullptr));
    }

    // Ending at 2^63 - 1 itself; then nothing more fits on the track, as a placement may push the clip later.
    IWaveFormObj* late = nullptr;
    ASSERT_TRUE(Place(host, INT64_MAX - kTenth, late));
    EXPECT_EQ(late->GetObjPosition(), INT64_MAX - kTenth);
    EXPECT_EQ(MasterLength(host), INT64_MAX);
    for (const int64_t start : {INT64_MAX - kTenth - 1, int64_t{0}}) {
        SCOPED_TRACE(start);
        EXPECT_FALSE(Place(host, start, clip));
        EXPECT_EQ(clip, nullptr);
        EXPECT_EQ(track->GetWaveFormObjCount(), 1u);
        EXPECT_EQ(late->GetObjPosition(), INT64_MAX - kTenth);
        EXPECT_EQ(MasterLength(host), INT64_MAX);
    }
}

/// A saved project of one clip of an 8,000 Hz waveform in a 48,000 Hz mix, kept with its cache files.
struct SavedProject {
    SavedProject() {
        Host host(false);
        host.Engine().LoadCacheDatabase(database.c_str());
        MixOutputFormat format{2, 48'000, 16, kNoSurround, false};
        EXPECT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
        EXPECT_NE(host.Import(RampWav("ramp.wav", 1, kRate, 800)), nullptr);
        IWaveTrack* track = nullptr;
        AddTrackInfo add{&track, 0};
        EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
        IWaveFormObj* clip = nullptr;
        EXPECT_TRUE(Place(host, 0, clip));
        EXPECT_TRUE(SaveProject(host, file));
        text = ReadBytes(file);
    }

    /// The text with every `from` replaced by `to`.
    std::string With(const std::string& from, const std::string& to) const {
        std::string edited = text;
        size_t count = 0;
        for (size_t at = edited.find(from); at != std::string::npos; at = edited.find(from, at + to.size())) {
            edited.replace(at, from.size(), to);
            ++count;
        }
        EXPECT_GT(count, 0u) << from;
        return edited;
    }

    const std::wstring database = TestPathW("cache.db");
    const std::wstring file = TestPathW("saved.prj");
    std::string text;
};

/// A new engine whose mix is at 44,100 Hz, with `text` opened as a project; the load status reports missing media.
std::unique_ptr<Host> Open(const SavedProject& saved, const std::string& text, bool& missing) {
    const std::wstring file = TestPathW("edited.prj");
    WriteBytes(file, text);
    auto host = std::make_unique<Host>(false);
    host->Engine().LoadCacheDatabase(saved.database.c_str());
    MixOutputFormat format{2, 44'100, 16, kNoSurround, false};
    EXPECT_TRUE(host->Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
    ProjectFileInfo info = ProjectRecord(file);
    EXPECT_TRUE(host->Send(BV_CMD_OPEN_PROJECT, info));
    ProjectLoadStatus status;
    EXPECT_TRUE(host->Engine().QueryInfo(BV_QUERY_MIX_ENGINE_SETUP, 0, &status));
    missing = status.bMissingMedia != 0;
    return host;
}

int32_t OpenWaveCount(Host& host) {
    int32_t count = 0;
    host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count);
    return count;
}

// Rates from 1,000 to 768,000 Hz are those of media that can be imported; a waveform or a clip of another rate is
// damaged media, and a mix format of another rate is not taken.
TEST(InputBounds, AProjectRateOutsideThoseOfMediaIsNotTaken) {
    const SavedProject saved;
    ASSERT_FALSE(saved.text.empty());
    // The waveform's and the clip's own rate; "OriginalSampleRate" stays the source's.
    for (const char* rate : {"1", "999", "768001", "4294967295", "1000", "768000"}) {
        SCOPED_TRACE(rate);
        const bool usable = std::string(rate) == "1000" || std::string(rate) == "768000";
        bool missing = false;
        const auto host =
            Open(saved, saved.With(" SampleRate=\"8000\"", std::string(" SampleRate=\"") + rate + "\""), missing);
        EXPECT_EQ(missing, !usable);
        EXPECT_EQ(OpenWaveCount(*host), usable ? 1 : 0);
        IWaveTrack* track = TrackOf(*host, 0);
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->GetWaveFormObjCount(), usable ? 1u : 0u);
        IWaveForm* wave = nullptr;
        if (usable && host->Engine().QueryInfo(BV_QUERY_WAVE_TRACK, 0, &wave)) {
            EXPECT_EQ(wave->GetSampleRate(), std::stoul(rate));
        }
    }
    for (const char* rate : {"1", "999", "768001", "4294967295", "0", "768000"}) {
        SCOPED_TRACE(std::string("mix at ") + rate);
        bool missing = false;
        const auto host = Open(
            saved, saved.With("SamplesPerSecond=\"48000\"", std::string("SamplesPerSecond=\"") + rate + "\""), missing);
        EXPECT_FALSE(missing);
        MixOutputFormat master;
        ASSERT_TRUE(host->Engine().QueryInfo(BV_QUERY_MASTER_FORMAT, 0, &master));
        EXPECT_EQ(master.nSampleRate, std::string(rate) == "768000" ? 768'000u : 44'100u);
    }
}

// An export finds "a.wav" of other bytes and "a_0.wav" of the media's own in its folder: a numbered file is never
// taken as the copy, so the media is copied again as "a_1.wav"; a file of its own name and bytes is taken.
TEST(InputBounds, AnExportedProjectTakesAnEarlierCopyOnlyUnderTheMediasOwnName) {
    Host host(false);
    const std::wstring media = RampWav("a.wav", 1, kRate, 800);
    ASSERT_NE(host.Import(media), nullptr);
    const std::string bytes = ReadBytes(media);
    struct Case {
        const char* folder;
        std::string plain;     ///< what "a.wav" holds before the export
        bool numbered;         ///< whether "a_0.wav" holds the media's bytes before it
        const char* expected;  ///< the file that holds the copy afterwards
    };
    for (const Case& each : {Case{"other", "other bytes", true, "a_1.wav"}, Case{"same", bytes, false, "a.wav"}}) {
        SCOPED_TRACE(each.folder);
        const std::wstring folder = MakeTestFolder(each.folder);
        WriteBytes(folder + L"a.wav", each.plain);
        if (each.numbered)
            WriteBytes(folder + L"a_0.wav", bytes);
        ProjectFileInfo info = ProjectRecord(folder + L"job.prj", folder);
        ASSERT_TRUE(host.Send(BV_CMD_EXPORT_PROJECT, info));
        EXPECT_EQ(host.Count(BV_NOTIFY_EXPORT_ERROR), 0u);
        EXPECT_EQ(ReadBytes(folder + L"a.wav"), each.plain);
        if (each.numbered) {
            EXPECT_EQ(ReadBytes(folder + L"a_0.wav"), bytes);
        }
        EXPECT_EQ(ReadBytes(folder + Wide(each.expected)), bytes);
        EXPECT_EQ(std::filesystem::exists(Narrow(folder + L"a_1.wav")), each.numbered);
        EXPECT_FALSE(std::filesystem::exists(Narrow(folder + L"a_2.wav")));
        EXPECT_NE(ReadBytes(folder + L"job.prj").find(each.expected), std::string::npos);
    }
}

}  // namespace
}  // namespace brevasco::test
