/*
 * Exercises CExportFileCollector, which gives each exported media file a name in the destination
 * folder, copies it there in blocks, names pack files and can delete what it created. The fixture
 * provides two source folders and a destination; the tests plant files of known bytes, register
 * them as sources, ask for their targets and then copy. Registration comes first, because only a
 * registered source has a target or counts in the totals. Progress is half packing and half
 * copying, so a copy with nothing to pack starts from 0.5.
 */
#include "project/ExportFileCollector.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/File.h"
#include "tests/support/TestFolder.h"

namespace brevasco {
namespace {

using test::FilesIn;
using test::MakeTestFolder;
using test::Narrow;
using test::ReadBytes;
using test::WriteBytes;

// Must equal the block size of the collector's copy loop: the expected progress calls and failing
// writes below are counted in it.
constexpr size_t kBlock = size_t{1} << 20;

/// Bytes that differ from file to file, so that a copy of the wrong one shows.
std::string Bytes(size_t size, char seed) {
    std::string bytes(size, '\0');
    // The sums wrap modulo 256. Two seeds differ by a constant, so their files differ at each
    // index. The term i * 7 alone would look the same in each 1 MiB block; i / 251 shifts the
    // pattern by 81 or 82 from one block to the next, so swapped or repeated blocks show too.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

/// Counts the progress calls and what the progress was at each.
struct ProgressLog {
    CExportFileCollector* collector = nullptr;
    std::vector<double> seen;
    size_t cancelAt = 0;  // cancels at this call, from 1; 0 never

    // The log comes back through context. UpdateProgress and SetCancel are called from inside the
    // running copy, so both have to work during the callback.
    static bool Notify(uint32_t kind, void* unused, void* context) {
        auto& log = *static_cast<ProgressLog*>(context);
        EXPECT_EQ(kind, 0u);
        EXPECT_EQ(unused, nullptr);
        log.seen.push_back(log.collector->UpdateProgress());
        // The call has just been pushed, so the size is its number from 1 and can't match a
        // cancelAt of 0. The cancel goes through the collector; the return value stays true.
        if (log.seen.size() == log.cancelAt)
            log.collector->SetCancel(true);
        return true;
    }
};

TEST(ExportFileCollector, ProgressIsHalfPackedAndHalfCopied) {
    CExportFileCollector collector;
    // Nothing to pack and nothing to copy counts as finished, not as a division by zero.
    EXPECT_EQ(collector.UpdateProgress(), 1.0);
    collector.SetTotalSamples(400);
    struct Step {
        int64_t samples;
        uint32_t mode;
        double progress;
    };
    // Mode 0 sets the count, 1 adds, 2 subtracts and 3 changes nothing: of 400 samples the count
    // goes 100, 200, 150, 150. The last step sets 1000, which is held at the total, giving 1.0 and
    // not 1.75. The fractions are exact in binary, so EXPECT_EQ will do.
    const Step steps[] = {
        {100, 0, 0.5 * 0.25 + 0.5},
        {100, 1, 0.5 * 0.5 + 0.5},
        {50, 2, 0.5 * 0.375 + 0.5},
        {999, 3, 0.5 * 0.375 + 0.5},
        {1000, 0, 1.0},
    };
    for (const Step& step : steps) {
        collector.SetPackedSamples(step.samples, step.mode);
        EXPECT_EQ(collector.UpdateProgress(), step.progress) << step.mode;
        EXPECT_EQ(collector.GetProgress(), step.progress);
    }
    // Reset zeroes the stored value that GetProgress returns; the next UpdateProgress works it out
    // anew.
    collector.Reset();
    EXPECT_EQ(collector.GetProgress(), 0.0);
    EXPECT_EQ(collector.UpdateProgress(), 1.0);
}

class ExportFolder : public testing::Test {
protected:
    void SetUp() override {
        a = MakeTestFolder("a");
        b = MakeTestFolder("b");
        out = MakeTestFolder("out");
        // The separator at the end is cut off, yet targets are expected as out plus a name, so the
        // collector has to add it.
        collector.SetDestFolder(out.substr(0, out.size() - 1));
    }

    std::wstring Plant(const std::wstring& folder, const char* name, const std::string& bytes) {
        const std::wstring path = folder + test::Wide(name);
        WriteBytes(path, bytes);
        return path;
    }

    std::wstring Target(const std::wstring& source) {
        std::wstring target;
        EXPECT_TRUE(collector.GetSourceTarget(source, target));
        return target;
    }

    std::wstring a, b, out;
    CExportFileCollector collector;
};

// A free name is taken as it is, an existing file of equal bytes is reused, and any other clash
// gets the first free suffix from _0. A source that already lies in the destination is its own
// target.
TEST_F(ExportFolder, TargetsAvoidClashesAndReuseOnlyTrueCopies) {
    const std::string same = Bytes(1000, 1);
    const std::wstring sameSource = Plant(a, "same.wav", same);
    Plant(out, "same.wav", same);
    const std::wstring diffSource = Plant(a, "diff.wav", Bytes(1000, 2));
    Plant(out, "diff.wav", Bytes(1000, 3));  // equal size, other bytes
    Plant(out, "diff_0.wav", Bytes(1000, 2));
    const std::wstring takeA = Plant(a, "take.wav", Bytes(300, 4));
    const std::wstring takeB = Plant(b, "take.wav", Bytes(500, 5));
    const std::wstring inside = Plant(out, "inside.wav", Bytes(70, 6));
    const std::wstring linked = Plant(a, "linked.wav", Bytes(20, 7));
    // Read through the link, the bytes are equal. Reusing it would leave the export depending on
    // the original file, so the name counts as taken.
    std::filesystem::create_symlink(Narrow(linked), Narrow(out + L"linked.wav"));

    for (const std::wstring& source : {sameSource, diffSource, takeA, takeB, inside, linked})
        ASSERT_TRUE(collector.AddSourceFile(source)) << Narrow(source);
    EXPECT_EQ(Target(sameSource), out + L"same.wav");
    EXPECT_EQ(Target(diffSource), out + L"diff_1.wav");  // "diff_0.wav" is taken although it is the same bytes
    EXPECT_EQ(Target(takeA), out + L"take.wav");
    EXPECT_EQ(Target(takeB), out + L"take_0.wav");
    EXPECT_EQ(Target(inside), inside);
    EXPECT_EQ(Target(linked), out + L"linked_0.wav");
    EXPECT_EQ(collector.GetSourceBytes(), 1000u + 1000 + 300 + 500 + 70 + 20);

    // Only the copies count: 1000 + 300 + 500 + 20 bytes, of which none is copied yet.
    collector.SetTotalSamples(1);
    collector.SetPackedSamples(1, 0);
    ASSERT_EQ(collector.CopySourceFile(takeA, Target(takeA)), S_OK);
    // About 0.582. The quotient is not exact in binary, hence the tolerant comparison.
    EXPECT_DOUBLE_EQ(collector.UpdateProgress(), 0.5 + 0.5 * 300.0 / 1820.0);

    // Refused: registered already, missing, a folder. The totals stay.
    EXPECT_FALSE(collector.AddSourceFile(takeB));
    EXPECT_FALSE(collector.AddSourceFile(a + L"missing.wav"));
    EXPECT_FALSE(collector.AddSourceFile(b.substr(0, b.size() - 1)));
    EXPECT_EQ(collector.GetSourceBytes(), 2890u);
    EXPECT_DOUBLE_EQ(collector.UpdateProgress(), 0.5 + 0.5 * 300.0 / 1820.0);
    // Filled beforehand, so that the failed lookup is seen to empty it.
    std::wstring none = L"x";
    EXPECT_FALSE(collector.GetSourceTarget(a + L"missing.wav", none));
    EXPECT_EQ(none, L"");

    // Listed in the order of the sources' paths: a/diff, a/linked, a/same, a/take, b/take, out/inside.
    EXPECT_EQ(collector.GetSourceFileList(),
              (std::vector<std::wstring>{out + L"diff_1.wav", out + L"linked_0.wav", out + L"same.wav",
                                         out + L"take.wav", out + L"take_0.wav", inside}));
}

// Without a destination, targets are bare names checked only against each other. Both files hold
// equal bytes, yet the second still gets _0: equal contents matter only for a file already in the
// destination.
TEST_F(ExportFolder, WithoutADestinationNoFolderIsLookedAt) {
    CExportFileCollector evaluation;
    const std::wstring takeA = Plant(a, "take.wav", Bytes(10, 1));
    const std::wstring takeB = Plant(b, "take.wav", Bytes(10, 1));
    ASSERT_TRUE(evaluation.AddSourceFile(takeA));
    ASSERT_TRUE(evaluation.AddSourceFile(takeB));
    EXPECT_EQ(evaluation.GetSourceFileList(), (std::vector<std::wstring>{L"take.wav", L"take_0.wav"}));
    EXPECT_EQ(evaluation.GetSourceBytes(), 20u);
}

// Two and a half blocks make three calls, so the short last block is seen to be reported as well.
TEST_F(ExportFolder, CopiesReportEachBlockAndCountTheFileOnce) {
    const size_t size = 2 * kBlock + kBlock / 2;
    const std::string bytes = Bytes(size, 9);
    const std::wstring source = Plant(a, "long.wav", bytes);
    const std::wstring empty = Plant(a, "empty.wav", "");
    ASSERT_TRUE(collector.AddSourceFile(source));
    ASSERT_TRUE(collector.AddSourceFile(empty));
    ProgressLog log{&collector};
    collector.SetProgressCallback(&ProgressLog::Notify, &log);

    ASSERT_EQ(collector.CopySourceFile(source, Target(source)), S_OK);
    // An empty file still gets its target, but makes no progress call: the log holds only the long
    // file's three.
    ASSERT_EQ(collector.CopySourceFile(empty, Target(empty)), S_OK);
    EXPECT_EQ(ReadBytes(out + L"long.wav"), bytes);
    EXPECT_EQ(ReadBytes(out + L"empty.wav"), "");
    // Nothing to pack gives the first half; the copy part is the bytes so far over all.
    const double whole = static_cast<double>(size);
    EXPECT_EQ(log.seen, (std::vector<double>{0.5 + 0.5 * kBlock / whole, 0.5 + 0.5 * 2 * kBlock / whole, 1.0}));
    EXPECT_EQ(collector.UpdateProgress(), 1.0);

    // Copying onto a file that is there already fails and leaves it alone.
    WriteBytes(out + L"other.wav", "keep");
    EXPECT_EQ(collector.CopySourceFile(source, out + L"other.wav"), E_FILE_EXISTS);
    EXPECT_EQ(ReadBytes(out + L"other.wav"), "keep");
    EXPECT_TRUE(FAILED(collector.CopySourceFile(a + L"missing.wav", out + L"missing.wav")));
    EXPECT_EQ(FilesIn(out), (std::vector<std::string>{"empty.wav", "long.wav", "other.wav"}));
}

// The file takes three writes, and each fails in turn. Afterwards the target must be gone and its
// bytes taken off the progress, or the next try would count them twice and be refused because its
// own remains exist.
TEST_F(ExportFolder, AFailedOrCancelledCopyLeavesNoPartOfItsTarget) {
    const size_t size = 3 * kBlock;
    const std::wstring source = Plant(a, "long.wav", Bytes(size, 3));
    ASSERT_TRUE(collector.AddSourceFile(source));
    const std::wstring target = Target(source);
    ProgressLog log{&collector};
    collector.SetProgressCallback(&ProgressLog::Notify, &log);

    for (const int64_t nth : {1, 2, 3}) {
        SCOPED_TRACE(nth);
        ScopedWriteFault fault(nth);
        EXPECT_EQ(collector.CopySourceFile(source, target), E_OUTOFMEMORY);
        EXPECT_FALSE(std::filesystem::exists(Narrow(target)));
        EXPECT_EQ(collector.UpdateProgress(), 0.5);
    }
    // A failed block is not reported, so the three rounds give 0, 1 and 2 calls.
    EXPECT_EQ(log.seen.size(), 0u + 1 + 2);

    // cancelAt is compared with the size of seen, so the three earlier calls have to go first.
    log.seen.clear();
    log.cancelAt = 2;
    EXPECT_EQ(collector.CopySourceFile(source, target), E_ABORT);
    EXPECT_FALSE(std::filesystem::exists(Narrow(target)));
    EXPECT_EQ(log.seen, (std::vector<double>{0.5 + 0.5 / 3, 0.5 + 0.5 * 2 / 3}));
    EXPECT_EQ(collector.UpdateProgress(), 0.5);

    // Nothing was recorded, so the clean-up has nothing to delete.
    collector.DeleteCreatedFiles();
    EXPECT_EQ(FilesIn(a), std::vector<std::string>{"long.wav"});
    collector.SetCancel(false);
    EXPECT_EQ(collector.CopySourceFile(source, target), S_OK);
    EXPECT_EQ(collector.UpdateProgress(), 1.0);
}

// A pack name must not exist on disk, not be recorded for another cache file, and not clash
// through its peak file, which is the name plus .pk. Suffixes start at _1 here, not at _0 as for
// copied sources.
TEST_F(ExportFolder, PackNamesAreNeverHandedOutTwice) {
    const std::wstring pack = MakeTestFolder("out/Temp_20260101000000");
    collector.SetPackFolder(pack.substr(0, pack.size() - 1));
    EXPECT_EQ(collector.GetPackFolder(), pack);
    const std::wstring cacheA = Plant(a, "~RQ_00001.txt", "aaaa");
    const std::wstring cacheB = Plant(b, "~RQ_00001.txt", "bbbb");
    const std::wstring cacheC = Plant(b, "~RQ_00002.txt", "cccc");
    Plant(pack, "~RQ_00002.txt", "planted");

    std::wstring nameA, nameB, nameC;
    ASSERT_TRUE(collector.MakePackFileName(cacheA, nameA));
    // Recorded without a file, as for a cache file that is decoded again instead of packed.
    ASSERT_TRUE(collector.SetPackTarget(cacheA, nameA));
    // nameA has no file on disk, so only the recorded target shows that the name is taken.
    ASSERT_TRUE(collector.MakePackFileName(cacheB, nameB));
    ASSERT_TRUE(collector.MakePackFileName(cacheC, nameC));
    EXPECT_EQ(nameA, pack + L"~RQ_00001.txt");
    EXPECT_EQ(nameB, pack + L"~RQ_00001_1.txt");
    EXPECT_EQ(nameC, pack + L"~RQ_00002_1.txt");
    // A pack file that has the name of another one's peak file pushes that one on.
    std::wstring nameD, nameE;
    const std::wstring cacheD = Plant(a, "take.pk", "dddd");
    ASSERT_TRUE(collector.MakePackFileName(cacheD, nameD));
    ASSERT_TRUE(collector.SetPackTarget(cacheD, nameD));
    // The name take is free, but its peak file would be take.pk, which is recorded for cacheD.
    ASSERT_TRUE(collector.MakePackFileName(Plant(b, "take", "eeee"), nameE));
    EXPECT_EQ(nameD, pack + L"take.pk");
    EXPECT_EQ(nameE, pack + L"take_1");

    std::wstring found;
    EXPECT_TRUE(collector.GetPackTarget(cacheA, found));
    EXPECT_EQ(found, nameA);
    // Making a name does not record it; that takes SetPackTarget.
    EXPECT_FALSE(collector.GetPackTarget(cacheB, found));
    EXPECT_EQ(found, L"");
    EXPECT_FALSE(collector.SetPackTarget(a + L"gone.txt", nameB));

    CExportFileCollector noFolder;
    EXPECT_FALSE(noFolder.MakePackFileName(cacheA, found));
    EXPECT_EQ(found, L"");
}

// CopySourceFile notes its copies itself, while pack and peak files are reported through
// AddCreatedFile. The reused file is in neither group and must survive.
TEST_F(ExportFolder, DeletingRemovesOnlyWhatTheExportMade) {
    const std::string same = Bytes(40, 1);
    const std::wstring reused = Plant(a, "reused.wav", same);
    Plant(out, "reused.wav", same);
    const std::wstring copied = Plant(a, "copied.wav", Bytes(40, 2));
    ASSERT_TRUE(collector.AddSourceFile(reused));
    ASSERT_TRUE(collector.AddSourceFile(copied));
    ASSERT_EQ(collector.CopySourceFile(copied, Target(copied)), S_OK);

    const std::wstring pack = MakeTestFolder("out/Temp_20260101000000");
    collector.SetPackFolder(pack);
    const std::wstring packFile = Plant(pack, "~RQ_00001.txt", "data");
    Plant(pack, "~RQ_00001.txt.pk", "peak");
    EXPECT_TRUE(collector.AddCreatedFile(packFile));
    EXPECT_TRUE(collector.AddCreatedFile(packFile + L".pk"));
    EXPECT_FALSE(collector.AddCreatedFile(pack + L"never.txt"));
    // The copy of copied.wav is not in this set, yet the deletion below removes it too.
    EXPECT_EQ(collector.GetCreatedFiles(), (std::set<std::wstring>{packFile, packFile + L".pk"}));

    // Once its two files are deleted the pack folder is empty and goes as well, so the listing has
    // no Temp_ entry.
    collector.DeleteCreatedFiles();
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"reused.wav"});
    EXPECT_EQ(FilesIn(a), (std::vector<std::string>{"copied.wav", "reused.wav"}));

    // A pack folder that holds something else stays.
    const std::wstring second = MakeTestFolder("out/Temp_20260101000001");
    Plant(second, "foreign.txt", "x");
    collector.SetPackFolder(second);
    collector.DeleteCreatedFiles();
    EXPECT_EQ(FilesIn(second), std::vector<std::string>{"foreign.txt"});
}

}  // namespace
}  // namespace brevasco
