// Where clips go and which frames they play: no command places a clip before the mix's start, and a clip plays
// exactly the frames of its length, so the clip after it is heard from its first frame.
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

TEST(ClipPlacement, AClipTrimmedAtItsEndPlaysItsLengthAndTheNextClipFromItsFirstFrame) {
    constexpr int64_t kLength = 10'000;
    // Each leaves the clip at 0 playing frames 0 to kLength - 1 of the ramp, and what follows it as `after` says.
    struct Case {
        std::string name;
        bool trimmed;   // BV_CMD_TRIM_WAVE_OBJ, else BV_CMD_SPLIT_TRIM_WAVE_OBJ at kLength
        bool adjacent;  // a second clip of the ramp at frame kLength
    };
    const Case cases[] = {
        {"trimmed, then silence", true, false},
        {"trimmed, then the next clip", true, true},
        {"split", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mix mix;
        if (c.trimmed) {
            TrimWaveObjInfo trim{mix.clip, 0, 0, TimeOf(kLength), BV_TRIM_END};
            ASSERT_TRUE(mix.host.Send(BV_CMD_TRIM_WAVE_OBJ, trim));
        } else {
            SplitTrimWaveObjInfo split;
            split.pWaveFormObj = mix.clip;
            split.llTrimIn = 0;
            split.llSplitPoint = TimeOf(kLength);
            ASSERT_TRUE(mix.host.Send(BV_CMD_SPLIT_TRIM_WAVE_OBJ, split));
        }
        EXPECT_EQ(mix.clip->GetObjTotalSample(), kLength);
        if (c.adjacent) {
            AddWaveObjInfo add;
            add.llStart = TimeOf(kLength);
            ASSERT_TRUE(mix.host.Send(BV_CMD_ADD_WAVE_OBJ, add));
        }
        const int64_t frames = kLength + 2'000;
        const std::vector<float> left = mix.Left(frames);
        ASSERT_EQ(left.size(), static_cast<size_t>(frames));
        int64_t wrong = -1;  // the first frame that differs
        for (int64_t f = 0; f < frames && wrong < 0; ++f) {
            float expected = 0.0f;
            if (f < kLength || !c.trimmed)
                expected = Ramp(f);
            else if (c.adjacent)
                expected = Ramp(f - kLength);
            if (left[static_cast<size_t>(f)] != expected)
                wrong = f;
        }
        EXPECT_EQ(wrong, -1);
    }
}

}  // namespace
}  // namespace brevasco::test
