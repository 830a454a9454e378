// Rendering a clip's stretch or remix into its own waveform (command 124), and undoing it.
#include <gtest/gtest.h>

#include <brevasco/Commands.h>
#include <brevasco/Notifications.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/TrackCommands.h>
#include <brevasco/commands/TransitionCommands.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>

#include "components/dsp/DspParams.h"
#include "editing/history/MixHistoryState.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "kernel/playback/PlaybackState.h"
#include "model/clip/WaveFormObj.h"
#include "model/master/MasterTrack.h"
#include "model/waveform/WaveForm.h"
#include "platform/File.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Times here run at ten million units to the second, while sample positions count frames, so the
// two must not be mixed: a tenth of a second is 1,000,000 units but 4,410 frames at 44,100 Hz.
constexpr int64_t kSecond = 10'000'000;

/// Everything of the clip and the master track that one undo must give back.
struct ClipState {
    // One entry per channel with every frame of the clip's waveform, taken before trims and
    // stretch.
    std::vector<Samples> channels;
    int64_t start = 0, in = 0, out = 0, in1X = 0, out1X = 0;
    double ratio = 0;
    VolumeKeyFrames volume;
    std::vector<std::pair<int64_t, int64_t>> units;
    int64_t masterLength = 0;
    VolumeKeyFrames masterVolume;

    // Compares all members exactly, samples and ratio included, with no tolerance. A field added
    // to the struct takes part by itself, but only matters once StateOf fills it.
    bool operator==(const ClipState&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails. It prints counts
// instead of samples to keep the message readable, so two states that differ only in sample or key
// frame values print alike.
void PrintTo(const ClipState& s, std::ostream* os) {
    *os << "{frames " << (s.channels.empty() ? 0 : s.channels[0].size()) << ", start " << s.start << ", trims " << s.in
        << " " << s.out << " " << s.in1X << " " << s.out1X << ", ratio " << s.ratio << ", " << s.volume.size()
        << " key frames, " << s.units.size() << " units, master " << s.masterLength << " with " << s.masterVolume.size()
        << " key frames}";
}

class RenderClip : public testing::Test {
protected:
    // The cast is on a reference, so an engine of another type throws here instead of leaving a
    // null to fail later.
    RenderClip() : kernel(dynamic_cast<CBrevasco&>(host.Engine())) {}

    /// Imports the channels as a float WAV file and places it as a clip from `start` on a new track 0.
    CWaveFormObj* Place(const std::vector<Samples>& channels, uint32_t rate, int64_t start = 0) {
        std::vector<float> interleaved;
        // The first channel sets the frame count, so the others must be at least as long.
        for (size_t i = 0; i < channels[0].size(); ++i)
            for (const Samples& channel : channels)
                interleaved.push_back(channel[i]);
        const std::wstring path = TestPathW("source.wav");
        // The last argument is a size in bytes: two channels of 44,100 frames are 88,200 floats,
        // or 352,800 bytes.
        WriteWav(path, 3, static_cast<uint32_t>(channels.size()), rate, 32, interleaved.data(),
                 static_cast<uint32_t>(interleaved.size() * sizeof(float)));
        // EXPECT is used throughout because ASSERT returns without a value and can't stand in a
        // function that returns a pointer. A failed step therefore runs on, and the caller has to
        // check the result for null.
        EXPECT_NE(host.Import(path), nullptr);
        IWaveTrack* track = nullptr;
        AddTrackInfo newTrack{&track, 0};
        EXPECT_TRUE(host.Send(BV_CMD_ADD_TRACK, newTrack));
        IWaveFormObj* made = nullptr;
        AddWaveObjInfo place;
        place.ppWaveFormObj = &made;
        place.llStart = start;
        EXPECT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));
        // Drops the messages of the import and the placing, so that progress collected later
        // doesn't start with theirs.
        host.ClearMessages();
        // If the command stored no clip, the cast of null gives null, which the tests assert on.
        return dynamic_cast<CWaveFormObj*>(made);
    }

