// Dialogue repair: the level of both takes every 10 ms, aligned by dynamic time warping, and the
// dialogue played along the alignment by waveform-similarity overlap-add, which keeps its pitch.
#include "components/dialogue/IZVAuDialogRep.h"
#include "components/dialogue/TimeWarp.h"
#include "core/Numeric.h"

#include <brevasco/Types.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <numbers>
#include <vector>

namespace brevasco {
namespace {

// Answers of the slots: non-zero means success, so these must not be swapped for zero-is-good
// codes.
constexpr int32_t kSucceeded = 1;
constexpr int32_t kFailed = 0;
constexpr double kFramesPerSecond = 100;  // of the level curves
// At 48000 Hz a grain is 960 frames, laid down every 480, and the search of the next constant
// reaches 192 frames to each side.
constexpr double kGrainSeconds = 0.02;
constexpr double kSearchSeconds = 0.004;
constexpr uint32_t kDefaultSilencePercent = 3;
constexpr double kLowestSilence = 0.001;      // of the peak, where the percentage is 0
// The alignment stores about a thousand bytes per guide frame (201 floats and 201 step bytes), so
// this limit already means some 360 MB.
constexpr size_t kMostGuideFrames = 360'000;  // an hour of level curve; longer takes stretch evenly

template <class T>
using PerChannel = std::array<T, kMaxChannels>;

/// What a reading pass notes of one take.
struct Take {
    uint32_t rate = 0;
    uint32_t channels = 0;
    // Rounded to whole samples, so a level frame is not exactly 10 ms at every rate: 22050 Hz
    // gives 221 samples, or 10.02 ms. StartPlaying therefore works from this value and the rate,
    // not from 100 per second.
    uint32_t frameLength = 1;  // samples per level value
    uint64_t frames = 0;
    double peak = 0;
    std::vector<double> meanSquares;  // one per 10 ms
    // Power gathered for the level frame still open. It lives across calls of Note, because blocks
    // do not end on frame boundaries.
    double partial = 0;
    uint32_t partialFrames = 0;
    // Set by EndPass alone and wiped by Start, so Align refuses a take that is still being read.
    bool complete = false;

    void Start(uint32_t channelCount, uint32_t sampleRate) {
        *this = {};
        rate = sampleRate;
        channels = channelCount;
        frameLength = std::max<uint32_t>(1, SaturatingCast<uint32_t>(std::round(sampleRate / kFramesPerSecond)));
    }

    // Adds a block to the level curve. The power of a sample frame is the mean over the channels,
    // so mono and stereo takes compare alike, while the peak is the highest single sample in any
    // channel.
    void Note(const float* const* planes, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            double power = 0;
            for (uint32_t c = 0; c < channels; ++c) {
                // A NaN or infinity would spoil the running sum and the peak for the rest of the
                // take, so it counts as silence.
                const double sample = std::isfinite(planes[c][i]) ? double(planes[c][i]) : 0;
                power += sample * sample;
                peak = std::max(peak, std::abs(sample));
            }
            partial += power / channels;
            if (++partialFrames == frameLength)
                Close();
        }
        frames += count;
    }

    // Ends the open level frame, dividing by the samples it really has, so that a short tail is
    // not measured too quiet. With 441 samples per frame, 1000 samples give frames of 441, 441 and
    // 118. On a frame boundary nothing is open and no value is added.
    void Close() {
        if (partialFrames > 0)
            meanSquares.push_back(partial / partialFrames);
        partial = 0;
        partialFrames = 0;
    }

    // The silence level as a power, to compare with mean squares, hence the squared share. A peak
    // of 0.5 at 3 percent gives 0.25 * 0.0009 = 0.000225. A percentage of 0 uses a small share
    // instead, as the levels divide by this result.
    double Threshold(uint32_t percent) const {
        const double share = percent == 0 ? kLowestSilence : double(percent) / 100;
        return peak * peak * share * share;
    }

