// A whole job as a host does it: import, record, edit, arrange, play, save, restart, export and move the project, and
// open it again; the mix and the arrangement come back each time as they were.
#include <gtest/gtest.h>

#include <brevasco/IAudioKernel.h>
#include <brevasco/MasterTrack.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"
#include "tests/support/SavedMix.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRate = 44'100;
constexpr int32_t kTracks = 3;
constexpr int64_t kSecond = 10'000'000;
constexpr int64_t kTenth = kSecond / 10;
/// Where the recorded take lies in the mix: after everything else has ended, so that it sounds alone.
constexpr int64_t kTakeStart = 5 * kSecond;
/// The gain that the plug-in on the take's clip applies.
constexpr float kPluginGain = 0.5f;
/// What is cut from the take besides the silence that precedes the noise: a quarter of a second of noise.
constexpr int64_t kCutNoiseFrames = kRate / 4;

const wchar_t* const kTake = L"take";

int64_t Frames(int64_t time) {
    return time * kRate / kSecond;
}

double Rms(const std::vector<float>& samples, int64_t first, int64_t count) {
    double sum = 0;
    for (int64_t i = first; i < first + count; ++i)
        sum += double(samples[static_cast<size_t>(i)]) * double(samples[static_cast<size_t>(i)]);
    return std::sqrt(sum / double(std::max<int64_t>(count, 1)));
}

/// Records onto a track, from the monitor of a sound server's sink, what the server plays of `file`: the new clip,
/// which starts at `start`.
IWaveFormObj* RecordTake(Host& host, TestSoundServer& server, const std::string& file, int32_t trackId, int64_t start) {
    IBrevasco& engine = host.Engine();
    const uint32_t monitor = FindMonitorInput(engine);
    EXPECT_NE(monitor, 0u) << "the sink's monitor is an input";
    const RecordTrackEntry entry{trackId, 0x3, 2, 0x3, 0x3, 0x3};
    RecordStartParam param;
    param.pszPath = kTake;
    param.nTrackCount = 1;
    param.nSampleRate = kRate;
    param.nBitPerSample = 16;
    param.nChannel = 2;
    param.nDevice = monitor;
    param.pTracks = &entry;
    if (monitor == 0 || engine.StartRecordWithFormatEx(&param) != S_OK)
        return nullptr;
    IWaveFormObj* clip = nullptr;
    AddWaveObjInfo placement;
    placement.ppWaveFormObj = &clip;
    placement.nTrackID = trackId;
    placement.llStart = start;
    EXPECT_EQ(engine.AddRecordWaveObjToTrack(kTake, &placement), S_OK);
    EXPECT_TRUE(clip && engine.RecordWaveObjAdded(clip, &placement) == S_OK);
    EXPECT_TRUE(server.Play(file));
    EXPECT_EQ(engine.StopMixRecord(), S_OK);
    return clip;
}

/// Adds a key frame to a clip's envelope, after its first one, as one step of the mix history.
bool AddKeyFrame(Host& host, int32_t command, IWaveFormObj* clip, int32_t trackId, int64_t time, float value) {
    KeyFrameEditInfo info;
    info.pWaveFormObj = clip;
    info.nTrackID = trackId;
    info.nIndex = 0;
    info.cnsKeyTime = time;
    info.sampleKeyTime = Frames(time);
    info.fValue = value;
    return host.Send(command, info);
}

IWaveTrack* AddTrack(Host& host, uint32_t id) {
    IWaveTrack* track = nullptr;
    AddTrackInfo info{&track, id};
    return host.Send(BV_CMD_ADD_TRACK, info) ? track : nullptr;
}

IWaveFormObj* Place(Host& host, const IWaveForm* wave, int32_t trackId, int64_t start) {
    IWaveFormObj* clip = nullptr;
    AddWaveObjInfo info;
    info.ppWaveFormObj = &clip;
    info.nTrackID = trackId;
    info.nWaveIndex = host.IndexOf(wave);
    info.llStart = start;
    return host.Send(BV_CMD_ADD_WAVE_OBJ, info) ? clip : nullptr;
}

