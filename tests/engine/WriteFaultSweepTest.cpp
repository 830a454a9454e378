// Six operations that write, each failed at every one of its writes in turn, and again on a disk that has no room
// left: the command says that it failed, loses nothing that was there before, and succeeds once the disk writes
// again.
#include <gmock/gmock.h>

#include <brevasco/Dsp.h>
#include <brevasco/IBrevasco.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 8'000;
constexpr int64_t kFrames = 2'000;
constexpr int64_t kTakeTime = kFrames * 10'000'000 / kRate;  // 100 ns

/// Every file under a folder with its bytes, by path from the folder.
using Files = std::map<std::string, std::string>;

Files FilesUnder(const std::wstring& folder) {
    Files files;
    const fs::path root(Narrow(folder));
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), root).string()] = ReadBytes(Wide(entry.path().string()));
    return files;
}

std::vector<std::vector<float>> ChannelsOf(IWaveForm& wave) {
    std::vector<std::vector<float>> channels;
    for (int32_t c = 0; c < wave.GetChannelCount(); ++c) {
        std::vector<float> samples(static_cast<size_t>(wave.GetTotalSample()));
        int64_t bytes = 0;
        wave.GetSamples(0, wave.GetTotalSample(), samples.data(), &bytes, c, false);
        channels.push_back(std::move(samples));
    }
    return channels;
}

std::vector<std::vector<float>> RampChannels() {
    std::vector<std::vector<float>> channels(2, std::vector<float>(kFrames));
    for (uint32_t c = 0; c < 2; ++c)
        for (int64_t i = 0; i < kFrames; ++i)
            channels[c][static_cast<size_t>(i)] = static_cast<float>(RampValue(i, c)) / 32'768.0f;
    return channels;
}

ProjectFileInfo ProjectRecord(const std::wstring& folder, const std::wstring& name) {
    ProjectFileInfo info;
    (folder + name).copy(info.projectFile, MAX_PATH - 1);
    folder.copy(info.projectFolder, MAX_PATH - 1);
    return info;
}

/// What a host can see of the engine's audio and histories.
struct EngineState {
    struct Wave {
        IWaveForm* wave;
        uint32_t rate;
        std::vector<std::vector<float>> channels;
        int32_t editIndex;
        bool operator==(const Wave&) const = default;
    };
    struct Clip {
        int64_t position;
        int64_t duration;
        std::vector<std::vector<float>> channels;
        bool operator==(const Clip&) const = default;
    };
    std::vector<Wave> waves;
    IWaveForm* current = nullptr;
    std::vector<std::vector<Clip>> tracks;
    bool canUndo = false;
    bool canRedo = false;
    bool modified = false;
};

/// The clips of every track. The tracks here have the ids from 0 on.
std::vector<std::vector<EngineState::Clip>> TracksOf(IBrevasco& engine) {
    std::vector<std::vector<EngineState::Clip>> tracks;
    int32_t count = 0;
    EXPECT_TRUE(engine.QueryInfo(BV_QUERY_TRACK_COUNT, 0, &count));
    for (int32_t id = 0; id < count; ++id) {
        IWaveTrack* track = nullptr;
        TrackInfoQuery query{&track};
        if (!engine.QueryInfo(BV_QUERY_TRACK_INFO, id, &query) || !track) {
            ADD_FAILURE() << "no track " << id;
            continue;
        }
        std::vector<EngineState::Clip>& clips = tracks.emplace_back();
        for (uint32_t k = 0; k < track->GetWaveFormObjCount(); ++k) {
            IWaveFormObj* clip = track->GetWaveFormObj(static_cast<int32_t>(k));
            clips.push_back({clip->GetObjPosition(), clip->GetObjDuration(true), ChannelsOf(*clip)});
        }
    }
    return tracks;
}

/// An engine with a cache database and a stereo take of a quarter of a second, open in the wave editor and placed
/// on a track.
class Studio {
public:
    Studio() {
        host.Engine().LoadCacheDatabase(TestPathW("cache.db").c_str());
        MixOutputFormat format{2, kRate, 16, kNoSurround, false};
        EXPECT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
        take = host.Import(RampWav("take.wav", 2, kRate, kFrames));
        EXPECT_NE(take, nullptr);
        Place(0, 0);
        host.ClearMessages();
    }

