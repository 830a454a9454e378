/*
 * Makes small media files with ffmpeg, loads them into the built-in media object and compares its
 * answers on format, video, ambisonics and text tags with known values. Answer serves the
 * questions that must succeed, while those that must fail are put to the object directly. A file
 * has to be loaded before it is asked about, and a second Load on the same object replaces the
 * answers of the first.
 */
#include <gtest/gtest.h>

#include <brevasco/MediaInfo.h>

#include "components/media/IMediaObject.h"
#include "tests/components/media/MediaFiles.h"

namespace brevasco {
namespace {

using namespace test;

// T must have the size that the object keeps for the type, or the call is refused. The check is an
// EXPECT because a fatal assertion cannot stand in a function that returns a value; after a
// failure the test goes on with whatever value holds, which starts out zeroed.
template <class T>
T Answer(IMediaObject& media, MediaInfoType type) {
    T value{};
    EXPECT_EQ(media.GetInfo(type, value), S_OK) << type;
    return value;
}

TEST(MediaObject, TellsAmbisonicAudioByItsTag) {
    const std::wstring source = MakeEvalWav("quad.wav", "0.1|0.2|0.3|0.4", "quad", 48'000, 0.1);
    // Both files hold the same four channels and differ only in the tag, so the channel count
    // alone cannot give the right answers.
    const std::wstring tagged = Encode(source, "tagged.flac", "-metadata AMBISONIC=1");
    const std::wstring plain = Encode(source, "plain.flac", "");
    std::unique_ptr<IMediaObject> media = MakeBuiltInComponent<IMediaObject>();
    ASSERT_EQ(media->Load(tagged), S_OK);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_IS_SPATAIL_AUDIO), 1u);
    SpatialAudioInfo info;
    ASSERT_EQ(media->GetInfo(MO_INFOTYPE_SPATAIL_AUDIO_INFO, info), S_OK);
    // Order 1 needs (1 + 1) * (1 + 1) = 4 channels, which is what the quad source has.
    EXPECT_EQ(info.uAmbisonicOrder, 1u);
    EXPECT_EQ(info.uNumChannels, 4u);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_MEDIASUBTYPE), MEDIA_CONTAINER_FLAC);

    ASSERT_EQ(media->Load(plain), S_OK);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_IS_SPATAIL_AUDIO), 0u);
    SpatialAudioInfo untouched;
    // The 7 is a marker. Without the tag the call still returns S_OK but must not write to the
    // structure, so the 7 has to survive.
    untouched.uVersion = 7;
    ASSERT_EQ(media->GetInfo(MO_INFOTYPE_SPATAIL_AUDIO_INFO, untouched), S_OK);
    EXPECT_EQ(untouched.uVersion, 7);
    EXPECT_EQ(untouched.uNumChannels, 0u);
}

