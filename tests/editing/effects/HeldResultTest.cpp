// The held results of the wave editor, and the curve that maps positions between the current and the held waveform.
#include <brevasco/EditTypes.h>

#include <cstdio>

#include "core/storage/VirtualWavList.h"
#include "editing/effects/HeldState.h"
#include "kernel/playback/PlaybackState.h"
#include "platform/FileSystem.h"
#include "tests/editing/effects/ImportedRamp.h"

namespace brevasco::test {
namespace {

// Both ranges are inclusive at each end, so a block of 1,000 source frames runs from first to
// first + 999. The ratio is held frames per source frame.
struct CurveBlock {
    int64_t sourceFirst, sourceLast, heldFirst, heldLast;
    float ratio;
};

// Fills the engine's held state by hand instead of running an effect, so each test knows the exact
// ranges and curve that the mapping should use.
class HeldResult : public ImportedRamp {
protected:
    // The held range [1,000, 5,499] became 2,250 frames: blocks of 1,000 at half their length, the last of 500.
    static constexpr int64_t kStart = 1'000;
    static constexpr int64_t kLength = 4'500;
    // Has to equal the sum of the held blocks that SetUpCurve writes, 4 × 500 + 250. Positions
    // after the range move by kNewLength - kLength = -2,250, which must agree with where the last
    // record ends.
    static constexpr int64_t kNewLength = 2'250;

    void SetHeldRange(int64_t start, int64_t length, int64_t newLength) {
        HeldState& held = *kernel.m_held;
        held.m_llHeldStart = start;
        held.m_llHeldLength = length;
        held.m_llHeldNewLength = newLength;
    }
    void SetBlockFrames(int32_t frames) { kernel.m_held->m_llCurveBlock = frames; }
    // Writes each block as text in a slot of 48 bytes, the rest filled with zeros, so record k
    // starts at byte 48 × k however many digits its numbers have.
    void WriteCurve(const std::vector<CurveBlock>& blocks) {
        std::string bytes;
        for (const CurveBlock& b : blocks) {
            char record[48] = {};
            std::snprintf(record, sizeof record, "%lld,%lld;%lld,%lld;%f", static_cast<long long>(b.sourceFirst),
                          static_cast<long long>(b.sourceLast), static_cast<long long>(b.heldFirst),
                          static_cast<long long>(b.heldLast), static_cast<double>(b.ratio));
            bytes.append(record, sizeof record);
        }
        kernel.m_held->m_szCurveFile = TestPathW("PitchBenderRatioTable.txt");
        WriteBytes(kernel.m_held->m_szCurveFile, bytes);
        // The tests set up the curve again after lookups have been made, so the flag is cleared
        // with each new file.
        kernel.m_held->m_bCurveRead = false;
    }
    void SetUpCurve() {
        SetHeldRange(kStart, kLength, kNewLength);
        SetBlockFrames(1'000);
        std::vector<CurveBlock> blocks;
        // Block k = 3 maps [4,000, 4,999] to [2,500, 2,999]; the next record therefore starts at
        // 5,000 and 3,000, leaving no gap on either side.
        for (int64_t k = 0; k < 4; ++k)
            blocks.push_back(
                {kStart + 1'000 * k, kStart + 1'000 * k + 999, kStart + 500 * k, kStart + 500 * k + 499, 0.5f});
        // The short last block ends on the last frame of both ranges: 1,000 + 4,500 - 1 = 5,499
        // and 1,000 + 2,250 - 1 = 3,249.
        blocks.push_back({5'000, 5'499, 3'000, 3'249, 0.5f});
        WriteCurve(blocks);
    }

    /// A held copy of the current waveform whose [1,000, 1,999] became 500 frames of silence.
    WaveFormRef MakeBentCopy() {
        // The copy is only returned, not installed: a test must store it in m_pHeldWaveForm before
        // the engine treats it as the held result.
        WaveFormRef bent = WaveFormRef::MakeCopy(wave, true);
        WavListVector silence;
        for (uint32_t c = 0; c < 2; ++c) {
            silence.push_back(std::make_shared<CVirtualWavList>(c, 1u << c));
            silence.back()->InsertSilence(0, 500);
        }
        EXPECT_TRUE(bent->RemoveData(1'000, 1'000, 500, silence, kAllChannels, false, false));
        // The copy is now 500 frames shorter than the imported waveform, so its closing key frames
        // have to follow the new end.
        bent->MoveLastKeyFramesToEnd();
        SetHeldRange(1'000, 1'000, 500);
        return bent;
    }
};

TEST_F(HeldResult, TheCurveMapsPositionsBothWays) {
    SetUpCurve();
    struct Case {
        int64_t position;
        bool forward;
        bool found;
        int64_t mapped;
        float ratio;
    };
    // The values inside the range fit a count from one within the record. 1,500 is the 501st
    // frame: 501 × 0.5 + 999 = 1,249.5, cut to 1,249. For 1,000 the sum is 999.5, below the
    // record, so the result is held at 1,000. Going back, 1,249 gives 250 × 2 + 999 = 1,499.
    const Case cases[] = {
        {500, true, true, 500, 1.0f},      // before the range
        {6'000, true, true, 3'750, 1.0f},  // after it: moved by the change of length
        {1'000, true, true, 1'000, 0.5f},  {1'999, true, true, 1'499, 0.5f},  {1'500, true, true, 1'249, 0.5f},
        {5'499, true, true, 3'249, 0.5f},  // the last sample, in the last record
        {500, false, true, 500, 1.0f},     {3'500, false, true, 5'750, 1.0f}, {1'249, false, true, 1'499, 0.5f},
        {3'249, false, true, 5'499, 0.5f}, {1'000, false, true, 1'001, 0.5f},  // 2 × 1 + 999
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position << (c.forward ? " forward" : " back"));
        // Neither start value is an expected result, so an output that the call leaves unwritten
        // fails the case.
        int64_t mapped = -1;
        float ratio = 0.0f;
        const bool found = c.forward ? kernel.ReadCurveFile(c.position, &mapped, &ratio)
                                     : kernel.MapHeldPositionBack(c.position, &mapped, &ratio);
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(mapped, c.mapped);
        EXPECT_EQ(ratio, c.ratio);
    }

