// Where clips go: no command places a clip before the mix's start.
#include <gtest/gtest.h>

#include <brevasco/IAudioKernel.h>
#include <brevasco/MixEditRecords.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/TrackCommands.h>
#include <brevasco/commands/TransitionCommands.h>

#include <bit>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/Host.h"
#include "tests/support/SavedMix.h"

namespace brevasco::test {
namespace {

constexpr uint32_t kRate = 44'100;

int64_t TimeOf(int64_t frames) {
    return frames * kTimePerSecond / kRate;
}

/// A host with a 44.1 kHz stereo mix and a second of RampWav open, placed once on a new track at `start` frames.
struct Mix {
    Host host;
    IWaveFormObj* clip = nullptr;

    explicit Mix(int64_t start = 0) {
        MixOutputFormat format{2, kRate, 32, kNoSurround, false};
        EXPECT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
        EXPECT_NE(host.Import(RampWav("ramp.wav", 2, kRate, kRate)), nullptr);
        clip = host.PlaceOnNewTrack();
        EXPECT_NE(clip, nullptr);
        MoveWaveObjInfo move{clip, 0, 0, TimeOf(start)};
        if (start != 0) {
            EXPECT_TRUE(host.Send(BV_CMD_MOVE_WAVE_OBJ, move));
        }
    }

    IWaveTrack& Track() { return *TrackOf(host, 0); }

    /// Channel 0 of the pulled stream, as fractions of full scale.
    std::vector<float> Left(int64_t frames) {
        const std::vector<int32_t> words = Render(host, frames);
        WAVEFORMATEXTENSIBLE format;
        dynamic_cast<IAudioKernel&>(host.Engine()).GetMediaFormat(&format);
        const bool floats =
            format.Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT ||
            (format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
        std::vector<float> left;
        for (size_t i = 0; i + 1 < words.size() && left.size() < static_cast<size_t>(frames); i += 2)
            left.push_back(floats ? std::bit_cast<float>(words[i]) : float(double(words[i]) / 2'147'483'648.0));
        return left;
    }
};

float Ramp(int64_t frame) {
    return RampValue(frame, 0) / 32'768.0f;
}

TEST(ClipPlacement, ACommandThatWouldPlaceAClipBeforeTheMixStartIsRefusedAndChangesNothing) {
    // Each places the one clip, which lies at frame 1000, or a new one, at `start` frames; true when accepted.
    using Place = std::function<bool(Mix&, int64_t)>;
    const std::map<std::string, Place> commands = {
        {"move",
         [](Mix& mix, int64_t start) {
             MoveWaveObjInfo move{mix.clip, 0, 0, TimeOf(start)};
             return mix.host.Send(BV_CMD_MOVE_WAVE_OBJ, move);
         }},
        {"paste",
         [](Mix& mix, int64_t start) {
             WaveObjOnTrack copy{mix.clip, 0};
             EXPECT_TRUE(mix.host.Send(BV_CMD_COPY_WAVE_OBJ, copy));
             PasteWaveObjInfo paste{nullptr, 0, TimeOf(start)};
             return mix.host.Send(BV_CMD_PASTE_WAVE_OBJ, paste);
         }},
        {"place over a range",
         [](Mix& mix, int64_t start) {
             SplitWaveObjInfo split;
             split.llRangeStart = TimeOf(start);
             split.llRangeEnd = TimeOf(start + 500);
             return mix.host.Send(BV_CMD_SPLIT_WAVE_OBJ, split);
         }},
        {"place for a transition",
         [](Mix& mix, int64_t start) {
             TransitionMoveInfo move;
             move.llStart = TimeOf(start);
             return mix.host.Send(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, move);
         }},
        {"group move",
         [](Mix& mix, int64_t start) {
             PlaceInfo place{mix.clip, 0, 0, TimeOf(start)};
             const std::vector<PlaceInfo*> moves{&place};
             return SUCCEEDED(mix.host.Engine().MoveWaveFormObjGroup(&moves, false, false));
         }},
        {"group overwrite",
         [](Mix& mix, int64_t start) {
             std::vector<IWaveFormObj*> clips{mix.clip};
             WaveObjGroupInfo group;
             group.llOffset = TimeOf(start - 1'000);
             group.mapWaveFormVector[0] = &clips;
             return SUCCEEDED(mix.host.Engine().WaveformObjGroupOverwrite(&group));
         }},
    };
    for (const auto& [name, place] : commands) {
        SCOPED_TRACE(name);
        Mix mix(1'000);
        const size_t steps = mix.host.Count(BV_NOTIFY_MIX_HISTORY_CHANGED);
        EXPECT_FALSE(place(mix, -100));
        EXPECT_EQ(mix.Track().GetWaveFormObjCount(), 1u);
        EXPECT_EQ(mix.clip->GetObjPosition(), TimeOf(1'000));
        EXPECT_EQ(mix.host.Count(BV_NOTIFY_MIX_HISTORY_CHANGED), steps);
        const std::vector<float> left = mix.Left(2'000);
        ASSERT_EQ(left.size(), 2'000u);
        EXPECT_EQ(left[999], 0.0f);
        EXPECT_EQ(left[1'000], Ramp(0));
        // At the mix's start the same command is taken.
        EXPECT_TRUE(place(mix, 0));
        EXPECT_EQ(mix.Track().GetWaveFormObj(0)->GetObjPosition(), 0);
    }
}

}  // namespace
}  // namespace brevasco::test