/// Exports the mix from 0 to `end` as 32-bit float WAV and gives its interleaved samples as ffmpeg decodes them.
std::vector<float> ExportMix(Host& host, const std::wstring& output, int64_t end) {
    ExportAudioBlock block;
    ExportSetting setting;
    setting.outputPath = output.c_str();
    setting.audioBlock = &block;
    setting.startTime = 0;
    setting.endTime = end;
    host.ClearMessages();
    if (!host.Send(BV_CMD_EXPORT_MIX_AUDIO, setting) || !host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE))
        return {};
    EXPECT_FALSE(host.Engine().IsExportRunning());
    return DecodeWithTool(output);
}

/// The mix as playback pulls it, as floats: the stream gives 32-bit samples, integers unless it says they are floats.
std::vector<float> Played(Host& host, int64_t frames) {
    const std::vector<int32_t> words = Render(host, frames);
    WAVEFORMATEXTENSIBLE format;
    dynamic_cast<IAudioKernel&>(host.Engine()).GetMediaFormat(&format);
    const bool floats =
        format.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
        (format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
    std::vector<float> samples;
    samples.reserve(words.size());
    for (const int32_t word : words)
        samples.push_back(floats ? std::bit_cast<float>(word) : float(double(word) / 2'147'483'648.0));
    return samples;
}

TEST(EndToEnd, AJobFromImportToAMovedProjectGivesBackTheSameMix) {
    // ---- Material, made by independent tools ----
    RunTool("sox -n -r 44100 -c 2 -b 16 song.flac synth 2 sine 440 gain -6");
    RunTool(
        "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=660:duration=2:sample_rate=44100' -ac 2 "
        "-c:a libmp3lame -b:a 192k song.mp3");
    RunTool(
        "ffmpeg -nostdin -v error -y -f lavfi -i 'testsrc=size=64x48:rate=10:duration=2' -f lavfi -i "
        "'sine=frequency=330:duration=2:sample_rate=44100' -ac 2 -c:v mpeg4 -c:a aac -shortest film.mp4");
    // Half a second of noise alone, then a tone under the same noise.
    RunTool("sox -n -r 44100 -c 2 -b 16 noise.wav synth 1 whitenoise vol 0.05");
    RunTool("sox -n -r 44100 -c 2 -b 16 voice.wav synth 0.5 sine 550 vol 0.4 pad 0.5 0");
    RunTool("sox -m -v 1 noise.wav -v 1 voice.wav spoken.wav");

    const std::wstring database = TestPathW("cache.db");
    auto host = std::make_unique<Host>();
    host->Engine().LoadCacheDatabase(database.c_str());
    MixOutputFormat format{2, kRate, 32, kNoSurround, false};
    ASSERT_TRUE(host->Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));

    IWaveForm* flac = nullptr;
    IWaveForm* mp3 = nullptr;
    IWaveForm* film = nullptr;
    {
        SCOPED_TRACE("import");
        flac = host->Import(TestPathW("song.flac"));
        mp3 = host->Import(TestPathW("song.mp3"));
        film = host->Import(TestPathW("film.mp4"));
        ASSERT_TRUE(flac && mp3 && film);
        EXPECT_EQ(flac->GetTotalSample(), 2 * kRate);
        // A lossless song comes in with the very samples that an independent decoder reads.
        const std::vector<float> song = DecodeWithTool(TestPathW("song.flac"));
        for (int32_t channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            const std::vector<float> imported = ChannelOf(*flac, channel);
            ASSERT_EQ(2 * imported.size(), song.size());
            size_t differing = 0;
            for (size_t i = 0; i < imported.size(); ++i)
                differing += imported[i] != song[2 * i + static_cast<size_t>(channel)];
            EXPECT_EQ(differing, 0u);
        }
        EXPECT_EQ(film->GetChannelCount(), 2);
        EXPECT_NE(host->Engine().GetLoadedVideoSubType(), 0u);
        // An encoded stream may pad its end, but not by a tenth of a second.
        EXPECT_NEAR(double(mp3->GetTotalSample()), 2.0 * kRate, kRate / 10.0);
    }

    for (uint32_t id = 0; id < kTracks; ++id)
        ASSERT_NE(AddTrack(*host, id), nullptr);

    IWaveFormObj* take = nullptr;
    {
        SCOPED_TRACE("record a take on track 2, then de-noise and cut it");
        {
            TestSoundServer server;
            if (!server.IsReady() && std::system("command -v pulseaudio > /dev/null 2>&1") != 0)
                GTEST_SKIP() << "no sound server can be started here";
            ASSERT_TRUE(server.IsReady());
            take = RecordTake(*host, server, TestPath("spoken.wav"), 2, kTakeStart);
        }
        ASSERT_NE(take, nullptr);
        EXPECT_GT(host->Count(BV_NOTIFY_RECORD_SAMPLES), 0u);
        EXPECT_EQ(take->GetObjPosition(), kTakeStart);
        ASSERT_EQ(take->GetChannelCount(), 2);
        ASSERT_GT(take->GetTotalSample(), kRate * 9 / 10);

        // The take's own waveform becomes the one that the wave editor works on, its state kept for the commit.
        ASSERT_TRUE(take->RebuildObjKeyFrame());
        WaveObjRef edit{take};
        ASSERT_TRUE(host->Send(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, edit));
        IWaveForm* wave = nullptr;
        ASSERT_TRUE(host->Engine().QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &wave));
        ASSERT_NE(wave, nullptr);
        const std::vector<float> recorded = ChannelOf(*wave, 0);
        // The input is silent until the server plays; the noise comes first.
        const auto first = std::find_if(recorded.begin(), recorded.end(), [](float s) { return s != 0.0f; });
        const int64_t noiseStart = first - recorded.begin();
        ASSERT_LT(noiseStart + kRate * 7 / 10, wave->GetTotalSample()) << "the noise and the start of the tone";
        const int64_t noiseFrom = noiseStart + kRate / 20;
        const int64_t noiseFrames = kRate * 2 / 5;
        const double noiseBefore = Rms(recorded, noiseFrom, noiseFrames);
        ASSERT_GT(noiseBefore, 0.01);

        ASSERT_EQ(host->Engine().SelectDSP(DSP_ID_DENOISE), S_OK);
        DSPPassSettingsParam train{.bSettings = false,
                                   .llFirst = noiseFrom,
                                   .llLast = noiseFrom + noiseFrames - 1,
                                   .nValueA = 18,
                                   .nValueB = 50};
        ASSERT_TRUE(host->Send(BV_CMD_DSP_PASS_SETTINGS, train));
        ApplyDSPParam apply;
        apply.llLast = apply.llEnd = wave->GetTotalSample() - 1;
        ASSERT_TRUE(host->Send(BV_CMD_APPLY_DSP, apply));
        const std::vector<float> denoised = ChannelOf(*wave, 0);
        ASSERT_EQ(denoised.size(), recorded.size());
        EXPECT_LT(Rms(denoised, noiseFrom, noiseFrames), noiseBefore / 2) << "the noise is 6 dB lower or more";
        // The tone under the noise keeps its level: a sine of amplitude 0.4 has an RMS of 0.4 / sqrt(2).
        const int64_t toneFrom = noiseStart + kRate * 11 / 20;
        const int64_t toneFrames = std::min<int64_t>(kRate / 10, wave->GetTotalSample() - toneFrom);
        EXPECT_NEAR(Rms(denoised, toneFrom, toneFrames), 0.4 / std::sqrt(2.0), 0.4 / std::sqrt(2.0) * 0.1)
            << "the tone keeps its level within a tenth";

        const int64_t before = wave->GetTotalSample();
        const int64_t cutFrames = noiseStart + kCutNoiseFrames;
        SampleRange cut{0, cutFrames - 1};
        ASSERT_TRUE(host->Send(BV_CMD_WAVE_CUT, cut));
        CommitWaveObjEditInfo commit{take, 2};
        ASSERT_TRUE(host->Send(BV_CMD_COMMIT_WAVE_OBJ_EDIT, commit));
        EXPECT_EQ(take->GetTotalSample(), before - cutFrames);
        EXPECT_EQ(take->GetObjDuration(true), (before - cutFrames) * kSecond / kRate);
        const std::vector<float> kept = ChannelOf(*take, 0);
        EXPECT_TRUE(std::equal(kept.begin(), kept.end(), denoised.begin() + cutFrames));
    }

    const std::wstring plugin = Wide(TEST_PLUGIN_FOLDER "TestGain.so");
    {
        SCOPED_TRACE("arrange");
        // Track 0: the FLAC song, and the MP3 song cross-fading into it over its last half second.
        IWaveFormObj* front = Place(*host, flac, 0, 0);
        ASSERT_NE(front, nullptr);
        TransitionMoveInfo fade;
        fade.nMode = BV_CLIP_FROM_OPEN_WAVE;
        fade.nWaveIndex = host->IndexOf(mp3);
        fade.nDstTrackID = 0;
        fade.llStart = 15 * kTenth;
        fade.front.Type = 4;
        fade.front.CrossFadeType = CROSSFADE_LINEAR;
        ASSERT_TRUE(host->Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, fade));
        IWaveTrack* songs = TrackOf(*host, 0);
        ASSERT_EQ(songs->GetWaveFormObjCount(), 2u);
        IWaveFormObj* back = songs->GetWaveFormObj(1);
        EXPECT_EQ(back->GetObjPosition(), 15 * kTenth);
        ASSERT_GE(front->GetEndOverlapID(), 0);
        EXPECT_EQ(back->GetFrontOverlapID(), front->GetEndOverlapID());
        // The MP3 song leans to the left by its first second.
        ASSERT_TRUE(AddKeyFrame(*host, BV_CMD_ADD_BALANCE_KEY_FRAME, back, 0, kSecond, 1.5f));
        ASSERT_EQ(back->GetObjBalanceFrames()->size(), 3u);

        // Track 1: the film's sound from half a second, dipping to a quarter at its first second, with an echo.
        IWaveFormObj* sound = Place(*host, film, 1, 5 * kTenth);
        ASSERT_NE(sound, nullptr);
        ASSERT_TRUE(AddKeyFrame(*host, BV_CMD_ADD_VOLUME_KEY_FRAME, sound, 1, kSecond, 0.25f));
        ASSERT_EQ(sound->GetObjKeyFrames()->size(), 3u);
        ASSERT_TRUE(sound->AddDSPTrack(DSP_ID_ECHO, false, -1));
        ASSERT_TRUE(sound->AddDSPUnit(0, 0, 0, sound->GetTotalSample(), 0, {}, {}, kAllChannels));
        EffectChainRecordParam echo{sound, 1};
        ASSERT_TRUE(host->Send(BV_CMD_RECORD_EFFECT_CHAIN, echo));

        // Track 2: the take, alone, through the gain plug-in.
        ASSERT_TRUE(take->AddVSTTrack(plugin, false, -1));
        ASSERT_TRUE(take->AddVSTUnit(0, 0, 0, take->GetTotalSample(), {kPluginGain}, {}, kAllChannels));
        EffectChainRecordParam gain{take, 2};
        ASSERT_TRUE(host->Send(BV_CMD_RECORD_EFFECT_CHAIN, gain));
    }

    // The mix is exported to whole tenths of a second past its end.
    const int64_t end = (TrackOf(*host, 2)->GetDuration() / kTenth + 1) * kTenth;
    const int64_t frames = Frames(end);
    std::vector<float> exported;
    {
        SCOPED_TRACE("play and export");
        const std::vector<float> played = Played(*host, frames);
        ASSERT_GE(played.size(), static_cast<size_t>(2 * frames));
        const std::wstring output = TestPathW("mix.wav");
        exported = ExportMix(*host, output, end);
        EXPECT_EQ(Probe(output, "channels"), "2");
        EXPECT_EQ(Probe(output, "sample_rate"), "44100");
        EXPECT_EQ(Probe(output, "duration_ts"), std::to_string(frames));
        ASSERT_EQ(exported.size(), static_cast<size_t>(2 * frames));
        // What playback hears is what the export wrote. The stream's integer samples are the mix's floats in steps
        // of 2^-31, which a float near full scale cannot tell apart, so the two may differ by one step.
        float furthest = 0;
        for (size_t i = 0; i < exported.size(); ++i)
            furthest = std::max(furthest, std::fabs(exported[i] - played[i]));
        EXPECT_LE(furthest, 1.0f / 2'147'483'648.0f);

        // Every part of the mix sounds.
        for (const int64_t at : {int64_t{0}, 12 * kTenth, 25 * kTenth, 32 * kTenth, kTakeStart + 3 * kTenth}) {
            SCOPED_TRACE(at);
            EXPECT_GT(Rms(exported, 2 * Frames(at), 2 * kRate / 10), 0.01);
        }
        // The take sounds alone, at the plug-in's gain.
        const auto from = static_cast<size_t>(Frames(kTakeStart));
        for (int32_t channel = 0; channel < 2; ++channel) {
            SCOPED_TRACE(channel);
            const std::vector<float> source = ChannelOf(*take, channel);
            float worst = 0;
            for (size_t i = 0; i < source.size(); ++i) {
                const float heard = exported[2 * (from + i) + static_cast<size_t>(channel)];
                worst = std::max(worst, std::fabs(heard - kPluginGain * source[i]));
            }
            EXPECT_LT(worst, 1e-6f);
        }
    }

    {
        SCOPED_TRACE("the cross-fade, heard with the film's track muted");
        TrackFlagInfo mute{1, true};
        ASSERT_TRUE(host->Send(BV_CMD_SET_TRACK_MUTE, mute));
        const std::vector<float> songs = Played(*host, frames);
        mute.bFlag = false;
        ASSERT_TRUE(host->Send(BV_CMD_SET_TRACK_MUTE, mute));
        // In the left channel, which the MP3 song's balance leaves alone: the FLAC song alone, then the two songs
        // fading linearly over the overlap, within the rounding of float gains.
        IWaveTrack* track = TrackOf(*host, 0);
        const std::vector<float> earlier = ChannelOf(*track->GetWaveFormObj(0), 0);
        const std::vector<float> later = ChannelOf(*track->GetWaveFormObj(1), 0);
        const auto start = static_cast<size_t>(Frames(15 * kTenth));
        const auto overlap = static_cast<size_t>(Frames(2 * kSecond)) - start;
        size_t differing = 0;
        for (size_t i = 0; i < start; ++i)
            differing += songs[2 * i] != earlier[i];
        EXPECT_EQ(differing, 0u);
        double worst = 0;
        for (size_t i = 0; i < overlap; ++i) {
            const double x = double(i) / double(overlap);
            const double expected = earlier[start + i] * (1 - x) + later[i] * x;
            worst = std::max(worst, std::fabs(songs[2 * (start + i)] - expected));
        }
        EXPECT_LT(worst, 1e-6);
    }

    {
        SCOPED_TRACE("the MP3 song's balance, heard with the film's track muted");
        TrackFlagInfo mute{1, true};
        ASSERT_TRUE(host->Send(BV_CMD_SET_TRACK_MUTE, mute));
        const std::vector<float> songs = Played(*host, frames);
        mute.bFlag = false;
        ASSERT_TRUE(host->Send(BV_CMD_SET_TRACK_MUTE, mute));
        // The balance runs linearly from the centre, 1, to 1.5 at the clip's first second; a balance b above the
        // centre leaves the left channel and scales the right by 2 - b. Both channels of the song are the same.
        const int64_t clipStart = Frames(15 * kTenth);
        for (const int64_t at : {6 * kTenth, kSecond}) {
            SCOPED_TRACE(at);
            const int64_t middle = clipStart + Frames(at);
            const double balance = 1.0 + 0.5 * double(at) / double(kSecond);
            double left = 0, right = 0;
            for (int64_t f = middle - kRate / 200; f <= middle + kRate / 200; ++f) {
                left += double(songs[2 * size_t(f)]) * songs[2 * size_t(f)];
                right += double(songs[2 * size_t(f) + 1]) * songs[2 * size_t(f) + 1];
            }
            ASSERT_GT(left, 0.0);
            EXPECT_NEAR(std::sqrt(right / left), 2.0 - balance, 0.01);
        }
    }

    {
        SCOPED_TRACE("the film's envelope and echo, heard with the other tracks muted");
        for (const int32_t id : {0, 2}) {
            TrackFlagInfo mute{id, true};
            ASSERT_TRUE(host->Send(BV_CMD_SET_TRACK_MUTE, mute));
        }
        const std::vector<float> film = Played(*host, frames);
        for (const int32_t id : {0, 2}) {
            TrackFlagInfo mute{id, false};
            ASSERT_TRUE(host->Send(BV_CMD_SET_TRACK_MUTE, mute));
        }
        IWaveFormObj* sound = TrackOf(*host, 1)->GetWaveFormObj(0);
        const std::vector<float> dry = ChannelOf(*sound, 0);
        const auto start = static_cast<size_t>(Frames(5 * kTenth));
        // The volume runs linearly from 1 at the clip's start to 0.25 at its first second.
        const auto gain = [](size_t n) { return 1.0 - 0.75 * double(n) / double(kRate); };
        // The echo's one tap, 250 ms at level 0.4, adds the clip's sound a quarter of a second later, and the envelope
        // scales what the echo gives. The feedback only joins after two taps.
        const size_t delay = kRate / 4;
        double dryWorst = 0, echoWorst = 0, echoLargest = 0;
        for (size_t n = 0; n < 2 * delay; ++n) {
            const double heard = film[2 * (start + n)];
            const double expected = gain(n) * (dry[n] + (n >= delay ? 0.4 * dry[n - delay] : 0.0));
            (n < delay ? dryWorst : echoWorst) =
                std::max(n < delay ? dryWorst : echoWorst, std::fabs(heard - expected));
            if (n >= delay)
                echoLargest = std::max(echoLargest, std::fabs(heard - gain(n) * dry[n]));
        }
        EXPECT_LT(dryWorst, 1e-5) << "before the first echo the sound follows the envelope alone";
        EXPECT_LT(echoWorst, 1e-5) << "then the echo adds the sound of a quarter of a second before";
        EXPECT_GT(echoLargest, 0.02) << "the echo is heard";
    }

    const SavedMix arranged = TakeSavedMix(*host, kTracks, kRate);
    ASSERT_EQ(arranged.tracks.size(), 3u);
    EXPECT_EQ(arranged.tracks[0].clips[1].frontPartner, 0);
    EXPECT_EQ(arranged.tracks[1].clips[0].effects.size(), 1u);
    EXPECT_EQ(arranged.tracks[2].clips[0].effects[0].pluginPath, plugin);

    const std::wstring project = TestPathW("job.prj");
    {
        SCOPED_TRACE("save, restart and open");
        ASSERT_TRUE(SaveProject(*host, project));
        host.reset();
        host = OpenProject(project, database);
        EXPECT_EQ(TakeSavedMix(*host, kTracks, kRate), arranged);
        EXPECT_TRUE(ExportMix(*host, TestPathW("reopened.wav"), end) == exported);
    }

    {
        SCOPED_TRACE("export the project, move it and open it there");
        const std::wstring folder = MakeTestFolder("exported");
        ProjectFileInfo info;
        (folder + L"job.prj").copy(info.projectFile, MAX_PATH - 1);
        folder.copy(info.projectFolder, MAX_PATH - 1);
        ASSERT_TRUE(host->Send(BV_CMD_EXPORT_PROJECT, info));
        EXPECT_EQ(host->Count(BV_NOTIFY_EXPORT_ERROR), 0u);
        host.reset();
        const std::wstring moved = TestPathW("moved/");
        fs::rename(Narrow(folder), Narrow(moved));
        // Nothing but the moved folder holds the job now: neither the media nor the engine's cache files are left.
        for (const char* media : {"song.flac", "song.mp3", "film.mp4"})
            fs::remove(TestPath(media));
        fs::remove_all(TestPath("engine-temp"));
        host = OpenProject(moved + L"job.prj", database, moved);
        EXPECT_EQ(TakeSavedMix(*host, kTracks, kRate), arranged);
        EXPECT_TRUE(ExportMix(*host, TestPathW("moved.wav"), end) == exported);
    }
}

}  // namespace
}  // namespace brevasco::test
