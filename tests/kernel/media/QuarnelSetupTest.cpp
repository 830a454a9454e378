/*
 * Checks the set-up side of CQuarnelWrapper: the wave format it describes, the device it opens,
 * how it moves the end of a stream, what it passes to the media engine and which codes end an
 * export. Components are replaced through ComponentOverride before Create, either by nothing, by a
 * recording output or by the built-in engine with a pointer kept to it. Little sound is needed, so
 * most checks read the wrapper's answers directly after a call.
 */
#include <gtest/gtest.h>

#include "components/media/IAudioOutput.h"
#include "components/media/IMediaEngine.h"
#include "components/media/MediaMessage.h"
#include "kernel/media/QuarnelWrapper.h"
#include "platform/ComponentTable.h"
#include "tests/components/media/TestKernel.h"
#include "tests/support/TestFolder.h"

namespace brevasco {
namespace {

using namespace test;

// One wrapper takes all cases in turn, so each SetWaveFormat must also undo the last: after the
// spatial case with 4 channels, the 6-channel case has to clear the spatial mode and bring in a
// mask.
TEST(QuarnelSetup, DescribesTheStreamByItsChannels) {
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(wrapper, nullptr);
    struct Case {
        uint32_t channels;
        uint32_t bits;
        uint16_t tag;
        uint16_t storedBits;
        uint32_t mask;
    };
    // The spatial case is stored as 32-bit float although 16 bits are asked for: 4 × 32 / 8 is 16
    // bytes a frame, 705,600 a second. Six and eight channels use the extensible form, whose mask
    // has one low bit for each channel.
    for (const Case& c : {Case{2, 16, WAVE_FORMAT_PCM, 16, 0}, Case{3, 24, WAVE_FORMAT_PCM, 24, 0},
                          Case{4, 16, WAVE_FORMAT_IEEE_FLOAT, 32, 0}, Case{6, 24, WAVE_FORMAT_EXTENSIBLE, 24, 0x3F},
                          Case{8, 16, WAVE_FORMAT_EXTENSIBLE, 16, 0xFF}}) {
        SCOPED_TRACE(c.channels);
        wrapper->SetWaveFormat(c.channels, 44'100, c.bits, c.channels == 4);
        WAVEFORMATEXTENSIBLE format;
        wrapper->GetWaveFormat(&format);
        EXPECT_EQ(format.Format.wFormatTag, c.tag);
        EXPECT_EQ(format.Format.wBitsPerSample, c.storedBits);
        EXPECT_EQ(format.Format.nBlockAlign, c.channels * c.storedBits / 8);
        EXPECT_EQ(format.Format.nAvgBytesPerSec, 44'100u * c.channels * c.storedBits / 8);
        EXPECT_EQ(format.dwChannelMask, c.mask);
        EXPECT_EQ(format.Format.cbSize, c.tag == WAVE_FORMAT_EXTENSIBLE ? 22 : 0);
        EXPECT_EQ(wrapper->IsSpatialAudioMode(), c.channels == 4);
    }
    EXPECT_EQ(wrapper->GetSampleRate(), 44'100u);
}

/// An output that only notes which device it was asked for.
class NamedDevices final : public IAudioOutput {
public:
    explicit NamedDevices(std::vector<std::wstring>& opened) : m_opened(opened) {}
    std::vector<std::wstring> GetDevices() override { return {L"{E0F158E1-CB04}", L"Loop"}; }
    // Accepts any layout and never pulls from the feed, so a playback here does no more than leave
    // its device name in the list.
    std::optional<FrameLayout> Open(const std::wstring& device, FrameLayout wanted, IAudioFeed&) override {
        m_opened.push_back(device);
        return wanted;
    }
    void Close() override {}

private:
    // Owned by the test and declared there before the wrapper, so it outlives the output that
    // writes to it.
    std::vector<std::wstring>& m_opened;
};

TEST(QuarnelSetup, ChoosesTheDeviceByItsNameInAnyCase) {
    std::vector<std::wstring> opened;
    const ComponentOverride<IAudioOutput> devices([&] { return std::make_unique<NamedDevices>(opened); });
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(wrapper, nullptr);
    TestKernel kernel(4'800, 2, 48'000);
    wrapper->SetWaveFormat(2, 48'000, 16, false);
    // Each round opens the output once, which is why five rounds give exactly five names below.
    const auto play = [&] {
        wrapper->InitPlayback(&kernel, 4'800);
        wrapper->Seek(0);
        wrapper->Play();
        wrapper->Stop();
    };
    play();
    // Finds the first device although the asked name is in lower case and has a longer front part.
    // What Open gets is the name as the device list spells it.
    wrapper->SetOutputDevice(L"{0.0.0.00000000}.{e0f158e1-cb04}");
    play();
    wrapper->SetOutputDevice(L"loop");
    play();
    wrapper->SetOutputDevice(L"Nothing");  // unknown: changes nothing
    play();
    // Back to the default device, which is asked for by an empty name.
    EXPECT_TRUE(wrapper->ResetAudioRenderer());
    play();
    EXPECT_EQ(opened, (std::vector<std::wstring>{L"", L"{E0F158E1-CB04}", L"Loop", L"Loop", L""}));
}

TEST(QuarnelSetup, MovesTheEndOfTheStreamAndLetsGoOfTheSource) {
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(wrapper, nullptr);
    TestKernel kernel(480'000, 2, 48'000);
    wrapper->SetWaveFormat(2, 48'000, 16, false);
    wrapper->InitPlayback(&kernel, 4'800);
    // The answer is false, yet the end does move: InitPlayback had put it at 1,000,000, and the
    // seek to 3,000,000 is now held to 2,000,000.
    EXPECT_FALSE(wrapper->SetupStreams(2'000'000, false));
    wrapper->Seek(3'000'000);
    EXPECT_EQ(wrapper->GetRequestedPosition(), 2'000'000);
    EXPECT_EQ(wrapper->GetTotalDuration(), 0);

    // A null source is a valid call that lets go of the old one: it stops that source once, and a
    // later Play has nothing to start.
    wrapper->InitPlayback(nullptr, 0);
    EXPECT_EQ(wrapper->GetPlayState(), PlayState::Stopped);
    EXPECT_EQ(kernel.stops, 1);
    wrapper->Play();
    EXPECT_EQ(wrapper->GetPlayState(), PlayState::Stopped);
}

TEST(QuarnelSetup, HaltWhenIdleSendsNothing) {
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(wrapper, nullptr);
    // Static, so that the lambda can use it without a capture; a lambda with a capture would not
    // convert to a plain function pointer.
    static std::atomic<int> messages = 0;
    wrapper->SetMessageCallback([](uint32_t, void*) -> HRESULT { return ++messages, S_OK; }, nullptr);
    wrapper->HaltEngine();
    wrapper->ShutDown();
    EXPECT_EQ(messages, 0);
}

// Unlike a missing audio output, with which the other tests still get a wrapper, a missing engine
// makes Create return null.
TEST(QuarnelSetup, AMissingMediaEngineLeavesNoWrapper) {
    const ComponentOverride<IMediaEngine> missing(nullptr);
    EXPECT_EQ(CQuarnelWrapper::Create(), nullptr);
}

TEST(QuarnelSetup, TellsWhichCodesEndAnExport) {
    // Walks past both edges of the set and over its holes; 0x80CD, for one, lies between codes
    // that end an export but does not end it.
    for (uint32_t code = 0x80C0; code <= 0x80E0; ++code) {
        const bool ends = code == 0x80CA || code == 0x80CB || code == 0x80CC || (code >= 0x80CE && code <= 0x80D4) ||
                          code == 0x80D8 || code == 0x80DB || code == 0x80DF;
        EXPECT_EQ(CQuarnelWrapper::EndsExport(code), ends) << std::hex << code;
    }
    EXPECT_TRUE(CQuarnelWrapper::EndsExport(1324));
}

}  // namespace
}  // namespace brevasco

namespace brevasco {
namespace {

TEST(QuarnelSetup, SizesTheVideoOutputByTheAspectAndKeepsTheVideoWithinTheSound) {
    const ComponentOverride<IAudioOutput> noDevice(nullptr);
    IMediaEngine* engine = nullptr;
    // Builds the real engine and keeps a borrowed pointer, so the test can read the settings and
    // titles that the wrapper gives it.
    const ComponentOverride<IMediaEngine> spy([&] {
        std::unique_ptr<IMediaEngine> made = MakeBuiltInComponent<IMediaEngine>();
        engine = made.get();
        return made;
    });
    std::unique_ptr<CQuarnelWrapper> wrapper = CQuarnelWrapper::Create();
    ASSERT_NE(engine, nullptr);
    test::WriteBytes(test::TestPathW("clip.mp4"), "a video");
    test::TestKernel kernel(48'000, 2, 48'000);
    wrapper->SetWaveFormat(2, 48'000, 16, false);
    struct Case {
        uint32_t width;
        uint32_t height;
        uint32_t outputHeight;
    };
    // 1920 × 960 is exactly 2:1, so 1280 wide gives 640 high. 1990 × 1000 is 1.99:1 and gets 720,
    // not the 643 that its own ratio would give.
    for (const Case& c : {Case{1920, 960, 640}, Case{1990, 1000, 720}}) {
        PlaybackVideo video;
        video.file = test::TestPathW("clip.mp4");
        video.width = c.width;
        video.height = c.height;
        video.length = 20'000'000;
        wrapper->InitPlayback(&kernel, 48'000, video);
        EXPECT_EQ(engine->Settings().outputWidth, 1280u);
        EXPECT_EQ(engine->Settings().outputHeight, c.outputHeight);
        // The video lasts 2 s but the sound only 1 s, so the total is cut to one unit below the
        // end of the sound, 9,999,999.
        EXPECT_EQ(wrapper->GetTotalDuration(), 10'000'000 - 1);
        ASSERT_TRUE(engine->GetTitle(kVideoTitle));
        EXPECT_EQ(engine->GetTitle(kVideoTitle)->file, video.file);
    }
    // A set-up without a file keeps the video title loaded, but forgets the file.
    wrapper->InitPlayback(&kernel, 48'000);
    EXPECT_TRUE(engine->GetTitle(kVideoTitle));
    EXPECT_EQ(wrapper->GetTotalDuration(), 0);
    // The wrapper no longer knows this file as its own, so releasing it leaves the title loaded.
    wrapper->ReleaseMedia(test::TestPathW("clip.mp4"));
    EXPECT_TRUE(engine->GetTitle(kVideoTitle));
}

}  // namespace
}  // namespace brevasco