    /// dB above the silence level, 0 in silence.
    std::vector<float> Levels(uint32_t percent) const {
        // The threshold follows the take's own peak, so a quiet take and a loud one give curves of
        // similar height. At 3 percent no level can exceed 10 * log10(1 / 0.0009), about 30.5 dB.
        const double threshold = Threshold(percent);
        std::vector<float> levels(meanSquares.size(), 0.0f);
        if (threshold <= 0)
            return levels;
        // Clamping at the threshold flattens everything below it to 0 dB, so differences in
        // background noise do not steer the alignment.
        for (size_t i = 0; i < levels.size(); ++i)
            levels[i] = static_cast<float>(10 * std::log10(std::max(meanSquares[i], threshold) / threshold));
        return levels;
    }

    /// The mean square of what is not silence; 0 for none.
    double SpokenPower(uint32_t percent) const {
        // The comparison below is strict, so an all-zero take, whose threshold is 0, counts no
        // frame and gives 0. Align then leaves the gain at 1.
        const double threshold = Threshold(percent);
        double sum = 0;
        size_t count = 0;
        for (double power : meanSquares)
            if (power > threshold)
                sum += power, ++count;
        return count > 0 ? sum / double(count) : 0;
    }
};

/// Plays the dialogue along the alignment: each grain of output comes from near the place that the
/// alignment names, where the waveform continues the previous grain best.
class WarpedPlayer {
public:
    // Sets up one playback and discards all state of the one before. The frame counts are in this
    // playback's rate, and `inputSecondAt` must not fall as its argument rises, because Forget
    // drops input on that ground.
    void Start(uint32_t channels, uint32_t rate, uint64_t inputFrames, uint64_t outputFrames,
               std::function<double(double)> inputSecondAt, double gain) {
        m_channels = channels;
        m_inputFrames = inputFrames;
        m_outputFrames = outputFrames;
        m_inputSecondAt = std::move(inputSecondAt);
        m_rate = rate;
        m_gain = gain;
        // The window overlaps by half, so every output frame is covered by exactly two grains. The
        // lower bounds keep hop and search usable at very low rates.
        m_hop = std::max<int64_t>(16, SaturatingCast<int64_t>(std::round(double(rate) * kGrainSeconds / 2)));
        m_grain = 2 * m_hop;
        m_search = std::max<int64_t>(4, SaturatingCast<int64_t>(std::round(double(rate) * kSearchSeconds)));
        m_window.resize(size_t(m_grain));
        // A Hann window over the full grain: its values at n and n + hop add up to 1, so
        // overlapping grains need no level correction. With a hop of 480, n = 120 gives about
        // 0.146 and n = 600 about 0.854.
        for (int64_t n = 0; n < m_grain; ++n)
            m_window[size_t(n)] =
                static_cast<float>(0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(n) / double(m_grain)));
        for (uint32_t c = 0; c < channels; ++c) {
            m_input[c].clear();
            m_sum[c].assign(size_t(m_grain), 0.0f);
            m_ready[c].clear();
        }
        m_mono.clear();
        m_inputStart = 0;
        m_fed = 0;
        // Grain k starts at output k * hop. Playing begins with grain -1, half of it before the
        // output, so that the first hop also gets two grains and does not fade in. Both m_previous
        // and m_final start one hop early to match.
        m_next = -1;
        m_previous = -m_hop;
        m_final = -m_hop;
    }

