// Importing an audio file into a new open waveform.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <cstring>
#include <filesystem>
#include <thread>

#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Builds the add command's record for a whole file: BV_TIME_NOT_GIVEN at both ends sets no limit
// on the range. The path goes into a fixed array, so at most MAX_PATH - 1 characters are copied.
// wstring::copy writes no terminator, so the string ends where the record's initial contents hold
// a zero.
AddAudioFileInfo WholeFile(const std::wstring& path) {
    AddAudioFileInfo info;
    path.copy(info.szPath, MAX_PATH - 1);
    info.llStart = BV_TIME_NOT_GIVEN;
    info.llEnd = BV_TIME_NOT_GIVEN;
    return info;
}

TEST(Import, AStereoFileBecomesTheCurrentWaveformOverTwoCacheFiles) {
    const std::wstring file = RampWav("stereo.wav", 2, 48'000, 96'000);
    Host host;
    AddAudioFileInfo info = WholeFile(file);
    ASSERT_TRUE(host.Send(BV_CMD_ADD_AUDIO_FILE, info));
    // The whole vector is compared, so an extra, missing or reordered notification fails the test.
    EXPECT_EQ(host.MessageIds(), (std::vector<uint32_t>{BV_NOTIFY_IMPORT_BEGIN, BV_NOTIFY_IMPORT_MEDIA_INFO,
                                                        BV_NOTIFY_DECODE_BEGIN, BV_NOTIFY_DECODE_END}));
    EXPECT_EQ(host.Messages().back().value, S_OK);

    IWaveForm* wave = nullptr;
    ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &wave));
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetTotalSample(), 96'000);
    // Durations count units of 100 ns: 96,000 samples at 48,000 Hz last 2 s, which is 20,000,000
    // units.
    EXPECT_EQ(wave->GetDuration(), 20'000'000);
    EXPECT_EQ(wave->GetChannelMask(), 0x3u);
    EXPECT_EQ(wave->GetChannelCount(), 2);
    EXPECT_EQ(wave->GetSampleRate(), 48'000u);
    // The step of 997 spreads the checks over the file without reading every sample. The last
    // index it reaches is 95,712 (96 steps), so the final sample is checked on its own after the
    // loop. Dividing the 16-bit value by 32768 is exact in a float, which is why plain equality
    // works here.
    for (int64_t i = 0; i < 96'000; i += 997) {
        for (int32_t c = 0; c < 2; ++c)
            ASSERT_EQ(wave->GetSample(i, c, false), RampValue(i, c) / 32768.0f) << i << ' ' << c;
    }
    EXPECT_EQ(wave->GetSample(95'999, 1, false), RampValue(95'999, 1) / 32768.0f);

    // Each channel has a data file and a .pk file beside it, so stereo gives four names.
    EXPECT_EQ(FilesIn(host.TempFolder()),
              (std::vector<std::string>{"~RQ_00001.txt", "~RQ_00001.txt.pk", "~RQ_00002.txt", "~RQ_00002.txt.pk"}));
    // One channel per file at 4 bytes a sample: 96,000 * 4 = 384,000 bytes.
    EXPECT_EQ(ReadBytes(host.TempFolder() + L"~RQ_00001.txt").size(), 384'000u);
    EXPECT_EQ(ReadBytes(host.TempFolder() + L"~RQ_00002.txt.pk").size(), 3'000u);

    int32_t count = 0;
    host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count);
    EXPECT_EQ(count, 1);
    std::array<wchar_t, MAX_PATH> name{};
    EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_FILE_NAME, 0, name.data()));
    EXPECT_EQ(std::wstring(name.data()), L"stereo.wav");

    // The path is copied first because the folder is looked at again after Release, when the host
    // is no longer asked for it. The files must be gone by the time Release returns, not merely
    // when the host is destroyed.
    const std::wstring folder = host.TempFolder();
    host.Release();
    EXPECT_TRUE(FilesIn(folder).empty());
}

TEST(Import, AMonoFileIsTheFrontCentre) {
    const std::wstring file = RampWav("mono.wav", 1, 44'100, 4'410);
    Host host;
    IWaveForm* wave = host.Import(file);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetChannelCount(), 1);
    EXPECT_EQ(wave->GetChannelMask(), 0x4u);
    EXPECT_EQ(wave->GetTotalSample(), 4'410);
    // One channel means one pair of files, against two pairs for stereo.
    EXPECT_EQ(FilesIn(host.TempFolder()), (std::vector<std::string>{"~RQ_00001.txt", "~RQ_00001.txt.pk"}));
}

