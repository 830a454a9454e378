// Which cache files the engine deletes when it is released, and the extension of WAV files with silence.
#include <gtest/gtest.h>

#include <cstring>

#include "core/database/CacheDatabase.h"
#include "kernel/Brevasco.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Drives a real engine through a test Host and then looks at what is left on disk. In the deletion
// tests the Host lives in an inner block, because the cleanup happens as the engine goes away; the
// temp folder's path is copied out of it first, so that the folder can be listed afterwards. The
// WAV tests build their files byte by byte, let the kernel lengthen them in place and compare the
// bytes they read back.
CBrevasco& Kernel(Host& host) {
    return dynamic_cast<CBrevasco&>(host.Engine());
}

void MakeFile(const std::wstring& path, size_t bytes) {
    WriteBytes(path, std::string(bytes, 'x'));
}

TEST(CacheFiles, OnlyTheEnginesOwnUnlistedFilesAreDeleted) {
    const std::wstring elsewhere = MakeTestFolder("elsewhere");
    std::wstring temp;
    {
        Host host;
        temp = host.TempFolder();
        CBrevasco& kernel = Kernel(host);
        // Only the first path meets every condition: it lies in the engine's temp folder, its name
        // starts with ~RQ_ and it has content. The others each miss one: mine.txt the prefix, the
        // third text file the folder, and ~RQ_empty.txt has zero bytes.
        for (const std::wstring& path : {temp + L"~RQ_00001.txt", temp + L"~RQ_00001.txt.pk", temp + L"mine.txt",
                                         elsewhere + L"~RQ_00001.txt", temp + L"~RQ_empty.txt"})
            MakeFile(path, path.ends_with(L"empty.txt") ? 0 : 64);
        // The .pk file is not added here, yet it is expected to vanish together with the text file
        // it is named after.
        for (const std::wstring& path :
             {temp + L"~RQ_00001.txt", temp + L"mine.txt", elsewhere + L"~RQ_00001.txt", temp + L"~RQ_empty.txt"})
            kernel.AddCacheFile(path, false);
    }
    EXPECT_EQ(FilesIn(temp), (std::vector<std::string>{"mine.txt", "~RQ_empty.txt"}));
    EXPECT_EQ(FilesIn(elsewhere), (std::vector<std::string>{"~RQ_00001.txt"}));
}

TEST(CacheFiles, TheDatabaseKeepsTheFilesOfSavedProjectsAtTheirSize) {
    std::wstring temp;
    {
        Host host;
        temp = host.TempFolder();
        CBrevasco& kernel = Kernel(host);
        // The database has to be loaded before the files are kept; without one,
        // KeepProjectCacheFiles fails, as the next test shows.
        kernel.LoadCacheDatabase(TestPathW("cache.db").c_str());
        const std::wstring kept = temp + L"~RQ_00001.txt";
        const std::wstring grown = temp + L"~RQ_00002.txt";
        for (const std::wstring& path : {kept, kept + L".pk", grown, grown + L".pk"})
            MakeFile(path, 64);
        kernel.AddCacheFile(kept, false);
        kernel.AddCacheFile(grown, false);
        const std::vector<CacheFileRecord> files{{kept, 64}, {grown, 64}};
        ASSERT_EQ(kernel.KeepProjectCacheFiles(files, TestPathW("project.xml")), S_OK);
        MakeFile(grown, 128);  // the database knows it at another size
    }
    // The first file still has the 64 bytes of its record and stays with its .pk; the second has
    // 128 against 64, so both it and its .pk go.
    EXPECT_EQ(FilesIn(temp), (std::vector<std::string>{"~RQ_00001.txt", "~RQ_00001.txt.pk"}));
    // Two rows are expected even though only one of the two recorded files is still on disk.
    EXPECT_EQ(RunTool("sqlite3 '" + TestPath("cache.db") + "' 'SELECT COUNT(*) FROM CacheSummary'"), "2\n");
}

TEST(CacheFiles, WithoutADatabaseTheFilesThatAProjectNamesAreKept) {
    std::wstring temp;
    {
        Host host;
        temp = host.TempFolder();
        CBrevasco& kernel = Kernel(host);
        const std::wstring named = temp + L"~RQ_00001.txt";
        const std::wstring other = temp + L"~RQ_00002.txt";
        MakeFile(named, 64);
        MakeFile(other, 64);
        kernel.AddCacheFile(named, false);
        kernel.AddCacheFile(other, false);
        const std::vector<CacheFileRecord> files{{named, 64}};
        // The call reports failure but still takes note of the names: the listed file survives the
        // release, the other one does not.
        EXPECT_TRUE(FAILED(kernel.KeepProjectCacheFiles(files, TestPathW("project.xml"))));
    }
    EXPECT_EQ(FilesIn(temp), (std::vector<std::string>{"~RQ_00001.txt"}));
}