    /// Adds input and makes the output that it allows; the output waits in the ready planes.
    void Feed(const float* const* planes, uint32_t frames) {
        for (uint32_t c = 0; c < m_channels && frames > 0; ++c)
            m_input[c].insert(m_input[c].end(), planes[c], planes[c] + frames);
        for (uint32_t i = 0; i < frames; ++i) {
            // Grains are matched on the sum of the channels, so all channels share one start and
            // keep their timing to each other.
            double sum = 0;
            for (uint32_t c = 0; c < m_channels; ++c)
                sum += std::isfinite(planes[c][i]) ? double(planes[c][i]) : 0;
            m_mono.push_back(static_cast<float>(sum));
        }
        m_fed += frames;
        // Once the whole input is in, grains are made without waiting, and reads past the end give
        // silence. This is how the output reaches its full length in the last call.
        const bool complete = m_fed >= m_inputFrames;
        while (m_final < int64_t(m_outputFrames)) {
            const int64_t ideal = IdealStart(m_next);
            const int64_t natural = m_previous + m_hop;
            // The end of the furthest sample that BestStart or AddGrain may read. At 48000 Hz and
            // even speed, grain 0 has ideal and natural start 0, so it waits for 192 + 960 = 1152
            // frames.
            const int64_t reach = std::max(ideal + m_search, natural) + m_grain;
            if (!complete && reach > Fed())
                break;
            // The first grain has no predecessor to continue, so it goes exactly where the
            // alignment puts it.
            const int64_t start = m_next < 0 ? ideal : BestStart(ideal, natural);
            AddGrain(start);
            m_previous = start;
            ++m_next;
        }
        Forget();
    }

    // AddGrain appends the same number of frames to each channel, so channel 0 speaks for all.
    uint32_t Ready() const { return static_cast<uint32_t>(m_ready[0].size()); }

    // Each plane must have room for Ready() frames. The queue is empty afterwards, so nothing is
    // delivered twice.
    void Deliver(float* const* planes) {
        for (uint32_t c = 0; c < m_channels; ++c) {
            std::copy(m_ready[c].begin(), m_ready[c].end(), planes[c]);
            m_ready[c].clear();
        }
    }

private:
    int64_t Fed() const { return int64_t(m_fed); }

    int64_t IdealStart(int64_t grain) const {
        // The alignment is asked about the middle of the grain, where the window is at its full
        // height, and the start is then one hop earlier. For grain -1 the middle is output second
        // 0.
        const double centre = double(grain * m_hop + m_hop) / double(m_rate);
        return SaturatingCast<int64_t>(std::round(m_inputSecondAt(centre) * double(m_rate))) - m_hop;
    }

    // Reads by absolute input position. Positions before the input, after what is held or already
    // dropped read as 0, which the first and last grains rely on.
    float Mono(int64_t at) const {
        const int64_t index = at - m_inputStart;
        return at < 0 || index < 0 || index >= int64_t(m_mono.size()) ? 0.0f : m_mono[size_t(index)];
    }

    float Input(uint32_t channel, int64_t at) const {
        const int64_t index = at - m_inputStart;
        return at < 0 || index < 0 || index >= int64_t(m_input[channel].size()) ? 0.0f
                                                                                : m_input[channel][size_t(index)];
    }

    /// The start near `ideal` whose grain is most like the natural continuation of the last one.
    int64_t BestStart(int64_t ideal, int64_t natural) const {
        int64_t best = ideal;
        double bestLikeness = -HUGE_VAL;
        for (int64_t step = 0; step <= 2 * m_search; ++step) {
            // Tries offsets 0, -1, 1, -2, 2 and so on, from the ideal outwards. With the small
            // margin below, equal likeness keeps the candidate nearest the alignment; in silence,
            // where all score 0, that is the ideal itself.
            const int64_t offset = step % 2 == 0 ? step / 2 : -(step + 1) / 2;
            const int64_t candidate = ideal + offset;
            // The tiny start value of the energy prevents a division by zero in silence.
            double product = 0, energy = 1e-12;
            // Every second sample is enough to compare and halves the work, which at 48000 Hz is
            // still 385 candidates of 480 products for each grain.
            for (int64_t n = 0; n < m_grain; n += 2) {
                const double sample = Mono(candidate + n);
                product += sample * Mono(natural + n);
                energy += sample * sample;
            }
            // Dividing by the candidate's energy stops a merely louder place from winning. The
            // energy of the natural continuation is the same for every candidate, so it can be
            // left out.
            if (const double likeness = product / std::sqrt(energy); likeness > bestLikeness + 1e-12) {
                bestLikeness = likeness;
                best = candidate;
            }
        }
        return best;
    }

