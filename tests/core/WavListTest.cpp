/*
 * Checks editing, reading and peak search on lists of segments that share cache files. Most tests
 * build a list with StoredList, edit it and compare SamplesOf with a plain vector. The Smoothing
 * tests insert low samples among high ones and look at the fades at the joins; their FakeEngine
 * supplies the temporary folder and records the cache files made for the fades.
 */
#include <random>
#include <thread>

#include "platform/File.h"
#include "tests/core/StorageSupport.h"
#include "tests/support/FakeEngine.h"

namespace brevasco::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

using Peak = std::tuple<float, float, int64_t, int64_t>;

Peak PeakOf(const CVirtualWavList& list, int64_t first, int64_t last, float samplesPerPixel) {
    // The start values tell the outcomes apart: a refused call leaves all four alone, while an
    // empty range sets only the positions, to its first index.
    Peak peak{1.0f, -1.0f, -7, -7};
    auto& [min, max, minAt, maxAt] = peak;
    list.GetPeakWithPos(first, last, min, max, minAt, maxAt, samplesPerPixel);
    return peak;
}

TEST(WavList, RandomEditsMatchTheSameEditsOnPlainSamples) {
    Samples expected = Ramp(300);
    CVirtualWavList list = StoredList(expected);
    // The fixed seed makes a failure repeatable, so the edit number in the message leads back to
    // the same state.
    std::mt19937 random(1);
    const auto below = [&](size_t limit) { return static_cast<int64_t>(random() % limit); };
    for (int edit = 0; edit < 2000; ++edit) {
        const int64_t start = below(expected.size());
        // Gives 0 to 29 samples and never more than remain after start. The + 1 allows a range to
        // reach the end of the list.
        const int64_t length = below(std::min<size_t>(30, expected.size() - start + 1));
        const Samples range = Slice(expected, start, length);
        CVirtualWavList piece;
        // One edit in twenty inserts silence, nine insert a copied piece and ten remove a range.
        // Below 100 samples removals turn into insertions, so at least 71 samples remain and below
        // is never called with 0.
        const int64_t kind = below(20);
        if (kind == 0) {
            ASSERT_TRUE(list.InsertSilence(start, length / 8));
            expected.insert(expected.begin() + start, length / 8, 0.0f);
        } else if (kind < 10 || expected.size() < 100) {
            const int64_t position = below(expected.size() + 1);
            ASSERT_TRUE(list.CopyRangeTo(start, length, &piece));
            // The position may equal the length, which appends. Smoothing is off, as fades would
            // make the samples differ from the plain copy.
            ASSERT_TRUE(list.InsertList(position, piece, false));
            expected.insert(expected.begin() + position, range.begin(), range.end());
        } else {
            ASSERT_TRUE(list.RemoveRange(start, length, &piece));
            ASSERT_EQ(SamplesOf(piece), range);
            expected.erase(expected.begin() + start, expected.begin() + start + length);
        }
        ASSERT_EQ(SamplesOf(list), expected) << "edit " << edit;
    }
    // Just the first cache file and its peak file: the edits rearrange segments and write no
    // audio.
    EXPECT_EQ(FilesIn(TestPathW()).size(), 2u);
}

TEST(WavList, BadRangesChangeNothing) {
    CVirtualWavList list = StoredList(Ramp(100));
    CVirtualWavList other;
    // {101, 0} starts past the end although it is empty, and {INT64_MAX, 1} would overflow when
    // start and length are added.
    const std::pair<int64_t, int64_t> bad[] = {{-1, 5}, {10, -1}, {101, 0}, {INT64_MAX, 1}};
    for (const auto& [start, length] : bad) {
        EXPECT_FALSE(list.InsertSilence(start, length));
        EXPECT_FALSE(list.RemoveRange(start, length, &other));
        EXPECT_FALSE(list.CopyRangeTo(start, length, &other));
        // One sample is enough room, because a refused read must write nothing.
        float sample = 9;
        list.ReadSamples(start, length, &sample);
        EXPECT_EQ(sample, 9);
    }
    // The start is valid here, but adding this length to the total or the start would overflow.
    EXPECT_FALSE(list.InsertSilence(10, INT64_MAX));
    EXPECT_FALSE(list.RemoveRange(10, INT64_MAX));
    EXPECT_FALSE(list.RemoveRange(10, 91));
    EXPECT_FALSE(list.CopyRangeTo(0, 1, nullptr));
    EXPECT_EQ(SamplesOf(list), Ramp(100));
    EXPECT_EQ(list.GetSegmentCount(), 1u);
    EXPECT_EQ(other.GetSegmentCount(), 0u);

    // Unlike the calls above, a copy that starts inside the list and runs past its end reports
    // failure yet still delivers the 10 samples that exist.
    EXPECT_FALSE(list.CopyRangeTo(90, 11, &other));
    EXPECT_EQ(SamplesOf(other), Slice(Ramp(100), 90, 10));
}

