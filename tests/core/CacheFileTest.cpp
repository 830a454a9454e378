/*
 * Checks how cache files are read, mapped, recorded and written, together with the peak files
 * beside them. A limited number of small files is held in memory and further ones are mapped, so
 * many tests first take up the places with FillMemoryPlaces to force the mapped path. Reads
 * outside the data must give silence, and failed writes must leave no file behind. Some tests
 * lower the descriptor limit of the process, which shows that files do not each keep one open.
 */
#include <sys/resource.h>

#include <filesystem>

#include "platform/File.h"
#include "platform/FileSystem.h"
#include "tests/core/StorageSupport.h"
#include "tests/support/FakeEngine.h"

namespace brevasco::test {
namespace {

using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

// Lowers the descriptor limit for its own lifetime. The limit holds for the whole process, so the
// destructor puts the earlier one back for later tests.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &m_previous);
        // The hard limit stays as it was, because an ordinary process could not raise it again
        // afterwards.
        const rlimit lowered{limit, m_previous.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_previous); }

private:
    rlimit m_previous{};
};

/// While the result lives, every further cache file is mapped.
std::vector<std::shared_ptr<CWavData>> FillMemoryPlaces(int places = CWavData::kMaxInMemoryFiles) {
    WriteFloats(TestPathW("filler"), {0.0f});
    std::vector<std::shared_ptr<CWavData>> files;
    for (int i = 0; i < places; ++i)
        files.push_back(std::make_shared<CWavData>(TestPathW("filler"), 1, 1));
    return files;
}

// The buffer starts at 9, so silence in the result must have been written by ReadSamples and not
// merely left there.
Samples Read(CWavData& file, int64_t start, int64_t count) {
    Samples samples(count, 9.0f);
    file.ReadSamples(start, count, samples.data());
    return samples;
}

// Sets up a list of length 0 on a file that may still be empty, as at the start of a recording;
// UpdateLength makes it grow. Detach hands the descriptor on, so it stays open when `file` goes
// out of scope.
CVirtualWavList RecordingOn(const std::wstring& path) {
    File file;
    EXPECT_EQ(file.Open(path, File::Mode::Read), S_OK);
    auto data = std::make_shared<CWavData>(path, file.Detach(), 0, 1, true);
    data->AttachPeakFile(GetPeakFileName(path));
    return {0, 1, {0, 0, data, 1}};
}

TEST(CacheFile, OnlyTwentyOneSmallFilesAreHeldInMemory) {
    const std::wstring path = TestPathW("a");
    WriteBytes(path, "");
    // The limit is 20'491'520 bytes, or 5'122'880 floats; this is one float more. Resizing makes
    // the file that long without writing its content.
    std::filesystem::resize_file(TestPath("a"), 20'491'524);
    EXPECT_FALSE(CWavData(path, 1, 1).IsInMemory());
    std::filesystem::resize_file(TestPath("a"), 20'491'520);
    // Twenty places and `last` make 21, so the next file is mapped until pop_back gives a place
    // back.
    auto others = FillMemoryPlaces(20);
    const CWavData last(path, 5'122'880, 1);
    EXPECT_TRUE(last.IsInMemory());
    EXPECT_FALSE(CWavData(path, 1, 1).IsInMemory());
    others.pop_back();
    EXPECT_TRUE(CWavData(TestPathW("filler"), 1, 1).IsInMemory());
}

