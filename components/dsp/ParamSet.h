#pragma once

#include "components/dsp/EffectDescription.h"

#include <vector>

namespace brevasco::dsp {

DSPParamInfo DescribeParam(const ParamDescription& param, uint32_t index);

/// The number that `value` points to, read in exactly the width of `type`.
double ReadParam(PARAM_DT type, const void* value);
void WriteParam(PARAM_DT type, double number, void* value);

/// The numeric parameters of one instance, with the rules for ranges and presets.
class ParamSet {
public:
    explicit ParamSet(const EffectDescription& effect);

    double operator[](size_t index) const { return m_values[index]; }
    /// `value` is not NaN.
    void Set(size_t index, double value);

private:
    void Store(size_t index, double value);
    void SelectPreset(size_t selector, double number);
    void SelectCustom();

    const EffectDescription& m_effect;
    std::vector<double> m_values;  // each is exact in its parameter's type
};

}  // namespace brevasco::dsp