    /// Adds track `id` with a clip of the current waveform at `start` (100 ns).
    void Place(uint32_t id, int64_t start) {
        IWaveTrack* track = nullptr;
        AddTrackInfo newTrack{&track, id};
        EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, newTrack));
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo place;
        place.ppWaveFormObj = &clip;
        place.nTrackID = static_cast<int32_t>(id);
        place.llStart = start;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
    }

    bool SaveTo(const std::wstring& folder) {
        ProjectFileInfo info = ProjectRecord(folder, L"song.xml");
        return host.Send(BV_CMD_SAVE_PROJECT, info);
    }

    bool ExportProjectTo(const std::wstring& folder) {
        ProjectFileInfo info = ProjectRecord(folder, L"song.xml");
        return host.Send(BV_CMD_EXPORT_PROJECT, info);
    }

    /// Writes the whole mix to `path` and waits for the end. Whether it was written.
    bool MixDownTo(const std::wstring& path) {
        host.ClearMessages();
        ExportAudioBlock audio;
        ExportSetting setting;
        setting.outputPath = path.c_str();
        setting.audioBlock = &audio;
        setting.endTime = kTakeTime;
        if (!host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting))
            return false;
        const auto ended = [&] { return !EndsOfMixDown().empty(); };
        EXPECT_TRUE(WaitFor(ended));
        EXPECT_TRUE(WaitFor([&] { return !host.Engine().IsExportRunning(); }));
        const std::vector<uint32_t> ends = EndsOfMixDown();
        EXPECT_EQ(ends.size(), 1u);
        return ends == std::vector<uint32_t>{BV_NOTIFY_EXPORT_COMPLETE};
    }

    std::vector<uint32_t> EndsOfMixDown() const {
        std::vector<uint32_t> ends;
        for (const uint32_t id : host.MessageIds())
            if (id == BV_NOTIFY_EXPORT_COMPLETE || id == BV_NOTIFY_EXPORT_FILE_LIMIT ||
                id == BV_NOTIFY_EXPORT_DISK_FULL || id == BV_NOTIFY_EXPORT_HALTED ||
                (id >= BV_NOTIFY_EXPORT_FAILED && id <= BV_NOTIFY_ENGINE_ERROR_80DF))
                ends.push_back(id);
        return ends;
    }

    /// Whether one undo gives the take back as it was imported.
    bool UndoesToTheTake() {
        return host.Send(BV_CMD_WAVE_UNDO) && take->GetSampleRate() == kRate && ChannelsOf(*take) == RampChannels() &&
               take->GetEditNodeIndex() == -1;
    }

    EngineState State() {
        EngineState state;
        int32_t count = 0;
        EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count));
        for (int32_t index = 0; index < count; ++index) {
            IWaveForm* wave = nullptr;
            EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, index, &wave));
            if (wave)
                state.waves.push_back({wave, wave->GetSampleRate(), ChannelsOf(*wave), wave->GetEditNodeIndex()});
        }
        host.Engine().QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &state.current);
        state.tracks = TracksOf(host.Engine());
        state.canUndo = host.Engine().QueryInfo(BV_QUERY_CAN_UNDO, 0, nullptr);
        state.canRedo = host.Engine().QueryInfo(BV_QUERY_CAN_REDO, 0, nullptr);
        host.Engine().QueryInfo(BV_QUERY_PROJECT_MODIFIED, 0, &state.modified);
        return state;
    }

    Host host;
    IWaveForm* take = nullptr;
    std::vector<float> earlierMix;  ///< the samples of the mix written before the operation
    std::optional<ScopedEnvironment> noFades;
};

/// Opens the folder's project in an engine of its own, as after a restart: no media is missing, and the open
/// waveform and each of the `clips` has the take's samples.
void ExpectOpensWithItsAudio(const std::wstring& folder, size_t clips) {
    Host reader;
    reader.Engine().LoadCacheDatabase(TestPathW("cache.db").c_str());
    ProjectFileInfo info = ProjectRecord(folder, L"song.xml");
    ASSERT_TRUE(reader.Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, info));
    ASSERT_TRUE(reader.Send(BV_CMD_OPEN_PROJECT, info));
    ProjectLoadStatus status;
    ASSERT_TRUE(reader.Engine().QueryInfo(BV_QUERY_MIX_ENGINE_SETUP, 0, &status));
    EXPECT_EQ(status.bMissingMedia, 0u);
    IWaveForm* wave = nullptr;
    ASSERT_TRUE(reader.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, 0, &wave));
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(ChannelsOf(*wave), RampChannels());
    size_t found = 0;
    for (const std::vector<EngineState::Clip>& track : TracksOf(reader.Engine()))
        for (const EngineState::Clip& clip : track) {
            EXPECT_EQ(clip.channels, RampChannels());
            ++found;
        }
    EXPECT_EQ(found, clips);
}