TEST(Import, TheWaveformTakesTheFilesTags) {
    const std::wstring source = RampWav("source.wav", 2, 44'100, 4'410);
    const std::string longTitle(100, 'T');
    // WMA goes through the file's attributes, the other formats through its properties.
    for (const char* name : {"tagged.flac", "tagged.wma"}) {
        SCOPED_TRACE(name);
        // The paths sit in single quotes for the shell, and -nostdin keeps ffmpeg from reading the
        // test's input. The bytes c3 ab are the UTF-8 form of U+00EB, which the artist check below
        // expects back as one wide character.
        RunTool("ffmpeg -nostdin -v error -y -i '" + Narrow(source) + "' -metadata title=" + longTitle +
                " -metadata artist='Zo\xc3\xab' -metadata album=Album -metadata genre=Genre -metadata writer=Writer"
                " -metadata composer=Composer -metadata arranger=Arranger '" +
                TestPath(name) + "'");
        Host host;
        IWaveForm* wave = host.Import(TestPathW(name));
        ASSERT_NE(wave, nullptr);
        const WaveFormTagInfo& tags = *wave->GetTagInfo();
        // The 100-character title comes back cut to 80 characters.
        EXPECT_EQ(std::wstring(tags.title), std::wstring(80, L'T'));
        EXPECT_EQ(std::wstring(tags.artist), L"Zo\u00eb");
        EXPECT_EQ(std::wstring(tags.album), L"Album");
        EXPECT_EQ(std::wstring(tags.genre), L"Genre");
        EXPECT_EQ(std::wstring(tags.writer), L"Writer");
        EXPECT_EQ(std::wstring(tags.composer), L"Composer");
        // The arranger is given to ffmpeg like the other tags, yet the waveform's field is
        // expected to be empty for both formats.
        EXPECT_EQ(std::wstring(tags.arranger), L"");
    }
    Host host;
    // The untagged source must give an empty title, so the tags seen above came from the files
    // ffmpeg wrote.
    IWaveForm* plain = host.Import(source);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(std::wstring(plain->GetTagInfo()->title), L"");
}

