// What an effect is to the outside: its name, block size, parameters and presets.
#pragma once

#include <brevasco/Dsp.h>

#include <array>
#include <limits>
#include <memory>
#include <span>

namespace brevasco::dsp {

enum class ParamRole {
    Setting,   ///< Chosen by the user; presets load these, in index order.
    Selector,  ///< The preset number.
    Position,  ///< Where the modulation stands; changing it keeps the preset.
    Control,   ///< Set by the engine, or reserved.
    ReadOnly,  ///< A result of the effect.
};

struct ParamDescription {
    const char* name;
    PARAM_DT type;
    double min;
    double max;
    double initial;
    PARAM_UNIT unit = PARAM_UNIT_NONE;
    ParamRole role = ParamRole::Setting;
    uint32_t attrId = 0;  ///< 0 stands for the parameter's index.
};

inline constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
inline constexpr double kInt32Max = std::numeric_limits<int32_t>::max();
inline constexpr double kUint32Max = std::numeric_limits<uint32_t>::max();

constexpr ParamDescription FloatParam(const char* name, double min, double max, double initial,
                                      PARAM_UNIT unit = PARAM_UNIT_NONE) {
    return {name, PARAM_DT_FLOAT, min, max, initial, unit};
}

constexpr ParamDescription ControlParam(const char* name, PARAM_DT type, double min, double max, uint32_t attrId = 0) {
    return {name, type, min, max, 0, PARAM_UNIT_NONE, ParamRole::Control, attrId};
}

constexpr ParamDescription LastBlockParam(uint32_t attrId = 0) {
    return ControlParam("Last block", PARAM_DT_BOOL, 0, 1, attrId);
}

/// `custom` is the number that stands for no preset, and `highest` the largest number in use.
constexpr ParamDescription SelectorParam(PARAM_DT type, uint32_t custom, uint32_t highest, uint32_t attrId = 0) {
    return {"Preset", type, 0, double(highest), double(custom), PARAM_UNIT_NONE, ParamRole::Selector, attrId};
}

inline constexpr ParamDescription kReservedParam = ControlParam("Reserved", PARAM_DT_INT, kInt32Min, kInt32Max);
inline constexpr ParamDescription kPositionParam{"Position", PARAM_DT_INT,      kInt32Min,          kInt32Max,
                                                 0,          PARAM_UNIT_FRAMES, ParamRole::Position};

struct Preset {
    uint32_t number;
    const char* name;
    std::array<double, 5> settings;  ///< One value per parameter whose role is Setting.
};

enum class EffectGroup : uint32_t {
    Level,
    Filter,
    Space,
    Modulation,
    TimeAndPitch,
    Restoration,
    Generator,
    Format,
};

enum class BlockSize {
    Chain,        ///< 256 frames
    TenthSecond,  ///< but at least 256 frames
};

struct EffectDescription {
    DSP_ID id;
    const char* name;
    EffectGroup group;
    const char* summary;
    std::unique_ptr<IDSPInstance> (*create)(const EffectDescription&);
    std::span<const ParamDescription> params = {};
    std::span<const Preset> presets = {};
    BlockSize block = BlockSize::Chain;
};

template <class T>
std::unique_ptr<IDSPInstance> Create(const EffectDescription& description) {
    return std::make_unique<T>(description);
}

}  // namespace brevasco::dsp