/// A canonical WAV header of `dataBytes` bytes of zeros, optionally followed by more bytes.
std::string Wav(uint32_t rate, uint16_t blockAlign, uint32_t dataBytes, const std::string& fmtId = "fmt ",
                uint32_t fmtSize = 16, const std::string& after = {}) {
    // The bytes are copied in the machine's own order, which matches the little-endian numbers of
    // RIFF only on a little-endian machine.
    const auto put32 = [](std::string& out, uint32_t value) { out.append(reinterpret_cast<const char*>(&value), 4); };
    const auto put16 = [](std::string& out, uint16_t value) { out.append(reinterpret_cast<const char*>(&value), 2); };
    std::string fmt;
    put16(fmt, 1);
    // Samples are 16 bits, so a block of 4 bytes means 2 channels.
    put16(fmt, static_cast<uint16_t>(blockAlign / 2));
    put32(fmt, rate);
    put32(fmt, rate * blockAlign);
    put16(fmt, blockAlign);
    put16(fmt, 16);
    // Pads or cuts the chunk to the size asked for: 14 drops the last two bytes, the bits per
    // sample.
    fmt.resize(fmtSize, '\0');
    std::string bytes = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 8 for each of the two chunk
    // headers, then the contents.
    put32(bytes, 20 + fmtSize + dataBytes + static_cast<uint32_t>(after.size()));
    bytes += "WAVE" + fmtId;
    put32(bytes, fmtSize);
    bytes += fmt;
    bytes += "data";
    put32(bytes, dataBytes);
    bytes.append(dataBytes, '\0');
    return bytes + after;
}

uint32_t U32At(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}

TEST(CacheFiles, AWavFileGrowsWithSilenceToTheTargetDuration) {
    Host host;
    const std::wstring path = TestPathW("take.wav");
    // As written, and as the recorder writes it, with 28 bytes held for 64-bit sizes before the format.
    std::string held = Wav(44'100, 4, 176'400);
    // An 8-byte chunk header and 28 (0x1c) bytes of content. The chunk goes in at offset 12, right
    // after WAVE, and moves the audio from byte 44 to byte 80.
    std::string junk(36, '\0');
    junk.replace(0, 5, "JUNK\x1c");
    held.insert(12, junk);
    held.replace(4, 4, std::string("\x58\xb1\x02\0", 4));  // 72 + 176,400
    for (const auto& [header, wav] : {std::pair{44u, Wav(44'100, 4, 176'400)}, {80u, held}}) {
        SCOPED_TRACE(header);
        WriteBytes(path, wav);
        EXPECT_EQ(RunTool("soxi -s '" + TestPath("take.wav") + "'"), "44100\n");
        // The target counts units of 100 ns: 20,000,000 is 2 s, and 2 x 44,100 frames of 4 bytes
        // make 352,800 bytes.
        Kernel(host).AppendSlienceDataToWavFile(path, 20'000'000);
        const std::string bytes = ReadBytes(path);
        EXPECT_EQ(bytes.size(), header + 352'800u);
        EXPECT_EQ(U32At(bytes, 4), header - 8 + 352'800u);
        EXPECT_EQ(U32At(bytes, header - 4), 352'800u);
        EXPECT_EQ(RunTool("soxi -s '" + TestPath("take.wav") + "'"), "88200\n");
    }
}

TEST(CacheFiles, AnythingButAPlainWavFileStaysAsItIs) {
    Host host;
    struct Case {
        const char* name;
        std::string bytes;
        int64_t target;
    };
    // 176,400 bytes already last 1 s, so the first case has nothing to add. 300,000,000,000 is
    // 30,000 s, or 5,292,000,000 bytes, more than a 32-bit size can hold.
    const Case cases[] = {
        {"long enough", Wav(44'100, 4, 176'400), 10'000'000},
        {"chunk after the data", Wav(44'100, 4, 400, "fmt ", 16, "LIST\4\0\0\0abcd"), 20'000'000},
        {"no fmt chunk", Wav(44'100, 4, 400, "junk"), 20'000'000},
        {"short fmt chunk", Wav(44'100, 4, 400, "fmt ", 14), 20'000'000},
        {"no rate", Wav(0, 4, 400), 20'000'000},
        {"too long for 32 bits", Wav(44'100, 4, 400), 300'000'000'000},
        {"cut header", Wav(44'100, 4, 400).substr(0, 30), 20'000'000},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::wstring path = TestPathW("case.wav");
        WriteBytes(path, test.bytes);
        Kernel(host).AppendSlienceDataToWavFile(path, test.target);
        EXPECT_EQ(ReadBytes(path), test.bytes);
    }
}

}  // namespace
}  // namespace brevasco::test