    /// Gives the clip a volume envelope and an effect unit over [1,000, 3,000).
    static void Decorate(CWaveFormObj& clip) {
        // Key frames carry both a time and a frame: the last one pairs the full duration with the
        // last valid frame index, which is one less than the frame count.
        const int64_t last = clip.GetWaveForm()->GetTotalSample() - 1;
        clip.GetWaveForm()->GetEnvelopes().volume.Assign(
            {{0, 0, 0.5f}, {kSecond / 10, 4'410, 1.5f}, {clip.GetWaveForm()->GetDuration(), last, 0.8f}});
        // A failed ASSERT leaves only this function; the calling test goes on with a clip that
        // lacks the effect.
        ASSERT_TRUE(clip.AddDSPTrack(DSP_ID_STEREO_WIDTH, false, -1));
        ASSERT_TRUE(clip.AddDSPUnit(0, 0, 1'000, 3'000, 0, {}, {}, kAllChannels));
    }

    // Holds no assertion of its own, because the tests also call it to see a render refused,
    // cancelled or failed, even with a null clip.
    bool Render(CWaveFormObj* clip) {
        WaveObjRef record{clip};
        return host.Send(BV_CMD_RENDER_WAVE_OBJS_TO_CACHE, record);
    }

    /// Renders with a cancel sent from inside the n-th progress message, then clears the flag.
    bool RenderCancelledAt(size_t n, CWaveFormObj* clip) {
        size_t seen = 0;
        // The handler holds references to locals of this function, so it must be taken off before
        // the return. Other messages don't count towards n, because the id is tested before the
        // counter goes up; n starts at 1.
        host.onMessage = [&](const HostMessage& message) {
            if (message.id == BV_NOTIFY_PROGRESS && ++seen == n) {
                uint8_t on = 1;
                // This command is sent from within the callback, while the render command is still
                // running.
                host.Send(BV_CMD_SET_CANCEL, on);
            }
        };
        const bool done = Render(clip);
        host.onMessage = nullptr;
        // Without this, the cancel would still be set when the same test renders again.
        uint8_t off = 0;
        host.Send(BV_CMD_SET_CANCEL, off);
        // Equality checks both sides: fewer than n messages means that the cancel was never sent,
        // more means that the render reported progress after it.
        EXPECT_EQ(seen, n) << "the render went on after the cancel";
        return done;
    }

    // Reads the audio from the waveform and not through the clip's playback. A stretch that hasn't
    // been rendered therefore shows in the trims and the ratio, while the frame count stays that
    // of the source.
    ClipState StateOf(CWaveFormObj& clip) const {
        ClipState state;
        CWaveForm& wave = *clip.GetWaveForm();
        for (int32_t c = 0; c < wave.GetChannelCount(); ++c) {
            Samples samples(static_cast<size_t>(wave.GetTotalSample()));
            int64_t bytes = 0;
            wave.GetSamples(0, wave.GetTotalSample(), samples.data(), &bytes, c, false);
            state.channels.push_back(std::move(samples));
        }
        state.start = clip.GetObjPosition();
        state.in = clip.GetObjTrimInRaw();
        state.out = clip.GetObjTrimOutRaw();
        state.in1X = clip.GetTrimInTime1X();
        state.out1X = clip.GetTrimOutTime1X();
        state.ratio = clip.GetStretchRatio();
        // Copies the list behind the pointer, so that later edits of the clip don't reach a
        // snapshot already taken.
        state.volume = *clip.GetObjKeyFrames();
        // Looks at effect track 0 only, the one to which Decorate adds its unit.
        for (uint32_t u = 0; u < clip.GetUnitCount(0); ++u) {
            int64_t first = 0, end = 0;
            clip.GetDSPUnit(0, u, &first, &end, nullptr, nullptr, nullptr, nullptr);
            state.units.emplace_back(first, end);
        }
        CMasterTrack& master = *kernel.m_tracks->m_pMasterTrack;
        state.masterLength = master.GetLength();
        master.GetKeyFrameList(state.masterVolume);
        return state;
    }

    // Tests compare this with an earlier value and not with a fixed number, since the setup sends
    // edits of its own.
    size_t HistorySize() const { return kernel.m_history->m_MixEditNodes.size(); }

    // Counts the direct entries of the folder without descending. Equal counts before and after a
    // failed render show that no extra file stayed behind.
    size_t FilesInTemp() const {
        size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(host.TempFolder()))
            ++count;
        return count;
    }

    // Must stay above the kernel reference: members are initialised in order of declaration, and
    // the reference is taken from this host.
    Host host;
    CBrevasco& kernel;
};

/// The frequency of a tone from its rising zero crossings.
double FrequencyOf(const Samples& samples, size_t first, size_t count, uint32_t rate) {
    size_t crossings = 0;
    size_t firstCrossing = 0, lastCrossing = 0;
    // Starts one past the window's first frame because each step also reads the frame before it,
    // so nothing outside the window is touched.
    for (size_t i = first + 1; i < first + count; ++i) {
        // Zero belongs to the upper side, so a crossing that lands exactly on zero counts once,
        // not twice.
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings++ == 0)
                firstCrossing = i;
            lastCrossing = i;
        }
    }
    // N crossings enclose N - 1 periods. Five crossings spread over 401 frames at 44,100 Hz give 4
    // * 44,100 / 401, about 439.9 Hz. With fewer than two there is no period to measure, and the
    // result is 0.
    return crossings < 2 ? 0.0 : double(crossings - 1) * rate / double(lastCrossing - firstCrossing);
}