    void AddGrain(int64_t start) {
        for (uint32_t c = 0; c < m_channels; ++c) {
            std::vector<float>& sum = m_sum[c];
            for (int64_t n = 0; n < m_grain; ++n)
                sum[size_t(n)] += m_window[size_t(n)] * Input(c, start + n);
            // The first hop has had both of its grains now.
            for (int64_t n = 0; n < m_hop; ++n)
                if (const int64_t at = m_final + n; at >= 0 && at < int64_t(m_outputFrames))
                    m_ready[c].push_back(static_cast<float>(double(sum[size_t(n)]) * m_gain));
            // Moves the unfinished second half to the front and clears the rest, so the next grain
            // lands on it. This keeps m_sum aligned with m_final, which advances by the same hop.
            std::copy(sum.begin() + m_hop, sum.end(), sum.begin());
            std::fill(sum.end() - m_hop, sum.end(), 0.0f);
        }
        m_final += m_hop;
    }

    /// Drops input that no later grain reads, once there is much of it.
    void Forget() {
        // The input position never runs backwards along the alignment, and a start lies within one
        // search width of its ideal, so the next grain begins at most two search widths before the
        // last one. At 48000 Hz that is 384 frames, while 1152 are kept.
        const int64_t keep = m_previous - m_grain - m_search;
        const int64_t drop = keep - m_inputStart;
        // Erasing from the front moves all that remains, so it waits until more than a second of
        // input can go.
        if (drop <= int64_t(m_rate))
            return;
        for (uint32_t c = 0; c < m_channels; ++c)
            m_input[c].erase(m_input[c].begin(), m_input[c].begin() + drop);
        m_mono.erase(m_mono.begin(), m_mono.begin() + drop);
        m_inputStart += drop;
    }

    uint32_t m_channels = 0;
    uint32_t m_rate = 1;
    uint64_t m_inputFrames = 0;
    uint64_t m_outputFrames = 0;
    std::function<double(double)> m_inputSecondAt;  // the second of the input for a second of output
    double m_gain = 1;
    int64_t m_hop = 1;
    int64_t m_grain = 2;
    int64_t m_search = 1;
    std::vector<float> m_window;
    PerChannel<std::vector<float>> m_input;  // from m_inputStart on
    std::vector<float> m_mono;
    // Absolute input position of the first sample held, shared by m_input and m_mono, which must
    // be trimmed together.
    int64_t m_inputStart = 0;
    uint64_t m_fed = 0;
    PerChannel<std::vector<float>> m_sum;    // output from m_final on, one grain long
    PerChannel<std::vector<float>> m_ready;  // made and not yet fetched
    int64_t m_next = -1;                     // grain
    int64_t m_previous = 0;                  // input start of the last grain
    int64_t m_final = 0;                     // output before it is complete
};

// Passes 1 and 2 may come in either order, since Align only asks that both have ended. The order
// of calls is kept by m_pass, m_prepared, the takes' complete flags and m_aligned; a call out of
// turn fails.
class DialogueRepair final : public IZVAuDialogRep {
public:
    int32_t PreparePass(uint32_t channels, uint32_t rate) override {
        const std::scoped_lock guard(m_lock);
        if (m_cancel || channels < 1 || channels > kMaxChannels || rate == 0)
            return kFailed;
        // Cleared first, so that a refused pass leaves Feed, Fetch and EndPass failing instead of
        // running on the previous setup.
        m_prepared = false;
        if (m_pass == 1 || m_pass == 2) {
            (m_pass == 1 ? m_guide : m_dialogue).Start(channels, rate);
        } else if (m_pass == 3) {
            if (!m_aligned)
                return kFailed;
            StartPlaying(channels, rate);
        } else {
            return kFailed;
        }
        m_channels = channels;
        m_prepared = true;
        return kSucceeded;
    }

