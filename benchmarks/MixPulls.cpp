// The mix as the sound device pulls it during playback: every pull must come back well within the audio it
// delivers, not only on average.
#include <brevasco/IAudioKernel.h>
#include <brevasco/WaveFormObj.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "benchmarks/Bench.h"
#include "benchmarks/EngineHost.h"
#include "components/media/NullAudioOutput.h"
#include "platform/ComponentTable.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int kTracks = 64;
constexpr int64_t kRate = 44'100;
constexpr int64_t kSeconds = 30;
constexpr int64_t kFrames = kSeconds * kRate;
// The media engine reads the stream 20 times a second, in float frames of the stream's channels.
constexpr int32_t kPullFrames = static_cast<int32_t>(kRate / 20);
constexpr size_t kPulls = 10'000;
constexpr int kRounds = 3;

/// A volume envelope that rises and falls through the clip: key frames at every few seconds, between 0.2 and 1.
void AddEnvelope(EngineHost& host, IWaveFormObj* clip, int32_t track) {
    constexpr int kInner = 6;
    for (int k = 0; k < kInner; ++k) {
        KeyFrameEditInfo info;
        info.pWaveFormObj = clip;
        info.nTrackID = track;
        info.nIndex = k;  // after the frame added last, so the list stays in order
        info.cnsKeyTime = (k + 1) * kSeconds * kTimePerSecond / (kInner + 1);
        info.fValue = k % 2 == 0 ? 0.2f + 0.1f * static_cast<float>(track % 5) : 1.0f;
        Require(host.Send(BV_CMD_ADD_VOLUME_KEY_FRAME, &info), "adding a key frame");
    }
    Require(clip->GetObjKeyFrames() && clip->GetObjKeyFrames()->size() == kInner + 2, "the envelope has its frames");
}

/// What one pull gave: its frames, its result, and whether any of them was not silence.
struct Pulled {
    int64_t frames = 0;
    HRESULT result = E_FAIL;
    bool heard = false;
};

Pulled Pull(IAudioKernel& stream, std::vector<uint8_t>& buffer) {
    int32_t count = kPullFrames * 2 * static_cast<int32_t>(sizeof(float));
    int64_t times[4] = {};
    Pulled pulled;
    pulled.result = stream.ReadAudioData(buffer.data(), &count, &times[0], &times[1], &times[2], &times[3]);
    pulled.frames = std::max(count, 0) / 4;  // 16-bit stereo
    const auto* samples = reinterpret_cast<const int16_t*>(buffer.data());
    pulled.heard = std::any_of(samples, samples + 2 * pulled.frames, [](int16_t s) { return s != 0; });
    return pulled;
}

/// Plays the mix from its start to its end, pull by pull, until `kPulls` pulls are timed, after one pass that warms
/// the caches; answers the 99.9th percentile of a pull's time over the audio it delivered.
double PercentileOfPulls(EngineHost& host, IAudioKernel& stream, bool& heard) {
    std::vector<uint8_t> buffer(static_cast<size_t>(kPullFrames) * 2 * sizeof(float));
    std::vector<double> ratios;
    ratios.reserve(kPulls);
    for (int pass = 0; ratios.size() < kPulls; ++pass) {
        PlayMixInfo play;
        play.bPlayNow = 0;
        play.llRangeEnd = kFrames - 1;
        Require(host.Send(BV_CMD_PLAY_MIX, &play), "playback is prepared");
        const int64_t start = 0;
        Require(stream.putStart(&start) == S_OK, "the stream starts");
        for (HRESULT result = S_OK; result == S_OK && ratios.size() < kPulls;) {
            const auto before = std::chrono::steady_clock::now();
            const Pulled pulled = Pull(stream, buffer);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
            result = pulled.result;
            Require(SUCCEEDED(result), "a pull succeeds");
            // Only the pull that ends the range may deliver less, or nothing.
            Require(result == S_FALSE || pulled.frames == kPullFrames, "a pull delivers what was asked");
            heard |= pulled.heard;
            if (pass > 0 && pulled.frames > 0)
                ratios.push_back(seconds / (static_cast<double>(pulled.frames) / kRate));
        }
    }
    std::sort(ratios.begin(), ratios.end());
    return ratios[static_cast<size_t>(std::ceil(0.999 * static_cast<double>(ratios.size()))) - 1];
}

}  // namespace

BENCHMARK(MixPlaybackPulls) {
    Run("for i in $(seq 0 63); do sox -r 44100 -c 2 -n -b 16 track$i.wav synth 30 sine $((100 + 13 * i)) "
        "sine $((107 + 13 * i)) gain -36 & done; wait");
    const ComponentOverride<IAudioOutput> output(
        [] { return std::make_unique<NullAudioOutput>(NullAudioOutput::Clock::Manual); });
    EngineHost host;
    MixOutputFormat format{2, kRate, 16, kNoSurround, false};
    Require(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, &format), "the mix format");
    for (int i = 0; i < kTracks; ++i) {
        host.Import("track" + std::to_string(i) + ".wav");
        host.AddTrack(static_cast<uint32_t>(i));
        IWaveFormObj* clip = host.AddClip(i, 0);
        Require(clip != nullptr, "placing a clip");
        AddEnvelope(host, clip, i);
        Require(clip->AddDSPTrack(DSP_ID_ECHO, false, -1) &&
                    clip->AddDSPUnit(0, 0, 0, kFrames, 0, {}, EffectCustomSetting{}, kAllChannels),
                "the clip's echo");
    }

    // The best of three rounds, as the least time of several runs elsewhere: other work on the machine only ever
    // adds to a pull.
    auto& stream = dynamic_cast<IAudioKernel&>(host.Engine());
    double best = 1e300;
    bool heard = false;
    for (int round = 0; round < kRounds; ++round)
        best = std::min(best, PercentileOfPulls(host, stream, heard));
    host.Send(BV_CMD_STOP_PLAYBACK);
    Require(heard, "the mix is heard");
    Report("99.9% of 10,000 pulls of 64 tracks with envelope and echo: time / audio", best, 1.0, Target::AtMost(0.25),
           "");
}