TEST(MediaObject, DescribesAVideoAndItsRotation) {
    RunTool(
        "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:rate=25:d=1 -f lavfi -i "
        "'sine=frequency=440:sample_rate=44100:duration=1' -c:v mpeg4 -c:a aac '" +
        TestPath("upright.mp4") + "'");
    // Copying the streams leaves the coded pictures alone, so the two files differ in the rotation
    // and not in the picture data.
    RunTool("ffmpeg -nostdin -v error -i '" + TestPath("upright.mp4") + "' -c copy -metadata:s:v:0 rotate=90 '" +
            TestPath("turned.mp4") + "'");
    // The tool gives the angle counter-clockwise; the code counts 0, 270, 180 and 90 degrees clockwise.
    const int counterClockwise =
        std::stoi(RunTool("ffprobe -v error -select_streams v:0 -show_entries "
                          "stream_side_data=rotation -of default=nw=1:nk=1 '" +
                          TestPath("turned.mp4") + "'"));
    // Turns the sign round and brings the angle into 0 to 359, also for negative input: -90 gives
    // (450 % 360 + 360) % 360 = 90, and 90 gives 270.
    const int clockwise = ((360 - counterClockwise) % 360 + 360) % 360;
    const uint32_t rotationCode = clockwise == 270 ? 1 : clockwise == 180 ? 2 : clockwise == 90 ? 3 : 0;
    // At 0 the expected code would be that of an unturned video, and the rotation check below
    // would prove nothing.
    ASSERT_NE(clockwise, 0);
    std::unique_ptr<IMediaObject> media = MakeBuiltInComponent<IMediaObject>();
    ASSERT_EQ(media->Load(TestPathW("turned.mp4")), S_OK);
    const uint32_t video = Answer<uint32_t>(*media, MO_INFOTYPE_VIDEOSUBTYPE);
    // 0 is the answer for a file without video, as the WAV file below shows.
    EXPECT_NE(video, 0u);
    EXPECT_NE(video, 255u);
    // Size and aspect describe the stored picture: the quarter turn does not swap them, and 64:48
    // is reduced to 4:3.
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_VIDEO_WIDTH), 64u);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_VIDEO_HEIGHT), 48u);
    EXPECT_EQ(Answer<float>(*media, MO_INFOTYPE_FRAME_RATE), 25.0f);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_ASPECT_X), 4u);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_ASPECT_Y), 3u);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_VIDEO_ROTATION), rotationCode);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_IS_360_VIDEO), 0u);
    uint8_t metadata[64];
    // Whether the video is a 360 one can be answered with 0, but there is no metadata to hand out,
    // so this call fails.
    EXPECT_LT(media->GetMediaInfoEx(MO_INFOTYPE_360_METADATA, metadata, sizeof metadata), 0);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_MEDIASUBTYPE), MEDIA_CONTAINER_MP4);
    EXPECT_EQ(Answer<WAVEFORMATEX>(*media, MO_INFOTYPE_WAVEFORMAT).nSamplesPerSec, 44'100u);

    // An audio file answers no video question but the subtype.
    ASSERT_EQ(media->Load(MakeEvalWav("plain.wav", "0.1", "mono", 8'000, 0.1)), S_OK);
    EXPECT_EQ(Answer<uint32_t>(*media, MO_INFOTYPE_VIDEOSUBTYPE), 0u);
    uint32_t width = 0;
    EXPECT_LT(media->GetInfo(MO_INFOTYPE_VIDEO_WIDTH, width), 0);
    // The size of the variable counts: a 32-bit one is refused for the duration.
    int32_t wrongSize = 0;
    EXPECT_LT(media->GetInfo(MO_INFOTYPE_DURATION, wrongSize), 0);
}

TEST(MediaObject, ReadsTextTagsOfTheContainerOrElseOfTheAudioStream) {
    const std::wstring source = MakeEvalWav("tone.wav", "0.1*sin(2*PI*440*t)", "mono", 8'000, 0.1);
    // FLAC keeps its comments on the container, Ogg on the stream.
    for (const char* name : {"tagged.flac", "tagged.ogg"}) {
        SCOPED_TRACE(name);
        // The two escaped bytes are the UTF-8 form of U+00EB. The wide text below must hold one
        // character for them, which shows that the tag is decoded and not widened byte by byte.
        Encode(source, name, "-metadata title='Zo\xc3\xab sings' -metadata COMPOSER=Someone");
        std::unique_ptr<IMediaObject> media = MakeBuiltInComponent<IMediaObject>();
        ASSERT_EQ(media->Load(TestPathW(name)), S_OK);
        std::wstring text;
        // Both tags are asked for in another case than they were written in, so the lookup must
        // ignore case.
        ASSERT_EQ(media->GetMetadata("TITLE", text), S_OK);
        EXPECT_EQ(text, L"Zo\u00eb sings");
        ASSERT_EQ(media->GetMetadata("composer", text), S_OK);
        EXPECT_EQ(text, L"Someone");
        EXPECT_LT(media->GetMetadata("album", text), 0);
        EXPECT_EQ(text, L"Someone");  // a missing tag leaves the text alone
    }
    std::unique_ptr<IMediaObject> none = MakeBuiltInComponent<IMediaObject>();
    std::wstring text;
    EXPECT_LT(none->GetMetadata("title", text), 0);  // nothing loaded
}

}  // namespace
}  // namespace brevasco