TEST(WavList, ACacheFileLivesAsLongAsItsLastSegment) {
    auto list = std::make_unique<CVirtualWavList>(2, 4, StoredSegment(Ramp(10)));
    // A weak pointer watches the file without keeping it alive.
    const std::weak_ptr<CWavData> file = list->GetSegments()[0].GetOwner();
    CVirtualWavList copy = *list;
    list->ReleaseData();
    list.reset();
    EXPECT_EQ(SamplesOf(copy), Ramp(10));
    EXPECT_EQ(std::pair(copy.GetChannelIndex(), copy.GetChannelType()), std::pair(2u, 4u));
    copy.Clear();
    EXPECT_TRUE(file.expired());
    // Clear gives up the data but keeps the length, so the list now reads as silence.
    EXPECT_EQ(copy.GetTotal(), 10);
    EXPECT_EQ(copy.GetSample(5), 0);
}

TEST(WavList, DescribesItsSegments) {
    const CVirtualWavData segment = StoredSegment(Ramp(100));
    // Set on the shared owner, so each segment cut from this file reports the same source.
    segment.GetOwner()->SetReferSrc(L"take.wav");
    segment.GetOwner()->SetReferSrcChannelIndex(1);
    CVirtualWavList list(0, 1, segment);
    // Splits the 100 samples into 30 from the file, 5 of silence and 70 from file offset 30.
    list.InsertSilence(30, 5);
    std::vector<SegmentInfo> infos;
    ASSERT_TRUE(list.GetSegmentInfos(infos));
    ASSERT_EQ(infos.size(), 3u);
    const auto fields = [](const SegmentInfo& i) {
        return std::tuple(i.cachePath, i.offset, i.length, i.cacheFileSamples, i.fileBacked, i.hasReferSrc,
                          i.source.channelIndex);
    };
    EXPECT_EQ(fields(infos[1]), std::tuple(L"", 0, 5, 5, false, false, -1));
    EXPECT_EQ(fields(infos[2]), std::tuple(TestPathW("~RQ_00000.txt"), 30, 70, 100, true, true, 1));
    EXPECT_FALSE(CVirtualWavList().GetSegmentInfos(infos));
}

TEST(WavList, PeaksAreExactWhenZoomedInAndWholeGroupsWhenZoomedOut) {
    Samples samples(6000, 0.25f);
    // This peak lies in the part removed below, so it may only reappear where whole groups are
    // used.
    samples[260] = 0.9f;
    samples[3000] = samples[5500] = -0.5f;
    samples[4000] = samples[5600] = 0.75f;
    CVirtualWavList list = StoredList(samples);
    list.RemoveRange(0, 300);
    list.InsertSilence(0, 100);  // file sample i is now at i - 200

    // At 256 samples per pixel the samples themselves are searched, and the earliest of equal
    // values wins: 2800 rather than 5300. The length of 5800 is still accepted as the last index;
    // 5801 is refused below.
    EXPECT_EQ(PeakOf(list, 100, 5800, 256), Peak(-0.5f, 0.75f, 2800, 3800));
    // Above 256, stored peaks of 256 samples are used. List index 100 is file sample 300, whose
    // group starts at 256 and so brings back the removed 0.9 at 260. Positions are group starts:
    // sample 3000 is in group 11, which begins at 2816, or 2616 in the list.
    EXPECT_EQ(PeakOf(list, 100, 5799, 256.5f), Peak(-0.5f, 0.9f, 11 * 256 - 200, 256 - 200));
    EXPECT_EQ(PeakOf(list, 50, 200, 1), Peak(0.0f, 0.25f, 50, 100));
    EXPECT_EQ(PeakOf(list, 20, 10, 1), Peak(1.0f, -1.0f, 20, 20));
    EXPECT_EQ(PeakOf(list, 0, 5801, 1), Peak(1.0f, -1.0f, -7, -7));

    // A group takes 8 bytes, and 6000 samples need 24 groups. With too short a peak file the
    // samples are searched instead, so the removed 0.9 is not found even when zoomed out.
    WriteBytes(TestPathW("short.pk"), std::string(12, '\0'));
    list.GetSegments()[1].GetOwner()->AttachPeakFile(TestPathW("short.pk"));
    EXPECT_EQ(PeakOf(list, 100, 5799, 1000), Peak(-0.5f, 0.75f, 2800, 3800));
}