struct Operation {
    const char* name;
    /// What the studio holds before the operation: earlier saves, exports and mixes.
    std::function<void(Studio&)> prepare;
    std::function<bool(Studio&)> run;
    /// The message that tells of the failure, 0 for none, and what its value says.
    uint32_t failureMessage;
    enum class Value { Nothing, Failure, FullDisk } failureValue;
    /// Checks what only this operation leaves after a success or a failure.
    std::function<void(Studio&, bool succeeded)> check;
    /// For a project: checks, after the host quit on the failure, what a new engine opens.
    std::function<void()> afterQuit = nullptr;
    /// Whether the operation looks at the free space before it writes.
    bool looksAtFreeSpace = true;
};

/// Imports `file`, which `make` writes beside the take.
Operation Import(const char* name, const std::string& file, std::function<void()> make) {
    return {name,
            [make](Studio&) { make(); },
            [file](Studio& studio) { return studio.host.Import(TestPathW(file)) != nullptr; },
            BV_NOTIFY_DECODE_END,
            Operation::Value::FullDisk,
            [](Studio& studio, bool succeeded) {
                if (!succeeded)
                    return;
                IWaveForm* wave = nullptr;
                ASSERT_TRUE(studio.host.Engine().QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &wave));
                ASSERT_NE(wave, nullptr);
                EXPECT_NE(wave, studio.take);
                EXPECT_EQ(ChannelsOf(*wave), RampChannels());
            }};
}

/// Mixes down into `file` over an earlier mix of the same name, which is given back whole on a failure.
Operation MixDown(const char* name, const std::string& file) {
    return {name,
            [file](Studio& studio) {
                ASSERT_TRUE(studio.MixDownTo(TestPathW(file)));
                studio.earlierMix = DecodeWithTool(TestPathW(file));
                ASSERT_EQ(studio.earlierMix.size(), 2u * kFrames);
            },
            [file](Studio& studio) { return studio.MixDownTo(TestPathW(file)); }, BV_NOTIFY_EXPORT_DISK_FULL,
            Operation::Value::Nothing,
            // Written again, the same mix gives the same samples.
            [file](Studio& studio, bool) { EXPECT_EQ(DecodeWithTool(TestPathW(file)), studio.earlierMix); }, nullptr,
            false};
}

/// Converts the take, which is the current waveform.
Operation Conversion(const char* name, ConvertInfo info) {
    return {name,
            [](Studio&) {},
            [info](Studio& studio) mutable { return studio.host.Send(BV_CMD_CONVERT, info); },
            BV_NOTIFY_PROCESS_END,
            Operation::Value::FullDisk,
            [info](Studio& studio, bool succeeded) {
                if (!succeeded)
                    return;
                EXPECT_EQ(studio.take->GetChannelCount(), info.nChannel);
                EXPECT_EQ(studio.take->GetTotalSample(), kFrames * info.nSampleRate / kRate);
                EXPECT_TRUE(studio.UndoesToTheTake());
            }};
}

/// Applies effect `dspId` to frames 200 to 1,799 of `channels`, or inserts as many frames of its output at 200.
Operation Effect(const char* name, uint32_t dspId, uint32_t channels, bool insert) {
    constexpr int64_t kFirst = 200;
    constexpr int64_t kEnd = 1'800;
    return {name,
            [dspId, channels](Studio& studio) {
                // A junction whose fade cannot be written is left as it is, by design; here every write is the
                // effect's.
                studio.noFades.emplace("BREVASCO_EnableContiSample", "0");
                ASSERT_EQ(studio.host.Engine().SelectDSP(dspId), S_OK);
                // As a host tells the effect what it will get.
                ASSERT_EQ(studio.host.Engine().SetInputType(nullptr, &studio.take->GetWaveFormat()->Format), S_OK);
                ChannelSelectionInfo selection{channels};
                ASSERT_TRUE(studio.host.Send(BV_CMD_SET_CHANNEL_SELECTION, selection));
            },
            [insert](Studio& studio) {
                ApplyDSPParam param;
                param.bReplace = insert ? 0 : 1;
                param.llFirst = kFirst;
                param.llLast = kEnd - 1;
                param.llEnd = kEnd - 1;
                return studio.host.Send(BV_CMD_APPLY_DSP, param);
            },
            BV_NOTIFY_PROCESS_END,
            Operation::Value::FullDisk,
            [dspId, channels, insert](Studio& studio, bool succeeded) {
                if (!succeeded)
                    return;
                EXPECT_EQ(studio.take->GetTotalSample(), kFrames + (insert ? kEnd - kFirst : 0));
                if (dspId == DSP_ID_REVERSE) {
                    std::vector<std::vector<float>> reversed = RampChannels();
                    for (size_t c = 0; c < reversed.size(); ++c)
                        if (channels == kAllChannels || channels == 1u << c)
                            std::reverse(reversed[c].begin() + kFirst, reversed[c].begin() + kEnd);
                    EXPECT_EQ(ChannelsOf(*studio.take), reversed);
                }
                EXPECT_TRUE(studio.UndoesToTheTake());
            }};
}