TEST(CacheFile, RefusesAMissingOrMismatchedFileAndLeavesItAlone) {
    WriteFloats(TestPathW("a"), Ramp(10));
    WriteBytes(TestPathW("torn"), "123456");
    std::shared_ptr<CWavData> data;
    EXPECT_EQ(CWavData::Open(TestPathW("a"), 9, 1, data), E_FAIL);
    // The file holds 10 samples, so a stated length of 9 or 11 is refused alike. The torn file has
    // 6 bytes, which is no whole number of floats.
    EXPECT_EQ(CWavData::Open(TestPathW("a"), 11, 1, data), E_FAIL);
    EXPECT_EQ(CWavData::Open(TestPathW("a"), 10, 0, data), E_FAIL);
    EXPECT_EQ(CWavData::Open(TestPathW("torn"), 1, 1, data), E_FAIL);
    EXPECT_EQ(CWavData::Open(TestPathW("none"), 0, 1, data), E_FILE_NOT_FOUND);
    EXPECT_THROW(CWavData(TestPathW("a"), -1, 0, 1, false), HRESULT);
    // With no place in memory the file would be mapped, and a missing one still has to fail at
    // Open rather than at the first read.
    const auto others = FillMemoryPlaces();
    EXPECT_EQ(CWavData::Open(TestPathW("none"), 10, 1, data), E_FILE_NOT_FOUND);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(ReadFloats(TestPathW("a")), Ramp(10));
}