    int32_t SetParam(uint32_t id, const void* value) override {
        const std::scoped_lock guard(m_lock);
        if (m_cancel || !value)
            return kFailed;
        // Copied bytewise, so the caller's pointer need not be aligned for a 32-bit value.
        uint32_t number = 0;
        std::memcpy(&number, value, sizeof number);
        switch (id) {
            case kPass:
                if (number < 1 || number > 3)
                    return kFailed;
                // Setting the pass, even to the same number, requires PreparePass again, as the
                // prepared state belongs to the old choice.
                m_pass = number;
                m_prepared = false;
                return kSucceeded;
            case kMatchLevel:
                m_matchLevel = number != 0;
                return kSucceeded;
            case kGuideSilence:
            case kDialogueSilence:
                // Ids 2 and 3 map to entries 0 and 1. The silence percentages and the level match
                // are read only by Align, so a change after it has no effect until Align runs
                // again.
                m_silence[id - kGuideSilence] = std::min<uint32_t>(number, 100);
                return kSucceeded;
            default:
                return kFailed;
        }
    }

    int32_t GetParam(uint32_t id, void* value) override {
        const std::scoped_lock guard(m_lock);
        if (m_cancel || !value || id > kDialogueSilence)
            return kFailed;
        const uint32_t number = id == kPass         ? m_pass
                                : id == kMatchLevel ? uint32_t(m_matchLevel)
                                                    : m_silence[id - kGuideSilence];
        std::memcpy(value, &number, sizeof number);
        return kSucceeded;
    }

    // Needs no lock, because it touches only the atomic flag and a constant.
    int32_t GetBlockFrames(uint32_t* frames) override {
        if (m_cancel || !frames)
            return kFailed;
        *frames = kBlockFrames;
        return kSucceeded;
    }

    int32_t Feed(const float* const* planes, uint32_t frames, uint32_t* produced) override {
        const std::scoped_lock guard(m_lock);
        // An empty block may come without planes, but `produced` is always required.
        if (m_cancel || !m_prepared || !produced || frames > 2 * kBlockFrames || (frames > 0 && !planes))
            return kFailed;
        for (uint32_t c = 0; c < m_channels && frames > 0; ++c)
            if (!planes[c])
                return kFailed;
        *produced = 0;
        if (m_pass != 3) {
            (m_pass == 1 ? m_guide : m_dialogue).Note(planes, frames);
            return kSucceeded;
        }
        // Output not yet fetched stays queued, so `produced` is the total waiting and not just
        // what this block added.
        m_player.Feed(planes, frames);
        *produced = m_player.Ready();
        return kSucceeded;
    }

    int32_t Fetch(float* const* planes, uint32_t* frames) override {
        const std::scoped_lock guard(m_lock);
        if (m_cancel || !m_prepared || m_pass != 3 || !frames || !planes)
            return kFailed;
        // Null planes are accepted only when there is nothing to write.
        for (uint32_t c = 0; c < m_channels; ++c)
            if (!planes[c] && m_player.Ready() > 0)
                return kFailed;
        *frames = m_player.Ready();
        m_player.Deliver(planes);
        return kSucceeded;
    }

    int32_t EndPass() override {
        const std::scoped_lock guard(m_lock);
        if (m_cancel || !m_prepared)
            return kFailed;
        // The reading passes still hold an open level frame to flush. Pass 3 holds nothing back,
        // but its output must be fetched before this call, since Fetch fails once m_prepared is
        // cleared.
        if (m_pass != 3) {
            Take& take = m_pass == 1 ? m_guide : m_dialogue;
            take.Close();
            take.complete = true;
        }
        m_prepared = false;
        return kSucceeded;
    }

    int32_t Align() override {
        const std::scoped_lock guard(m_lock);
        if (m_cancel || !m_guide.complete || !m_dialogue.complete)
            return kFailed;
        const std::vector<float> guide = m_guide.Levels(m_silence[0]);
        const std::vector<float> take = m_dialogue.Levels(m_silence[1]);
        std::optional<std::vector<double>> warp;
        // No warp comes back when the takes differ too much in length, no path exists or the
        // repair was cancelled. The check of m_cancel afterwards tells the last case apart; the
        // others fall back to an even stretch.
        if (guide.size() <= kMostGuideFrames)
            warp = dialogue::Warp(guide, take, m_cancel);
        if (m_cancel)
            return kFailed;
        m_warp = warp ? std::move(*warp) : dialogue::EvenWarp(guide.size(), take.size());
        m_gain = 1;
        if (m_matchLevel) {
            // The ratio of two powers becomes an amplitude factor by its square root: 0.01 wanted
            // and 0.04 present give a gain of 0.5. If either take has nothing above its silence
            // level, the gain stays 1.
            const double wanted = m_guide.SpokenPower(m_silence[0]);
            const double had = m_dialogue.SpokenPower(m_silence[1]);
            if (wanted > 0 && had > 0)
                m_gain = std::sqrt(wanted / had);
        }
        m_aligned = true;
        return kSucceeded;
    }

