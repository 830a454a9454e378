/*
 * Recognises the plug-ins that older projects name by stored paths and turns their saved parameter
 * values into those of the present effects. The path tests bring both kinds of separator to '/'
 * before they compare, so a path stored by another system or under another folder still matches by
 * its tail. The converters check their arguments first, then append to the vectors that the caller
 * passes in and set the count. Nothing is kept between calls; apart from the arguments, results
 * depend on the data folder and on which files exist.
 */
#include "project/OlderEffectLists.h"

#include <array>
#include <bit>
#include <cmath>

#include <brevasco/Dsp.h>

#include "core/Numeric.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Paths.h"

namespace brevasco {
namespace {

// Project files name the plug-ins by these paths below the folder of the engine's files, as they were stored.
constexpr std::wstring_view kBuiltInPlugins[] = {L"\\Kernel\\Brevasco\\ZVSurroundSoundVSTPlugin.dll"};
constexpr std::wstring_view kDelayPlugin = L"\\Kernel\\Brevasco\\iZotope\\AnalogDelayAdvanced.dll";
constexpr std::wstring_view kDynamicsPlugin = L"\\Kernel\\Brevasco\\iZotope\\SingleBandDynamicsAdvanced.dll";

// The stored relative paths begin with a separator, so a match starts at a folder boundary:
// "/a/OldKernel/Brevasco/..." does not pass for "/Kernel/Brevasco/...".
bool EndsWith(std::wstring_view path, std::wstring_view relative) {
    return WithForwardSlashes(path).ends_with(WithForwardSlashes(relative));
}

EffectParamItem FloatItem(float value) {
    return EffectParamItem{.uType = PARAM_DT_FLOAT, .fValue = value};
}

EffectParamItem UIntItem(uint32_t value) {
    return EffectParamItem{.uType = PARAM_DT_UINT, .uValue = value};
}

// The product rounded half away from zero, truncated to 64 bits and cut to the low 32.
uint32_t RoundedProduct(float product) {
    // Widening to double keeps the added half exact. In float, 0.49999997 + 0.5 would already be 1
    // and round up. A product of 2.5 gives 3, and -2.5 gives -3, which the cut to 32 bits turns
    // into 4294967293.
    const double x = static_cast<double>(product);
    const double rounded = x >= 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
    return static_cast<uint32_t>(SaturatingCast<int64_t>(rounded));
}

uint32_t FloatBits(float value) {
    return std::bit_cast<uint32_t>(value);
}

}  // namespace

std::wstring ApplicationFolder() {
    std::wstring folder = GetDataDirectory();
    // The entries joined to this folder start with a separator, so a final one left here would be
    // doubled and break the equality test in IsBuiltInPluginPath. The size test keeps a folder
    // that is a lone separator from becoming empty.
    while (folder.size() > 1 && IsSeparator(folder.back()))
        folder.pop_back();
    return folder;
}

bool IsBuiltInPluginPath(std::wstring_view path) {
    const std::wstring normalized = WithForwardSlashes(path);
    // The whole path has to match, not just its tail, so a copy of the plug-in under another
    // folder does not count. Existence is tested on the file that ModuleFileOf derives from the
    // path.
    for (const std::wstring_view entry : kBuiltInPlugins)
        if (normalized == ApplicationFolder() + WithForwardSlashes(entry))
            return IsRegularFile(ModuleFileOf(normalized));
    return false;
}

bool IsBuiltInPluginName(std::wstring_view path) {
    for (const std::wstring_view entry : kBuiltInPlugins)
        if (EndsWith(path, entry))
            return true;
    return false;
}

bool IsDelayPluginPath(std::wstring_view path) {
    return EndsWith(path, kDelayPlugin);
}

bool IsDynamicsPluginPath(std::wstring_view path) {
    return EndsWith(path, kDynamicsPlugin);
}

void GetBuiltInPluginFullPath(std::wstring_view path, std::wstring& out, bool force) {
    out.assign(path);
    if (!force && IsRegularFile(ModuleFileOf(path)))
        return;
    for (const std::wstring_view entry : kBuiltInPlugins)
        if (EndsWith(path, entry)) {
            out = ApplicationFolder() + WithForwardSlashes(entry);
            return;
        }
}

HRESULT ConvertEffectParameterV3(uint32_t dspId, std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                                 uint32_t* paramCount) {
    if (params == nullptr || custom == nullptr || paramCount == nullptr)
        return E_FAIL;
    // Other effects need no change: parameters, custom values and count stay as they are.
    if (dspId != DSP_ID_REVERB)
        return S_OK;
    if (params->size() != 3)
        return E_FAIL;
    params->push_back(FloatItem(1.0f));
    if (!custom->customValues.empty())
        return E_FAIL;
    // Runs between the two appends, so it copies exactly the four floats, as bit patterns: 1.0f
    // becomes 0x3F800000. With the integer appended earlier, a fifth custom value would appear.
    for (const EffectParamItem& item : *params)
        custom->customValues.push_back(FloatBits(item.fValue));
    params->push_back(EffectParamItem{.uType = PARAM_DT_INT, .nValue = 0});
    *paramCount = 5;
    return S_OK;
}

HRESULT ConvertDynamicsParameters(const std::vector<float>& values, const EffectCustomSetting&,
                                  std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                                  uint32_t* paramCount) {
    if (params == nullptr || custom == nullptr || paramCount == nullptr || values.size() < 13)
        return E_FAIL;
    const auto& p = values;
    const auto rtd = [](float value) { return RoundToDecimals(value, 1); };
    // Two groups of four values, p[1] to p[4] and p[5] to p[8], share one scaling. For example
    // 0.75 * 120 - 120 gives -30, 0.5 * 29 + 1 gives 15.5, and 0.25 * 5000 gives 1250.
    for (const int band : {0, 4}) {
        params->push_back(FloatItem(rtd(p[1 + band] * 120.0f - 120.0f)));
        params->push_back(FloatItem(rtd(p[2 + band] * 29.0f + 1.0f)));
        params->push_back(FloatItem(rtd(p[3 + band] * 500.0f)));
        params->push_back(FloatItem(std::floor(p[4 + band] * 5000.0f)));
    }
    // The third group stays out of the loop because its second value spans 0 to 30, not 1 to 30.
    // p[0], the first input, is appended last.
    params->push_back(FloatItem(rtd(p[9] * 120.0f - 120.0f)));
    params->push_back(FloatItem(rtd(p[10] * 30.0f)));
    params->push_back(FloatItem(rtd(p[11] * 500.0f)));
    params->push_back(FloatItem(std::floor(p[12] * 5000.0f)));
    params->push_back(FloatItem(rtd(p[0] * 60.0f - 30.0f)));
    *paramCount = static_cast<uint32_t>(params->size());
    return S_OK;
}

HRESULT ConvertDelayParameters(const std::vector<float>& values, const EffectCustomSetting& vstCustom,
                               std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                               uint32_t* paramCount) {
    if (params == nullptr || custom == nullptr || paramCount == nullptr || values.size() < 4)
        return E_FAIL;
    // The output order is c2, c0, c1, c3. The offset of 10 is added after rounding, so c2 = 0.5
    // gives 3995 + 10 = 4005, and 0 to 1 covers 10 to 8000.
    const auto convert = [](float c0, float c1, float c2, float c3) {
        return std::array<uint32_t, 4>{RoundedProduct(c2 * 7990.0f) + 10, RoundedProduct(c0 * 100.0f),
                                       RoundedProduct(c1 * 100.0f), RoundedProduct(c3 * 200.0f)};
    };
    for (const uint32_t value : convert(values[0], values[1], values[2], values[3]))
        params->push_back(UIntItem(value));
    const std::vector<uint32_t>& c = vstCustom.customValues;
    // Fewer than four custom values are no error; the custom setting is then left alone. Here each
    // result is stored as the bits of a float, unlike the integers in the parameters: 25 becomes
    // 0x41C80000.
    if (c.size() >= 4) {
        const auto bits = [&](size_t k) { return std::bit_cast<float>(c[k]); };
        for (const uint32_t value : convert(bits(0), bits(1), bits(2), bits(3)))
            custom->customValues.push_back(FloatBits(static_cast<float>(value)));
    }
    *paramCount = 4;
    return S_OK;
}

float RoundToDecimals(float value, uint32_t decimals) {
    // With one decimal, 15.25 becomes 152.5, then 153, then 15.3; -15.25 becomes -15.3.
    const double scale = std::pow(10.0, static_cast<double>(decimals));
    double y = static_cast<double>(value) * scale;
    y = y < 0 ? std::ceil(y - 0.5) : std::floor(y + 0.5);
    return static_cast<float>(y / scale);
}

}  // namespace brevasco
