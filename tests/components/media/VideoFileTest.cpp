// Video files written beside an encoded sound, and what the media object reads of them.
#include <gtest/gtest.h>

#include "components/media/IMediaEngine.h"
#include "components/media/IMediaObject.h"
#include "components/media/encoding/AudioEncoder.h"
#include "platform/FileSystem.h"
#include "tests/components/media/MediaFiles.h"

namespace brevasco::test {
namespace {

// Drops the line end that ffprobe prints, so the result can be compared with a bare codec name.
std::string VideoCodec(const std::wstring& file) {
    std::string value = RunTool(
        "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name "
        "-of default=noprint_wrappers=1:nokey=1 '" +
        Narrow(file) + "'");
    while (!value.empty() && value.back() == '\n')
        value.pop_back();
    return value;
}

/// One second of sound at 48,000 Hz, written with the pictures of `video` into `name`.
HRESULT WriteVideo(const std::wstring& video, const std::string& name, uint32_t channels, bool spherical,
                   bool ambisonic) {
    AudioFileFormat format;
    // The container follows from the target's name, so a test chooses it through the extension.
    format.kind = VideoFileKindOf(TestPathW(name));
    format.channels = channels;
    format.rate = 48'000;
    format.videoFile = video;
    format.spherical = spherical;
    format.ambisonic = ambisonic;
    AudioFileEncoder encoder;
    // A failed step returns its own error at once; the later steps run only on an encoder that
    // opened and took its samples.
    if (const HRESULT opened = encoder.Open(TestPathW(name), format); FAILED(opened))
        return opened;
    // The buffer counts samples and Write counts frames: with four channels, 192,000 floats make
    // up the 48,000 frames of one second.
    const std::vector<float> silence(48'000 * channels, 0.0f);
    if (const HRESULT written = encoder.Write(silence.data(), 48'000); FAILED(written))
        return written;
    // The tests read the file only after this has succeeded, so its result is the result of the
    // whole function.
    return encoder.Finish();
}

TEST(VideoFile, PicturesAreCopiedWhenTheContainerHoldsTheirCodecAndEncodedOtherwise) {
    // Both sources last two seconds, twice as long as the sound that WriteVideo adds, so that a
    // missing cut would show in the picture count.
    RunTool("ffmpeg -nostdin -v error -y -f lavfi -i 'testsrc=s=64x32:r=10:d=2' -c:v rawvideo -pix_fmt yuv420p '" +
            TestPath("raw.mkv") + "'");
    RunTool("ffmpeg -nostdin -v error -y -f lavfi -i 'testsrc=s=64x32:r=10:d=2' -c:v mjpeg '" + TestPath("mjpeg.mkv") +
            "'");
    // The raw pictures must come out in another codec, which shows that they were encoded. Motion
    // JPEG must come out as it went in, for both containers.
    const struct {
        const char* source;
        const char* target;
        const char* codec;
    } cases[] = {
        {"raw.mkv", "raw.mp4", "mpeg4"},
        {"mjpeg.mkv", "mjpeg.mp4", "mjpeg"},
        {"mjpeg.mkv", "mjpeg.mov", "mjpeg"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.target);
        ASSERT_EQ(WriteVideo(TestPathW(each.source), each.target, 2, false, false), S_OK);
        EXPECT_EQ(VideoCodec(TestPathW(each.target)), each.codec);
        // Up to the sound's length: ten of the twenty pictures.
        EXPECT_EQ(RunTool("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=nb_read_frames "
                          "-of csv=p=0 '" +
                          TestPath(each.target) + "'"),
                  "10\n");
    }
    // No video, no file.
    EXPECT_TRUE(FAILED(WriteVideo(MakeEvalWav("a.wav", "0", "mono", 8'000, 0.1), "none.mp4", 2, false, false)));
    // A refused video must not leave an empty or partial target behind.
    EXPECT_FALSE(PathExists(TestPathW("none.mp4")));
}

TEST(VideoFile, TheMediaObjectRecognisesTheSphericalAndAmbisonicMarks) {
    RunTool("ffmpeg -nostdin -v error -y -f lavfi -i 'testsrc=s=64x32:r=10:d=1' -c:v mpeg4 '" + TestPath("v.mp4") +
            "'");
    // The QuickTime container has no place for the spherical mark; it keeps only the ambisonic tag.
    for (const char* name : {"marked.mp4", "marked.mkv", "marked.mov"}) {
        SCOPED_TRACE(name);
        const bool spherical = !std::string_view(name).ends_with(".mov");
        // Four channels are what first-order ambisonics needs, so the sound fits its mark.
        ASSERT_EQ(WriteVideo(TestPathW("v.mp4"), name, 4, true, true), S_OK);
        std::unique_ptr<IMediaObject> media = MakeBuiltInComponent<IMediaObject>();
        ASSERT_EQ(media->Load(TestPathW(name)), S_OK);
        uint32_t is360 = 0;
        uint32_t spatial = 0;
        EXPECT_EQ(media->GetInfo(MO_INFOTYPE_IS_360_VIDEO, is360), S_OK);
        EXPECT_EQ(media->GetInfo(MO_INFOTYPE_IS_SPATAIL_AUDIO, spatial), S_OK);
        EXPECT_EQ(is360, spherical ? 1u : 0u);
        EXPECT_EQ(spatial, 1u);
    }
    // Unmarked, both answers are 0; a stored mark is answered first.
    ASSERT_EQ(WriteVideo(TestPathW("v.mp4"), "plain.mp4", 4, false, false), S_OK);
    std::unique_ptr<IMediaObject> media = MakeBuiltInComponent<IMediaObject>();
    ASSERT_EQ(media->Load(TestPathW("plain.mp4")), S_OK);
    // 7 is neither of the possible answers, so the 0 below must have been written by the call.
    uint32_t value = 7;
    EXPECT_EQ(media->GetInfo(MO_INFOTYPE_IS_360_VIDEO, value), S_OK);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(media->GetInfo(MO_INFOTYPE_IS_SPATAIL_AUDIO, value), S_OK);
    EXPECT_EQ(value, 0u);
    // The file itself answers 0 here and a marked one 1, so a 2 can only come from the stored
    // value.
    const uint32_t mark = 2;
    EXPECT_EQ(media->SetMediaInfoEx(MO_INFOTYPE_IS_360_VIDEO, &mark, sizeof mark), S_OK);
    EXPECT_EQ(media->GetInfo(MO_INFOTYPE_IS_360_VIDEO, value), S_OK);
    EXPECT_EQ(value, 2u);
    // Not every type can be stored: the same four bytes are refused for the duration.
    EXPECT_EQ(media->SetMediaInfoEx(MO_INFOTYPE_DURATION, &mark, sizeof mark), E_INVALIDARG);
}

TEST(VideoFile, TheFirstPictureIsScaledAndAFileWithoutVideoHasNone) {
    // A plain white picture stays white at any size, so one bound can check every byte of the
    // scaled result. The bound of 230 leaves room for the losses of the codec.
    RunTool("ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=white:s=64x32:r=10:d=1' -c:v mpeg4 -q:v 2 '" +
            TestPath("white.mp4") + "'");
    std::unique_ptr<IMediaObject> media = MakeBuiltInComponent<IMediaObject>();
    ASSERT_EQ(media->Load(TestPathW("white.mp4")), S_OK);
    Picture picture;
    ASSERT_EQ(media->GetFrame(10, 6, picture), S_OK);
    // Four bytes for each pixel and no padding at the row ends: 10 * 6 * 4 = 240 bytes.
    ASSERT_EQ(picture.pixels.size(), 10u * 6 * 4);
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        EXPECT_GE(picture.pixels[i], 230) << i;
    ASSERT_EQ(media->Load(MakeEvalWav("b.wav", "0", "mono", 8'000, 0.1)), S_OK);
    // The second Load has dropped the video, so the object must not give a picture of the former
    // file.
    EXPECT_EQ(media->GetFrame(10, 6, picture), E_FAIL);
}

TEST(VideoFile, TheMediaEngineTurnsItsVideoTitleByTheTitlesRotation) {
    // Red on the left, blue on the right.
    RunTool(
        "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=blue:s=64x32:r=10:d=1,"
        "drawbox=x=0:y=0:w=32:h=32:color=red:t=fill' -c:v mpeg4 -q:v 2 '" +
        TestPath("halves.mp4") + "'");
    std::unique_ptr<IMediaEngine> engine = MakeBuiltInComponent<IMediaEngine>();
    Picture picture;
    EXPECT_EQ(engine->GetFrame(0, 32, 64, picture), E_FAIL);  // no video title
    // Red is read from byte 2 of a pixel and blue from byte 0. The bounds are wide because the
    // codec and the colour conversion shift the values a little.
    const auto red = [](const uint8_t* pixel) { return pixel[2] > 200 && pixel[0] < 60; };
    const auto blue = [](const uint8_t* pixel) { return pixel[0] > 200 && pixel[2] < 60; };
    // Turned clockwise by 90 degrees, the left side is on top; by 270, at the bottom.
    for (const uint32_t degrees : {90u, 270u}) {
        SCOPED_TRACE(degrees);
        MediaTitle title;
        title.file = TestPathW("halves.mp4");
        title.stop = 10'000'000;
        title.rotationDegrees = degrees;
        // The second round sets the same title again, so the new rotation has to replace the
        // first.
        ASSERT_EQ(engine->SetTitle(kVideoTitle, title), S_OK);
        // A quarter turn makes 32x64 of the 64x32 picture, which is just the size asked for, so no
        // border or stretching disturbs the colours.
        ASSERT_EQ(engine->GetFrame(0, 32, 64, picture), S_OK);
        ASSERT_EQ(picture.width, 32u);
        ASSERT_EQ(picture.height, 64u);
        // Column 16 of row 8, at byte (8 * 32 + 16) * 4 = 1,088, and of row 56 below. Both lie
        // well away from row 32, where the two colours meet and may blend.
        const uint8_t* top = picture.pixels.data() + (8 * 32 + 16) * 4;
        const uint8_t* bottom = picture.pixels.data() + (56 * 32 + 16) * 4;
        EXPECT_TRUE(degrees == 90 ? red(top) && blue(bottom) : blue(top) && red(bottom));
    }
    // The engine is shut down while the pointer still owns it.
    engine->ShutDown();
}

}  // namespace
}  // namespace brevasco::test
