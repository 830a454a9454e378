// Exporting a project with its media, moving the folder and opening it elsewhere.
#include <gmock/gmock.h>

#include <brevasco/Notifications.h>
#include <brevasco/Queries.h>
#include <brevasco/WaveForm.h>
#include <brevasco/WaveTrack.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>

#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"
#include "platform/File.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// copy() writes no terminator. At most MAX_PATH - 1 characters go in, and each string ends at a
// zero that its array already holds.
ProjectFileInfo Record(const std::wstring& file, const std::wstring& folder) {
    ProjectFileInfo info;
    file.copy(info.projectFile, MAX_PATH - 1);
    folder.copy(info.projectFolder, MAX_PATH - 1);
    return info;
}

struct Triple {
    int64_t offset, duration, fileSamples;
    bool operator==(const Triple&) const = default;
};

// GoogleTest finds this through the namespace of Triple; without it a failed comparison would
// print raw bytes.
void PrintTo(const Triple& t, std::ostream* out) {
    *out << "(" << t.offset << ", " << t.duration << ", " << t.fileSamples << ")";
}

/// The (Offset, Duration, WaveDataDuration) of every segment that the project file names, in file order.
std::vector<Triple> SegmentsOf(const std::string& text) {
    // The three attributes must follow each other in this order, and [^>]* keeps a match within
    // one tag. The delimiter re is needed because the pattern contains a closing bracket followed
    // by a quote, which would end a plain raw string.
    static const std::regex kData(R"re(<WaveData [^>]*Offset="(\d+)" Duration="(\d+)" WaveDataDuration="(\d+)")re");
    std::vector<Triple> triples;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kData); it != std::sregex_iterator(); ++it)
        triples.push_back({std::stoll((*it)[1]), std::stoll((*it)[2]), std::stoll((*it)[3])});
    return triples;
}

/// The mono source after cutting frames 10,000 to 19,999: its first 10,000 frames, then those from 20,000 on.
std::vector<float> CutRamp() {
    // 44,100 - 10,000 leaves 34,100 samples. Dividing a 16-bit value by 32,768 is exact in float,
    // so the tests can compare samples for equality.
    std::vector<float> samples;
    for (int64_t frame = 0; frame < 44'100; ++frame)
        if (frame < 10'000 || frame >= 20'000)
            samples.push_back(static_cast<float>(RampValue(frame, 0)) / 32'768.0f);
    return samples;
}

// A null waveform gives an empty vector, so a failed lookup shows up as a mismatch and not as a
// crash.
std::vector<float> SamplesOf(IWaveForm* wave) {
    std::vector<float> samples(static_cast<size_t>(wave ? wave->GetTotalSample() : 0));
    int64_t bytes = 0;
    if (wave)
        wave->GetSamples(0, static_cast<int64_t>(samples.size()), samples.data(), &bytes, 0, false);
    return samples;
}

IWaveForm* OpenWaveForm(Host& host, int32_t index) {
    IWaveForm* wave = nullptr;
    EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, index, &wave));
    return wave;
}

/// The waveform of the first clip of the first track.
IWaveForm* ClipWaveForm(Host& host) {
    // Reaches past the public interface into the engine's own track map. The cast to a reference
    // throws if the engine is of another type.
    const TrackMap& tracks = dynamic_cast<CBrevasco&>(host.Engine()).m_tracks->m_TrackMap;
    if (tracks.empty() || tracks.begin()->second->Clips().empty())
        return nullptr;
    return tracks.begin()->second->Clips().front()->GetWaveForm();
}

uint32_t MissingMedia(Host& host) {
    // The query fills an array, of which only the first value is used here; the tests expect 0
    // when the media is found.
    uint32_t status[4] = {};
    EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_MIX_ENGINE_SETUP, 0, status));
    return status[0];
}

/// A mono 16-bit source of 44,100 frames, imported, cut unless told otherwise, and placed on a track.
struct ProjectExport : testing::Test {
    // The source gets a folder apart from the export, so that a test can delete it without
    // touching the exported copy.
    ProjectExport() : media(MakeTestFolder("media")), folder(MakeTestFolder("export")) {
        source = media + L"take.wav";
        fs::rename(Narrow(RampWav("take.wav", 1, 44'100, 44'100)), Narrow(source));
        host = std::make_unique<Host>();
    }

