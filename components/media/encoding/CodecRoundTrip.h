#pragma once

#include <brevasco/Result.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace brevasco {

/// Encodes interleaved floats as MP3 and decodes them again, so that they sound as the encoded file would. The
/// codec's delay is removed: the output's frame i is the input's frame i, and as many frames come out as went in.
class CodecRoundTrip {
public:
    CodecRoundTrip();
    ~CodecRoundTrip();

    /// E_FAIL when the codec cannot take the format. `bitRate` 0 is the encoder's default.
    HRESULT Init(uint32_t channels, uint32_t rate, uint32_t bitRate);
    /// Appends what is ready.
    void Process(const float* interleaved, size_t frames, std::vector<float>& out);
    /// Appends the rest; afterwards the round trip is to be set up again.
    void Flush(std::vector<float>& out);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace brevasco