// Each case must halve its clip, since the test asserts a ratio of exactly 2.0 before it renders.
struct StretchCase {
    const char* name;
    int64_t frames;
    int64_t trimOut;  // the stretched length on the track
    // Frames of the rendered waveform: the source frames divided by the ratio, with the fraction
    // dropped.
    int64_t expected;
};

// The parameter is added here and not in RenderClip, which the plain TEST_F tests use without one.
class StretchedRender : public RenderClip, public testing::WithParamInterface<StretchCase> {};

TEST_P(StretchedRender, BecomesItsStretchedAudioAtRatioOneAndOneUndoGivesTheClipBack) {
    constexpr uint32_t kRate = 44'100;
    const StretchCase& c = GetParam();
    const size_t frames = static_cast<size_t>(c.frames);
    // A start other than zero tells the position on the track, which must stay, from the trims,
    // which must restart at 0.
    const int64_t start = 3 * kSecond;
    // The channels carry different tones, so swapped or mixed channels would show in the frequency
    // check.
    CWaveFormObj* clip = Place({Sine(frames, 440, kRate), Sine(frames, 660, kRate, 0.3)}, kRate, start);
    ASSERT_NE(clip, nullptr);
    WaveObjEdgeStretchInfo stretch{clip, 0, start, start + c.trimOut, BV_EDGE_END};
    // Sent with an edge stretch record, this command moves the clip's end and so sets its ratio:
    // four seconds squeezed into two give 2.0.
    ASSERT_TRUE(host.Send(BV_CMD_REMOVE_TRANSITION, stretch));
    ASSERT_EQ(clip->GetObjPosition(), start);
    Decorate(*clip);
    const ClipState before = StateOf(*clip);
    // Exact equality works because the lengths are chosen for it: 44,101 frames last 10,000,226
    // whole units, which is twice 5,000,113.
    ASSERT_EQ(before.ratio, 2.0);
    const size_t steps = HistorySize();

    ASSERT_TRUE(Render(clip));
    const ClipState after = StateOf(*clip);
    // This has to be fatal, since the window for the frequency check is worked out from the
    // expected length.
    ASSERT_EQ(after.channels[0].size(), size_t(c.expected));
    EXPECT_EQ(after.ratio, 1.0);
    // Read after the render, so this is the length of the new waveform. At ratio 1 both pairs of
    // trims must span it.
    const int64_t duration = clip->GetWaveForm()->GetDuration();
    EXPECT_EQ(after.start, start);
    EXPECT_EQ((std::array{after.in, after.out, after.in1X, after.out1X}),
              (std::array<int64_t, 4>{0, duration, 0, duration}));
    EXPECT_EQ(HistorySize(), steps + 1);
    EXPECT_EQ(after.volume, before.volume) << "the envelope is on the clip's time line, which stays";
    // The unit covers the same audio: at ratio 2 it halves.
    ASSERT_EQ(after.units.size(), 1u);
    // Uses the ratio from before the render, as it is 1 afterwards: 1,000 and 3,000 become 500 and
    // 1,500.
    EXPECT_EQ(after.units[0],
              (std::pair<int64_t, int64_t>{int64_t(1'000 / before.ratio), int64_t(3'000 / before.ratio)}));
    // The shortest case renders 441 frames, whose middle half holds only about two periods of 440
    // Hz, too few for a 2 Hz tolerance.
    if (c.frames >= kRate) {
        // Measures the middle half, away from the edges: for 88,200 frames, from 22,050 up to
        // 66,150.
        const size_t middle = static_cast<size_t>(c.expected / 4);
        EXPECT_NEAR(FrequencyOf(after.channels[0], middle, middle * 2, kRate), 440, 2) << "at unchanged pitch";
        EXPECT_NEAR(FrequencyOf(after.channels[1], middle, middle * 2, kRate), 660, 2);
    }
    const std::vector<int32_t> percents = [&] {
        std::vector<int32_t> values;
        for (const HostMessage& message : host.Messages())
            if (message.id == BV_NOTIFY_PROGRESS)
                values.push_back(static_cast<int32_t>(message.value));
        return values;
    }();
    ASSERT_FALSE(percents.empty());
    // Equal neighbours pass, so progress may pause but must not fall back.
    EXPECT_TRUE(std::ranges::is_sorted(percents));

    // The same clip pointer is used through render, undo and redo, so these must change the clip
    // in place and not replace the object.
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(StateOf(*clip), before);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(StateOf(*clip), after);
}