    // The silence percentages and the level match survive, but the pass goes back to 0, so
    // SetParam must choose one before PreparePass works again.
    int32_t Clear() override {
        const std::scoped_lock guard(m_lock);
        if (m_cancel)
            return kFailed;
        m_guide = {};
        m_dialogue = {};
        m_warp.clear();
        m_aligned = false;
        m_prepared = false;
        m_pass = 0;
        return kSucceeded;
    }

    // Takes no lock, because Align holds it for its whole run and would block this call until it
    // was done. The flag is never reset, not even by Clear.
    int32_t Cancel() override {
        m_cancel = true;
        return kSucceeded;
    }

private:
    void StartPlaying(uint32_t channels, uint32_t rate) {
        const double guideSeconds = double(m_guide.frames) / double(m_guide.rate);
        const double takeSeconds = double(m_dialogue.frames) / double(m_dialogue.rate);
        // Lengths are carried over as durations: a guide of 441000 frames at 44100 Hz lasts 10 s
        // and becomes 480000 frames when pass 3 runs at 48000 Hz.
        const auto output = SaturatingCast<uint64_t>(std::round(guideSeconds * rate));
        const auto input = SaturatingCast<uint64_t>(std::round(takeSeconds * rate));
        // Level value i stands for the time i / 100 s of its take; beyond the curve time runs on evenly.
        const double guideFrame = double(m_guide.frameLength) / double(m_guide.rate);
        const double takeFrame = double(m_dialogue.frameLength) / double(m_dialogue.rate);
        // The function owns a copy of the curve, so the player does not depend on m_warp staying
        // unchanged.
        m_player.Start(
            channels, rate, input, output,
            [warp = m_warp, guideFrame, takeFrame](double second) {
                const double frame = second / guideFrame;
                if (warp.empty())
                    return second;
                const double last = double(warp.size() - 1);
                if (frame <= 0)
                    return second;
                if (frame >= last)
                    return (warp.back() + (frame - last)) * takeFrame;
                // Here the frame lies below the last index, so whole + 1 is still inside the
                // curve. Frame 12.5 between values 15 and 17 gives take frame 16, or 0.16 s with
                // 10 ms frames.
                const auto whole = SaturatingCast<size_t>(frame);
                const double t = frame - double(whole);
                return std::lerp(warp[whole], warp[whole + 1], t) * takeFrame;
            },
            m_gain);
    }

    std::mutex m_lock;  // guards everything but m_cancel
    std::atomic<bool> m_cancel = false;
    uint32_t m_pass = 0;
    bool m_matchLevel = false;
    std::array<uint32_t, 2> m_silence{kDefaultSilencePercent, kDefaultSilencePercent};  // guide, dialogue
    bool m_prepared = false;
    uint32_t m_channels = 0;
    Take m_guide;
    Take m_dialogue;
    std::vector<double> m_warp;  // for every level value of the guide, the dialogue's
    bool m_aligned = false;
    double m_gain = 1;
    WarpedPlayer m_player;
};

}  // namespace

template <>
std::unique_ptr<IZVAuDialogRep> MakeBuiltInComponent<IZVAuDialogRep>() {
    return std::make_unique<DialogueRepair>();
}

namespace dialogue {

IZVAuDialogRep* CreateInstance() {
    // Ownership passes to the caller, who gives it back through ReleaseInstance.
    return CreateComponent<IZVAuDialogRep>().release();
}

void ReleaseInstance(IZVAuDialogRep* instance) {
    delete instance;
}

}  // namespace dialogue
}  // namespace brevasco
