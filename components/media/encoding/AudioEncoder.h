#pragma once

#include <brevasco/Result.h>

#include <cstdint>
#include <memory>
#include <string>

namespace brevasco {

enum class AudioFileKind { None, Wav, Flac, Mp3, M4a, Ogg, Mp4, Mov, Mkv };

/// The kind that a file name's extension asks for, in any letter case.
AudioFileKind AudioFileKindOf(const std::wstring& path);
/// The kind of a video file that a file name's extension asks for: MP4, MOV or MKV, in any letter case.
AudioFileKind VideoFileKindOf(const std::wstring& path);

/// Whether the codec libraries can write the kind.
bool CanEncode(AudioFileKind kind);
/// Whether a file of the kind can hold that many channels: 1 to 8, and at most 2 in MP3.
bool TakesChannels(AudioFileKind kind, uint32_t channels);

/// What an encoded file holds.
struct AudioFileFormat {
    AudioFileKind kind = AudioFileKind::None;
    uint32_t channels = 0;
    uint32_t rate = 0;
    uint32_t bits = 16;  ///< Of a WAV or FLAC file: 8, 16, 24 or 32 (floats in WAV, 24 bits in FLAC); 20 is 24.
    /// Bits per second of a lossy file; 0 for the default: 192,000 up to two channels, 96,000 a channel beyond.
    uint32_t bitRate = 0;
    /// Of the video kinds: the file whose pictures go with the sound, from its start up to the sound's length. They
    /// are copied when the container can hold their codec, and encoded as MPEG-4 otherwise.
    std::wstring videoFile;
    bool spherical = false;  ///< Marks the pictures as an equirectangular 360-degree view.
    bool ambisonic = false;  ///< Tags the file "AMBISONIC=1".
};

/// Writes interleaved floats into a file under a temporary name beside the target, which becomes the target's only
/// when `Finish` succeeds. Destroying an unfinished encoder removes what it wrote and leaves the target alone.
class AudioFileEncoder {
public:
    AudioFileEncoder();
    ~AudioFileEncoder();

    /// E_OUTOFMEMORY for a full disk; E_FAIL when the format cannot be written.
    HRESULT Open(const std::wstring& target, const AudioFileFormat& format);
    /// Samples beyond full scale are limited.
    HRESULT Write(const float* interleaved, size_t frames);
    HRESULT Finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace brevasco
