/*
 * Tests a waveform as a whole: its format and copies, edits on its channels, and the reads that
 * serve playback and effects. Expected audio is worked out on plain sample vectors and compared
 * with what the waveform gives back. In a ramp sample i is i / 65,536, negated on the right, so a
 * value tells both its position and its channel. Masks have one bit per channel, and an edit must
 * leave the channels equally long. The last two tests make long runs of edits, one against a
 * model, the other while a second thread reads.
 */
#include <brevasco/EditTypes.h>

#include <atomic>
#include <random>
#include <thread>

#include "tests/model/waveform/WaveFormSupport.h"
#include "tests/support/FakeEngine.h"

namespace brevasco::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

Samples Concat(Samples a, const Samples& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(WaveForm, ANewWaveFormAndItsFormat) {
    WaveFormRef wave = WaveFormRef::Make();
    EXPECT_EQ(wave->GetChannelCount(), 0);
    EXPECT_EQ(wave->GetAudioSubType(), UINT32_MAX);
    EXPECT_EQ(wave->GetUserValue(), -1);
    EXPECT_EQ(wave->GetEditNodeIndex(), -1);
    EXPECT_EQ(wave->GetAdjustLengthRatio(), 1.0);
    EXPECT_EQ(wave->GetBlockAlign(), 0u);
    EXPECT_EQ(wave->GetTrackCount(), 0u);
    EXPECT_EQ(wave->GetTrackType(0), 4u);
    EXPECT_EQ(wave->GetTrackDSPID(0), UINT32_MAX);
    for (size_t i = 0; i < kMaxChannels; ++i)
        EXPECT_EQ(wave->GetChannelList(i).GetChannelType(), 1u << i);
    EXPECT_EQ(wave->GetFileRegions()[1], (FileRegion{-1, -1, -1, -1, 0}));
    // The WaveFormRef holds the first count, so AddRef gives 2. The Release has to match it, or
    // the waveform would outlive its last WaveFormRef.
    EXPECT_EQ(wave->AddRef(), 2);
    EXPECT_EQ(wave->Release(), 1);

    // Six channels get the extensible tag 0xFFFE with its 22 extra bytes, the other rows plain
    // float, tag 3. Samples are held as 32-bit floats, hence 4 bytes per channel whatever the
    // source had. Source bytes are whole bytes per sample times channels: 24 bits give 3 * 2 = 6,
    // and 12 bits are cut down to 1 * 2 = 2.
    const struct {
        int32_t channels;
        int32_t bits;
        uint16_t tag;
        uint16_t extension;
        uint32_t sourceBytes;
    } formats[] = {{6, 16, 0xFFFE, 22, 12}, {5, 16, 3, 0, 10}, {2, 24, 3, 0, 6}, {2, 12, 3, 0, 2}};
    for (const auto& f : formats) {
        WaveFormFormat format = FloatFormat(f.channels, 44'100);
        format.bitsPerSample = f.bits;
        ASSERT_TRUE(wave->Init(format));
        const WAVEFORMATEX& wfx = wave->GetWaveFormat()->Format;
        EXPECT_EQ(wfx.wFormatTag, f.tag);
        EXPECT_EQ(wfx.cbSize, f.extension);
        EXPECT_EQ(wave->GetWaveFormat()->dwChannelMask, format.channelMask);
        EXPECT_EQ(wfx.nBlockAlign, f.channels * 4);
        EXPECT_EQ(wfx.wBitsPerSample, 32);
        EXPECT_EQ(wave->GetSourceBytesPerFrame(), f.sourceBytes);
    }
    // A refused format leaves the last good one in place, here the two channels of the last table
    // row.
    EXPECT_FALSE(wave->Init(FloatFormat(9, 44'100)));
    EXPECT_FALSE(wave->Init(FloatFormat(-1, 44'100)));
    EXPECT_EQ(wave->GetChannelCount(), 2);
    // An index outside the channels gives type 1, the same as channel 0, so the result does not
    // reveal a bad index.
    EXPECT_EQ(wave->GetChannelType(-1), 1u);
    EXPECT_EQ(wave->GetChannelType(2), 1u);
    EXPECT_EQ(wave->GetChannelType(1), 2u);
    int32_t index = 7;
    EXPECT_TRUE(wave->FindChannelByType(2, &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(wave->FindChannelByType(4, &index));
    EXPECT_EQ(index, -1);
}

TEST(WaveForm, TagsAreCopiedWithinTheirFields) {
    WaveFormTagInfo tags;
    std::fill(std::begin(tags.title), std::end(tags.title), L'x');  // no terminator
    tags.artist[0] = L'a';
    WaveFormRef wave = WaveFormRef::Make();
    ASSERT_TRUE(wave->Init(FloatFormat(1, 8000), &tags));
    // std::wstring reads up to a terminator, so the copy must have put one after the 80 characters
    // although the source field has none.
    EXPECT_EQ(std::wstring(wave->GetTagInfo()->title), std::wstring(80, L'x'));
    EXPECT_EQ(std::wstring(wave->GetSourceTagInfo().artist), L"a");
}

TEST(WaveForm, DestructionReportsTheIdsOfItsSteps) {
    // Declared outside the block, so that it still exists when the waveform is destroyed and calls
    // back into it.
    Notified notified;
    {
        WaveFormRef wave = StereoRamp(100);
        for (int32_t id : {5, -1, 7}) {
            WaveEditNode step;
            step.nRedoType = BV_EDIT_CUT;
            step.nCacheId = id;
            wave->AddEditNode(std::move(step));
        }
        // Watching starts after the steps are added. The end of the block drops the last
        // reference, and the destructor sends one list of ids, without the -1.
        notified.Watch(*wave);
    }
    ASSERT_EQ(notified.idLists.size(), 1u);
    EXPECT_THAT(notified.idLists[0], ElementsAre(5u, 7u));
}

TEST(WaveForm, ACopyKeepsFadesViewAndTheDestinationsCacheNames) {
    WaveFormRef wave = StereoRamp(1000);
    wave->GetFileRegions()[FILE_REGION_FADE_IN] = {0, 0, 100, 100ll << 32, 2};
    wave->GetFileRegions()[FILE_REGION_FADE_OUT] = {0, 900, 999, 100, 0};
    wave->GetViewRange()->llViewStart = 1234;
    wave->GetChannelPaths() = {{2, L"right-a"}, {4, L"other"}, {2, L"right-b"}};
    // Gives both envelopes their two end frames, so the one frame inserted into each below makes
    // three.
    wave->ResetKeyFrames();
    CBalanceFrame balance{5000, 0, 0.5f};
    ASSERT_TRUE(wave->InsertBalanceFrame(0, balance, true));
    CVolumeKeyFrame volume{5000, 0, 0.5f};
    ASSERT_TRUE(wave->InsertKeyFrame(0, volume, true));

    WaveFormRef copy = WaveFormRef::Make();
    copy->GetChannelPaths() = {{1, L"left-kept"}, {2, L"right-old"}};
    copy->SetDirty(true);
    // Cache names are matched by channel type. Type 1 has none in the source and keeps left-kept,
    // type 2 takes right-b, the last of the source's two, and type 4 is left out because the
    // destination has no entry for it.
    ASSERT_TRUE(CopyWaveForm(copy.get(), wave.get(), true));
    EXPECT_EQ(copy->GetFileRegions()[FILE_REGION_FADE_IN], wave->GetFileRegions()[FILE_REGION_FADE_IN]);
    EXPECT_EQ(copy->GetFileRegions()[FILE_REGION_FADE_OUT], wave->GetFileRegions()[FILE_REGION_FADE_OUT]);
    EXPECT_EQ(copy->GetViewRange()->llViewStart, 1234);
    EXPECT_FALSE(copy->IsDirty());
    ASSERT_EQ(copy->GetChannelPaths().size(), 2u);
    EXPECT_EQ(copy->GetChannelPaths()[0].path, L"left-kept");
    EXPECT_EQ(copy->GetChannelPaths()[1].path, L"right-b");
    EXPECT_EQ(copy->GetKeyFrameList(-1)->size(), 3u);
    EXPECT_EQ(copy->GetBalanceFrameList(-1)->size(), 3u);

    // A source with fewer than two balance frames gives the two neutral ones, whatever its volume holds.
    wave->GetEnvelopes().balance.Clear();
    // A new copy has no names of its own to keep, so it gets the source's three entries, the
    // repeated type included.
    WaveFormRef second = WaveFormRef::MakeCopy(wave.get(), true);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->GetKeyFrameList(-1)->size(), 3u);
    EXPECT_EQ(second->GetBalanceFrameList(-1)->size(), 2u);
    EXPECT_EQ(second->GetChannelPaths().size(), 3u);
}

TEST(WaveFormEditing, CutAndInsertBack) {
    WaveFormRef wave = StereoRamp();
    const Samples left = Ramp(48'000);
    const Samples right = Ramp(48'000, -1.0f);
    WavListVector cut = MakeWavLists(2);
    // Both ends belong to the range, so 1,000 samples go. The 47,000 left last 9,791,666.67 time
    // units, cut down to a whole number, and position 1,000 now holds what was at 2,000.
    ASSERT_TRUE(wave->CutWaveData(1000, 1999, cut, kAllChannels));
    EXPECT_EQ(wave->GetTotalSample(), 47'000);
    EXPECT_EQ(wave->GetDuration(), 9'791'666);
    EXPECT_EQ(wave->GetSample(1000, 0, false), 2000.0f / 65'536);
    EXPECT_EQ(SamplesOf(*cut[1]), Slice(right, 1000, 1000));
    ASSERT_TRUE(wave->InsertData(1000, 1000, cut, kAllChannels, false));
    EXPECT_EQ(wave->GetTotalSample(), 48'000);
    EXPECT_EQ(ChannelOf(*wave, 0), left);
    EXPECT_EQ(ChannelOf(*wave, 1), right);

    WavListVector piece = MakeWavLists(1);
    // On one channel alone a cut leaves silence of the same length, so the total stays and the
    // channels remain in line. The single list stands for the one selected channel, not for
    // channel 0.
    ASSERT_TRUE(wave->CutWaveData(1000, 1999, piece, 0x2));
    EXPECT_EQ(wave->GetTotalSample(), 48'000);
    EXPECT_EQ(ChannelOf(*wave, 0), left);
    Samples silenced = right;
    std::fill(silenced.begin() + 1000, silenced.begin() + 2000, 0.0f);
    EXPECT_EQ(ChannelOf(*wave, 1), silenced);
    EXPECT_EQ(SamplesOf(*piece[0]), Slice(right, 1000, 1000));
}

TEST(WaveFormEditing, BadRangesChangeNothing) {
    WaveFormRef wave = StereoRamp();
    WavListVector lists = MakeWavLists(2);
    WavListVector hundred = {std::make_shared<CVirtualWavList>(StoredList(Ramp(100))),
                             std::make_shared<CVirtualWavList>(StoredList(Ramp(100)))};
    // This range starts past the end, the next one runs backwards, and mask 0x4 selects a channel
    // that stereo does not have.
    EXPECT_FALSE(wave->CutWaveData(50'000, 50'099, lists, kAllChannels));
    EXPECT_FALSE(wave->CutWaveData(2000, 1000, lists, kAllChannels));
    EXPECT_FALSE(wave->CutWaveData(10, 20, lists, 0x4));
    // 47,950 + 100 passes 48,000. RemoveData refuses such a range where CutWaveData would trim it.
    EXPECT_FALSE(wave->RemoveData(47'950, 100, 100, hundred, kAllChannels, false, false));
    EXPECT_FALSE(wave->RemoveData(-1, 10, 0, {}, kAllChannels, false, false));
    // An insert into one channel alone would make it longer than the other, so the mask has to
    // take in both.
    EXPECT_FALSE(wave->InsertData(0, 100, hundred, 0x1, false));
    EXPECT_FALSE(
        wave->InsertData(0, 100, WavListVector{hundred[0]}, kAllChannels, false));  // no list for the right channel
    EXPECT_FALSE(wave->InsertData(48'001, 100, hundred, kAllChannels, false));
    EXPECT_FALSE(wave->ReplaceRange(0, 10, 100, hundred, 0x8, false));
    EXPECT_EQ(wave->GetTotalSample(), 48'000);
    EXPECT_EQ(ChannelOf(*wave, 0), Ramp(48'000));
    EXPECT_EQ(ChannelOf(*wave, 1), Ramp(48'000, -1.0f));
    EXPECT_EQ(SamplesOf(*lists[0]), Samples{});
    EXPECT_EQ(SamplesOf(*hundred[0]), Ramp(100));

    WaveFormRef before = WaveFormRef::Make();
    EXPECT_FALSE(before->CutWaveData(0, 10, lists, kAllChannels));  // no rate yet
}

// The channels meet again right after the range, so that what follows it stays in line: a pad puts silence there
// into the shorter channel, and without one the longer loses the frames there, which is what takes a pad back.
TEST(WaveFormEditing, ReplacingOneChannelKeepsTheChannelsInStep) {
    const Samples left = Ramp(1000);
    const Samples right = Ramp(1000, -1.0f);
    const Samples fresh80(80, 0.5f);
    const Samples fresh100(100, 0.5f);
    const auto join = [](std::initializer_list<Samples> parts) {
        Samples all;
        for (const Samples& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const struct {
        // Lengths are in samples; left and right are what the channels hold afterwards, though
        // only the right one gets new material. In the first row 100 samples go and 80 come, so 20
        // silent ones follow at 180 and the total stays 1,000. In the second the left channel
        // gives up its samples 180 to 199 instead, and both end at 980.
        int64_t start, remove, insert;
        bool pad;
        Samples left, right;
    } cases[] = {
        {100, 100, 80, true, left, join({Slice(right, 0, 100), fresh80, Samples(20), Slice(right, 200, 800)})},
        {100, 100, 80, false, join({Slice(left, 0, 180), Slice(left, 200, 800)}),
         join({Slice(right, 0, 100), fresh80, Slice(right, 200, 800)})},
        {100, 80, 100, true, join({Slice(left, 0, 180), Samples(20), Slice(left, 180, 820)}),
         join({Slice(right, 0, 100), fresh100, Slice(right, 180, 820)})},
        {100, 80, 100, false, left, join({Slice(right, 0, 100), fresh100, Slice(right, 200, 800)})},
        // A range that ends the waveform: the silence, or the loss, is at the end.
        {100, 900, 880, true, left, join({Slice(right, 0, 100), Samples(880, 0.5f), Samples(20)})},
        {120, 880, 900, false, left, join({Slice(right, 0, 120), Samples(880, 0.5f)})},
    };
    // In the last row nothing follows the range: 120 + 900 makes 1,020, so the right channel loses
    // the last 20 of the new samples and ends at 1,000.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remove << " by " << c.insert << " pad " << c.pad);
        for (const bool packed : {false, true}) {
            WaveFormRef wave = MakeWaveForm({left, right});
            auto list = std::make_shared<CVirtualWavList>(StoredList(Samples(c.insert, 0.5f)));
            // ReplaceRange takes one list per selected channel, RemoveData one per channel, with
            // null for a channel the mask leaves out. The result must be the same.
            const bool done =
                packed ? wave->ReplaceRange(c.start, c.remove, c.insert, {list.get()}, 0x2, c.pad)
                       : wave->RemoveData(c.start, c.remove, c.insert, {nullptr, list.get()}, 0x2, c.pad, false);
            ASSERT_TRUE(done);
            EXPECT_EQ(wave->GetTotalSample(), std::ssize(c.left));
            EXPECT_EQ(ChannelOf(*wave, 0), c.left);
            EXPECT_EQ(ChannelOf(*wave, 1), c.right);
        }
    }
}

TEST(WaveFormEditing, RemoveDataOverAllChannels) {
    WaveFormRef wave = StereoRamp(1000);
    WavListVector lists = {std::make_shared<CVirtualWavList>(StoredList(Samples(150, 0.25f))),
                           std::make_shared<CVirtualWavList>(StoredList(Samples(150, 0.75f)))};
    ASSERT_TRUE(wave->RemoveData(200, 100, 150, lists, kAllChannels, false, false));
    EXPECT_EQ(wave->GetTotalSample(), 1050);
    EXPECT_EQ(wave->GetDuration(), 1050 * kTimePerSecond / 48'000);
    EXPECT_EQ(ChannelOf(*wave, 1), Concat(Concat(Slice(Ramp(1000, -1.0f), 0, 200), Samples(150, 0.75f)),
                                          Slice(Ramp(1000, -1.0f), 300, 700)));
    // Nothing to insert needs no lists.
    ASSERT_TRUE(wave->RemoveData(0, 50, 0, {}, kAllChannels, false, false));
    EXPECT_EQ(wave->GetTotalSample(), 1000);
}

TEST(WaveFormEditing, SmoothingChangesTheNewListsSoThatARedoGivesTheSameAudio) {
    FakeEngine engine;
    WavListVector lists = {std::make_shared<CVirtualWavList>(StoredList(Samples(400, 0.5f))),
                           std::make_shared<CVirtualWavList>(StoredList(Samples(400, -0.5f)))};
    WaveFormRef edited = StereoRamp(2000);
    // The last flag smooths the joins, and it does so by changing the lists passed in. They then
    // hold the smoothed samples, which is why the same lists, and not new ones, go to the second
    // waveform.
    ASSERT_TRUE(edited->RemoveData(500, 400, 400, lists, kAllChannels, false, true));
    const Samples smoothed = ChannelOf(*edited, 0);
    EXPECT_NE(Slice(smoothed, 500, 400), Samples(400, 0.5f));  // the joins were smoothed
    EXPECT_EQ(smoothed[700], 0.5f);
    WaveFormRef redone = StereoRamp(2000);
    // No smoothing this time, or the joins would be treated twice. The comparison covers the whole
    // channel, so it also shows that the first edit left the samples around the range alone.
    ASSERT_TRUE(redone->RemoveData(500, 400, 400, lists, kAllChannels, false, false));
    EXPECT_EQ(ChannelOf(*redone, 0), smoothed);
    EXPECT_EQ(ChannelOf(*redone, 1), ChannelOf(*edited, 1));
}

TEST(WaveFormEditing, TheViewFollowsAWaveFormThatGrowsFromNothing) {
    WaveFormRef wave = MakeWaveForm({{}, {}});
    EXPECT_EQ(wave->GetViewRange()->llViewEnd, 0);
    WavListVector lists = {std::make_shared<CVirtualWavList>(StoredList(Ramp(4800))),
                           std::make_shared<CVirtualWavList>(StoredList(Ramp(4800)))};
    // 4,800 samples are a tenth of a second, so the view end has to grow from 0 to 1,000,000 with
    // the insert.
    ASSERT_TRUE(wave->InsertData(0, 4800, lists, kAllChannels, false));
    EXPECT_EQ(wave->GetViewRange()->llViewEnd, 1'000'000);
    WavListVector cut = MakeWavLists(2);
    // The range is trimmed to 0 to 4,799, so everything is cut.
    ASSERT_TRUE(wave->CutWaveData(-5, 100'000, cut, kAllChannels));
    EXPECT_EQ(wave->GetTotalSample(), 0);
    EXPECT_EQ(SamplesOf(*cut[0]), Ramp(4800));
}

TEST(WaveFormEditing, SetTotalSampleFollowsOneFileOnly) {
    WaveFormRef wave = StereoRamp(1000);
    ASSERT_TRUE(wave->SetTotalSample(800, false));
    EXPECT_EQ(wave->GetTotalSample(), 800);
    EXPECT_EQ(wave->GetViewRange()->llViewEnd, 800 * kTimePerSecond / 48'000);
    EXPECT_EQ(ChannelOf(*wave, 1), Ramp(800, -1.0f));
    WavListVector cut = MakeWavLists(2);
    ASSERT_TRUE(wave->CutWaveData(10, 19, cut, 0x1));  // left is now three segments
    // Refused as a whole: the right channel is still one segment, yet it keeps its 800 samples,
    // since shortening it alone would break the equal lengths.
    EXPECT_FALSE(wave->SetTotalSample(700, false));
    EXPECT_EQ(wave->GetTotalSample(), 800);
    EXPECT_EQ(wave->GetChannelList(1).GetTotal(), 800);
}

TEST(WaveFormEditing, FormatChanges) {
    WaveFormRef wave = StereoRamp(48'000);
    EXPECT_FALSE(wave->ResetFormat(9, 48'000, 16, 0, 10, false));
    EXPECT_FALSE(wave->ResetFormat(2, 0, 16, 3, 10, false));
    EXPECT_EQ(wave->GetChannelCount(), 2);
    // 44,100 samples at 44,100 per second are one second. The 24 bits do not affect the byte rate
    // checked below, which uses 4 bytes per sample.
    ASSERT_TRUE(wave->ResetFormat(1, 44'100, 24, 1, 44'100, true));
    EXPECT_EQ(wave->GetDuration(), kTimePerSecond);
    EXPECT_TRUE(wave->GetMediaSpatialAudioFlag());
    EXPECT_TRUE(wave->IsSubSampleEffectCancelled());
    EXPECT_EQ(wave->GetWaveFormat()->Format.nAvgBytesPerSec, 44'100u * 4);

    WaveFormRef converted = StereoRamp(48'000);
    auto& volume = converted->GetEnvelopes().volume;
    // The middle frame sits on sample 1. After the conversion its place is 1 * 44,100 / 48,000 =
    // 0.92, which must become 1 and not 0, while the end moves from 48,000 to 44,100. The times
    // stay as they are.
    volume.Assign({{0, 0, 1.0f}, {208, 1, 0.5f}, {10'000'000, 48'000, 1.0f}});
    const uint32_t types[kMaxChannels] = {1, 2};
    ASSERT_TRUE(converted->ReconfigByConvert(2, 44'100, 16, 3, 44'100, 48'000, types, false));
    EXPECT_EQ(volume.Frames(), (VolumeKeyFrames{{0, 0, 1.0f}, {208, 1, 0.5f}, {10'000'000, 44'100, 1.0f}}));
}

TEST(WaveFormReading, FillBuffer) {
    WaveFormRef wave = StereoRamp(1000);
    Samples a(10, 9.0f), b(10, 9.0f), c(10, 9.0f);
    float* two[] = {a.data(), b.data()};
    uint32_t read = 0;
    // 80 bytes are 10 frames of two floats, but only frame 999 is left: 8 bytes are read, S_FALSE
    // tells that it was less than asked, and the buffer behind them keeps its 9.0.
    EXPECT_EQ(wave->FillBuffer(two, 999, 80, &read, kAllChannels, kFillPlanes), S_FALSE);
    EXPECT_EQ(read, 8u);
    EXPECT_EQ(a[0], 999.0f / 65'536);
    EXPECT_EQ(b[0], -999.0f / 65'536);
    EXPECT_EQ(a[1], 9.0f);
    read = 0;
    EXPECT_EQ(wave->FillBuffer(two, 1000, 80, &read, kAllChannels, kFillPlanes), E_FAIL);
    EXPECT_EQ(wave->FillBuffer(two, 0, 80, &read, kAllChannels, 0), E_FAIL);
    float* three[] = {a.data(), b.data(), c.data()};
    EXPECT_EQ(wave->FillBuffer(three, 0, 120, &read, kAllChannels, kFillPlanes), E_FAIL);
    read = 0;
    // A channel outside the mask gets silence in its own plane and still counts, so 80 bytes are
    // reported.
    EXPECT_EQ(wave->FillBuffer(two, 10, 80, &read, 0x2, kFillPlanes), S_OK);
    EXPECT_EQ(read, 80u);
    EXPECT_THAT(a, Each(0.0f));
    EXPECT_EQ(b, Slice(Ramp(1000, -1.0f), 10, 10));
    read = 0;
    // The selected channel goes to the first plane. The size still stands for 10 frames of both
    // channels, so 10 samples make 40 bytes and the result is S_FALSE although the waveform has
    // more.
    EXPECT_EQ(wave->FillBuffer(two, 20, 80, &read, 0x2, kFillOneChannel), S_FALSE);
    EXPECT_EQ(read, 40u);
    EXPECT_EQ(a, Slice(Ramp(1000, -1.0f), 20, 10));
}

TEST(WaveFormReading, SamplesAndPeaks) {
    WaveFormRef wave = StereoRamp(48'000);
    // The gain rises from 0 to 4 over 48,000 samples, so at position s it is s / 12,000. The last
    // argument of the reads below decides whether it is applied.
    wave->GetEnvelopes().volume.Assign({{0, 0, 0.0f}, {0, 48'000, 4.0f}});
    EXPECT_EQ(wave->GetSample(1000, 0, false), 1000.0f / 65'536);
    EXPECT_EQ(wave->GetSample(-1, 0, false), 0.0f);
    EXPECT_EQ(wave->GetSample(10, 2, false), 0.0f);
    EXPECT_EQ(wave->GetSample(36'000, 0, true), 1.0f);  // 3 × 0.55, limited
    Samples out(100, 9.0f);
    int64_t bytes = 0;
    wave->GetSamples(1000, 100, out.data(), &bytes, 1, true);
    EXPECT_EQ(bytes, 400);
    for (int64_t k = 0; k < 100; ++k)
        ASSERT_EQ(out[k], -(1000.0f + k) / 65'536 * wave->EvalKeyFrame(1000 + k)) << k;
    bytes = 4000;  // a counter that did not start at 0 scales only what this call read
    Samples ten(10, 9.0f);
    wave->GetSamples(0, 10, ten.data(), &bytes, 0, true);
    EXPECT_EQ(bytes, 4040);
    bytes = 0;
    // The whole request is dropped and the buffer zeroed, unlike FillBuffer, which reads what is
    // left.
    wave->GetSamples16(47'950, 100, out.data(), &bytes, 0, false);  // passes the end: nothing read
    EXPECT_EQ(bytes, 0);
    EXPECT_THAT(out, Each(0.0f));

    float minimum = 5.0f, maximum = -5.0f;
    // A range that ends before it starts leaves both values alone. The next range includes its
    // end, 20, and a missing channel gives zeros.
    wave->GetPeak(0, 20, 10, &minimum, &maximum, 1.0f);
    EXPECT_EQ(std::pair(minimum, maximum), std::pair(5.0f, -5.0f));
    wave->GetPeak(0, 10, 20, &minimum, &maximum, 1.0f);
    EXPECT_EQ(std::pair(minimum, maximum), std::pair(10.0f / 65'536, 20.0f / 65'536));
    wave->GetPeak(5, 10, 20, &minimum, &maximum, 1.0f);
    EXPECT_EQ(std::pair(minimum, maximum), std::pair(0.0f, 0.0f));
}

TEST(WaveFormReading, PlaybackAppliesBothEnvelopes) {
    WaveFormRef wave = MakeWaveForm({Samples(100, 0.8f), Samples(100, 0.8f), Samples(100, 1.5f)});
    Samples a(10), b(10), c(10);
    float* planes[] = {a.data(), b.data(), c.data()};
    uint32_t read = 0;
    EXPECT_EQ(wave->FillBufferWithKeyFrame(planes, 0, 120, &read, kAllChannels), S_OK);
    EXPECT_THAT(c, Each(1.5f));  // neutral envelopes leave even samples beyond full scale

    wave->GetEnvelopes().volume.Assign({{0, 0, 2.0f}, {0, 99, 2.0f}});
    wave->GetEnvelopes().balance.Assign({{0, 0, 1.5f}, {0, 99, 1.5f}});
    read = 0;
    // From 95 on 5 frames are left, 5 * 12 = 60 bytes. The volume gives 1.6, 1.6 and 3.0. Balance
    // 1.5 halves the right channel and leaves the others, so the right is 0.8, and the limit comes
    // last and takes the other two down to 1.0.
    EXPECT_EQ(wave->FillBufferWithKeyFrame(planes, 95, 120, &read, kAllChannels), S_FALSE);
    EXPECT_EQ(read, 60u);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(b[0], 0.8f);
    EXPECT_EQ(c[0], 1.0f);
    // One channel alone is limited after the volume, before the balance.
    read = 0;
    // Here 1.6 is limited to 1.0 first and then halved to 0.5, so a channel read alone can differ
    // from the same channel in a full read.
    EXPECT_EQ(wave->FillBufferWithKeyFrame(planes, 0, 120, &read, 0x2), S_OK);
    EXPECT_EQ(b[0], 0.5f);
    float* one[] = {a.data()};
    EXPECT_EQ(wave->FillBufferWithKeyFrame(one, 0, 40, &read, kAllChannels), E_UNEXPECTED);
}

TEST(WaveFormReading, EffectBuffersGetTheEnvelopesAndWidenThePeaks) {
    WaveFormRef wave = StereoRamp(1000);
    Samples left(10, 0.8f), right(10, 0.8f);
    float* planes[] = {left.data(), right.data()};
    // A minimum and a maximum per channel, set the wrong way round so that the first sample
    // replaces both.
    float peaks[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    ASSERT_EQ(wave->FillEffectBufferWithKeyFrame(planes, 0, 80, peaks, 0, false), S_OK);
    EXPECT_THAT(left, Each(0.8f));
    EXPECT_THAT(peaks, ElementsAre(0.8f, 0.8f, 0.8f, 0.8f));

    wave->GetEnvelopes().volume.Assign({{0, 0, 2.0f}, {0, 999, 2.0f}});
    wave->GetEnvelopes().balance.Assign({{0, 0, 1.5f}, {0, 999, 1.5f}});
    // The volume doubles both channels and the balance halves the right one again. The peaks are
    // not reset between the calls, so the left maximum widens from 0.8 to 1.6.
    ASSERT_EQ(wave->FillEffectBufferWithKeyFrame(planes, 0, 80, peaks, 0, false), S_OK);
    EXPECT_FLOAT_EQ(left[0], 1.6f);  // the balance does not scale it, so it is not limited
    EXPECT_FLOAT_EQ(right[0], 0.8f);
    EXPECT_FLOAT_EQ(peaks[1], 1.6f);

    std::fill(left.begin(), left.end(), 0.4f);
    std::fill(right.begin(), right.end(), 0.4f);
    // The left channel is silenced and its peaks are set to 0, not widened, or the maximum would
    // still be 1.6. The right gives 0.4 * 2 * 0.5 = 0.4.
    ASSERT_EQ(wave->FillEffectBufferWithKeyFrame(planes, 0, 80, peaks, EFFECT_BUFFER_RIGHT_ONLY, false), S_OK);
    EXPECT_THAT(left, Each(0.0f));
    EXPECT_FLOAT_EQ(right[0], 0.4f);
    EXPECT_EQ(peaks[0], 0.0f);
    EXPECT_EQ(peaks[1], 0.0f);

    WaveFormRef mono = MakeWaveForm({Samples(100, 0.5f)});
    mono->GetEnvelopes().volume.Assign({{0, 0, 2.0f}, {0, 99, 2.0f}});
    EXPECT_EQ(mono->FillEffectBufferWithKeyFrame(planes, 0, 40, peaks, EFFECT_BUFFER_RIGHT_ONLY, false), E_UNEXPECTED);
    EXPECT_EQ(mono->FillEffectBufferWithKeyFrame(planes, 0, 40, nullptr, 0, false), E_UNEXPECTED);
}

}  // namespace
}  // namespace brevasco::test

namespace brevasco::test {
namespace {

TEST(WaveFormEditing, RandomEditsMatchTheSameEditsOnPlainSamples) {
    // The fixed seed gives the same edits in each run, so the edit number in a failure message can
    // be found again.
    std::mt19937 random(3);
    const auto below = [&](int64_t limit) { return static_cast<int64_t>(random() % static_cast<uint64_t>(limit)); };
    std::array<Samples, 2> expected = {Ramp(300), Ramp(300, -1.0f)};
    WaveFormRef wave = MakeWaveForm({expected[0], expected[1]});
    const auto total = [&] { return std::ssize(expected[0]); };
    for (int edit = 0; edit < 400; ++edit) {
        const int64_t start = below(total() + 40) - 20;  // also outside the waveform
        const int64_t length = below(40);
        // 0 cuts and puts back, 1 replaces on both channels, 2 on the right alone without a pad
        // and 3 with one.
        const int64_t kind = below(4);
        // RemoveData needs the whole range inside, and a length of 0 passes. A cut of length 0
        // fails, as its last position is before its first.
        const bool inside = start >= 0 && start + length <= total();
        if (kind == 0) {
            // Cut, then put it back elsewhere.
            WavListVector cut = MakeWavLists(2);
            // The model trims as CutWaveData does: start -5 and length 10 give positions 0 to 4.
            const int64_t first = std::max<int64_t>(start, 0);
            const int64_t last = std::min(start + length - 1, total() - 1);
            const bool done = wave->CutWaveData(start, start + length - 1, cut, kAllChannels);
            ASSERT_EQ(done, last >= first) << edit;
            if (!done)
                continue;
            std::array<Samples, 2> pieces;
            for (size_t c = 0; c < 2; ++c) {
                pieces[c] = Slice(expected[c], first, last - first + 1);
                expected[c].erase(expected[c].begin() + first, expected[c].begin() + last + 1);
            }
            const int64_t at = below(total() + 1);
            ASSERT_TRUE(wave->InsertData(at, last - first + 1, cut, kAllChannels, false)) << edit;
            for (size_t c = 0; c < 2; ++c)
                expected[c].insert(expected[c].begin() + at, pieces[c].begin(), pieces[c].end());
        } else {
            // Replace with new material, on both channels or on the right alone.
            const int64_t inserted = below(30);
            const uint32_t mask = kind == 1 ? kAllChannels : 0x2;
            const bool pad = kind == 3;
            WavListVector fresh = {std::make_shared<CVirtualWavList>(StoredList(Samples(inserted, 0.5f))),
                                   std::make_shared<CVirtualWavList>(StoredList(Samples(inserted, -0.5f)))};
            const bool done = wave->RemoveData(start, length, inserted, fresh, mask, pad, false);
            ASSERT_EQ(done, inside) << edit;
            // A refused edit skips the comparison below, but a lasting change it made would show
            // after the next edit that succeeds.
            if (!done)
                continue;
            const int64_t old = total();
            for (size_t c = 0; c < 2; ++c) {
                if (c == 0 && mask != kAllChannels)
                    continue;
                expected[c].erase(expected[c].begin() + start, expected[c].begin() + start + length);
                expected[c].insert(expected[c].begin() + start, inserted, c == 0 ? 0.5f : -0.5f);
            }
            if (mask != kAllChannels) {
                // The channels meet again right after the range: silence comes in there, or frames go.
                const int64_t delta = inserted - length;
                Samples& left = expected[0];
                Samples& right = expected[1];
                // delta is how much longer the right channel has become. Without a pad, start +
                // inserted can lie past the old end: with 300 samples, start 290, length 10 and 25
                // inserted, 315 is limited to 300, and the 15 samples from there on leave the
                // right channel's 315.
                if (pad && delta > 0)
                    left.insert(left.begin() + start + length, delta, 0.0f);
                else if (pad && delta < 0)
                    right.insert(right.begin() + start + inserted, -delta, 0.0f);
                else if (delta > 0)
                    right.erase(right.begin() + std::min(start + inserted, old),
                                right.begin() + std::min(start + inserted, old) + delta);
                else if (delta < 0)
                    left.erase(left.begin() + start + inserted, left.begin() + start + length);
            }
        }
        ASSERT_EQ(wave->GetTotalSample(), total()) << edit;
        for (size_t c = 0; c < 2; ++c) {
            ASSERT_EQ(wave->GetChannelList(c).GetTotal(), total()) << edit;
            ASSERT_EQ(ChannelOf(*wave, c), expected[c]) << "edit " << edit << " channel " << c;
        }
    }
}

// Playback reads blocks of every channel while the editor replaces all of them: each block is wholly from before or
// wholly from after an edit, never the left channel of one and the right of the other.
TEST(WaveFormEditing, ABlockIsReadWhollyBeforeOrAfterAnEditOfAllItsChannels) {
    constexpr size_t kFrames = 4'800;
    WaveFormRef wave = StereoRamp(kFrames);
    // Right is the negated left in both versions, so channels taken from two versions show as
    // values that are not each other's negative.
    const auto lists = [](const Samples& left) {
        Samples right;
        for (const float sample : left)
            right.push_back(-sample);
        return WavListVector{std::make_shared<CVirtualWavList>(0, 1, StoredSegment(left)),
                             std::make_shared<CVirtualWavList>(1, 2, StoredSegment(right))};
    };
    // Both versions have the full length, so an edit swaps all 4,800 samples and the reader can
    // keep asking for the whole waveform. The lists are made once and reused, without smoothing,
    // which would change them.
    const WavListVector versions[] = {lists(Ramp(kFrames)), lists(Samples(kFrames, 0.5f))};
    std::atomic<bool> stop = false;
    std::atomic<int64_t> torn = 0;
    std::thread playback([&] {
        std::vector<float> left(kFrames), right(kFrames);
        float* planes[] = {left.data(), right.data()};
        while (!stop) {
            uint32_t read = 0;
            if (FAILED(wave->FillBuffer(planes, 0, kFrames * 2 * sizeof(float), &read, kAllChannels, kFillPlanes)))
                continue;
            for (size_t i = 0; i < kFrames; ++i)
                torn += right[i] != -left[i];
        }
    });
    for (int i = 0; i < 5'000; ++i)
        ASSERT_TRUE(wave->RemoveData(0, kFrames, kFrames, versions[i % 2], kAllChannels, false, false));
    stop = true;
    // The count is read after the join, so the reader's last block is in it.
    playback.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace brevasco::test
