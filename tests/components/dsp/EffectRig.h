/// Running an effect over whole signals, and measuring what comes out.
#pragma once

#include "components/dsp/IZVAudFxMgr.h"
#include "tests/support/Signals.h"

#include <gmock/gmock.h>

#include <initializer_list>
#include <span>

namespace brevasco::test {

using Planes = std::vector<Samples>;

/// The start of every plane, `offset` frames in.
std::vector<float*> Pointers(Planes& planes, size_t offset = 0);

/// White, within +-`amplitude`, and the same for the same seed.
Samples WhiteNoise(size_t count, unsigned seed = 1, float amplitude = 0.5f);
Samples Impulse(size_t count);

double PeakOf(std::span<const float> samples);
double RmsOf(std::span<const float> samples);
double Decibels(double ratio);
double LargestDifference(std::span<const float> a, std::span<const float> b);
/// The amplitude of the sine of `hz` within the samples.
double AmplitudeAt(std::span<const float> samples, double hz, double rate);
/// From the upward zero crossings.
double FrequencyOf(std::span<const float> samples, double rate);
std::span<const float> SecondHalf(const Samples& samples);

class EffectRig {
public:
    explicit EffectRig(uint32_t id, uint32_t channels = 1, uint32_t rate = 48'000);

    IDSPInstance* operator->() const { return m_instance.get(); }
    uint32_t ParamCount() const;
    DSPParamInfo Info(uint32_t index) const;
    DSPBlockInfo Blocks() const;

    /// Both use a buffer of exactly the parameter's width.
    EffectRig& Set(uint32_t index, double value);
    double Get(uint32_t index) const;

    /// One call, with room for `capacity` float frames.
    Planes Call(Planes in, size_t capacity);
    /// Feeds all of `in`, in calls of the given sizes in turn, each with ample room.
    Planes Run(Planes in, std::initializer_list<size_t> callFrames = {4800});
    Samples RunMono(const Samples& in) { return Run({in})[0]; }
    /// Feeds all of `in`, then silence, until `total` frames have come, and cuts there, as a caller
    /// does at the end of its material.
    Planes RunToEnd(Planes in, size_t total);
    /// What a second of a sine gains, in dB, once the effect has settled.
    double GainAt(double hz, double amplitude = 0.1);

private:
    std::unique_ptr<IDSPInstance> m_instance;
    uint32_t m_rate;
};

/// Every id that the manager lists.
std::vector<uint32_t> OfferedEffects();

}  // namespace brevasco::test
