/*
 * Runs the file, mapping, atomic write, folder choice and library loading code against real files,
 * links and pipes in a test folder. The file tests also look at the disk after the call, since a
 * result code alone would not show a file created through a link or a temporary file left over.
 */
#include "platform/File.h"

#include <dlfcn.h>
#include <gmock/gmock.h>

#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;

TEST(File, NeverCreatesThroughALinkAndOpensOnlyRegularFiles) {
    // The link dangles, as "victim" is never made, so an open that followed it would create that
    // file, which the exists check would show.
    fs::create_symlink(TestPath("victim"), TestPath("link"));
    RunTool("mkfifo pipe");
    File file;
    EXPECT_EQ(file.Open(TestPathW("link"), File::Mode::CreateNew), E_FILE_EXISTS);
    EXPECT_TRUE(FAILED(file.Open(TestPathW("link"), File::Mode::Overwrite)));
    EXPECT_FALSE(fs::exists(TestPath("victim")));
    EXPECT_TRUE(FAILED(file.Open(TestPathW("pipe"), File::Mode::Read)));
    EXPECT_TRUE(FAILED(file.Open(TestPathW(), File::Mode::Read)));
}

TEST(FileMapping, StartsAnywhereAndStopsAtTheEndOfTheFile) {
    std::string data(5000, '.');
    WriteBytes(TestPathW("data"), data.append("tail"));
    FileMapping mapping;
    {
        File file;
        ASSERT_EQ(file.Open(TestPathW("data"), File::Mode::Read), S_OK);
        // The file is 5000 dots and 4 letters, 5004 bytes, so offset 5004 leaves nothing to map,
        // while a request for 1 MiB from 5000 is cut to the last 4.
        EXPECT_TRUE(FAILED(mapping.Map(file, 5004, 1)));
        ASSERT_EQ(mapping.Map(file, 5000, 1 << 20), S_OK);
    }
    // The File is gone by now, so the mapping has to keep its bytes readable without it.
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(mapping.Bytes().data()), mapping.Bytes().size()), "tail");
}

TEST(AtomicFile, AFailedWriteKeepsTheOldFileAndLeavesNothingBehind) {
    WriteBytes(TestPathW("project"), "old");
    const ScopedWriteFault fault(1);
    EXPECT_EQ(WriteWholeFile(TestPathW("project"), "new"), E_OUTOFMEMORY);
    EXPECT_EQ(ReadBytes(TestPathW("project")), "old");
    EXPECT_THAT(FilesIn(TestPathW()), ElementsAre("project"));
}

TEST(AtomicFile, KeepsTheLinkAndThePermissionsOfWhatItReplaces) {
    constexpr auto kPrivate = fs::perms::owner_read | fs::perms::owner_write;
    WriteBytes(TestPathW("project"), "old");
    fs::permissions(TestPath("project"), kPrivate);
    fs::create_symlink("project", TestPath("link"));
    ASSERT_EQ(WriteWholeFile(TestPathW("link"), "new"), S_OK);
    // Had the write replaced the link itself, "project" would still read "old".
    EXPECT_EQ(ReadBytes(TestPathW("project")), "new");
    EXPECT_EQ(fs::status(TestPath("project")).permissions(), kPrivate);
    EXPECT_THAT(FilesIn(TestPathW()), ElementsAre("link", "project"));
}

TEST(DefaultTempFolder, IsPrivateEvenIfItsUsualNameIsNot) {
    const std::wstring usual = DefaultTempFolder();
    EXPECT_EQ(DefaultTempFolder(), usual);
    EXPECT_EQ(fs::status(Narrow(usual)).permissions(), fs::perms::owner_all);

    // Once opened to all users, the folder no longer qualifies, and the next call has to settle on
    // another one.
    fs::permissions(Narrow(usual), fs::perms::all);
    const std::wstring other = DefaultTempFolder();
    EXPECT_NE(other, usual);
    EXPECT_EQ(fs::status(Narrow(other)).permissions(), fs::perms::owner_all);
}

// The program's folder wins when it holds the engine's files, as in the build or an application that ships them
// beside itself; an installed copy keeps them in "brevasco/" beside the library.
TEST(DataDirectory, IsTheProgramsFolderWhenItHoldsTheEngineFilesElseTheInstalledCopys) {
    const std::wstring program = MakeTestFolder("bin");
    const std::wstring library = MakeTestFolder("lib");
    const std::wstring libraryFile = library + L"libbrevasco.so.0.1";
    EXPECT_EQ(ChooseDataDirectory(program, libraryFile), program);  // where a missing file is then reported

    fs::create_directories(Narrow(library + L"brevasco/Kernel/Brevasco"));
    EXPECT_EQ(ChooseDataDirectory(program, libraryFile), library + L"brevasco/");
    // The cut takes off the trailing slash, and the answer has it again.
    EXPECT_EQ(ChooseDataDirectory(program.substr(0, program.size() - 1), L""), program);

    fs::create_directories(Narrow(program + L"Kernel/Brevasco"));
    EXPECT_EQ(ChooseDataDirectory(program, libraryFile), program);
    // The tests run from the build's bin/, which holds the engine's files.
    EXPECT_EQ(GetDataDirectory(), GetAppDirectory());
}

TEST(Module, APathNeverSearchesTheSystemLibrariesNorTheWorkingFolder) {
    Module module;
    EXPECT_FALSE(module.Load(L""));
    EXPECT_FALSE(module.Load(L"libm.so.6"));
    ASSERT_TRUE(module.LoadSystemLibrary("libm.so.6"));
    Dl_info where{};
    // dladdr tells which file the loaded sqrt came from, so the copy needs no fixed library path;
    // it returns 0 on failure.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(module.Find<double(double)>("sqrt")), &where), 0);
    fs::copy_file(where.dli_fname, TestPath("libm.so.6"));
    const auto previous = fs::current_path();
    // A copy now lies in the working folder, and the bare name must still be refused. The working
    // folder is process-wide, so it is put back afterwards.
    fs::current_path(TestFolder());
    EXPECT_FALSE(module.Load(L"libm.so.6"));
    fs::current_path(previous);
    ASSERT_TRUE(module.Load(TestPathW("libm.so.6")));
    EXPECT_EQ(module.Find<double(double)>("sqrt")(16), 4);

    ASSERT_TRUE(module.LoadSystemLibrary("libm.so.6"));
    EXPECT_EQ(module.Find<double(double)>("sqrt")(9), 3);
}

}  // namespace
}  // namespace brevasco::test