    // Without the file, or without a block length, nothing inside the range is mapped.
    for (const bool noFile : {true, false}) {
        SCOPED_TRACE(noFile ? "no file" : "no block length");
        SetUpCurve();
        if (noFile)
            RemoveFile(kernel.m_held->m_szCurveFile);
        else
            kernel.m_held->m_llCurveBlock = 0;
        int64_t mapped = -1;
        float ratio = 0.0f;
        // A failed lookup still writes its outputs: the position unchanged and a ratio of 1.
        EXPECT_FALSE(kernel.ReadCurveFile(1'500, &mapped, &ratio));
        EXPECT_EQ(mapped, 1'500);
        EXPECT_EQ(ratio, 1.0f);
        EXPECT_FALSE(kernel.MapHeldPositionBack(1'200, &mapped, &ratio));
        EXPECT_EQ(mapped, 1'200);
        // Position 10 lies before the range, where the held range alone gives the answer, so it
        // succeeds without a usable curve.
        EXPECT_TRUE(kernel.ReadCurveFile(10, &mapped, &ratio));
    }
}

TEST_F(HeldResult, KeyFramesAndUnitsAfterTheRangeStartFollowTheCurve) {
    SetUpCurve();
    // Copied before the key frames and tracks are added below, so whatever of them appears in the
    // copy later was put there by the mapping calls.
    WaveFormRef bent = WaveFormRef::MakeCopy(wave, true);
    kernel.m_held->m_pHeldWaveForm = bent;
    // The last frame has time 0 at position 9,000. The expected result has the time of position
    // 6,750, which shows that times are computed from the mapped position and not shifted from the
    // old time.
    const VolumeKeyFrames volume{{0, 0, 1.0f}, {1'500 * kTimePerSecond / kRate, 1'500, 0.5f}, {0, 9'000, 1.0f}};
    wave->UpdateKeyFrameList(&volume);
    // Three effect tracks on the current waveform, two on the held one.
    for (uint32_t id : {DSP_ID_REVERSE, DSP_ID_SILENCE, DSP_ID_FADE, DSP_ID_SILENCE})
        ASSERT_TRUE(wave->AddDSPTrack(id, false, -1));
    // The end, 2,000, falls in the second record: 1 × 0.5 + 1,499 = 1,499.5, held at that record's
    // first frame, 1,500.
    ASSERT_TRUE(wave->AddDSPUnit(0, 0, 1'000, 2'000, 0, {}, {}, kAllChannels));
    ASSERT_TRUE(wave->AddDSPUnit(1, 0, 1'500, 5'000, 0, {}, {}, kAllChannels));
    ASSERT_TRUE(wave->AddDSPUnit(2, 0, 100, 600, 0, {}, {}, kAllChannels));
    // Marks the unit invalid so that the test can see this state carried over along with the
    // positions.
    ASSERT_TRUE(wave->SetUnitValid(2, 0, 0));
    ASSERT_TRUE(wave->AddDSPTrack(DSP_ID_REVERSE, true, -1));  // a track without units, in effect mode
    for (uint32_t id : {DSP_ID_SILENCE, DSP_ID_REVERSE})
        ASSERT_TRUE(bent->AddDSPTrack(id, false, -1));

    kernel.m_waves->m_nChannelSelection = 0x1;  // one channel: nothing is carried over
    kernel.MapHeldVolumeKeys();
    kernel.MapHeldEffectChain();
    EXPECT_EQ(bent->GetTrackCount(), 2u);
    EXPECT_EQ(bent->GetEnvelopes().volume.Copy().size(), 2u);

    // The same two calls now take effect. The held waveform's own two tracks are replaced, not
    // added to: five tracks result, not seven, and the first is the reverse effect.
    kernel.m_waves->m_nChannelSelection = kAllChannels;
    kernel.MapHeldVolumeKeys();
    kernel.MapHeldEffectChain();
    const VolumeKeyFrames mapped = bent->GetEnvelopes().volume.Copy();
    ASSERT_EQ(mapped.size(), 3u);
    EXPECT_EQ(mapped[0], volume[0]);  // at or before the start: kept
    EXPECT_EQ(mapped[1], (CVolumeKeyFrame{1'249 * kTimePerSecond / kRate, 1'249, 0.5f}));
    EXPECT_EQ(mapped[2], (CVolumeKeyFrame{(9'000 - 2'250) * kTimePerSecond / kRate, 9'000 - 2'250, 1.0f}));

    ASSERT_EQ(bent->GetTrackCount(), 5u);
    const auto unit = [&](uint32_t track) {
        int64_t start = 0;
        int64_t end = 0;
        EXPECT_TRUE(bent->GetDSPUnit(track, 0, &start, &end, nullptr, nullptr, nullptr, nullptr));
        return std::pair{start, end};
    };
    EXPECT_EQ(bent->GetTrackDSPID(0), static_cast<uint32_t>(DSP_ID_REVERSE));
    // Its start, at the range start, stays; its end, inside the range, follows the curve to where its audio went.
    EXPECT_EQ(unit(0), (std::pair<int64_t, int64_t>{1'000, 1'500}));
    EXPECT_EQ(unit(1), (std::pair<int64_t, int64_t>{1'249, 3'000}));  // 2,999.5, held in its record
    EXPECT_EQ(unit(2), (std::pair<int64_t, int64_t>{100, 600}));
    // Starts at the opposite of the expected value, as effectMode does below, so a query that
    // writes nothing cannot pass.
    uint32_t valid = 1;
    EXPECT_TRUE(bent->GetUnitValid(2, 0, &valid));
    EXPECT_EQ(valid, 0u);
    EXPECT_EQ(bent->GetUnitCount(3), 0u);
    EXPECT_EQ(bent->GetTrackDSPID(4), static_cast<uint32_t>(DSP_ID_REVERSE));
    bool effectMode = false;
    EXPECT_TRUE(bent->GetTrackEffectMode(4, &effectMode));
    EXPECT_TRUE(effectMode);
}

TEST_F(HeldResult, AnAppliedHeldWaveformIsOneStepThatUndoRestoresAndRedoBringsBack) {
    WaveFormRef bent = MakeBentCopy();
    VolumeKeyFrames quiet = bent->GetEnvelopes().volume.Copy();
    for (CVolumeKeyFrame& frame : quiet)
        frame.volume = 0.5f;
    bent->UpdateKeyFrameList(&quiet);
    // Read back after the update, so the later comparisons use the list as the waveform stores it.
    quiet = bent->GetEnvelopes().volume.Copy();
    kernel.m_held->m_pHeldWaveForm = bent;
    kernel.m_held->m_szCurveFile = TestPathW("PitchBenderRatioTable.txt");
    WriteBytes(kernel.m_held->m_szCurveFile, "0,0;0,0;1.0");
    kernel.SetPlayWaveForm(bent.get());  // the host was comparing

    const std::vector<float> original = Channel(*wave, 0);
    const VolumeKeyFrames originalVolume = wave->GetEnvelopes().volume.Copy();
    // Applying uses up the held waveform: playback returns to the current one, the curve file is
    // deleted and a second call answers false. The held range alone stays.
    ASSERT_TRUE(host.Engine().ApplyHeldWaveForm());
    EXPECT_EQ(host.Engine().GetHeldWaveForm(), nullptr);
    EXPECT_EQ(kernel.m_play->m_pPlayWaveForm, wave);
    EXPECT_FALSE(PathExists(kernel.m_held->m_szCurveFile));
    EXPECT_FALSE(host.Engine().ApplyHeldWaveForm());
    int64_t start = 0;
    int64_t length = 0;
    int64_t newLength = 0;
    ASSERT_TRUE(host.Engine().GetHeldRange(&start, &length, &newLength));
    EXPECT_EQ(std::tuple(start, length, newLength), std::tuple(1'000, 1'000, 500));  // left as they were

    std::vector<float> expected = original;
    // Both edits work at index 1,000, so the erase must come first; the 500 zeros then stand in
    // for the 1,000 frames removed.
    expected.erase(expected.begin() + 1'000, expected.begin() + 2'000);
    expected.insert(expected.begin() + 1'000, 500, 0.0f);
    EXPECT_EQ(Channel(*wave, 0), expected);
    EXPECT_EQ(wave->GetEnvelopes().volume.Copy(), quiet);

    // A single undo has to bring back both the audio and the volume keys, since applying recorded
    // them as one step.
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_UNDO));
    EXPECT_EQ(Channel(*wave, 0), original);
    EXPECT_EQ(wave->GetEnvelopes().volume.Copy(), originalVolume);
    ASSERT_TRUE(host.Send(BV_CMD_WAVE_REDO));
    EXPECT_EQ(Channel(*wave, 0), expected);
    EXPECT_EQ(wave->GetEnvelopes().volume.Copy(), quiet);
}

TEST_F(HeldResult, ReleasingTheHeldResultsLeavesNothingToPlayOrCommit) {
    WaveFormRef bent = MakeBentCopy();
    kernel.m_held->m_pHeldWaveForm = bent;
    kernel.m_held->m_szCurveFile = TestPathW("PitchBenderRatioTable.txt");
    WriteBytes(kernel.m_held->m_szCurveFile, "");
    kernel.SetPlayWaveForm(bent.get());
    EXPECT_TRUE(host.Engine().ReleaseHeldWaveForm());
    // Unlike applying, releasing does not switch playback to the current waveform; it leaves none.
    EXPECT_EQ(kernel.m_play->m_pPlayWaveForm, nullptr);
    EXPECT_EQ(host.Engine().GetHeldWaveForm(), nullptr);
    EXPECT_FALSE(PathExists(kernel.m_held->m_szCurveFile));
    int64_t start = 0;
    // The start values differ from the -1, 0, 0 that stand for no held range, so the call must
    // write all three.
    int64_t length = 7;
    int64_t newLength = 7;
    host.Engine().GetHeldRange(&start, &length, &newLength);
    EXPECT_EQ(std::tuple(start, length, newLength), std::tuple(-1, 0, 0));
    EXPECT_FALSE(host.Engine().ApplyHeldWaveForm());

    // A held step: shown unprocessed, then committed once.
    auto record = std::make_unique<WaveEditNode>();
    record->llStart = 0;
    record->dwChannelMask = kAllChannels;
    // The held state now owns the record, and the local pointer is empty.
    kernel.m_held->m_pHeldRecord = std::move(record);
    kernel.m_held->m_bUnprocessedShown = true;
    // The count before the commit is also the index of the step that the commit appends, as used
    // for GetEditNode below.
    const int32_t steps = wave->GetEditNodeCount();
    EXPECT_TRUE(host.Engine().CommitHeldRecord());
    EXPECT_FALSE(host.Engine().CommitHeldRecord());
    EXPECT_EQ(wave->GetEditNodeCount(), steps + 1);
    EXPECT_EQ(wave->GetEditNode(steps)->nRedoType, static_cast<uint32_t>(BV_EDIT_WRITE_RANGES));
    // Releasing succeeds even though the record has already been committed, and it is this call
    // that must clear the unprocessed flag.
    EXPECT_TRUE(host.Engine().ReleaseHeldRecord());
    EXPECT_FALSE(kernel.m_held->m_bUnprocessedShown);
}

}  // namespace
}  // namespace brevasco::test
