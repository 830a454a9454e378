// Playing the bent copy that the pitch bender holds: the host still sees the current waveform's timeline.
#include <gtest/gtest.h>

#include <brevasco/Dsp.h>
#include <brevasco/IAudioKernel.h>
#include <brevasco/WaveForm.h>
#include <brevasco/commands/EffectCommands.h>

#include "core/SampleTime.h"
#include "kernel/Brevasco.h"
#include "kernel/MediaState.h"
#include "kernel/media/QuarnelWrapper.h"
#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"
#include "tests/support/SteppedOutput.h"

namespace brevasco::test {
namespace {

// Bends one second of a ramp file, plays the copy that the bender holds, then seeks in that copy
// and checks which frame the host is told. Frames before the stretch keep their number, and those
// after it move by the length that the bend took away.
TEST(HeldPlayback, ThePositionInTheBentCopyIsReportedWhereItLiesInTheCurrentWaveform) {
    constexpr int64_t kRate = 44'100;
    SteppedOutput output;
    Host host(false);
    IWaveForm* wave = host.Import(RampWav("ramp.wav", 2, kRate, kRate));
    ASSERT_NE(wave, nullptr);
    ASSERT_TRUE(host.Send(BV_CMD_SET_CURRENT_WAVE, static_cast<void*>(wave)));
    ASSERT_EQ(host.Engine().SelectDSP(DSP_ID_PITCH_BENDER), S_OK);
    // An octave up halves the stretch [4,410, 13,229].
    PitchBenderParam bend{.dStartSemitones = 12, .llFirst = 4'410, .llLength = 8'820, .dEndSemitones = 12};
    ASSERT_TRUE(host.Send(BV_CMD_PITCH_BENDER, bend));
    int64_t start = 0, length = 0, w = 0;
    // The stretch takes w frames in the copy, 8,820 / 2 = 4,410, which equals its first frame only
    // through the numbers chosen here.
    ASSERT_TRUE(host.Engine().GetHeldRange(&start, &length, &w));
    ASSERT_EQ(w, 4'410);
    IWaveForm* held = host.Engine().GetHeldWaveForm();
    ASSERT_NE(held, nullptr);

    ASSERT_TRUE(host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(held)));
    // The last frame of the shorter copy: 44,100 - 8,820 + 4,410 - 1 = 39,689.
    PlayRangeInfo range{0, kRate - length + w - 1};
    ASSERT_TRUE(host.Send(BV_CMD_PLAY_WAVE_RANGE, range));
    output.Step();
    // Paused, so that the positions read below come from the seeks and not from advancing
    // playback.
    ASSERT_TRUE(host.Send(BV_CMD_PAUSE_PLAYBACK));
    CQuarnelWrapper* quarnel = dynamic_cast<CBrevasco&>(host.Engine()).m_media->quarnel.Existing();
    ASSERT_NE(quarnel, nullptr);
    const auto positionAt = [&](int64_t heldFrame) {
        // Frame 1,000 begins at about 226,757.4 units of 100 ns, so one unit more lands inside the
        // frame even when the conversion rounds down.
        quarnel->Seek(SampleToTime(heldFrame, kRate) + 1);
        int64_t time = -1;
        EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_PLAY_POSITION, 0, &time));
        return TimeToSample(time, kRate);
    };
    EXPECT_EQ(positionAt(1'000), 1'000);                 // before the stretch
    // The stretch ends at frame 8,820 of the copy, so 30,000 lies past it and maps to 34,410.
    EXPECT_EQ(positionAt(30'000), 30'000 + length - w);  // after it
    EXPECT_EQ(positionAt(range.llEnd), kRate - 1);       // the end of the copy is the end of the waveform
    host.Send(BV_CMD_STOP_PLAYBACK);
}

}  // namespace
}  // namespace brevasco::test
