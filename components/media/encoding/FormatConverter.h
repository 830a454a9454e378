#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

namespace brevasco {

/// Changes the channel count and the rate of interleaved floats. Channels are mixed by their usual layouts.
class FormatConverter {
public:
    FormatConverter();
    ~FormatConverter();

    /// False when the libraries refuse the layouts. Equal layouts convert nothing.
    bool Init(uint32_t inChannels, uint32_t inRate, uint32_t outChannels, uint32_t outRate);

    /// Appends what is ready to `out`.
    void Convert(const float* in, size_t frames, std::vector<float>& out);
    /// Appends what the converter still holds.
    void Flush(std::vector<float>& out);
    /// For a stream that is silent before its first frame, as a file is: called right after Init, it converts the
    /// start as silence leads into it (the library would mirror the first frames instead).
    void StartAfterSilence();
    /// Appends the rest of the output as if silence followed the input, so that the output holds the input's
    /// frames times the output rate over the input rate, rounded to the nearest frame.
    void Finish(std::vector<float>& out);

private:
    struct Free {
        void operator()(SwrContext* context) const;
    };

    std::unique_ptr<SwrContext, Free> m_context;
    uint32_t m_inChannels = 0;
    uint32_t m_inRate = 0;
    uint32_t m_outChannels = 0;
    uint32_t m_outRate = 0;
    int64_t m_framesIn = 0;   // given to Convert
    int64_t m_framesOut = 0;  // appended by Convert
    int64_t m_skip = 0;       // frames of the leading silence still to drop from the output
};

}  // namespace brevasco
