/// The effect chains of waveforms, clips and the master track as `EffectList` elements of a project file, and the
/// engine's stored custom settings of the built-in effects as `EffectContent`.
///
/// One set of functions serves every chain owner: a waveform (of a `File` or of a clip) and the master track hand
/// over their `EffectChain`. A reader expects the chain to be empty and appends to it in file order.
#pragma once

#include <brevasco/EffectSettings.h>
#include <brevasco/Result.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "project/OlderEffectLists.h"
#include "project/XmlDocument.h"

namespace brevasco {

class EffectChain;

/// The built-in effects' stored custom values by DSP id.
using EffectCustomSettings = std::map<int32_t, std::vector<uint32_t>>;

/// What a reader of effect lists needs from the project being opened.
struct EffectListReadContext {
    float fVersion = 9.0f;  ///< The file's `Version`.
    /// The plug-ins that a 3.0 file names besides the built-in one are recorded here; may be null.
    std::set<std::wstring>* pluginPaths = nullptr;
};

/// Appends one `EffectList` with every track that has units. `E_UNEXPECTED` without document or chain, `E_POINTER`
/// when an element cannot be made, else the OR of the appends.
HRESULT WriteEffectList(CXmlDocument* document, XmlNode parent, const EffectChain* chain);
HRESULT WriteDspEffectNode(CXmlDocument* document, XmlNode trackElement, const EffectChain* chain, uint32_t track,
                           uint32_t unit);
HRESULT WriteVstEffectNode(CXmlDocument* document, XmlNode trackElement, const EffectChain* chain, uint32_t track,
                           uint32_t unit);

/// Rebuilds the chain from an `EffectList`. 0 when every track was read, else the failure that stopped the reading;
/// what was added before stays. Tracks and units that the chain refuses are skipped.
HRESULT ParseEffectTrackList(CXmlDocument* document, XmlNode list, const EffectListReadContext* info,
                             EffectChain* chain);
/// The children of one `EffectNode`. Parameters and custom values beyond the 32 that a unit keeps are left out.
HRESULT ParseDspEffectNode(CXmlDocument* document, XmlNode node, uint32_t* paramCount,
                           std::vector<EffectParamItem>* params, EffectCustomSetting* custom);
HRESULT ParseVstEffectNode(CXmlDocument* document, XmlNode node, std::vector<float>* params,
                           EffectCustomSetting* custom);

HRESULT WriteEffectContent(CXmlDocument* document, XmlNode parent, const EffectCustomSettings& settings);
/// Reads every `EffectNodeDsp` into the settings, a later node of an id replacing an earlier one.
HRESULT ParseEffectContent(CXmlDocument* document, XmlNode content, EffectCustomSettings& settings);

}  // namespace brevasco