// The last case also halves: 882 frames at 44,100 Hz last 200,000 units, against 100,000 on the
// track.
INSTANTIATE_TEST_SUITE_P(
    Lengths, StretchedRender,
    testing::Values(StretchCase{"FourSecondsToTwo", 176'400, 2 * kSecond, 88'200},
                    // 44,101 frames at exactly 2.0 make 22,050.5, which the output length truncates.
                    StretchCase{"HalfAFrameOver", 44'101, 5'000'113, 22'050},
                    StretchCase{"ShorterThanABlock", 882, 100'000, 441}),
    [](const testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

/// A 1.7 s pattern of four beats, each marked by a note of its own over a quiet noise that makes every place unique.
Samples Pattern(uint32_t rate) {
    // The cast comes before the division, so both steps truncate: at 22,050 Hz a beat has 9,371
    // frames and the pattern 37,484. Four equal beats also make the length a multiple of four,
    // which PlaceInPattern relies on to wrap cleanly.
    const size_t beat = static_cast<size_t>(1.7 * rate) / 4;
    Samples pattern;
    for (double hz : {220.0, 330.0, 495.0, 660.0}) {
        const Samples note = Sine(beat, hz, rate, 0.4);
        for (size_t i = 0; i < beat; ++i)
            pattern.push_back(note[i] * float(std::exp(-3.0 * double(i) / double(beat))));
    }
    // The fixed seed repeats the same noise in each run, so a failure can be reproduced.
    std::mt19937 generator(11);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    for (float& sample : pattern)
        sample += noise(generator);
    return pattern;
}

/// Averages of `factor` samples, which keep the noise's shape and make the search cheap.
Samples Decimate(const float* samples, size_t count, size_t factor) {
    // Samples left over after the last full group are dropped.
    Samples out(count / factor);
    for (size_t i = 0; i < out.size(); ++i) {
        double sum = 0;
        for (size_t k = 0; k < factor; ++k)
            sum += samples[i * factor + k];
        out[i] = float(sum / double(factor));
    }
    return out;
}

/// Where in the (looped) pattern the window lies, in frames, by the best normalised cross-correlation.
int64_t PlaceInPattern(const Samples& pattern, const float* window, size_t frames) {
    // Four divides the pattern length, so the decimated loop wraps at the very place where the
    // pattern does. It also cuts the work sixteenfold, as both the lags and the products per lag
    // shrink by four.
    constexpr size_t kFactor = 4;
    const Samples loop = Decimate(pattern.data(), pattern.size(), kFactor);
    const Samples piece = Decimate(window, frames, kFactor);
    double best = -2;
    size_t bestLag = 0;
    for (size_t lag = 0; lag < loop.size(); ++lag) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < piece.size(); ++i) {
            // The index wraps, so a window that runs over the pattern's end is matched against its
            // beginning.
            const float reference = loop[(lag + i) % loop.size()];
            dot += double(reference) * piece[i];
            energy += double(reference) * reference;
        }
        // Only the reference's energy is divided out. The window's own is the same at each lag and
        // can't change which one wins. The small constant keeps the divisor above zero when the
        // reference is silent.
        const double score = dot / std::sqrt(energy + 1e-12);
        if (score > best) {
            best = score;
            bestLag = lag;
        }
    }
    // The answer is a multiple of four frames, under 0.2 ms at 22,050 Hz and far finer than the
    // 0.1 s the caller allows.
    return int64_t(bestLag * kFactor);
}

struct RemixCase {
    const char* name;
    float target;  // seconds
    bool fit;
};

class RemixRender : public RenderClip, public testing::WithParamInterface<RemixCase> {};

TEST_P(RemixRender, LoopedPatternRendersToItsTargetWithJumpsToTheSamePlaceAndOneUndoGivesTheClipBack) {
    constexpr uint32_t kRate = 22'050;
    const RemixCase& c = GetParam();
    const Samples pattern = Pattern(kRate);
    Samples loop(30 * kRate);
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i] = pattern[i % pattern.size()];
    Samples right = loop;
    for (float& sample : right)
        sample *= 0.5f;
    CWaveFormObj* clip = Place({loop, right}, kRate);
    ASSERT_NE(clip, nullptr);
    Decorate(*clip);
    // Taken before the remix is even trained, because the single undo at the end must come back to
    // this point and not just to the state before the render.
    const ClipState before = StateOf(*clip);

    clip->CreateCurrentDSP(DSP_ID_REMIX);
    clip->SetCurrentDSPFormat();
    WaveObjRef record{clip};
    ASSERT_TRUE(host.Send(BV_CMD_AUDIO_REMIX_TRAIN, record));
    DSPParamValue target;
    target.fValue = c.target;
    // The target comes after the training and is what the test expects to put the clip into the
    // remixed mode.
    ASSERT_TRUE(clip->SetCurrentDSPParam(dsp_param::kRemixTarget, &target, PARAM_DT_FLOAT));
    ASSERT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_REMIXED);
    host.Engine().SetClipApplyDSP(clip, true);
    if (c.fit)
        host.Engine().SetClipEnableRemix(clip, true);
    // A copy, because the render leaves the clip without regions and the jumps are checked against
    // them afterwards.
    const std::vector<RemixRegion> regions = *clip->GetRemixRegions();
    // With a single region there would be no jump, and the loop below would pass without checking
    // anything.
    ASSERT_GE(regions.size(), 2u);
    const ClipState remixed = StateOf(*clip);
    ASSERT_NE(remixed.masterLength, before.masterLength) << "the mix follows the remix";
    const size_t files = FilesInTemp();
    // A cancel at the first progress message must leave the remix in use: same state, regions and
    // work mode, and no extra file.
    EXPECT_FALSE(RenderCancelledAt(1, clip));
    EXPECT_EQ(StateOf(*clip), remixed);
    EXPECT_EQ(clip->GetRemixRegions()->size(), regions.size());
    EXPECT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_REMIXED);
    EXPECT_EQ(FilesInTemp(), files);

    ASSERT_TRUE(Render(clip));
    EXPECT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_RENDERED);
    const ClipState after = StateOf(*clip);
    const double seconds = double(after.channels[0].size()) / kRate;
    // The remix may miss its target by up to a second: 19 to 21 s pass for 20 s.
    EXPECT_NEAR(seconds, c.target, 1.0);
    EXPECT_EQ(after.ratio, 1.0);
    EXPECT_EQ(clip->GetTotalSample(), clip->GetWaveForm()->GetTotalSample()) << "no regions left";
    if (!c.fit) {
        const auto period = int64_t(pattern.size());
        const Samples& out = after.channels[0];
        for (size_t i = 0; i + 1 < regions.size(); ++i) {
            SCOPED_TRACE(i);
            const RemixRegion& next = regions[i + 1];
            // Between the cross-fades each side is a plain copy of its source.
            const int64_t middle = (next.llOutStart + next.llOutEnd) / 2;
            // The offset into the region is the same on both sides. If a region starts at output
            // frame 100,000 from source frame 30,000, output 120,000 must equal source 50,000
            // exactly.
            EXPECT_EQ(out[size_t(middle)], loop[size_t(next.llSourceStart + middle - next.llOutStart)]);
            // Had there been no jump, the audio after it would go on from the end of the region before.
            const int64_t at = next.llOutStart + kRate / 2;
            // The source end is inclusive, hence the + 1. With an end of 99,999 and a point 11,025
            // frames after the jump, the audio would have reached 111,025, which is 36,057 within
            // the 37,484-frame pattern.
            const int64_t expected = (regions[i].llSourceEnd + 1 + (at - next.llOutStart)) % period;
            // Reads 5,512 frames from half a second after the jump, so the output must run at
            // least 16,537 frames beyond each jump.
            const int64_t found = PlaceInPattern(pattern, out.data() + at, kRate / 4);
            int64_t miss = std::abs(found - expected) % period;
            // Distance goes round the loop: places 100 and 37,400 are 37,300 apart directly, but
            // only 184 across the pattern's end.
            miss = std::min(miss, period - miss);
            EXPECT_LE(double(miss) / kRate, 0.1) << "jump " << i << " to " << next.llSourceStart;
        }
    }

    // One undo takes back the render and the remix together.
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    EXPECT_EQ(StateOf(*clip), before) << "the clip and the master track as they were before the remix";
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(StateOf(*clip).channels, after.channels);
}

