/// What older project files hold in their effect lists, and how it becomes today's chain: the built-in plug-in's
/// path moved under the running application, the delay and dynamics plug-ins of files below 6.0 replaced by the
/// built-in effects, and the parameters of the 3.0 form.
#pragma once

#include <brevasco/EffectSettings.h>
#include <brevasco/Result.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brevasco {

/// The built-in effects that take the place of the two older plug-ins.
inline constexpr uint32_t kDelayReplacementDSPID = 28;
inline constexpr uint32_t kDynamicsReplacementDSPID = 29;

/// The folder that holds the built-in plug-ins (the engine's data folder) without its final separator, as the
/// relative plug-in paths are joined to it.
std::wstring ApplicationFolder();

/// The path is the built-in plug-in's under the application folder, with either separator, and the plug-in is
/// there. Decides `EmbeddedVST` when a chain is written.
bool IsBuiltInPluginPath(std::wstring_view path);

/// The path ends with the built-in plug-in's relative path, with either separator; letter case counts.
bool IsBuiltInPluginName(std::wstring_view path);
bool IsDelayPluginPath(std::wstring_view path);
bool IsDynamicsPluginPath(std::wstring_view path);

/// `out` becomes the path itself. Without `force` a path at which the plug-in exists is kept; otherwise a path that
/// ends with the built-in plug-in's relative path becomes that path under the application folder.
void GetBuiltInPluginFullPath(std::wstring_view path, std::wstring& out, bool force);

/// The 3.0 form of effect 2 held three parameters; today's has a fourth and a fifth, and the four floats as its
/// custom values. `E_FAIL` for missing arguments, another number of parameters or custom values already present.
HRESULT ConvertEffectParameterV3(uint32_t dspId, std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                                 uint32_t* paramCount);

/// The plug-ins' parameter values (0 to 1) as the replacing effects' parameters, appended to `params`. `E_FAIL`,
/// with nothing appended, when there are too few values.
HRESULT ConvertDynamicsParameters(const std::vector<float>& values, const EffectCustomSetting& vstCustom,
                                  std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                                  uint32_t* paramCount);
HRESULT ConvertDelayParameters(const std::vector<float>& values, const EffectCustomSetting& vstCustom,
                               std::vector<EffectParamItem>* params, EffectCustomSetting* custom, uint32_t* paramCount);

/// Rounded to that many decimals, halves away from zero.
float RoundToDecimals(float value, uint32_t decimals);

}  // namespace brevasco
