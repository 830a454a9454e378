// The engine as a host first meets it: making and releasing it, its callbacks, folders and plain answers.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <vector>

#include <brevasco/MasterTrack.h>

#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// There is no assertion: the test passes if the call returns.
TEST(EngineLife, ReleasingNullDoesNothing) {
    ReleaseBrevascoClient(nullptr);
}

TEST(EngineLife, StartsWithTheDocumentedState) {
    Host host;
    ASSERT_TRUE(host.Alive());
    IBrevasco& engine = host.Engine();

    uint32_t selection = 0;
    EXPECT_TRUE(engine.QueryInfo(BV_QUERY_CHANNEL_SELECTION, 0, &selection));
    EXPECT_EQ(selection, kAllChannels);

    // The channel count, rate, width and flag start with values other than the expected ones, so
    // the comparison passes only if the query writes them all.
    MixOutputFormat master{0, 0, 0, 0, true};
    EXPECT_TRUE(engine.QueryInfo(BV_QUERY_MASTER_FORMAT, 0, &master));
    EXPECT_EQ(master, (MixOutputFormat{2, 44'100, 32, kNoSurround, false}));

    uint32_t dsp = 0;
    engine.GetCurrentDSPId(&dsp);
    EXPECT_EQ(dsp, DSP_ID_NONE);
    EXPECT_FALSE(engine.IsSurroundEnabled());
    EXPECT_FALSE(engine.IsExportRunning());

    // Starting at -1 tells a count of zero that was written from an output that was left alone.
    int32_t count = -1;
    EXPECT_TRUE(engine.QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count));
    EXPECT_EQ(count, 0);
    // The same query answers false without an output and true with one, so the refusal comes from
    // the null alone.
    EXPECT_FALSE(engine.QueryInfo(BV_QUERY_MASTER_TRACK, 0, nullptr));
    IMasterTrack* masterTrack = nullptr;
    EXPECT_TRUE(engine.QueryInfo(BV_QUERY_MASTER_TRACK, 0, &masterTrack));
    EXPECT_NE(masterTrack, nullptr);
}

TEST(EngineLife, TheTemporaryFolderEndsInASeparatorAndMustExist) {
    Host host;
    IBrevasco& engine = host.Engine();
    // GetTempFolder is given no buffer size, so the caller provides MAX_PATH characters; the
    // return value is the caller's own buffer.
    std::array<wchar_t, MAX_PATH> buffer{};
    EXPECT_EQ(engine.GetTempFolder(buffer.data()), buffer.data());
    EXPECT_EQ(std::wstring(buffer.data()), host.TempFolder());

    std::wstring other = MakeTestFolder("other");
    // The engine puts the separator back, so the answer below is `other` plus one slash.
    other.pop_back();  // without its final separator
    EXPECT_TRUE(engine.SetTempFolder(other.c_str()));
    engine.GetTempFolder(buffer.data());
    EXPECT_EQ(std::wstring(buffer.data()), other + L"/");

    const std::wstring missing = TestPathW("missing");
    // MAX_PATH characters leave no room for the terminating null in a buffer of MAX_PATH, such as
    // the one above.
    const std::wstring tooLong(MAX_PATH, L'a');
    // A missing folder, an overlong path and an empty string are each refused, and reading the
    // folder again after each shows that the one set before is kept.
    for (const std::wstring& refused : {missing, tooLong, std::wstring()}) {
        EXPECT_FALSE(engine.SetTempFolder(refused.c_str()));
        engine.GetTempFolder(buffer.data());
        EXPECT_EQ(std::wstring(buffer.data()), other + L"/");
    }
    EXPECT_FALSE(engine.SetTempFolder(nullptr));

    // A relative folder is the one it names now, from the working folder.
    const std::filesystem::path working = std::filesystem::current_path();
    // The working folder belongs to the whole process, so it is changed for the one call only. The
    // answer waits in `taken` until the folder is restored.
    std::filesystem::current_path(TestPath(""));
    const bool taken = engine.SetTempFolder(L"other");
    std::filesystem::current_path(working);
    EXPECT_TRUE(taken);
    engine.GetTempFolder(buffer.data());
    const std::wstring relative(buffer.data());
    // By now the working folder is the old one again, so a leading slash shows that the engine
    // resolved "other" when it was set and did not keep the relative name.
    EXPECT_EQ(relative.front(), L'/');
    EXPECT_EQ(relative.back(), L'/');
    // This compares the folders themselves and not their spelling, so a different path to the same
    // folder also passes.
    EXPECT_TRUE(std::filesystem::equivalent(Narrow(relative), Narrow(other)));
}

TEST(EngineLife, TheClientHandleIgnoresNull) {
    Host host;
    int first = 0;
    host.Engine().SetClientHandle(&first);
    // Null does not clear the handle: the query below still gives the address of `first`.
    host.Engine().SetClientHandle(nullptr);
    void* handle = nullptr;
    EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_CLIENT_HANDLE, 0, &handle));
    EXPECT_EQ(handle, &first);
}

TEST(EngineLife, CancelStaysAsSetAndReachesTheFlag) {
    Host host;
    // The sequence sets the flag, clears it and sets it again, so a flag that could only be raised
    // would fail at the second step.
    for (const uint8_t flag : {1, 0, 1}) {
        uint8_t value = flag;
        EXPECT_TRUE(host.Send(BV_CMD_SET_CANCEL, value));
        EXPECT_EQ(host.Engine().GetCancelFlag(), flag != 0);
    }
}