INSTANTIATE_TEST_SUITE_P(Targets, RemixRender,
                         testing::Values(RemixCase{"Shorter", 20.0f, false}, RemixCase{"Longer", 45.0f, false},
                                         RemixCase{"LongerFitted", 45.0f, true}),
                         [](const testing::TestParamInfo<RemixCase>& info) { return std::string(info.param.name); });

// The mix plays on while a clip renders, and playing the clip through its own stages meanwhile changes nothing of
// what the render writes.
TEST_F(RenderClip, PlaybackGoesOnWhileTheClipRenders) {
    constexpr uint32_t kRate = 44'100;
    CWaveFormObj* clip = Place({Sine(4 * kRate, 440, kRate), Sine(4 * kRate, 550, kRate)}, kRate);
    ASSERT_NE(clip, nullptr);
    WaveObjEdgeStretchInfo stretch{clip, 0, 0, 2 * kSecond, BV_EDGE_END};
    ASSERT_TRUE(host.Send(BV_CMD_REMOVE_TRANSITION, stretch));
    // A first render with nothing else going on gives the reference; undoing it brings back the
    // stretched clip for the second render.
    ASSERT_TRUE(Render(clip));
    const ClipState quiet = StateOf(*clip);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));

    size_t blocks = 0, pulls = 0;
    // Each buffer holds 44,100 frames, enough for the 32,768 requested per message.
    Samples left(kRate), right(kRate);
    host.onMessage = [&](const HostMessage& message) {
        if (message.id != BV_NOTIFY_PROGRESS)
            return;
        ++blocks;
        // What the mix's pull takes first.
        std::thread pull([&] {
            // Tried from a thread of its own, since a lock that its owner may take again would let
            // the rendering thread in and hide that it is held. The attempt doesn't wait, so a
            // held lock shows as a missing pull and not as a deadlock.
            if (kernel.m_play->m_csPlayback.try_lock()) {
                kernel.m_play->m_csPlayback.unlock();
                ++pulls;
            }
        });
        // Joining before going on lets the plain counter be shared with the thread without an
        // atomic.
        pull.join();
        float* planes[] = {left.data(), right.data()};
        uint32_t produced = 0;
        // Uses the clip's own stages in the middle of the render, at a place that moves with each
        // message: 5,000, then 10,000 and so on. State shared with the render would show as a
        // difference in the final comparison.
        clip->FillTailorBuffer(planes, int64_t(blocks) * 5'000, 4'096 * 8, &produced, kAllChannels);
    };
    const bool rendered = Render(clip);
    // Taken off before the first assertion that can return, since the handler refers to locals.
    host.onMessage = nullptr;
    ASSERT_TRUE(rendered);
    EXPECT_GT(blocks, 1u);
    // The lock must have been free at each progress message, not just at some of them.
    EXPECT_EQ(pulls, blocks) << "the mix waited for the render";
    EXPECT_EQ(StateOf(*clip), quiet);
}

