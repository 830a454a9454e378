/*
 * Feeds planar float blocks to one soxr stream, which keeps its state between calls, and appends
 * what comes out straight to the caller's queue.
 */
#include "components/dsp/signal/Resampler.h"

#include <soxr.h>

#include <stdexcept>

namespace brevasco::dsp {
namespace {

constexpr size_t kStepFrames = 8192;

void Check(soxr_error_t error) {
    if (error)
        throw std::runtime_error(error);
}

}  // namespace

Resampler::Resampler(double inputRate, double outputRate, size_t channels) : m_soxr(nullptr, soxr_delete) {
    const auto planar = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    soxr_error_t error = nullptr;
    m_soxr.reset(
        soxr_create(inputRate, outputRate, static_cast<unsigned>(channels), &error, &planar, nullptr, nullptr));
    Check(error);
}

void Resampler::Process(Input in, size_t frames, FrameQueue& out) {
    PerChannel<const float*> rest{};
    size_t done = 0;
    size_t made = frames > 0 ? kStepFrames : 0;
    // A step that fills all 8192 frames may have left more behind, so the loop goes on after the
    // input is used up until a step makes fewer.
    while (done < frames || made == kStepFrames) {
        // With all input taken these point just past its end; a null input would tell soxr that
        // the stream is over.
        for (size_t c = 0; c < in.size(); ++c)
            rest[c] = in[c] + done;
        PerChannel<float*> room{};
        std::ranges::copy(out.Append(kStepFrames), room.begin());

        size_t taken = 0;
        Check(soxr_process(m_soxr.get(), rest.data(), frames - done, &taken, room.data(), kStepFrames, &made));
        out.Retract(kStepFrames - made);
        done += taken;
    }
}

}  // namespace brevasco::dsp