TEST(WavList, CanBeReadWhileAnotherThreadEdits) {
    // All samples are equal, so a read must give 0.5 whichever edits it falls between. Each round
    // adds 50 samples before it removes 50, so at least 1000 can be read at any moment.
    CVirtualWavList list = StoredList(Samples(1000, 0.5f));
    // Declared after the list, so the thread is joined before the list is destroyed.
    std::jthread editor([&] {
        for (int i = 0; i < 1000; ++i) {
            CVirtualWavList piece;
            list.CopyRangeTo(i % 900, 50, &piece);
            list.InsertList(i * 7 % 1000, piece);
            list.RemoveRange(i * 13 % 1000, 50);
        }
    });
    for (int i = 0; i < 500; ++i) {
        Samples read(1000);
        list.ReadSamples(0, 1000, read.data());
        ASSERT_EQ(read, Samples(1000, 0.5f));
    }
}

struct Smoothing : testing::Test {
    /// Inserts some of the low half into a list of 1,000 high and then 1,000 low samples.
    static Samples InsertLow(int64_t position, int64_t length, int failingWrite = 0) {
        Samples step(2000, -0.5f);
        std::fill_n(step.begin(), 1000, 0.5f);
        CVirtualWavList list = StoredList(step);
        CVirtualWavList piece;
        list.CopyRangeTo(1000, length, &piece);
        // Set up after the list's own files are written, so that the count covers only the writes
        // made for the fades.
        std::optional<ScopedWriteFault> fault;
        if (failingWrite > 0)
            fault.emplace(failingWrite);
        // Expected to succeed even when a write fails; the fades are then left out.
        EXPECT_TRUE(list.InsertList(position, piece, true));
        EXPECT_EQ(list.GetTotal(), 2000 + length);
        return SamplesOf(list);
    }

    FakeEngine engine;
};

TEST_F(Smoothing, FadesBothEndsOfAnInsertion) {
    const Samples samples = InsertLow(500, 400);
    // The insertion fills 500 to 899. The first 100 samples go from 0.5 to -0.5 in steps of 0.01,
    // giving 0 at 550 and -0.49 at 599, and the last 100 climb back the same way.
    const std::pair<int, float> expected[] = {{500, 0.5f}, {550, 0},     {599, -0.49f},
                                              {850, 0},    {899, 0.49f}, {900, 0.5f}};
    for (const auto& [position, value] : expected)
        EXPECT_NEAR(samples[position], value, 1e-6) << position;
    // The second fade starts at 800 with -0.5, so the flat part counts 201 samples instead of 200.
    EXPECT_EQ(Slice(samples, 600, 201), Samples(201, -0.5f));
    ASSERT_THAT(FilesIn(engine.tempFolder), ElementsAre("~RQ_EFFECT_00001.txt", "~RQ_EFFECT_00001.txt.pk",
                                                        "~RQ_EFFECT_00011.txt", "~RQ_EFFECT_00011.txt.pk"));
    ASSERT_EQ(engine.cacheFiles.size(), 2u);
    for (const std::wstring& path : engine.cacheFiles) {
        // A fade has 100 float samples, which make 400 bytes and a single peak group.
        EXPECT_EQ(ReadBytes(path).size(), 400u);
        EXPECT_EQ(ReadBytes(path + L".pk").size(), 8u);
    }
}

TEST_F(Smoothing, CanBeSwitchedOff) {
    const ScopedEnvironment off("BREVASCO_EnableContiSample", "0");
    EXPECT_EQ(Slice(InsertLow(500, 400), 500, 400), Samples(400, -0.5f));
    EXPECT_THAT(FilesIn(engine.tempFolder), IsEmpty());
}

TEST_F(Smoothing, SkipsASideThatHasNoRoom) {
    // Position, length and number of fades. For 400 samples a side needs 100 before it or more
    // than 100 after it: 99 loses one fade and 100 has both, while 1899 leaves 101 and has both
    // and 1900 loses one. A shorter insertion needs less room, so 150 samples at 75 get both. At
    // 0, 1999 and 2000 there are none.
    const std::tuple<int64_t, int64_t, size_t> cases[] = {{0, 400, 0},    {99, 400, 1},   {100, 400, 2},
                                                          {75, 150, 2},   {1899, 400, 2}, {1900, 400, 1},
                                                          {1999, 400, 0}, {2000, 400, 0}, {500, 1, 0}};
    for (const auto& [position, length, fades] : cases) {
        engine.cacheFiles.clear();
        InsertLow(position, length);
        EXPECT_EQ(engine.cacheFiles.size(), fades) << length << " at " << position;
    }
}

TEST_F(Smoothing, OnAFullDiskTheInsertionGoesInAsItIs) {
    // When the first write fails, the inserted samples stay unfaded and no partial file is left
    // behind.
    EXPECT_EQ(Slice(InsertLow(500, 400, 1), 500, 400), Samples(400, -0.5f));
    EXPECT_THAT(FilesIn(engine.tempFolder), IsEmpty());
    // The second write belongs to the peak file. The value 0.5 is the start of the fade; without
    // it the sample would be -0.5.
    EXPECT_EQ(InsertLow(500, 400, 2)[500], 0.5f) << "a fade does without its peak file";
}

}  // namespace
}  // namespace brevasco::test