struct CycleCase {
    const char* name;
    bool remixed;    // a target was set, so the clip plays its regions; else it was only trained
    bool stretched;  // stretched to half its length before the training
};

class CycleRender : public RenderClip, public testing::WithParamInterface<CycleCase> {};

// Whatever the remix's apply flag, the clip ends on the audio that was rendered, at ratio 1, with the flag as it was;
// redo gives the very state that the command left, and undo the one before the cycle.
TEST_P(CycleRender, WithTheRemixSwitchedOffTheClipKeepsItsRenderedAudioAndItsFlag) {
    constexpr uint32_t kRate = 22'050;
    const CycleCase& c = GetParam();
    const Samples pattern = Pattern(kRate);
    Samples loop(30 * kRate);
    for (size_t i = 0; i < loop.size(); ++i)
        loop[i] = pattern[i % pattern.size()];
    CWaveFormObj* clip = Place({loop, loop}, kRate);
    ASSERT_NE(clip, nullptr);
    if (c.stretched) {
        // Thirty seconds of audio ending at 15 s give a ratio of 2.
        WaveObjEdgeStretchInfo stretch{clip, 0, 0, 15 * kSecond, BV_EDGE_END};
        ASSERT_TRUE(host.Send(BV_CMD_REMOVE_TRANSITION, stretch));
    }
    Decorate(*clip);
    const ClipState before = StateOf(*clip);
    clip->CreateCurrentDSP(DSP_ID_REMIX);
    clip->SetCurrentDSPFormat();
    WaveObjRef record{clip};
    ASSERT_TRUE(host.Send(BV_CMD_AUDIO_REMIX_TRAIN, record));
    // Without a remix the whole source is rendered: 661,500 frames, or 330,750 when stretched.
    int64_t expected = int64_t(loop.size()) / (c.stretched ? 2 : 1);
    if (c.remixed) {
        DSPParamValue target;
        target.fValue = 20.0f;
        ASSERT_TRUE(clip->SetCurrentDSPParam(dsp_param::kRemixTarget, &target, PARAM_DT_FLOAT));
        host.Engine().SetClipApplyDSP(clip, true);
        // Read while the remix is applied, so that the length is that of the remix. Dividing by
        // the ratio and truncating gives the rendered frames; the flag then goes off again for the
        // actual test.
        expected = int64_t(double(clip->GetTotalSample()) / clip->GetStretchRatio());
        host.Engine().SetClipApplyDSP(clip, false);
    }
    ASSERT_FALSE(clip->GetApplyDSP());
    // Differs from the state taken before the training: failed renders must return to this one,
    // while undo must return to the earlier one.
    const ClipState shown = StateOf(*clip);
    const uint32_t mode = clip->GetWorkMode();
    const size_t steps = HistorySize();
    const size_t files = FilesInTemp();
    EXPECT_FALSE(RenderCancelledAt(1, clip));
    {
        // The scope ends the fault before the render that has to succeed.
        const ScopedWriteFault fault(3);
        EXPECT_FALSE(Render(clip));
    }
    EXPECT_EQ(StateOf(*clip), shown) << "switching the remix on for the render is undone";
    EXPECT_FALSE(clip->GetApplyDSP());
    EXPECT_EQ(clip->GetWorkMode(), mode);
    EXPECT_EQ(HistorySize(), steps);
    EXPECT_EQ(FilesInTemp(), files);

    ASSERT_TRUE(Render(clip));
    EXPECT_FALSE(clip->GetApplyDSP()) << "the flag as it was";
    EXPECT_EQ(clip->GetWorkMode(), REMIX_WORK_MODE_RENDERED);
    const ClipState after = StateOf(*clip);
    // With the flag off the clip must still end on the remix's length, not on that of the source.
    EXPECT_EQ(after.channels[0].size(), size_t(expected)) << "the clip plays what was rendered";
    EXPECT_EQ(after.ratio, 1.0);
    const int64_t duration = clip->GetWaveForm()->GetDuration();
    EXPECT_EQ((std::array{after.in, after.out}), (std::array<int64_t, 2>{0, duration}));

    ASSERT_TRUE(host.Send(BV_CMD_MIX_UNDO));
    // As in the remix test, the undo goes back past the training.
    EXPECT_EQ(StateOf(*clip), before);
    ASSERT_TRUE(host.Send(BV_CMD_MIX_REDO));
    EXPECT_EQ(StateOf(*clip), after);
}