const Operation kOperations[] = {
    Import("import", "second.wav", [] { RampWav("second.wav", 2, kRate, kFrames); }),
    Import("import (FLAC)", "second.flac", [] { RunTool("sox take.wav second.flac"); }),
    {"save",
     [](Studio& studio) {
         ASSERT_TRUE(studio.SaveTo(MakeTestFolder("saved")));
         // A second track, so that the new save differs from the earlier one.
         studio.Place(1, kTakeTime);
     },
     [](Studio& studio) { return studio.SaveTo(TestPathW("saved/")); }, 0, Operation::Value::Nothing,
     [](Studio&, bool succeeded) { ExpectOpensWithItsAudio(TestPathW("saved/"), succeeded ? 2 : 1); },
     // The engine kept the cache files of the earlier save when it was released.
     [] { ExpectOpensWithItsAudio(TestPathW("saved/"), 1); }, false},
    {"project export",
     [](Studio& studio) {
         ASSERT_TRUE(studio.ExportProjectTo(MakeTestFolder("earlier")));
         WriteBytes(MakeTestFolder("target") + L"notes.txt", "mine");
     },
     [](Studio& studio) { return studio.ExportProjectTo(TestPathW("target/")); }, BV_NOTIFY_EXPORT_ERROR,
     // A failed save of the project file is told only as a failure.
     Operation::Value::Failure,
     [](Studio&, bool succeeded) {
         ExpectOpensWithItsAudio(TestPathW("earlier/"), 1);
         if (succeeded)
             ExpectOpensWithItsAudio(TestPathW("target/"), 1);
     }},
    {"project export (over an earlier one)",
     [](Studio& studio) {
         ASSERT_TRUE(studio.ExportProjectTo(MakeTestFolder("earlier")));
         WriteBytes(TestPathW("earlier/notes.txt"), "mine");
     },
     [](Studio& studio) { return studio.ExportProjectTo(TestPathW("earlier/")); }, BV_NOTIFY_EXPORT_ERROR,
     Operation::Value::Failure, [](Studio&, bool) { ExpectOpensWithItsAudio(TestPathW("earlier/"), 1); }},
    MixDown("mixdown", "mix.wav"),
    MixDown("mixdown (FLAC)", "mix.flac"),
    Conversion("conversion", {1, 2 * static_cast<int32_t>(kRate), 16, kNoSurround}),
    Conversion("conversion (up-mix)", {6, static_cast<int32_t>(kRate), 16, 0}),
    Conversion("conversion (up-mix and rate)", {6, 2 * static_cast<int32_t>(kRate), 16, 0}),
    Effect("effect", DSP_ID_REVERSE, kAllChannels, false),
    Effect("effect (on the right channel)", DSP_ID_REVERSE, 0x2, false),
    Effect("effect (a tone inserted)", DSP_ID_TONE, kAllChannels, true),
};

/// Runs the operation with a fault in place: whether it succeeded and whether the fault was reached.
using Faulty = std::function<bool(const std::function<bool()>& run, bool& done)>;

Faulty NthWriteFails(int64_t nth, ScopedWriteFault::Span span) {
    return [nth, span](const std::function<bool()>& run, bool& done) {
        const ScopedWriteFault fault(nth, E_OUTOFMEMORY, span);
        done = run();
        return fault.Happened();
    };
}