TEST(Import, ThreeChannelsAreRefusedAfterTheFirstNotification) {
    const std::wstring file = RampWav("three.wav", 3, 48'000, 480);
    Host host;
    AddAudioFileInfo info = WholeFile(file);
    EXPECT_FALSE(host.Send(BV_CMD_ADD_AUDIO_FILE, info));
    // The refusal comes before the media info notification, so the host is never asked to confirm,
    // and no cache file is left.
    EXPECT_EQ(host.MessageIds(), (std::vector<uint32_t>{BV_NOTIFY_IMPORT_BEGIN}));
    EXPECT_TRUE(FilesIn(host.TempFolder()).empty());
}

TEST(Import, ARateOutsideOneThousandTo768000HzIsRefusedBeforeDecoding) {
    const std::string good = ReadBytes(RampWav("good.wav", 2, 48'000, 480));
    // The header is patched in place. From the start of "fmt " come 4 bytes of id, 4 of size, 2 of
    // format tag and 2 of channel count, which puts the rate at offset 12 and the byte rate at 16.
    const size_t format = good.find("fmt ");
    ASSERT_NE(format, std::string::npos);
    for (const uint32_t rate : {8u, 999u, 768'001u, 10'000'000u}) {
        SCOPED_TRACE(rate);
        std::string bad = good;
        // A frame here is 2 channels of 2 bytes, hence rate * 4; for 999 Hz that is 3,996. Keeping
        // the two fields consistent leaves the rate itself as the reason for the refusal.
        const uint32_t fields[] = {rate, rate * 4};  // the rate, and the bytes per second after it
        std::memcpy(&bad[format + 12], fields, sizeof fields);
        WriteBytes(TestPathW("bad.wav"), bad);
        Host host;
        AddAudioFileInfo info = WholeFile(TestPathW("bad.wav"));
        EXPECT_FALSE(host.Send(BV_CMD_ADD_AUDIO_FILE, info));
        EXPECT_EQ(host.MessageIds(), (std::vector<uint32_t>{BV_NOTIFY_IMPORT_BEGIN}));
        EXPECT_TRUE(FilesIn(host.TempFolder()).empty());
    }
    // Both limits are themselves accepted; 999 and 768,001 above are their nearest refused
    // neighbours.
    for (const uint32_t rate : {1'000u, 768'000u}) {
        SCOPED_TRACE(rate);
        Host host;
        AddAudioFileInfo info = WholeFile(RampWav("edge.wav", 1, rate, 480));
        EXPECT_TRUE(host.Send(BV_CMD_ADD_AUDIO_FILE, info));
    }
}

TEST(Import, ABackslashIsACharacterOfTheName) {
    // The file 'a\c.wav' is mono; a/c.wav, which a '\' read as a separator would name, is stereo.
    std::filesystem::create_directory(Narrow(TestPathW("a")));
    RampWav("a/c.wav", 2, 48'000, 480);
    const std::wstring file = RampWav("a\\c.wav", 1, 48'000, 960);
    // Checks that the helper kept the backslash in the path; otherwise the import below would
    // prove nothing about it.
    ASSERT_EQ(file, TestPathW("a\\c.wav"));
    Host host;
    AddAudioFileInfo info = WholeFile(file);
    ASSERT_TRUE(host.Send(BV_CMD_ADD_AUDIO_FILE, info));
    IWaveForm* wave = nullptr;
    ASSERT_TRUE(host.Engine().QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &wave));
    ASSERT_NE(wave, nullptr);
    // One channel and 960 samples identify the file with the backslash in its name; the other has
    // two channels and 480.
    EXPECT_EQ(wave->GetChannelCount(), 1);
    EXPECT_EQ(wave->GetTotalSample(), 960);
    std::array<wchar_t, MAX_PATH> name{};
    EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_FILE_NAME, 0, name.data()));
    // The name query must not cut at the backslash either, which would give "c.wav".
    EXPECT_EQ(std::wstring(name.data()), L"a\\c.wav");
}

TEST(Import, CancelBeforeTheConfirmationEndsItWithoutDecoding) {
    const std::wstring file = RampWav("cancel.wav", 2, 48'000, 4'800);
    Host host;
    // With this off, the import waits for ContinueImport, which the callback below calls itself.
    host.confirmImports = false;
    host.onMessage = [&](const HostMessage& message) {
        if (message.id != BV_NOTIFY_IMPORT_MEDIA_INFO)
            return;
        uint8_t cancel = 1;
        // The cancel has to be set before ContinueImport lets the import go on; in the other order
        // decoding could already have begun.
        host.Send(BV_CMD_SET_CANCEL, cancel);
        host.Engine().ContinueImport();
    };
    AddAudioFileInfo info = WholeFile(file);
    EXPECT_FALSE(host.Send(BV_CMD_ADD_AUDIO_FILE, info));
    EXPECT_EQ(host.Count(BV_NOTIFY_DECODE_BEGIN), 0u);
    EXPECT_TRUE(FilesIn(host.TempFolder()).empty());
    // Starts at -1 so that a query which wrote nothing could not pass for a count of 0.
    int32_t count = -1;
    host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count);
    EXPECT_EQ(count, 0);
}

TEST(Import, TheConfirmationMayComeFromAnotherThread) {
    const std::wstring file = RampWav("late.wav", 2, 48'000, 4'800);
    Host host;
    host.confirmImports = false;
    EXPECT_FALSE(host.Engine().ContinueImport());  // nothing waits
    // Send does not return until the import is over, so the confirmation needs a thread of its
    // own, started before the call.
    std::thread confirm([&] {
        host.WaitFor(BV_NOTIFY_IMPORT_MEDIA_INFO);
        // The notification can be seen before the import has started to wait, and ContinueImport
        // returns false until then, so the call is repeated until it is taken.
        while (!host.Engine().ContinueImport())
            std::this_thread::yield();
    });
    AddAudioFileInfo info = WholeFile(file);
    EXPECT_TRUE(host.Send(BV_CMD_ADD_AUDIO_FILE, info));
    confirm.join();
}

TEST(Import, AnotherThreadImportsOnceTheEnginesThreadHasAskedForProgress) {
    const std::wstring file = RampWav("thread.wav", 2, 8'000, 800);
    Host host;
    IWaveForm* wave = nullptr;
    std::thread before([&] { wave = host.Import(file); });
    // Joining first makes the read of wave below free of a race, and ensures this attempt is over
    // before the progress query.
    before.join();
    EXPECT_EQ(wave, nullptr);  // the decoder is made only on the thread that made the engine

    int32_t percent = -1;
    // The query is made for its side effect on this thread, which created the host: after it, an
    // import from another thread succeeds. The percentage itself is not checked.
    EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_PROGRESS_PERCENT, 0, &percent));
    std::thread after([&] { wave = host.Import(file); });
    after.join();
    EXPECT_NE(wave, nullptr);
}

TEST(Import, TheSameFileTwiceGivesTwoWaveformsWithTheirOwnFiles) {
    const std::wstring file = RampWav("twice.wav", 2, 8'000, 800);
    Host host;
    IWaveForm* first = host.Import(file);
    IWaveForm* second = host.Import(file);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Two waveforms of two channels, each channel with a data file and a .pk file: 2 * 2 * 2 = 8.
    // Shared cache files would give fewer.
    EXPECT_EQ(FilesIn(host.TempFolder()).size(), 8u);
}

TEST(Import, TheOpenWaveformsAreListedInTheOrderAskedFor) {
    Host host;
    IWaveForm* first = host.Import(RampWav("first.wav", 1, 8'000, 80));
    IWaveForm* second = host.Import(RampWav("second.wav", 1, 8'000, 80));  // goes to entry 0
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    IBrevasco& engine = host.Engine();
    std::array<wchar_t, MAX_PATH> name{};
    // The second import took entry 0 and pushed the first one to entry 1.
    EXPECT_TRUE(engine.QueryInfo(BV_QUERY_WAVE_TRACK_FILE_NAME, 1, name.data()));
    EXPECT_EQ(std::wstring(name.data()), L"first.wav");
    EXPECT_TRUE(engine.QueryInfo(BV_QUERY_WAVE_TRACK_PATH, 0, name.data()));
    EXPECT_EQ(std::wstring(name.data()), TestPathW("second.wav"));
    // With two waveforms open the valid entries are 0 and 1, so 2 is refused.
    EXPECT_FALSE(engine.QueryInfo(BV_QUERY_WAVE_TRACK_PATH, 2, name.data()));

    IWaveForm* chosen = nullptr;
    // Selecting returns the waveform and also makes it the current one. The failed selection of
    // entry 2 must leave that choice alone, as the next query shows.
    EXPECT_TRUE(engine.QueryInfo(BV_QUERY_SELECT_WAVE_TRACK, 1, &chosen));
    EXPECT_EQ(chosen, first);
    EXPECT_FALSE(engine.QueryInfo(BV_QUERY_SELECT_WAVE_TRACK, 2, &chosen));
    IWaveForm* current = nullptr;
    engine.QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &current);
    EXPECT_EQ(current, first);

    int32_t index = 1;
    // Entry 1 is the current waveform. Closing it leaves none current: the one still open at entry
    // 0 does not take its place.
    EXPECT_TRUE(host.Send(BV_CMD_CLOSE_WAVE, index));
    engine.QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &current);
    // The variable still held the closed waveform's pointer, so null here shows that the query
    // overwrites it when nothing is current.
    EXPECT_EQ(current, nullptr);
    // The same index now lies past the end, as only entry 0 remains.
    EXPECT_FALSE(host.Send(BV_CMD_CLOSE_WAVE, index));
    int32_t count = 0;
    engine.QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count);
    EXPECT_EQ(count, 1);
}

TEST(Import, ANewEmptyWaveformGoesFirst) {
    Host host;
    NewWaveInfo info;
    info.nChannel = 2;
    EXPECT_TRUE(host.Send(BV_CMD_NEW_WAVE, info));
    IWaveForm* wave = nullptr;
    host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, 0, &wave);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->GetChannelCount(), 2);
    EXPECT_EQ(wave->GetChannelMask(), 0x3u);
    EXPECT_EQ(wave->GetTotalSample(), 0);
    // Refused channel counts must add no entry, so the count below is still 1.
    for (const uint32_t channels : {0u, 9u}) {
        info.nChannel = channels;
        EXPECT_FALSE(host.Send(BV_CMD_NEW_WAVE, info));
    }
    int32_t count = 0;
    host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count);
    EXPECT_EQ(count, 1);
}

TEST(Import, AMissingFileOrRecordChangesNothing) {
    Host host;
    AddAudioFileInfo info = WholeFile(TestPathW("missing.wav"));
    EXPECT_FALSE(host.Send(BV_CMD_ADD_AUDIO_FILE, info));
    // Sent without a record at all. Neither failure gets as far as BV_NOTIFY_IMPORT_BEGIN, unlike
    // a file that exists but has an unsupported format.
    EXPECT_FALSE(host.Send(BV_CMD_ADD_AUDIO_FILE));
    EXPECT_TRUE(host.Messages().empty());
}

}  // namespace
}  // namespace brevasco::test
