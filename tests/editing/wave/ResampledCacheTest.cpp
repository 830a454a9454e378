// Copied audio brought to the rate of the waveform it goes into.
#include "core/AudioFormat.h"
#include "core/storage/PeakFile.h"
#include "editing/wave/WaveClipboardState.h"
#include "platform/File.h"
#include "tests/editing/wave/ConversionSupport.h"

namespace brevasco::test {
namespace {

// 48,000 / 44,100 is 160 / 147, so only lengths that are multiples of 147 frames convert to a
// whole number of frames.
constexpr uint32_t kFrom = 44'100;
constexpr uint32_t kTo = 48'000;

/// A slow ramp, smooth enough that a resampled frame k of a range from `first` is the ramp at first + k × 44.1 / 48.
float SlowRamp(double position) {
    // One frame is a step of about 0.00000095, so the tolerance of 2e-5 used below amounts to
    // about 21 frames of position.
    return static_cast<float>(position / (1 << 20));
}

class ResampledCache : public WaveEditing {
protected:
    ResampledCache() {
        // The ranges in these tests reach at most frame 16,000, so 20,000 frames leave audio
        // beyond each of them.
        Samples ramp(20'000);
        for (size_t i = 0; i < ramp.size(); ++i)
            ramp[i] = SlowRamp(static_cast<double>(i));
        source = MakeSource({ramp}, kFrom);
        target = MakeSource({Constant(100, 0.0f)}, kTo);
    }

    /// The ranges [first, first + length) of the source, as a multi-range copy leaves them.
    void SetRangeList(std::initializer_list<std::pair<int64_t, int64_t>> ranges) {
        // Ranges are appended and the list is not cleared first, so a test calls this once on its
        // fresh fixture.
        ChannelRangeList& list = Kernel().m_waveClipboard->m_RangeList;
        list.format = MakeFloatFormat(1, kFrom);
        for (auto [first, length] : ranges) {
            ChannelListRange range;
            range.lists = MakeWavLists(1);
            source->GetChannelList(0).CopyRangeTo(first, length, range.lists[0].get());
            range.llLength = length;
            range.llStartOffset = first;
            // The end is inclusive: {1'001, 10'000} ends at frame 11,000.
            range.llEndOffset = first + length - 1;
            list.ranges.push_back(std::move(range));
        }
    }

    WaveFormRef source;
    WaveFormRef target;
};

TEST_F(ResampledCache, EachRangeIsResampledAndPlacedAfterTheOneBefore) {
    // 1,001 frames become 1,089.5, rounded up, so the second range's own place would overlap the first.
    SetRangeList({{0, 1'001}, {1'001, 10'000}});
    std::vector<ChannelListRange> out;
    ASSERT_EQ(Kernel().WriteChannelCacheAndPeaks(&out, target.get(), true), S_OK);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].llStartOffset, 0);
    EXPECT_EQ(out[0].llLength, 1'090);
    EXPECT_EQ(out[0].llEndOffset, 1'089);
    EXPECT_EQ(out[1].llStartOffset, 1'090) << "1,001 × 48,000 / 44,100 is 1,089";
    // 10,000 × 160 / 147 is 10,884.35 and gives 10,884, while 1,089.52 gave 1,090: lengths go to
    // the nearest frame. Each range is measured by its own length, not by the difference of two
    // converted positions.
    EXPECT_EQ(out[1].llLength, 10'884);
    EXPECT_EQ(out[1].llEndOffset, 1'090 + 10'884 - 1);

    const int64_t firsts[] = {0, 1'001};
    for (size_t r = 0; r < out.size(); ++r) {
        SCOPED_TRACE(r);
        ASSERT_EQ(out[r].lists.size(), 1u);
        const Samples converted = SamplesOf(*out[r].lists[0]);
        ASSERT_EQ(std::ssize(converted), out[r].llLength);
        // The first and last 100 frames are left out because a resampling filter has no neighbours
        // beyond the ends of a range. In the second range, k = 100 stands for source position
        // 1,001 + 91.875 = 1,092.875.
        for (int64_t k = 100; k + 100 < out[r].llLength; k += 37) {
            const double position = static_cast<double>(firsts[r]) + static_cast<double>(k) * kFrom / kTo;
            ASSERT_NEAR(converted[k], SlowRamp(position), 2e-5) << k;
        }
    }
    // A cache file and its peak file for each range.
    const std::vector<std::string> files = FilesIn(host.TempFolder());
    ASSERT_EQ(files.size(), 4u);
    for (const ChannelListRange& range : out) {
        // The audio is mono, so the number of floats in the cache file is the number of frames.
        const std::wstring path = range.lists[0]->GetSegments().front().GetOwner()->GetPath();
        EXPECT_EQ(ReadFloats(path).size(), static_cast<size_t>(range.llLength));
        EXPECT_GT(ReadBytes(GetPeakFileName(path)).size(), 0u);
    }
}

TEST_F(ResampledCache, AtTheSameRateNothingIsWritten) {
    SetRangeList({{0, 1'000}});
    WaveFormRef same = MakeSource({Constant(10, 0.0f)}, kFrom);
    // One default entry is put in beforehand, so that the checks can tell an untouched output from
    // one that was emptied or filled.
    std::vector<ChannelListRange> out(1);
    EXPECT_EQ(Kernel().WriteChannelCacheAndPeaks(&out, same.get(), true), S_FALSE);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].llLength, 0);
    EXPECT_EQ(Kernel().WriteChannelCacheAndPeaks(nullptr, target.get(), true), E_INVALIDARG);
    EXPECT_EQ(Kernel().WriteChannelCacheAndPeaks(&out, target.get(), false), E_INVALIDARG);
    // Neither the call with nothing to convert nor the two refused ones may leave a file behind.
    EXPECT_TRUE(FilesIn(host.TempFolder()).empty());
}

TEST_F(ResampledCache, ACancelOrAFailedWriteKeepsOnlyTheRangesBefore) {
    SetRangeList({{0, 1'000}, {1'000, 15'000}});
    {
        SCOPED_TRACE("cancelled in the second range");
        // By frames the first range is 1,000 of 16,000, about 6 percent, so progress above 50
        // falls in the second. The flag is tested first so that the cancel is set once.
        host.onMessage = [this](const HostMessage& message) {
            if (message.id == BV_NOTIFY_PROGRESS && message.value > 50 && !Kernel().GetCancelFlag())
                SetCancel(true);
        };
        std::vector<ChannelListRange> out;
        EXPECT_EQ(Kernel().WriteChannelCacheAndPeaks(&out, target.get(), true), E_ABORT);
        // The handler has to go before the flag is cleared, or it could cancel the call of the
        // next block as well.
        host.onMessage = nullptr;
        SetCancel(false);
        ASSERT_EQ(out.size(), 1u);
        // 1,000 × 160 / 147 is 1,088.4. The finished range stays in the output, and the one that
        // was cut short is not added.
        EXPECT_EQ(out[0].llLength, 1'088);
        EXPECT_EQ(FilesIn(host.TempFolder()).size(), 2u) << "the first range's cache and peak file";
        out.clear();
    }
    // Listed after the output was cleared, so that the comparison at the end starts from what
    // remains once those ranges are released.
    const std::vector<std::string> before = FilesIn(host.TempFolder());
    {
        SCOPED_TRACE("the disk fills up");
        const ScopedWriteFault full(2);
        std::vector<ChannelListRange> out;
        EXPECT_EQ(Kernel().WriteChannelCacheAndPeaks(&out, target.get(), true), E_OUTOFMEMORY);
        // Without this check the test could pass on a failure that had nothing to do with the
        // disk.
        EXPECT_TRUE(full.Happened());
        EXPECT_TRUE(out.empty());
    }
    // What the failed range had begun to write is gone again.
    EXPECT_EQ(FilesIn(host.TempFolder()), before);
}

TEST_F(ResampledCache, TheClipboardTakesTheRateOfTheTarget) {
    ChannelListSet& clipboard = Kernel().m_waveClipboard->m_WaveClipboard;
    clipboard.lists = MakeWavLists(1);
    // 4,410 frames are a tenth of a second and become exactly 4,800, with no rounding.
    source->GetChannelList(0).CopyRangeTo(0, 4'410, clipboard.lists[0].get());
    clipboard.llLength = 4'410;
    clipboard.format = MakeFloatFormat(1, kFrom);

    ChannelListSet out;
    ASSERT_EQ(Kernel().MatchWaveClipboardRate(&out, target.get(), true), S_OK);
    EXPECT_EQ(out.llLength, 4'800);
    ASSERT_EQ(out.lists.size(), 1u);
    EXPECT_EQ(out.lists[0]->GetTotal(), 4'800);
    // The middle of the result: 2,400 × 44,100 / 48,000 is 2,205.
    EXPECT_NEAR(out.lists[0]->GetSample(2'400), SlowRamp(2'205), 2e-5);
    EXPECT_EQ(out.format.Format.nSamplesPerSec, kTo);
    EXPECT_EQ(clipboard.lists[0]->GetTotal(), 4'410) << "the clipboard itself stays";

    // The source waveform has the clipboard's own rate, so there is nothing to convert and the
    // answer is S_FALSE, not an error.
    EXPECT_EQ(Kernel().MatchWaveClipboardRate(&out, source.get(), true), S_FALSE);
    EXPECT_EQ(Kernel().MatchWaveClipboardRate(nullptr, target.get(), true), E_INVALIDARG);
    // Without the flag the source is the channel cache, of which nothing was taken.
    EXPECT_EQ(Kernel().MatchWaveClipboardRate(&out, target.get(), false), E_INVALIDARG);
}

}  // namespace
}  // namespace brevasco::test