// A fresh engine answers every command and every query, with a null and with a zeroed record, and stays usable:
// with its effect manager, and before the host has made one.
TEST(EngineLife, EveryIdAnswersWithoutARecordAndWithAZeroedOne) {
    // Large enough for every record; zeroed memory is also an empty std::vector, which some records are.
    alignas(16) static std::array<uint8_t, 1 << 16> zeroed;
    // The answers are ignored, since they differ from id to id; what counts is that each call
    // returns and that the engine still answers the query at the end.
    const auto sweep = [](IBrevasco& engine) {
        // The range runs past both ends of the handled commands: -1 and 133, for example, are
        // refused in the dispatcher test below.
        for (int32_t command = -1; command <= 150; ++command) {
            SCOPED_TRACE(command);
            engine.ProcessCommand(command, nullptr);
            // These two take the pointer itself as a waveform, so only a real one may be passed.
            if (command == BV_CMD_SET_CURRENT_WAVE || command == BV_CMD_SET_PLAY_WAVE)
                continue;
            // A command may write into its record, so the buffer is cleared again before each
            // call; otherwise a later id could read what an earlier one left.
            zeroed.fill(0);
            engine.ProcessCommand(command, zeroed.data());
        }
        for (int32_t query = 4999; query <= 5035; ++query) {
            SCOPED_TRACE(query);
            for (const int32_t index : {-1, 0, 1}) {
                engine.QueryInfo(query, index, nullptr);
                zeroed.fill(0);
                engine.QueryInfo(query, index, zeroed.data());
            }
        }
        uint32_t selection = 0;
        EXPECT_TRUE(engine.QueryInfo(BV_QUERY_CHANNEL_SELECTION, 0, &selection));
    };
    {
        SCOPED_TRACE("with the effect manager");
        Host host;
        sweep(host.Engine());
    }
    {
        SCOPED_TRACE("without it");
        // Made without Host, this engine has no owner to release it, hence the explicit release
        // after the sweep.
        IBrevasco* bare = AllocateBrevascoClient();
        ASSERT_NE(bare, nullptr);
        sweep(*bare);
        ReleaseBrevascoClient(bare);
    }
}

TEST(EngineLife, TheDispatcherRefusesWhatHasNoHandlerOrRecord) {
    Host host;
    struct Case {
        int32_t command;
        bool withRecord;
        bool expected;
    };
    // All cases run in order on one engine. Whether a missing record is refused depends on the
    // command: BV_CMD_NOP needs one, while BV_CMD_MIX_UNDO_DISCARD does not, and
    // BV_CMD_SET_CURRENT_WAVE takes null as its value.
    constexpr Case kCases[] = {
        {-1, true, false},
        {133, true, false},
        {7, true, false},
        {BV_CMD_NOP, true, true},
        {BV_CMD_NOP, false, false},
        {BV_CMD_NOP_CHECK_PARAM, false, false},
        {BV_CMD_MIX_UNDO_DISCARD, false, true},
        {BV_CMD_SET_CURRENT_WAVE, false, true},
        {BV_CMD_PLAY_WAVE_TO_END, true, false},  // no play waveform
        {BV_CMD_EXPORT_WAVE_AUDIO, true, false},
        {BV_CMD_PREVIEW, true, false},
        {BV_CMD_PREVIEW_DEFAULT, true, false},
        {BV_CMD_SET_PLAY_POSITION, true, true},  // true whatever happened
    };
    alignas(16) std::array<uint8_t, 4096> record{};
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.command);
        EXPECT_EQ(host.Send(test.command, test.withRecord ? record.data() : nullptr), test.expected);
    }
    // The refused export in the table must not leave the engine marked as exporting.
    EXPECT_FALSE(host.Engine().IsExportRunning());
    // After the refusals a valid command must still take effect: 0x2 is sent, and the query has to
    // replace the 0 in `value` with it.
    ChannelSelectionInfo selection{0x2};
    EXPECT_TRUE(host.Send(BV_CMD_SET_CHANNEL_SELECTION, selection));
    uint32_t value = 0;
    host.Engine().QueryInfo(BV_QUERY_CHANNEL_SELECTION, 0, &value);
    EXPECT_EQ(value, 0x2u);
}

TEST(EngineLife, QueriesThatNeedNothingLeaveTheirOutputAlone) {
    Host host;
    for (const int32_t query : {4999, 5001, 5002, 5012, 5035}) {
        SCOPED_TRACE(query);
        // A recognisable value, so that any write by the query would show; these ids answer true
        // and still write nothing.
        int64_t out = 0x1234;
        EXPECT_TRUE(host.Engine().QueryInfo(query, 0, &out));
        EXPECT_EQ(out, 0x1234);
    }
    // Any non-null address serves here, as it is never dereferenced. Unlike the queries above,
    // this one must overwrite its output: index -1 answers true and gives null.
    IWaveForm* wave = reinterpret_cast<IWaveForm*>(&host);
    EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, -1, &wave));
    EXPECT_EQ(wave, nullptr);
    EXPECT_FALSE(host.Engine().QueryInfo(BV_QUERY_SELECT_WAVE_TRACK, 0, nullptr));
}

}  // namespace
}  // namespace brevasco::test
