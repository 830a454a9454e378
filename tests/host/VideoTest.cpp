// The video side: video exports, frames, thumbnails, the 360-degree mark and view, checked with ffmpeg's tools.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>
#include <brevasco/WaveTrack.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "tests/components/media/MediaFiles.h"
#include "tests/support/Host.h"
#include "tests/support/Signals.h"

namespace brevasco::test {
namespace {

constexpr int64_t kTwoSeconds = 20'000'000;

/// 64 x 32 pictures at 10 per second: 1 s red, then 1 s blue.
std::wstring RedThenBlue() {
    RunTool(
        "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=red:s=64x32:r=10:d=1' -f lavfi -i "
        "'color=c=blue:s=64x32:r=10:d=1' -filter_complex '[0][1]concat=n=2:v=1:a=0' -c:v mpeg4 -q:v 2 '" +
        TestPath("video.mp4") + "'");
    return TestPathW("video.mp4");
}

/// An equirectangular 128 x 64 picture: a red quarter on the left, green in the middle, a blue quarter on the right.
std::wstring Panorama() {
    RunTool(
        "ffmpeg -nostdin -v error -y -f lavfi -i 'color=c=lime:s=128x64:r=10:d=1,"
        "drawbox=x=0:y=0:w=32:h=64:color=red:t=fill,drawbox=x=96:y=0:w=32:h=64:color=blue:t=fill' "
        "-c:v mpeg4 -q:v 2 '" +
        TestPath("panorama.mp4") + "'");
    return TestPathW("panorama.mp4");
}

std::string VideoProbe(const std::wstring& file, const std::string& entry) {
    std::string value = RunTool("ffprobe -v error -select_streams v:0 -show_entries " + entry +
                                " -of default=noprint_wrappers=1:nokey=1 '" + Narrow(file) + "'");
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

bool PathExists(const std::wstring& path) {
    return std::filesystem::exists(Narrow(path));
}

struct Colour {
    int blue, green, red;
};

/// The pixel's colour, within what a lossy codec keeps.
bool IsNear(const uint8_t* pixel, Colour colour) {
    return std::abs(pixel[0] - colour.blue) < 40 && std::abs(pixel[1] - colour.green) < 40 &&
           std::abs(pixel[2] - colour.red) < 40;
}

constexpr Colour kRed{0, 0, 255};
constexpr Colour kBlue{255, 0, 0};
constexpr Colour kGreen{0, 255, 0};

/// An engine whose current waveform is a 2 s mono tone at 48,000 Hz.
struct VideoHost {
    VideoHost() : host(false) {
        std::vector<int16_t> samples;
        for (const float sample : Sine(96'000, 1'000.0, 48'000.0, 1.0))
            samples.push_back(static_cast<int16_t>(std::lround(sample * 16'000.0f)));
        tone = TestPathW("tone.wav");
        WriteWav16(tone, 1, 48'000, samples);
        wave = host.Import(tone);
        if (wave)
            host.Send(BV_CMD_SET_PLAY_WAVE, static_cast<void*>(wave));
        WaveOutputFormat format{1, 48'000, 16, kNoSurround};
        host.Send(BV_CMD_SET_WAVE_OUTPUT_FORMAT, format);
        host.ClearMessages();
    }

    /// BV_CMD_EXPORT_VIDEO of the tone with `video` into `path`.
    bool Export(const std::wstring& video, const std::wstring& path) {
        output = path;
        picture = video;
        ExportSetting setting;
        setting.outputKind = EXPORT_KIND_BASIC_VIDEO;
        setting.outputPath = output.c_str();
        setting.videoPath = picture.c_str();
        setting.audioBlock = &block;
        setting.endTime = kTwoSeconds;
        return host.Send(BV_CMD_EXPORT_VIDEO, setting);
    }

    Host host;
    std::wstring tone;
    IWaveForm* wave = nullptr;
    std::wstring output;
    std::wstring picture;
    ExportAudioBlock block;
};

TEST(Video, TheSoundOfTheWaveformGoesWithThePicturesInEachContainer) {
    VideoHost video;
    ASSERT_NE(video.wave, nullptr);
    const std::wstring pictures = RedThenBlue();
    for (const char* name : {"out.mp4", "out.mov", "out.mkv"}) {
        SCOPED_TRACE(name);
        video.host.ClearMessages();
        ASSERT_TRUE(video.Export(pictures, TestPathW(name)));
        EXPECT_TRUE(video.host.Engine().IsExportRunning());
        ASSERT_TRUE(video.host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
        EXPECT_EQ(video.host.Count(BV_NOTIFY_EXPORT_FAILED), 0u);
        EXPECT_FALSE(video.host.Engine().IsExportRunning());
        EXPECT_EQ(Probe(video.output, "codec_name"), "aac");
        EXPECT_EQ(Probe(video.output, "channels"), "1");
        EXPECT_EQ(Probe(video.output, "sample_rate"), "48000");
        EXPECT_EQ(VideoProbe(video.output, "stream=codec_name,width,height"), "mpeg4\n64\n32");
        // Twenty pictures: the whole video, which is as long as the sound.
        EXPECT_EQ(VideoProbe(video.output, "stream=nb_read_frames -count_frames"), "20");
        const double seconds = std::stod(
            RunTool("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + Narrow(video.output) + "'"));
        EXPECT_NEAR(seconds, 2.0, 0.05);
        // The sound is the tone.
        const std::vector<float> samples = DecodeWithTool(video.output);
        ASSERT_GE(samples.size(), 96'000u);
        double energy = 0;
        for (size_t i = 10'000; i < 90'000; ++i)
            energy += samples[i] * samples[i];
        EXPECT_NEAR(std::sqrt(energy / 80'000), 16'000.0 / 32'768.0 / std::sqrt(2.0), 0.02);
    }
}

TEST(Video, TheMixGoesWithThePicturesInTheMixFormat) {
    Host host(false);
    MixOutputFormat format{2, 44'100, 16, kNoSurround, false};
    ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
    const std::wstring pictures = RedThenBlue();
    const std::wstring output = TestPathW("mix.mkv");
    ExportAudioBlock block;
    ExportSetting setting;
    setting.outputKind = EXPORT_KIND_BASIC_VIDEO;
    setting.outputPath = output.c_str();
    setting.videoPath = pictures.c_str();
    setting.audioBlock = &block;
    setting.endTime = 10'000'000;
    ASSERT_TRUE(host.Send(BV_CMD_EXPORT_VIDEO_EX, setting));
    ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    EXPECT_FALSE(host.Engine().IsExportRunning());
    EXPECT_EQ(Probe(output, "channels"), "2");
    EXPECT_EQ(Probe(output, "sample_rate"), "44100");
    EXPECT_EQ(VideoProbe(output, "stream=codec_name"), "mpeg4");
    EXPECT_EQ(VideoProbe(output, "stream=nb_read_frames -count_frames"), "10");
    // Without a video the command refuses at once.
    setting.videoPath = nullptr;
    EXPECT_FALSE(host.Send(BV_CMD_EXPORT_VIDEO_EX, setting));
    EXPECT_FALSE(host.Engine().IsExportRunning());
}

/// What ffmpeg decodes of a video's pictures: each one as its planes of 8-bit YUV 4:2:0, in the order shown, and
/// when ffprobe says it is shown.
struct DecodedVideo {
    std::vector<double> seconds;
    std::vector<std::string> pictures;
};

DecodedVideo DecodeVideo(const std::wstring& file, size_t pictureBytes) {
    DecodedVideo decoded;
    std::istringstream times(
        RunTool("ffprobe -v error -select_streams v:0 -show_entries "
                "frame=best_effort_timestamp_time -of csv=p=0 '" +
                Narrow(file) + "'"));
    for (std::string line; std::getline(times, line);) {
        if (!line.empty())
            decoded.seconds.push_back(std::stod(line));
    }
    const std::string raw = TestPath("pictures.yuv");
    RunTool("ffmpeg -nostdin -v error -y -i '" + Narrow(file) +
            "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt yuv420p '" + raw + "'");
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (size_t at = 0; at + pictureBytes <= bytes.size(); at += pictureBytes)
        decoded.pictures.push_back(bytes.substr(at, pictureBytes));
    return decoded;
}

double MeanDifference(const std::string& a, const std::string& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i]));
    return sum / static_cast<double>(std::max<size_t>(a.size(), 1));
}

double StartSeconds(const std::wstring& file, const char* stream) {
    return std::stod(RunTool(std::string("ffprobe -v error -select_streams ") + stream +
                             " -show_entries stream=start_time -of csv=p=0 '" + Narrow(file) + "'"));
}

// H.264 stores a picture that others are predicted from before the pictures shown ahead of it. The export copies
// every picture that shows before the mix's end, in step with the sound, each the same as ffmpeg decodes it from the
// source; a mix that ends inside a group keeps the pictures shown before its end.
TEST(Video, AnExportOfReorderedPicturesKeepsEachPictureAtItsTime) {
    constexpr int kWidth = 320;
    constexpr int kHeight = 240;
    constexpr size_t kPictureBytes = size_t{kWidth} * kHeight * 3 / 2;
    constexpr double kRate = 25.0;
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 ";
    RunTool(make + "-t 5 -c:v libx264 -c:a aac '" + TestPath("in.mp4") + "'");
    RunTool(make + "-t 2 -c:v libx264 -bf 3 -g 12 -c:a aac '" + TestPath("groups.mp4") + "'");
    const struct Source {
        const char* name;
        int64_t end;      // of the mix, 100 ns
        size_t pictures;  // those shown before it
    } sources[] = {
        {"in.mp4", 50'000'000, 125},
        // 1.7 s: the mix ends after picture 42, inside the group from 36 to 47.
        {"groups.mp4", 17'000'000, 43},
        // 1.52 s: at picture 38, which 37 is predicted from.
        {"groups.mp4", 15'200'000, 38},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(std::string(source.name) + " to " + std::to_string(source.end));
        const std::wstring video = TestPathW(source.name);
        // The source shows every picture from 0, one each 25th of a second, and stores some out of that order.
        const DecodedVideo original = DecodeVideo(video, kPictureBytes);
        ASSERT_GE(original.pictures.size(), source.pictures);
        ASSERT_EQ(original.seconds.size(), original.pictures.size());
        const std::string probe = "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 '";
        std::istringstream stored(RunTool(probe + Narrow(video) + "'"));
        std::vector<double> order;
        for (std::string line; std::getline(stored, line);)
            order.push_back(std::stod(line));
        ASSERT_FALSE(std::is_sorted(order.begin(), order.end()));
        // A picture stored before one that shows before the end may be its reference and is kept; one stored after
        // all of those is nobody's and is left out.
        const double end = static_cast<double>(source.end) / 1e7;
        size_t kept = 0;
        for (size_t at = 0; at < order.size(); ++at) {
            if (order[at] < end - 1e-3)
                kept = at + 1;
        }
        Host host(false);
        MixOutputFormat format{2, 48'000, 16, kNoSurround, false};
        ASSERT_TRUE(host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format));
        IWaveForm* wave = host.Import(video);
        ASSERT_NE(wave, nullptr);
        const int32_t index = host.IndexOf(wave);
        VideoTrackNodeInfo node;
        node.llWaveIndex = index;
        video.copy(node.video.szPathAfter, video.size());
        ASSERT_TRUE(host.Send(BV_CMD_ADD_VIDEO_TRACK_NODE_ONLY, node));
        IWaveTrack* track = nullptr;
        AddTrackInfo add{&track, 0};
        ASSERT_TRUE(host.Send(BV_CMD_ADD_TRACK, add));
        AddWaveObjInfo place;
        place.nTrackID = 0;
        place.nWaveIndex = index;
        ASSERT_TRUE(host.Send(BV_CMD_ADD_WAVE_OBJ, place));

        // MP4 and MOV mark the sound's first 1024 samples, the encoder's delay, as not to be played; Matroska
        // cannot, so there the sound plays them first, and the pictures, as ffmpeg's own copy does, start with the
        // sound's first real sample.
        const struct {
            const char* name;
            double start;
        } containers[] = {{"out.mp4", 0.0}, {"out.mov", 0.0}, {"out.mkv", 1024.0 / 48'000.0}};
        for (const auto& container : containers) {
            SCOPED_TRACE(container.name);
            const std::wstring output = TestPathW(container.name);
            ExportAudioBlock block;
            ExportSetting setting;
            setting.outputKind = EXPORT_KIND_BASIC_VIDEO;
            setting.outputPath = output.c_str();
            setting.videoPath = video.c_str();
            setting.audioBlock = &block;
            setting.endTime = source.end;
            host.ClearMessages();
            ASSERT_TRUE(host.Send(BV_CMD_EXPORT_VIDEO_EX, setting));
            ASSERT_TRUE(host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
            EXPECT_EQ(VideoProbe(output, "stream=codec_name"), "h264");
            EXPECT_NEAR(StartSeconds(output, "v:0"), container.start, 1e-3);
            EXPECT_NEAR(StartSeconds(output, "a:0"), 0.0, 1e-3);

            const DecodedVideo copied = DecodeVideo(output, kPictureBytes);
            ASSERT_EQ(copied.seconds.size(), copied.pictures.size());
            size_t before = 0;
            for (size_t i = 0; i < copied.pictures.size(); ++i) {
                const double at = copied.seconds[i] - container.start;
                const auto picture = static_cast<size_t>(std::lround(at * kRate));
                ASSERT_LT(picture, original.pictures.size()) << i;
                EXPECT_NEAR(at, original.seconds[picture], 1e-3) << i;
                EXPECT_LT(MeanDifference(copied.pictures[i], original.pictures[picture]), 1.0) << i;
                if (at < end - 1e-3) {
                    EXPECT_EQ(picture, before) << "the pictures before the end, each once and in order";
                    ++before;
                }
            }
            EXPECT_EQ(before, source.pictures);
            EXPECT_EQ(copied.pictures.size(), kept);
        }
    }
}

TEST(Video, AnExportThatCannotStartFailsAtOnceAndLeavesNoFlag) {
    VideoHost video;
    ASSERT_NE(video.wave, nullptr);
    const std::wstring pictures = RedThenBlue();
    struct Case {
        const char* what;
        std::wstring video;
        std::wstring output;
    };
    const Case cases[] = {
        {"missing video", TestPathW("none.mp4"), TestPathW("a.mp4")},
        {"a file without video", video.tone, TestPathW("b.mp4")},
        {"a container for sound only", pictures, TestPathW("c.wav")},
    };
    for (const Case& refused : cases) {
        SCOPED_TRACE(refused.what);
        EXPECT_FALSE(video.Export(refused.video, refused.output));
        EXPECT_FALSE(video.host.Engine().IsExportRunning());
        EXPECT_FALSE(PathExists(refused.output));
    }
    // The engine carries on.
    ASSERT_TRUE(video.Export(pictures, TestPathW("good.mp4")));
    ASSERT_TRUE(video.host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    EXPECT_TRUE(PathExists(video.output));
}

TEST(Video, FramesComeFromTheExportsVideoAtTheAskedTime) {
    VideoHost video;
    ASSERT_NE(video.wave, nullptr);
    VideoFrame frame;
    EXPECT_FALSE(video.host.Engine().GetVideoFrameBitmap(&frame, 16, 8, 0, 0));
    ASSERT_TRUE(video.Export(RedThenBlue(), TestPathW("out.mp4")));
    ASSERT_TRUE(video.host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    const struct {
        uint32_t milliseconds;
        Colour colour;
    } times[] = {{0, kRed}, {500, kRed}, {1'500, kBlue}, {60'000, kBlue}};
    for (const auto& at : times) {
        SCOPED_TRACE(at.milliseconds);
        ASSERT_TRUE(video.host.Engine().GetVideoFrameBitmap(&frame, 16, 8, 0, at.milliseconds));
        ASSERT_EQ(frame.width, 16u);
        ASSERT_EQ(frame.height, 8u);
        ASSERT_NE(frame.pixels, nullptr);
        for (size_t pixel = 0; pixel < 16 * 8; pixel += 7)
            EXPECT_TRUE(IsNear(frame.pixels + 4 * pixel, at.colour)) << pixel;
        EXPECT_EQ(frame.pixels[3], 255);
    }
    EXPECT_FALSE(video.host.Engine().GetVideoFrameBitmap(nullptr, 16, 8, 0, 0));
}

TEST(Video, AThumbnailIsAJpegOfTheFirstPicture) {
    Host host(false);
    const std::wstring pictures = RedThenBlue();
    const std::wstring jpeg = TestPathW("thumb.jpg");
    ASSERT_TRUE(host.Engine().GetVideoThumbnail(pictures.c_str(), 32, 16, jpeg.c_str()));
    EXPECT_EQ(VideoProbe(jpeg, "stream=codec_name,width,height"), "mjpeg\n32\n16");
    const std::string rgb = TestPath("thumb.rgb");
    RunTool("ffmpeg -nostdin -v error -y -i '" + Narrow(jpeg) + "' -f rawvideo -pix_fmt bgra '" + rgb + "'");
    std::ifstream in(rgb, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(bytes.size(), 32u * 16 * 4);
    for (size_t pixel = 0; pixel < 32 * 16; pixel += 11)
        EXPECT_TRUE(IsNear(reinterpret_cast<const uint8_t*>(bytes.data()) + 4 * pixel, kRed)) << pixel;

    // Without video, or without a size, nothing is written.
    WriteWav16(TestPathW("a.wav"), 1, 8'000, std::vector<int16_t>(800, 100));
    const std::wstring none = TestPathW("none.jpg");
    EXPECT_FALSE(host.Engine().GetVideoThumbnail(TestPathW("a.wav").c_str(), 32, 16, none.c_str()));
    EXPECT_FALSE(host.Engine().GetVideoThumbnail(pictures.c_str(), 0, 16, none.c_str()));
    EXPECT_FALSE(host.Engine().GetVideoThumbnail(TestPathW("missing.mp4").c_str(), 32, 16, none.c_str()));
    EXPECT_FALSE(PathExists(none));
}

TEST(Video, TheMarkOf360DegreesIsKeptBesideTheFileAndReachesTheExport) {
    VideoHost video;
    ASSERT_NE(video.wave, nullptr);
    IBrevasco& engine = video.host.Engine();
    const std::wstring pictures = RedThenBlue();
    EXPECT_TRUE(engine.HasVideoStream(pictures.c_str()));
    EXPECT_FALSE(engine.HasVideoStream(video.tone.c_str()));
    EXPECT_FALSE(engine.HasVideoStream(TestPathW("missing.mp4").c_str()));
    EXPECT_FALSE(engine.IsSpatialAudioFile(video.tone.c_str()));
    EXPECT_FALSE(engine.Is360VideoFile(pictures.c_str()));

    const std::string before = RunTool("md5sum < '" + Narrow(pictures) + "'");
    engine.TagVideoAs360Format(1, pictures.c_str());
    EXPECT_TRUE(engine.Is360VideoFile(pictures.c_str()));
    EXPECT_EQ(RunTool("md5sum < '" + Narrow(pictures) + "'"), before);  // the user's file is not rewritten
    engine.TagVideoAs360Format(0, pictures.c_str());
    EXPECT_FALSE(engine.Is360VideoFile(pictures.c_str()));

    // The waveform made from a marked file exports a spherical video, which the media object recognises.
    engine.TagVideoAs360Format(1, video.tone.c_str());
    ASSERT_TRUE(video.wave->GetMediaInfo()->bVideo360);
    ASSERT_TRUE(video.Export(pictures, TestPathW("sphere.mp4")));
    ASSERT_TRUE(video.host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    EXPECT_NE(VideoProbe(video.output, "stream_side_data=side_data_type").find("Spherical"), std::string::npos);
    EXPECT_TRUE(engine.Is360VideoFile(video.output.c_str()));
    // Flag 2 is stored, but the waveform is not marked.
    engine.TagVideoAs360Format(2, video.tone.c_str());
    EXPECT_FALSE(video.wave->GetMediaInfo()->bVideo360);
}

TEST(Video, TheViewLooksIntoThePanoramaWhereItIsTurned) {
    VideoHost video;
    ASSERT_NE(video.wave, nullptr);
    IBrevasco& engine = video.host.Engine();
    std::vector<uint8_t> buffer(16 * 8 * 4);
    engine.Enable360View(true);
    EXPECT_TRUE(engine.Is360ViewActive());  // the switch, although there is no video to look into yet
    EXPECT_FALSE(engine.Render360Frame(buffer.data(), 16, 8, 64, 0, 0, 0, 60));
    EXPECT_EQ(video.host.Count(BV_NOTIFY_ENGINE_STATE_1), 0u);
    engine.Enable360View(false);

    ASSERT_TRUE(video.Export(Panorama(), TestPathW("out.mp4")));
    ASSERT_TRUE(video.host.WaitFor(BV_NOTIFY_EXPORT_COMPLETE));
    video.host.ClearMessages();
    engine.Enable360View(true);
    EXPECT_TRUE(engine.Is360ViewActive());
    EXPECT_EQ(video.host.Count(BV_NOTIFY_ENGINE_STATE_1), 1u);

    const struct {
        float yaw;
        Colour colour;
    } views[] = {{0, kGreen}, {120, kBlue}, {-120, kRed}, {60, kGreen}};
    for (const auto& view : views) {
        SCOPED_TRACE(view.yaw);
        ASSERT_TRUE(engine.Render360Frame(buffer.data(), 16, 8, 64, view.yaw, 0, 0, 30));
        EXPECT_TRUE(IsNear(buffer.data() + 4 * (4 * 16 + 8), view.colour));
    }
    // A row shorter than the width is refused.
    EXPECT_FALSE(engine.Render360Frame(buffer.data(), 16, 8, 60, 0, 0, 0, 30));

    // The view's own direction: turned by steps, and shown as the current frame.
    engine.AdjustViewYaw(350);
    engine.AdjustViewYaw(-230);   // 120
    engine.AdjustViewPitch(100);  // would pass 90 degrees: ignored
    VideoFrame frame;
    ASSERT_TRUE(engine.GetVideoFrameBitmap(&frame, 16, 8, 1, 0));
    EXPECT_TRUE(IsNear(frame.pixels + 4 * (4 * 16 + 8), kBlue));
    engine.Update360View();
    ASSERT_TRUE(engine.GetVideoFrameBitmap(&frame, 16, 8, 1, 0));
    EXPECT_TRUE(IsNear(frame.pixels + 4 * (4 * 16 + 8), kGreen));

    engine.Enable360View(false);
    EXPECT_FALSE(engine.Is360ViewActive());
    EXPECT_EQ(video.host.Count(BV_NOTIFY_ENGINE_STATE_0), 0u);  // the callback was removed first
}

}  // namespace
}  // namespace brevasco::test
