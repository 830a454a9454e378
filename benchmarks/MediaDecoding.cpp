/*
 * Times the engine's decoding of a ten-minute file into cache files against ffmpeg's decoding of
 * the same file, then compares the peak memory for ten minutes with that for one. The inputs are
 * encoded by ffmpeg before the clock starts, so only decoding is timed. Another codec needs just
 * its file extension and encoder options.
 */
#include <string>

#include "benchmarks/Bench.h"
#include "core/FileUtil.h"
#include "kernel/media/SingleFileTranscoderWrapper.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr uint32_t kChannelBits[] = {1, 2, 4, 8, 16, 32, 64, 128};

void Decode(const std::wstring& file) {
    CSingleFileTranscoderWrapper wrapper;
    Require(SUCCEEDED(wrapper.LoadClip(file)), "the file loads");
    for (const uint32_t bit : kChannelBits)
        wrapper.SetDumpInfo(FolderW() + L"cache_" + std::to_wstring(bit) + L".txt", bit);
    Require(wrapper.DumpWave(-1, -1) == S_OK, "the file decodes");
    Require(GetFileSize64(FolderW() + L"cache_2.txt.pk") > 0, "both channels have peak files");
}

void Measure(const std::string& name, const std::string& encoder) {
    const std::string file = Folder() + "long." + name;
    const std::string shortFile = Folder() + "short." + name;
    Run("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=600' -ac 2 " + encoder +
        " '" + file + "'");
    Run("ffmpeg -nostdin -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=44100:duration=60' -ac 2 " + encoder +
        " '" + shortFile + "'");
    const std::wstring wide(file.begin(), file.end());
    const std::wstring wideShort(shortFile.begin(), shortFile.end());
    const double ours = Seconds([&] { Decode(wide); });
    const double tool = Seconds([&] { Run("ffmpeg -nostdin -v error -y -i '" + file + "' -f f32le out.f32"); });
    Report("decode 10 min of " + name + " into cache files / ffmpeg to f32le", ours, tool, Target::AtMost(1.2));
    const long shortPeak = PeakMemory([&] { Decode(wideShort); });
    const long longPeak = PeakMemory([&] { Decode(wide); });
    // Decoded to stereo floats at 44,100 Hz, ten minutes take about 212 MB and one minute about 21
    // MB, so a decoder that kept the whole result in memory would go far beyond the limit of 1.2.
    Report("peak memory decoding 10 min of " + name + " / 1 min", static_cast<double>(longPeak),
           static_cast<double>(shortPeak), Target::AtMost(1.2), "kB");
}

}  // namespace

BENCHMARK(MediaDecoding) {
    Measure("mp3", "-c:a libmp3lame -b:a 192k");
    Measure("flac", "-c:a flac");
}