    // The cut comes before the clip is placed, so the clip's waveform has the same two segments as
    // the open one. A failed ASSERT_ leaves only this function, and the calling test goes on.
    void Build(bool cut = true) {
        ASSERT_NE(host->Import(source), nullptr);
        if (cut) {
            // Both ends belong to the range, so exactly 10,000 frames go.
            SampleRange range{10'000, 19'999};
            ASSERT_TRUE(host->Send(BV_CMD_WAVE_CUT, range));
        }
        IWaveTrack* track = nullptr;
        AddTrackInfo add{&track, 0};
        ASSERT_TRUE(host->Send(BV_CMD_ADD_TRACK, add));
        AddWaveObjInfo place;
        ASSERT_TRUE(host->Send(BV_CMD_ADD_WAVE_OBJ, place));
    }

    // Asks for the figures without exporting. With includeTempFiles, cache files that can be
    // decoded again from the exported source are left out of the pack bytes; without it they are
    // packed.
    ExportProjectInfo Evaluate(bool includeTempFiles) {
        ExportProjectInfo info;
        info.IncludeTempFiles = includeTempFiles;
        EXPECT_TRUE(host->Engine().QueryInfo(BV_QUERY_EVALUATE_PROJECT_INFO, 0, &info));
        return info;
    }

    // The folder must end in a separator, since the file name is appended directly.
    bool Export(const std::wstring& into, bool includeTempFiles = false) {
        ProjectFileInfo info = Record(into + L"song.xml", into);
        info.IncludeTempFiles = includeTempFiles;
        return host->Send(BV_CMD_EXPORT_PROJECT, info);
    }

    bool SetCancel(bool cancel) {
        uint8_t flag = cancel ? 1 : 0;
        return host->Send(BV_CMD_SET_CANCEL, flag);
    }

    /// Moves the exported folder, removes the source and the engine's cache, and opens the project in a new engine.
    std::wstring MoveAndOpen(const std::wstring& exported, const std::string& name) {
        // The engine is closed before its files are moved or deleted. With the source and the
        // cache gone, the audio can come only from the moved folder.
        host.reset();
        const std::wstring moved = TestPathW(name + "/");
        fs::rename(Narrow(exported), Narrow(moved));
        fs::remove(Narrow(source));
        fs::remove_all(TestPath("engine-temp"));
        host = std::make_unique<Host>();
        ProjectFileInfo open = Record(moved + L"song.xml", moved);
        EXPECT_TRUE(host->Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, open));
        EXPECT_TRUE(host->Send(BV_CMD_OPEN_PROJECT, open));
        return moved;
    }

    const std::wstring media;
    const std::wstring folder;
    std::wstring source;
    std::unique_ptr<Host> host;
};

