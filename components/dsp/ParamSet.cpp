#include "components/dsp/ParamSet.h"
#include "core/Numeric.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace brevasco::dsp {
namespace {

constexpr double kSliderSteps = 100;

DSPParamCell ToCell(PARAM_DT type, double number) {
    DSPParamCell cell;
    WriteParam(type, number, &cell);
    return cell;
}

template <class T>
void WriteAs(double number, void* value) {
    T typed;
    if constexpr (std::is_integral_v<T>)
        typed = SaturatingCast<T>(number);
    else
        typed = static_cast<T>(number);
    std::memcpy(value, &typed, sizeof typed);
}

template <class T>
double ReadAs(const void* value) {
    T typed;
    std::memcpy(&typed, value, sizeof typed);
    return static_cast<double>(typed);
}

PARAM_UI ControlFor(const ParamDescription& param) {
    if (param.role == ParamRole::Selector)
        return PARAM_UI_LIST;
    if (param.role != ParamRole::Setting)
        return PARAM_UI_HIDDEN;
    return param.type == PARAM_DT_BOOL ? PARAM_UI_SWITCH : PARAM_UI_SLIDER;
}

}  // namespace

DSPParamInfo DescribeParam(const ParamDescription& param, uint32_t index) {
    const bool continuous = param.type == PARAM_DT_FLOAT || param.type == PARAM_DT_DOUBLE;
    return {
        .ATTRID = param.attrId != 0 ? param.attrId : index,
        .TYPE_DT = param.type,
        .TYPE_UI = ControlFor(param),
        .TYPE_UNIT = param.unit,
        .maxValue = ToCell(param.type, param.max),
        .minValue = ToCell(param.type, param.min),
        .stepValue = ToCell(param.type, continuous ? (param.max - param.min) / kSliderSteps : 1),
        .defaultValue = ToCell(param.type, param.initial),
    };
}

double ReadParam(PARAM_DT type, const void* value) {
    switch (type) {
        case PARAM_DT_UCHAR:
        case PARAM_DT_BOOL:
            return ReadAs<uint8_t>(value);
        case PARAM_DT_CHAR:
            return ReadAs<int8_t>(value);
        case PARAM_DT_INT:
            return ReadAs<int32_t>(value);
        case PARAM_DT_FLOAT:
            return ReadAs<float>(value);
        case PARAM_DT_DOUBLE:
            return ReadAs<double>(value);
        case PARAM_DT_UINT64:
            return ReadAs<uint64_t>(value);
        default:
            return ParamTypeWidth(type) != 0 ? ReadAs<uint32_t>(value) : 0;
    }
}

void WriteParam(PARAM_DT type, double number, void* value) {
    switch (type) {
        case PARAM_DT_UCHAR:
        case PARAM_DT_BOOL:
            return WriteAs<uint8_t>(number, value);
        case PARAM_DT_CHAR:
            return WriteAs<int8_t>(number, value);
        case PARAM_DT_INT:
            return WriteAs<int32_t>(number, value);
        case PARAM_DT_FLOAT:
            return WriteAs<float>(number, value);
        case PARAM_DT_DOUBLE:
            return WriteAs<double>(number, value);
        case PARAM_DT_UINT64:
            return WriteAs<uint64_t>(number, value);
        default:
            if (ParamTypeWidth(type) != 0)
                WriteAs<uint32_t>(number, value);
    }
}

ParamSet::ParamSet(const EffectDescription& effect) : m_effect(effect), m_values(effect.params.size()) {
    for (size_t i = 0; i < m_values.size(); ++i)
        Store(i, effect.params[i].initial);
}

void ParamSet::Set(size_t index, double value) {
    const ParamRole role = m_effect.params[index].role;
    if (role == ParamRole::Selector)
        return SelectPreset(index, value);

    const double previous = m_values[index];
    Store(index, value);
    if (m_values[index] != previous && role != ParamRole::Position)
        SelectCustom();
}

void ParamSet::Store(size_t index, double value) {
    const ParamDescription& param = m_effect.params[index];
    const double clamped = std::clamp(value, param.min, param.max);
    m_values[index] = param.type == PARAM_DT_FLOAT ? double(static_cast<float>(clamped)) : clamped;
}

void ParamSet::SelectPreset(size_t selector, double number) {
    const auto preset = std::ranges::find_if(m_effect.presets,
                                             [number](const Preset& candidate) { return candidate.number == number; });
    if (preset == m_effect.presets.end())
        return SelectCustom();

    m_values[selector] = number;
    size_t next = 0;
    for (size_t i = 0; i < m_values.size(); ++i) {
        if (m_effect.params[i].role == ParamRole::Setting)
            Store(i, preset->settings.at(next++));
        else if (m_effect.params[i].role == ParamRole::Position)
            Store(i, 0);
    }
}

void ParamSet::SelectCustom() {
    for (size_t i = 0; i < m_values.size(); ++i)
        if (m_effect.params[i].role == ParamRole::Selector)
            m_values[i] = m_effect.params[i].initial;
}

}  // namespace brevasco::dsp