/// Runs the operation in a fresh studio under the fault; checks that a failure loses nothing and that the operation
/// then succeeds. Whether the fault was reached.
bool FailUnder(const Operation& operation, const Faulty& faulty) {
    const std::wstring folder = TestPathW();
    Studio studio;
    operation.prepare(studio);
    if (testing::Test::HasFatalFailure())
        return false;
    const EngineState before = studio.State();
    const Files filesBefore = FilesUnder(folder);
    studio.host.ClearMessages();
    bool done = false;
    const bool reached = faulty([&] { return operation.run(studio); }, done);
    if (!reached) {
        EXPECT_TRUE(done);
        operation.check(studio, true);
        return false;
    }
    EXPECT_FALSE(done);
    if (operation.failureMessage != 0) {
        const std::vector<intptr_t> values = studio.host.Values(operation.failureMessage);
        EXPECT_EQ(values.size(), 1u);
        const intptr_t value = values.empty() ? 0 : values.back();
        if (operation.failureValue == Operation::Value::FullDisk) {
            EXPECT_EQ(value, E_OUTOFMEMORY) << std::hex << value;
        } else if (operation.failureValue == Operation::Value::Failure) {
            EXPECT_LT(value, 0);
        }
    }
    const EngineState after = studio.State();
    EXPECT_TRUE(after.waves == before.waves);
    EXPECT_EQ(after.current, before.current);
    EXPECT_TRUE(after.tracks == before.tracks);
    EXPECT_EQ(after.canUndo, before.canUndo);
    EXPECT_EQ(after.canRedo, before.canRedo);
    EXPECT_EQ(after.modified, before.modified);
    const Files filesAfter = FilesUnder(folder);
    for (const auto& [name, bytes] : filesBefore) {
        const auto found = filesAfter.find(name);
        EXPECT_TRUE(found != filesAfter.end() && found->second == bytes) << "changed or lost: " << name;
    }
    for (const auto& [name, bytes] : filesAfter)
        EXPECT_TRUE(filesBefore.contains(name)) << "left behind: " << name;
    operation.check(studio, false);

    // The disk writes again: the same operation now succeeds.
    studio.host.ClearMessages();
    EXPECT_TRUE(operation.run(studio));
    operation.check(studio, true);
    return true;
}

/// Fails the operation under the fault, releases the engine as a host that quits then does, and checks what is left.
void QuitAfterFailing(const Operation& operation, const Faulty& faulty) {
    {
        Studio studio;
        operation.prepare(studio);
        bool done = false;
        faulty([&] { return operation.run(studio); }, done);
        EXPECT_FALSE(done);
    }
    operation.afterQuit();
}

/// The test's folder, emptied.
void ClearTestFolder() {
    fs::remove_all(Narrow(TestPathW()));
    fs::create_directories(Narrow(TestPathW()));
}

TEST(WriteFaults, EveryFailedWriteIsReportedAndLosesNothing) {
    for (const Operation& operation : kOperations) {
        for (const ScopedWriteFault::Span span : {ScopedWriteFault::Span::FromThenOn, ScopedWriteFault::Span::Once}) {
            const char* const spanName = span == ScopedWriteFault::Span::Once ? "one write" : "full disk";
            SCOPED_TRACE(testing::Message() << operation.name << ", " << spanName);
            int64_t failures = 0;
            for (int64_t nth = 1;; ++nth) {
                SCOPED_TRACE(nth);
                ASSERT_LT(nth, 500);
                const bool reached = FailUnder(operation, NthWriteFails(nth, span));
                ClearTestFolder();
                if (reached && operation.afterQuit) {
                    QuitAfterFailing(operation, NthWriteFails(nth, span));
                    ClearTestFolder();
                }
                if (testing::Test::HasFailure())
                    return;
                if (!reached)
                    break;
                ++failures;
            }
            // An operation whose writes all went past the fault would pass without failing once.
            EXPECT_GT(failures, 0) << "no write of the operation could be made to fail";
            std::cout << operation.name << " (" << spanName << "): " << failures << " writes failed in turn\n";
        }
    }
}

// A disk found full before anything is written ends the operation in the same way, and is forgotten once there is
// room again.
TEST(WriteFaults, NoRoomLeftIsReportedAndLosesNothing) {
    const Faulty noRoom = [](const std::function<bool()>& run, bool& done) {
        const ScopedFreeSpace full(0);
        done = run();
        return true;
    };
    for (const Operation& operation : kOperations) {
        if (!operation.looksAtFreeSpace)
            continue;
        SCOPED_TRACE(operation.name);
        EXPECT_TRUE(FailUnder(operation, noRoom));
        ClearTestFolder();
        if (testing::Test::HasFailure())
            return;
    }
}

}  // namespace
}  // namespace brevasco::test
