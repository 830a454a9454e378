/// Media files for tests, made by independent tools, and ways to read results back with them.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TestFolder.h"

namespace brevasco::test {

/// A WAV file made by ffmpeg from an expression per channel, `|`-separated, as ffmpeg's aevalsrc takes it.
inline std::wstring MakeEvalWav(const std::string& name, const std::string& channels, const std::string& layout,
                                int rate, double seconds, const std::string& codec = "pcm_s16le") {
    RunTool("ffmpeg -nostdin -v error -y -f lavfi -i 'aevalsrc=" + channels + ":c=" + layout + ":s=" +
            std::to_string(rate) + ":d=" + std::to_string(seconds) + "' -c:a " + codec + " '" + TestPath(name) + "'");
    return TestPathW(name);
}

/// A file that sox converts from another.
inline std::wstring Convert(const std::wstring& from, const std::string& name, const std::string& options = {}) {
    RunTool("sox '" + Narrow(from) + "' " + options + " '" + TestPath(name) + "'");
    return TestPathW(name);
}

/// A file that ffmpeg makes with the given arguments between input and output.
inline std::wstring Encode(const std::wstring& from, const std::string& name, const std::string& arguments) {
    RunTool("ffmpeg -nostdin -v error -y -i '" + Narrow(from) + "' " + arguments + " '" + TestPath(name) + "'");
    return TestPathW(name);
}

/// What ffprobe says of the first audio stream: one value per entry, such as "sample_rate" or "channels".
inline std::string Probe(const std::wstring& file, const std::string& entry) {
    std::string value = RunTool("ffprobe -v error -select_streams a:0 -show_entries stream=" + entry +
                                " -of default=noprint_wrappers=1:nokey=1 '" + Narrow(file) + "'");
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

/// All samples of a file as interleaved floats, decoded by ffmpeg.
inline std::vector<float> DecodeWithTool(const std::wstring& file) {
    const std::string out = TestPath("decoded-by-tool.f32");
    RunTool("ffmpeg -nostdin -v error -y -i '" + Narrow(file) + "' -f f32le -c:a pcm_f32le '" + out + "'");
    return ReadFloats(Wide(out));
}

}  // namespace brevasco::test
