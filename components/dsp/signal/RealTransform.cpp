/*
 * Runs FFmpeg's real-valued transforms in both directions through two contexts made for one
 * length. Resize must succeed before Forward or Inverse is called, since it alone sets the
 * functions that they run.
 */
#include "components/dsp/signal/RealTransform.h"

#include <new>

extern "C" {
#include <libavutil/tx.h>
}

namespace brevasco::dsp {

RealTransform::~RealTransform() {
    Release();
}

void RealTransform::Release() {
    av_tx_uninit(&m_forward);
    av_tx_uninit(&m_inverse);
    m_length = 0;
}

void RealTransform::Resize(size_t length) {
    if (length == m_length)
        return;
    Release();
    const float scale = 1.0f;
    av_tx_fn forward = nullptr;
    av_tx_fn inverse = nullptr;
    if (av_tx_init(&m_forward, &forward, AV_TX_FLOAT_RDFT, 0, static_cast<int>(length), &scale, AV_TX_UNALIGNED) < 0 ||
        av_tx_init(&m_inverse, &inverse, AV_TX_FLOAT_RDFT, 1, static_cast<int>(length), &scale, AV_TX_UNALIGNED) < 0) {
        Release();
        throw std::bad_alloc();
    }
    m_runForward = forward;
    m_runInverse = inverse;
    // The length is stored last, so after a failed attempt it is still 0 and the next Resize tries
    // again.
    m_length = length;
}

void RealTransform::Forward(float* frame, Bin* bins) {
    m_runForward(m_forward, bins, frame, ptrdiff_t(sizeof(float)));
}

// Overwrites the bins, as FFmpeg's inverse real transform does.
void RealTransform::Inverse(Bin* bins, float* frame) {
    m_runInverse(m_inverse, frame, bins, ptrdiff_t(sizeof(Bin)));
}

}  // namespace brevasco::dsp