// Follows one project through export, move, opening, saving under another name and opening again.
// The samples must equal CutRamp after both openings.
TEST_F(ProjectExport, MovedElsewhereWithoutItsSourceItOpensWithTheSameAudio) {
    Build();
    // A header of 44 bytes and 44,100 frames of 2 bytes.
    ASSERT_EQ(fs::file_size(Narrow(source)), 88'244u);
    const ExportProjectInfo estimate = Evaluate(false);
    EXPECT_EQ(estimate.ullSourceFileCount, 1u);
    // Packed samples are 4-byte floats: 34,100 * 4 = 136,400. With the 88,244 bytes of the source
    // that makes the total of 224,644.
    EXPECT_EQ(estimate.ullPackBytes, 136'400u);  // the 34,100 frames left after the cut
    EXPECT_EQ(estimate.ullTotalBytes, 224'644u);

    ProjectFileInfo info = Record(folder + L"song.xml", folder);
    ASSERT_TRUE(host->Send(BV_CMD_EXPORT_PROJECT, info));
    const std::vector<intptr_t> progress = host->Values(BV_NOTIFY_EXPORT_PROGRESS);
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(host->Values(BV_NOTIFY_EXPORT_ERROR).empty());

    // The indexes rely on name order, in which the capital T of the pack folder comes before the
    // small letters.
    const std::vector<std::string> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 3u);
    const std::string packFolder = files[0];
    EXPECT_TRUE(packFolder.starts_with("Temp_")) << packFolder;
    EXPECT_EQ(files[1], "song.xml");
    EXPECT_EQ(files[2], "take.wav");
    EXPECT_EQ(ReadBytes(folder + L"take.wav"), ReadBytes(source));
    const std::vector<std::string> packs = FilesIn(folder + Wide(packFolder));
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(packs[1], packs[0] + ".pk");
    EXPECT_EQ(fs::file_size(Narrow(folder) + packFolder + "/" + packs[0]), 136'400u);
    // 133 records cover 34,048 frames and the last one the remaining 52; at 8 bytes each that is
    // 1,072.
    EXPECT_EQ(fs::file_size(Narrow(folder) + packFolder + "/" + packs[1]), 1'072u);  // 134 records of 256
    EXPECT_EQ(ReadFloats(folder + Wide(packFolder + "/" + packs[0])), CutRamp());    // only the frames in use
    // The offsets checked below are positions in the pack file. The second segment began at frame
    // 20,000 of the source and now begins at 10,000, because the cut frames were not written. Its
    // 24,100 frames end exactly at 34,100.
    const std::string text = ReadBytes(folder + L"song.xml");
    EXPECT_THAT(text, HasSubstr(R"(ExportPrj="true")"));
    // The open waveform and the clip's waveform.
    EXPECT_THAT(SegmentsOf(text), ElementsAre(Triple{0, 10'000, 34'100}, Triple{10'000, 24'100, 34'100},
                                              Triple{0, 10'000, 34'100}, Triple{10'000, 24'100, 34'100}));
    // The created files are the pack file and its peak file. The copied source is listed apart,
    // under its path in the export folder.
    ExportProjectInfo after;
    EXPECT_TRUE(host->Engine().GetExportProjectInfo(&after));
    EXPECT_EQ(after.ullPackBytes, 136'400u);
    EXPECT_EQ(after.vecSourceFiles, std::vector<std::wstring>{folder + L"take.wav"});
    EXPECT_EQ(after.vecCreatedFiles.size(), 2u);

    // The exported project names only its pack files: the cache files that they stand for go with the engine.
    host.reset();
    EXPECT_EQ(FilesIn(TestPathW("engine-temp/")), std::vector<std::string>{});
    const std::wstring moved = TestPathW("moved/");
    fs::rename(Narrow(folder), Narrow(moved));
    fs::remove(Narrow(source));
    fs::remove_all(TestPath("engine-temp"));

    host = std::make_unique<Host>();
    ProjectFileInfo open = Record(moved + L"song.xml", moved);
    ASSERT_TRUE(host->Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, open));
    ASSERT_TRUE(host->Send(BV_CMD_OPEN_PROJECT, open));
    // Nothing is missing although the original is deleted, since the copy moved along with the
    // project.
    EXPECT_EQ(MissingMedia(*host), 0u);
    EXPECT_EQ(SamplesOf(OpenWaveForm(*host, 0)), CutRamp());
    EXPECT_EQ(SamplesOf(ClipWaveForm(*host)), CutRamp());

    // Saved again under another name it is an ordinary project of the pack files.
    wcscpy(open.projectFile, (moved + L"again.xml").c_str());
    // Only the file name in the record was replaced; the project folder stays the same.
    ASSERT_TRUE(host->Send(BV_CMD_SAVE_PROJECT, open));
    EXPECT_THAT(ReadBytes(moved + L"again.xml"), HasSubstr(R"(ExportPrj="false")"));
    // Closing an engine deletes its own cache files, as seen above. The pack files are now media
    // of the saved project and must not go with them.
    host.reset();
    const std::wstring pack = moved + Wide(packFolder) + L"/" + Wide(packs[0]);
    EXPECT_EQ(fs::file_size(Narrow(pack)), 136'400u);

    host = std::make_unique<Host>();
    ProjectFileInfo again = Record(moved + L"again.xml", moved);
    ASSERT_TRUE(host->Send(BV_CMD_OPEN_PROJECT, again));
    EXPECT_EQ(MissingMedia(*host), 0u);
    EXPECT_EQ(SamplesOf(OpenWaveForm(*host, 0)), CutRamp());
    EXPECT_EQ(SamplesOf(ClipWaveForm(*host)), CutRamp());
    host.reset();
    EXPECT_TRUE(fs::is_regular_file(Narrow(pack)));
}

// Repeats the export with the first write failing, then the second, and so on, until a round ends
// without reaching its fault. This covers each write without the test knowing how many there are.
TEST_F(ProjectExport, AFailedWriteStopsTheExportAndRemovesWhatItMade) {
    Build();
    // A different file of the source's name, and one of the user's: both stay as they are.
    WriteBytes(folder + L"take.wav", "another take");
    WriteBytes(folder + L"notes.txt", "mine");
    int failures = 0;
    for (int64_t nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        // Ends the test if the fault keeps being reached, as the loop has no other limit.
        ASSERT_LT(nth, 50);
        // Exactly one error is expected per round, so those of earlier rounds have to go.
        host->ClearMessages();
        bool exported = false;
        {
            // The inner block ends the fault before the folder is listed and read.
            ScopedWriteFault fault(nth);
            exported = Export(folder);
            // Fewer than nth writes took place, so this export ran undisturbed. Its files stay for
            // the checks after the loop.
            if (!fault.Happened()) {
                EXPECT_TRUE(exported);
                break;
            }
        }
        ++failures;
        EXPECT_FALSE(exported);
        // The code of a failed write; a failed save of the project file says only that it failed.
        const std::vector<intptr_t> errors = host->Values(BV_NOTIFY_EXPORT_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0] == E_OUTOFMEMORY || errors[0] == E_FAIL) << std::hex << errors[0];
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"notes.txt", "take.wav"}));
        EXPECT_EQ(ReadBytes(folder + L"take.wav"), "another take");
    }
    // The copy, the pack file, its peak file and the project file each failed once.
    EXPECT_GE(failures, 4);
    const std::vector<std::string> files = FilesIn(folder);
    // In name order these are the pack folder, notes.txt, song.xml, take.wav and take_0.wav. The
    // suffix is still _0 because each failed round removed its own copy.
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[4], "take_0.wav");
    EXPECT_EQ(ReadBytes(folder + L"take_0.wav"), ReadBytes(source));
}

// The cancel command is sent from inside the export's own notification, so the engine has to
// accept it while the export command is still running.
TEST_F(ProjectExport, ACancelRemovesTheCopiesAndHoldsUntilItIsCleared) {
    Build();
    WriteBytes(folder + L"notes.txt", "mine");
    // The host cancels as soon as the copy reports progress.
    host->onMessage = [&](const HostMessage& message) {
        if (message.id == BV_NOTIFY_EXPORT_PROGRESS)
            SetCancel(true);
    };
    EXPECT_FALSE(Export(folder));
    // Otherwise the handler would set the flag again during the last export, after it has been
    // cleared.
    host->onMessage = nullptr;
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"notes.txt"});

    // The export never clears the flag: the next one stops at once.
    EXPECT_FALSE(Export(folder));
    EXPECT_EQ(FilesIn(folder), std::vector<std::string>{"notes.txt"});
    ASSERT_TRUE(SetCancel(false));
    EXPECT_TRUE(Export(folder));
    // The pack folder, notes.txt, song.xml and take.wav.
    EXPECT_EQ(FilesIn(folder).size(), 4u);
}

// Without a cut the cache file holds the source's frames whole, so it can be rebuilt from the
// exported copy and need not be packed.
TEST_F(ProjectExport, CacheFilesDecodedWholeFromAnExportedSourceAreDecodedAgainOnOpening) {
    Build(false);
    // 44,100 frames of 4 bytes. When decoding again is allowed this drops to 0, and only the
    // 88,244 bytes of the source remain.
    EXPECT_EQ(Evaluate(false).ullPackBytes, 176'400u);
    const ExportProjectInfo estimate = Evaluate(true);
    EXPECT_EQ(estimate.ullPackBytes, 0u);
    EXPECT_EQ(estimate.ullTotalBytes, 88'244u);

    ASSERT_TRUE(Export(folder, true));
    // Progress has to reach 100 even with nothing to pack.
    EXPECT_EQ(host->Values(BV_NOTIFY_EXPORT_PROGRESS).back(), 100);
    const std::vector<std::string> files = FilesIn(folder);
    ASSERT_EQ(files.size(), 3u);
    EXPECT_TRUE(FilesIn(folder + Wide(files[0])).empty());  // the pack folder, made although nothing is packed
    const std::string text = ReadBytes(folder + L"song.xml");
    // Both paths are relative to the export folder, which lets it be moved. The cache file named
    // in the next check is not there yet: the pack folder is empty.
    EXPECT_THAT(text, HasSubstr(R"(<Src Path="take.wav")"));
    EXPECT_THAT(text, HasSubstr("<CacheFile Path=\"" + files[0] + "/"));

    // This deletes the source and the old cache, so equal samples show that the audio was decoded
    // from the copy.
    const std::wstring moved = MoveAndOpen(folder, "moved");
    EXPECT_EQ(MissingMedia(*host), 0u);
    std::vector<float> whole(44'100);
    for (size_t frame = 0; frame < whole.size(); ++frame)
        whole[frame] = static_cast<float>(RampValue(static_cast<int64_t>(frame), 0)) / 32'768.0f;
    EXPECT_EQ(SamplesOf(OpenWaveForm(*host, 0)), whole);
    EXPECT_EQ(SamplesOf(ClipWaveForm(*host)), whole);

    // The decoded range of a cache file that a project names is not known: exported again, it is packed.
    EXPECT_EQ(Evaluate(true).ullPackBytes, 176'400u);
    const std::wstring again = MakeTestFolder("again");
    ASSERT_TRUE(Export(again, true));
    const std::vector<std::string> packFolder = FilesIn(again);
    ASSERT_EQ(packFolder.size(), 3u);
    // Unlike after the first export, the pack folder now holds a pack file and its peak file.
    const std::vector<std::string> packs = FilesIn(again + Wide(packFolder[0]));
    ASSERT_EQ(packs.size(), 2u);
    EXPECT_EQ(ReadFloats(again + Wide(packFolder[0]) + L"/" + Wide(packs[0])), whole);
}

// In each case decoding again is ruled out, and the export packs despite IncludeTempFiles and
// names no cache file in the project.
TEST_F(ProjectExport, CacheFilesThatCannotAllBeDecodedAgainAreAllPacked) {
    const struct {
        const char* name;
        std::function<void(ProjectExport&)> make;
    } cases[] = {
        {"one used in part", [](ProjectExport& f) { f.Build(true); }},
        {"a source imported twice",
         [](ProjectExport& f) {
             f.Build(false);
             // A second import makes a second cache file of the full length, hence twice 176,400
             // below, although only one waveform was placed on a track.
             ASSERT_NE(f.host->Import(f.source), nullptr);
         }},
        {"a source changed since its import",
         [](ProjectExport& f) {
             f.Build(false);
             // Only the time stamp moves, by an hour. The contents are unchanged, so the time
             // alone is enough to rule out decoding again.
             fs::last_write_time(Narrow(f.source), fs::file_time_type::clock::now() + std::chrono::hours(1));
         }},
    };
    // In the order of the cases: 34,100 * 4, twice 44,100 * 4, and 44,100 * 4.
    const uint64_t packBytes[] = {136'400, 2 * 176'400, 176'400};
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        // Replaces the previous host, so that each case starts without waveforms from the one
        // before.
        host = std::make_unique<Host>();
        cases[i].make(*this);
        // The estimate, the figures after the export and the bytes on disk must all agree.
        EXPECT_EQ(Evaluate(true).ullPackBytes, packBytes[i]);
        const std::wstring into = MakeTestFolder("case" + std::to_string(i));
        ASSERT_TRUE(Export(into, true));
        ExportProjectInfo after;
        ASSERT_TRUE(host->Engine().GetExportProjectInfo(&after));
        EXPECT_EQ(after.ullPackBytes, packBytes[i]);
        uint64_t written = 0;
        // Peak files are among the created files but are not part of the pack bytes, so they are
        // left out of the sum.
        for (const std::wstring& created : after.vecCreatedFiles)
            if (!created.ends_with(L".pk"))
                written += fs::file_size(Narrow(created));
        EXPECT_EQ(written, packBytes[i]);
        EXPECT_THAT(ReadBytes(into + L"song.xml"), ::testing::Not(HasSubstr("<CacheFile ")));
    }
}

}  // namespace
}  // namespace brevasco::test
