// The Fourier transform of real frames of a fixed, even length, both ways.
#pragma once

#include "components/dsp/signal/Signal.h"

#include <complex>
#include <vector>

struct AVTXContext;

namespace brevasco::dsp {

class RealTransform {
public:
    using Bin = std::complex<float>;

    RealTransform() = default;
    RealTransform(const RealTransform&) = delete;
    RealTransform& operator=(const RealTransform&) = delete;
    ~RealTransform();

    /// Throws std::bad_alloc when the transform cannot be made.
    void Resize(size_t length);
    size_t Length() const { return m_length; }
    size_t Bins() const { return m_length / 2 + 1; }

    /// `frame` has Length() samples, `bins` Bins() values. Forward then inverse gives the frame
    /// back times Length().
    void Forward(float* frame, Bin* bins);
    void Inverse(Bin* bins, float* frame);

private:
    void Release();

    size_t m_length = 0;
    AVTXContext* m_forward = nullptr;
    AVTXContext* m_inverse = nullptr;
    void (*m_runForward)(AVTXContext*, void*, void*, ptrdiff_t) = nullptr;
    void (*m_runInverse)(AVTXContext*, void*, void*, ptrdiff_t) = nullptr;
};

}  // namespace brevasco::dsp