INSTANTIATE_TEST_SUITE_P(Modes, CycleRender,
                         testing::Values(CycleCase{"TrainedAndStretched", false, true},
                                         CycleCase{"RemixedSwitchedOff", true, false},
                                         CycleCase{"RemixedAndStretched", true, true}),
                         [](const testing::TestParamInfo<CycleCase>& info) { return std::string(info.param.name); });

TEST_F(RenderClip, FailedWriteCancelAndBadInputLeaveEverythingAsItWas) {
    constexpr uint32_t kRate = 44'100;
    CWaveFormObj* clip = Place({Sine(4 * kRate, 440, kRate), Sine(4 * kRate, 550, kRate)}, kRate);
    ASSERT_NE(clip, nullptr);
    WaveObjEdgeStretchInfo stretch{clip, 0, 0, 2 * kSecond, BV_EDGE_END};
    ASSERT_TRUE(host.Send(BV_CMD_REMOVE_TRANSITION, stretch));
    Decorate(*clip);
    const ClipState before = StateOf(*clip);
    const size_t steps = HistorySize();
    const size_t files = FilesInTemp();

    // Fails the very first write and then a later one, when part of the output has already been
    // written.
    for (const int64_t nth : {1, 7}) {
        SCOPED_TRACE(nth);
        const ScopedWriteFault fault(nth);
        EXPECT_FALSE(Render(clip));
        // Shows that the armed write was reached, so the refusal wasn't due to something earlier.
        EXPECT_TRUE(fault.Happened());
    }
    {
        // A time line ten million times its source needs more than any disk holds: nothing is written.
        const int64_t out = clip->GetTrimOutTime();
        // The two-second length becomes 2 * 10^14 units, which still fits 64 bits, and the ratio
        // drops from 2 to 2 * 10^-7.
        clip->SetTrimOutTime(out * 10'000'000);
        ASSERT_LT(clip->GetStretchRatio(), 1e-6);
        // Armed on the first write as a detector: if it never fires, the render gave up before
        // writing.
        const ScopedWriteFault fault(1);
        EXPECT_FALSE(Render(clip));
        EXPECT_FALSE(fault.Happened());
        // Put back by hand, because the final comparison includes the trims.
        clip->SetTrimOutTime(out);
    }
    EXPECT_FALSE(RenderCancelledAt(2, clip));
    EXPECT_FALSE(Render(nullptr));
    // Shares the waveform of the placed clip but was never added to a track, so only the missing
    // track sets it apart.
    auto loose = std::make_unique<CWaveFormObj>(clip->GetWaveForm(), 7, false, true, true);
    EXPECT_FALSE(Render(loose.get())) << "a clip on no track";

    // Compared once after all the failures, so anything that one of them left behind shows here.
    EXPECT_EQ(StateOf(*clip), before);
    EXPECT_EQ(HistorySize(), steps);
    EXPECT_EQ(FilesInTemp(), files);
    // Matching state alone wouldn't reveal a cancel or a lock left on; a render that succeeds
    // does.
    ASSERT_TRUE(Render(clip)) << "and the clip still renders";
}

}  // namespace
}  // namespace brevasco::test