TEST(CacheFile, WhatLiesOutsideTheFileIsSilence) {
    WriteFloats(TestPathW("a"), {1, 2, 3});
    WriteBytes(TestPathW("empty"), "");
    for (const bool mapped : {false, true}) {
        const auto others = FillMemoryPlaces(mapped ? CWavData::kMaxInMemoryFiles : 0);
        // The mapped case claims 100'000 samples for a file of 3, so position 50'000 lies within
        // the stated length but beyond the file.
        CWavData file(TestPathW("a"), mapped ? 100'000 : 3, 1);
        ASSERT_EQ(file.IsInMemory(), !mapped);
        EXPECT_THAT(Read(file, -2, 7), ElementsAre(0, 0, 1, 2, 3, 0, 0));
        // The large starts test for overflow: 1 << 62 times 4 bytes wraps to 0 in 64 bits and
        // would read the first sample, and INT64_MAX plus the count exceeds the range.
        for (const int64_t start : {int64_t{3}, int64_t{50'000}, int64_t{1} << 62, INT64_MAX, INT64_MIN}) {
            EXPECT_THAT(Read(file, start, 4), Each(0));
            EXPECT_EQ(file.GetSample(start), 0);
        }
        EXPECT_EQ(file.GetSample(2), 3);
        CWavData empty(TestPathW("empty"), 0, 1);
        EXPECT_THAT(Read(empty, 0, 2), Each(0));
    }
}

TEST(CacheFile, AFileThatShrinksOrVanishesBeforeItIsMappedReadsAsSilence) {
    const auto others = FillMemoryPlaces();
    WriteFloats(TestPathW("a"), Samples(10'000, 1));
    // Both objects exist before the file changes and neither has been read, so the mapping happens
    // at the first read and meets the changed file.
    CWavData shrunk(TestPathW("a"), 10'000, 1);
    CWavData vanished(TestPathW("a"), 10'000, 1);
    // Six bytes hold one float and half of another; the half must read as silence.
    std::filesystem::resize_file(TestPath("a"), 6);
    EXPECT_THAT(Read(shrunk, 0, 3), ElementsAre(1, 0, 0));
    EXPECT_EQ(shrunk.GetSample(9'000), 0);
    RemoveFile(TestPathW("a"));
    EXPECT_THAT(Read(vanished, 0, 3), Each(0));
}

TEST(CacheFile, ALongFileIsReadAcrossWindowsAndEditedWithFewDescriptors) {
    const Samples ramp = Ramp(6'000'000);
    CVirtualWavList list = StoredList(ramp);
    ASSERT_FALSE(list.GetSegments()[0].GetOwner()->IsInMemory());

    Samples read(2'000'000);
    // Starting at 4 shows that the byte count is added to and not replaced: 2'000'000 samples of 4
    // bytes make it 8'000'004.
    uint64_t bytes = 4;
    list.ReadSamples(1'000'000, 2'000'000, read.data(), &bytes);
    EXPECT_TRUE(read == Slice(ramp, 1'000'000, 2'000'000));
    EXPECT_EQ(bytes, 8'000'004u);
    read.assign(1000, 9);
    // The range ends one sample past the list, so nothing is read or counted; the buffer keeps its
    // 9s.
    list.ReadSamples(5'999'001, 1000, read.data(), &bytes);
    EXPECT_THAT(read, Each(9));
    EXPECT_EQ(bytes, 8'000'004u);
    list.ReadSamples(5'999'000, 1000, read.data());
    EXPECT_EQ(read, Slice(ramp, 5'999'000, 1000));

    FakeEngine engine;
    // The 100 inserts below leave 200 cache files, far more than 64 descriptors could serve if
    // each file kept one.
    const DescriptorLimit limit(64);
    for (int64_t position = 10'000; position <= 1'000'000; position += 10'000) {
        CVirtualWavList copy;
        ASSERT_TRUE(list.CopyRangeTo(0, 400, &copy));
        const float before = list.GetSample(position);
        // A position that held silence could not tell a correct edit from a failed read.
        ASSERT_NE(before, 0);
        ASSERT_TRUE(list.InsertList(position, copy, true));
        EXPECT_EQ(list.GetSample(position), before);
    }
    EXPECT_EQ(list.GetTotal(), 6'040'000);
    EXPECT_EQ(engine.cacheFiles.size(), 200u);
}

TEST(CacheFile, TwoThousandFilesNeedNoDescriptorEach) {
    const DescriptorLimit limit(1024);
    const Samples ramp = Ramp(2000);
    CVirtualWavList list;
    for (int i = 0; i < 2000; ++i) {
        CacheFileWriter out(TestPathW(std::to_string(i)));
        out.Write(&ramp[i], 1);
        CVirtualWavData segment;
        ASSERT_EQ(out.Finish(0, segment), S_OK);
        out.Commit();
        list.InsertSegment(i, segment);
    }
    EXPECT_EQ(SamplesOf(list), ramp);
    float min = 1, max = -1;
    // The peak has to take in files from the whole list, since the highest value of the ramp lies
    // in the last one.
    list.GetPeak(0, 1999, min, max, 1000);
    EXPECT_EQ(max, ramp.back());
}

TEST(CacheFile, ARecordingGrowsFromAnEmptyFileAndEndsAtItsTotal) {
    const Samples ramp = Ramp(1000);
    // The final total is less than, equal to and more than the 1000 samples written: the list is
    // cut, kept or filled up with silence.
    for (const int64_t total : {900, 1000, 1200}) {
        SCOPED_TRACE(total);
        CacheFileWriter out(TestPathW(), 0);
        CVirtualWavList list = RecordingOn(out.GetPath());
        out.Write(ramp.data(), 600);
        ASSERT_TRUE(list.UpdateLength(600, false));
        EXPECT_EQ(SamplesOf(list), Slice(ramp, 0, 600));
        float min = 1, max = -1;
        list.GetPeak(0, 10, min, max, 1000);
        // The range asked for is 0 to 10, but the peak file knows whole groups of 256 samples, so
        // the answer is the maximum of the first group.
        EXPECT_EQ(max, ramp[255]) << "the peak file, empty at first, answers now";

        out.Write(&ramp[600], 400);
        ASSERT_EQ(out.Close(), S_OK);
        ASSERT_TRUE(list.UpdateLength(total, true));
        Samples expected = ramp;
        expected.resize(total);
        EXPECT_EQ(SamplesOf(list), expected);
        // With its silent tail, the list is no longer a recording.
        for (int i = 0; i < 2 * CWavData::kMaxInMemoryFiles; ++i)
            ASSERT_EQ(list.UpdateLength(total, true), total <= 1000);
        // The 42 repeated updates must not use up a memory place each, or the file would have been
        // mapped by now.
        EXPECT_TRUE(list.GetSegments()[0].GetOwner()->IsInMemory());
    }
}

TEST(CacheFile, ARecordingStaysReadableWhenItCannotBeReopenedByPath) {
    WriteFloats(TestPathW("a"), Ramp(10));
    const auto file = RecordingOn(TestPathW("a")).GetSegments()[0].GetOwner();
    // The open descriptor still reaches the data after the path is gone, so a failed Reopen must
    // leave the earlier source in use.
    RemoveFile(TestPathW("a"));
    EXPECT_FALSE(file->Reopen(10, true));
    EXPECT_EQ(Read(*file, 0, 10), Ramp(10));
}

TEST(PeakFile, HoldsOneRecordPerGroupHoweverTheSamplesArrive) {
    const Samples ramp = Ramp(600);
    // Each feed adds up to 600 samples, with pieces that end before, on and across the group
    // borders at 256 and 512, and one that is empty.
    const std::vector<std::vector<size_t>> feeds = {{600}, {100, 200, 300}, {255, 1, 0, 256, 88}, {1, 599}};
    for (const auto& feed : feeds) {
        {
            CPeakFile peaks(TestPathW("p"), CPeakFile::kWrite);
            const float* next = ramp.data();
            for (const size_t count : feed)
                ASSERT_TRUE(peaks.AddData(std::exchange(next, next + count), count));
            PeakValue peak;
            EXPECT_FALSE(peaks.GetPeak(0, 0, peak));
        }
        // The peak file has to be closed first, as the last group has 88 samples and is still
        // waiting for more until then. The ramp rises, so each record is the first and last sample
        // of its group.
        EXPECT_THAT(ReadFloats(TestPathW("p")),
                    ElementsAre(ramp[0], ramp[255], ramp[256], ramp[511], ramp[512], ramp[599]));
    }
}

TEST(PeakFile, AnswersAcrossWindowsButNotBeyondItsLastWholeRecord) {
    constexpr int64_t kEdge = 1'048'576;  // the first record of the second window
    // A record is two floats, minimum and maximum. The one extra float is half a record, which
    // must not be answered.
    Samples records(2 * (kEdge + 2) + 1);
    records[2 * (kEdge - 1)] = -0.5f;
    records[2 * (kEdge + 1) + 1] = 0.25f;
    WriteFloats(TestPathW("p"), records);
    CPeakFile peaks(TestPathW("p"), CPeakFile::kRead);
    PeakValue peak;
    int64_t minAt = 0, maxAt = 0;
    // The range crosses the window border, with the minimum in the last record before it and the
    // maximum behind it. Positions come back as the first sample of the group, record times 256.
    ASSERT_TRUE(peaks.GetPeakWithPos((kEdge - 2) * 256, (kEdge + 1) * 256, peak, minAt, maxAt));
    EXPECT_EQ(std::tuple(peak.min, peak.max, minAt, maxAt),
              std::tuple(-0.5f, 0.25f, (kEdge - 1) * 256, (kEdge + 1) * 256));
    EXPECT_FALSE(peaks.GetPeak(0, (kEdge + 2) * 256, peak));
    EXPECT_FALSE(peaks.GetPeak(-1, 0, peak));

    WriteBytes(TestPathW("empty"), "");
    EXPECT_FALSE(peaks.Init(TestPathW("empty"), CPeakFile::kRead));
    EXPECT_FALSE(peaks.Init(TestPathW("none"), CPeakFile::kRead));
    // This position was readable before, so a failed Init must also let go of the earlier file.
    EXPECT_FALSE(peaks.GetPeak(0, 0, peak));
}

TEST(CacheFileWriter, AnyFailedWriteIsReportedAndLeavesNoFile) {
    const Samples left = Ramp(300), right = Ramp(300, -1);
    const float* planes[] = {left.data(), right.data()};
    // Lets the first write fail, then the second and so on, until a round has fewer writes than
    // `nth` and passes. The next round begins by checking that the failed one left no file.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(nth);
        ASSERT_THAT(FilesIn(TestPathW()), IsEmpty());
        const ScopedWriteFault fault(nth, E_OUTOFMEMORY, ScopedWriteFault::Span::Once);
        ChannelCacheWriter out(TestPathW(), 2);
        out.Write(planes, 300);
        // Only the second channel gets the silence, so the two files differ in length: 300 and
        // 70'300 samples.
        out[1].WriteSilence(70'000);
        std::vector<CVirtualWavData> segments;
        const HRESULT finished = out.Finish(segments);
        ASSERT_EQ(finished, fault.Happened() ? E_OUTOFMEMORY : S_OK);
        if (fault.Happened())
            continue;
        out.Commit();
        Samples padded = right;
        padded.resize(70'300);
        EXPECT_EQ(SamplesOf({0, 1, segments[0]}), left);
        EXPECT_EQ(SamplesOf({1, 2, segments[1]}), padded);
        break;
    }
    EXPECT_THAT(FilesIn(TestPathW()),
                ElementsAre("~RQ_00000.txt", "~RQ_00000.txt.pk", "~RQ_00001.txt", "~RQ_00001.txt.pk"));
    EXPECT_EQ(CacheFileWriter(TestPathW("none/"), 0).GetStatus(), E_INVALIDARG);
}

TEST(CacheFileWriter, TakesTheNextNameWhenOnlyItsPeakFileIsThere) {
    // Left behind for other samples, the peak file would show the wrong waveform if it were taken as the new one's.
    const Samples ramp = Ramp(600);
    for (const auto peaks : {CacheFileWriter::Peaks::Required, CacheFileWriter::Peaks::Optional}) {
        const bool required = peaks == CacheFileWriter::Peaks::Required;
        SCOPED_TRACE(required ? "required" : "optional");
        const std::wstring folder = MakeTestFolder(required ? "required" : "optional");
        WriteFloats(folder + L"~RQ_00000.txt.pk", {-1.0f, 1.0f});
        CacheFileWriter out(folder, 0, CacheFileKind::Plain, peaks);
        ASSERT_EQ(out.Write(ramp.data(), std::ssize(ramp)), S_OK);
        CVirtualWavData segment;
        ASSERT_EQ(out.Finish(0, segment), S_OK);
        out.Commit();

        // The last digit tells the channels apart, as with 00000 and 00001 above, so the next name
        // for channel 0 is 00010.
        EXPECT_EQ(out.GetPath(), folder + L"~RQ_00010.txt");
        EXPECT_THAT(FilesIn(folder), ElementsAre("~RQ_00000.txt.pk", "~RQ_00010.txt", "~RQ_00010.txt.pk"));
        EXPECT_THAT(ReadFloats(folder + L"~RQ_00000.txt.pk"), ElementsAre(-1.0f, 1.0f));
        EXPECT_THAT(ReadFloats(folder + L"~RQ_00010.txt.pk"),
                    ElementsAre(ramp[0], ramp[255], ramp[256], ramp[511], ramp[512], ramp[599]));
        EXPECT_EQ(SamplesOf({0, 1, segment}), ramp);
    }
}

TEST(CacheFileWriter, NeverWritesThroughALinkOrIntoAMappedFile) {
    WriteBytes(TestPathW("victim"), "keep");
    // The first link blocks the first name by its sample file and the second blocks the next name
    // by its peak file. Opening either for writing would follow the link and change the victim.
    RunTool("ln -s victim '~RQ_00000.txt' && ln -s victim '~RQ_00010.txt.pk'");
    const auto others = FillMemoryPlaces();
    const CVirtualWavList list = StoredList(Ramp(5000));
    EXPECT_EQ(ReadBytes(TestPathW("victim")), "keep");

    ASSERT_EQ(SamplesOf(list), Ramp(5000));
    // A new writer on the path of a mapped file must not cut or overwrite that file in place,
    // since the list still reads its samples from it.
    CacheFileWriter again(list.GetSegments()[0].GetOwner()->GetPath());
    EXPECT_EQ(again.WriteSilence(1), S_OK);
    EXPECT_EQ(SamplesOf(list), Ramp(5000));
}

}  // namespace
}  // namespace brevasco::test
