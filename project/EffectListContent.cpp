/*
 * Writes the tracks and units of an EffectChain to an XML tree and reads them back, and does the
 * same for a separate map of custom values by DSP id. WriteEffectList and ParseEffectTrackList
 * walk the tracks and leave each unit to a node function for its type, DSP or VST. When an older
 * file is read, a VST track may become a DSP track on the way into the chain. Attributes are read
 * from the element that the document has selected, so every SelectAttributes is matched by a
 * ReleaseAttributes, on failure too.
 */
#include "project/EffectListContent.h"

#include <brevasco/Dsp.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "core/Log.h"
#include "effects/EffectProcessor.h"
#include "model/chain/EffectChain.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "project/OlderEffectLists.h"

namespace brevasco {
namespace {

// These numbers are stored as `TrackType`, so changing one would make existing files read as
// another type.
constexpr uint32_t kTrackDSP = 1;
constexpr uint32_t kTrackVST = 2;

// Types whose value older files did not keep: their `Value` may be missing.
bool ValueMayBeMissing(uint32_t type) {
    return type == PARAM_DT_UCHAR || type == PARAM_DT_CHAR || type == PARAM_DT_DOUBLE || type == PARAM_DT_PRESET_11;
}

// Tells which types have a `Value` to read. For another type ParseDspEffectNode still keeps an
// entry with the type alone, so the parameters after it do not shift.
bool HasValue(uint32_t type) {
    switch (type) {
        case PARAM_DT_UCHAR:
        case PARAM_DT_CHAR:
        case PARAM_DT_UINT:
        case PARAM_DT_INT:
        case PARAM_DT_FLOAT:
        case PARAM_DT_DOUBLE:
        case PARAM_DT_BOOL:
        case PARAM_DT_UINT64:
            return true;
        default:
            return IsPresetType(type);
    }
}

// A library in the process may have made it take denormals as zero, which would turn a denormal double into 0
// while it is written or read. While this lives they are numbers again.
class DenormalsKept {
public:
#if defined(__SSE__)
    DenormalsKept() : m_saved(_mm_getcsr()) {
        // Clears two bits and leaves the rest, such as the rounding mode. The register belongs to
        // the thread, so the object must be destroyed on the thread that made it.
        _mm_setcsr(m_saved & ~(kFlushToZero | kDenormalsAreZero));
    }
    ~DenormalsKept() {
        _mm_setcsr(m_saved);
    }

private:
    static constexpr unsigned kFlushToZero = 0x8000;
    static constexpr unsigned kDenormalsAreZero = 0x0040;
    unsigned m_saved;
#endif
};

// Doubles are written in the shortest text that reads back to the same value.
std::wstring DoubleText(double value) {
    const DenormalsKept kept;
    // The shortest text of a double has at most 24 characters, as in "-2.2250738585072014e-308",
    // so 32 are enough. to_chars writes no terminator; the length comes from result.ptr.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return FromUtf8(std::string_view(buffer, result.ptr));
}

// Read in the C locale, so that "." is the decimal point; denormals, reported as a range error, are kept. Text
// without a number is 0.
double ParseDouble(const std::string& text) {
    // Made on the first call and kept for later ones, so it is not freed here.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    if (c == nullptr)
        return 0.0;
    const DenormalsKept kept;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, c);
    // `end` stays at the start when no number was found. A number too large for a double reads as
    // infinity and becomes 0, as do "inf" and "nan", so the result is finite.
    return end != text.c_str() && std::isfinite(value) ? value : 0.0;
}

// Makes an element or records that it could not be made.
XmlNode Create(CXmlDocument& document, std::string_view name, HRESULT& result) {
    XmlNode node = document.CreateElement(name);
    // E_POINTER is the mark for this failure. Callers stop on it at once, whereas other failures
    // are merged into the result and writing goes on. On success `result` is not touched, so
    // earlier failures stay in it.
    if (!node)
        result = E_POINTER;
    return node;
}

// Writes the field that the entry's type selects. ReadParameterValue mirrors this choice, so a new
// type has to be added to both, and to HasValue.
HRESULT SetParameterValue(XmlNode parameter, const EffectParamItem& item) {
    switch (item.uType) {
        case PARAM_DT_UCHAR:
            return parameter.SetAttribute("Value", static_cast<int32_t>(item.ucValue));
        case PARAM_DT_CHAR:
            return parameter.SetAttribute("Value", static_cast<int32_t>(item.cValue));
        case PARAM_DT_UINT:
            // Stored through a signed number with the same bits, so 4294967295 is written as -1.
            return parameter.SetAttribute("Value", static_cast<int32_t>(item.uValue));
        case PARAM_DT_INT:
            return parameter.SetAttribute("Value", item.nValue);
        case PARAM_DT_FLOAT:
            return parameter.SetAttribute("Value", item.fValue);
        case PARAM_DT_DOUBLE:
            return parameter.SetAttribute("Value", DoubleText(item.dValue));
        case PARAM_DT_BOOL:
            return parameter.SetAttribute("Value", static_cast<int32_t>(item.bValue ? 1 : 0));
        case PARAM_DT_UINT64:
            // Goes through the signed type, and the reader casts it back: 18446744073709551615 is
            // stored as -1 and returns whole.
            return parameter.SetAttribute("Value", static_cast<int64_t>(item.ullValue));
        default:
            // A type without a value gets no attribute, which is not a failure.
            return IsPresetType(item.uType) ? parameter.SetAttribute("Value", item.nValue) : S_OK;
    }
}

// Reads the `Value` of the selected `Parameter` into the entry's field of its type.
HRESULT ReadParameterValue(const CXmlDocument& document, EffectParamItem& item) {
    int64_t wide = 0;
    switch (item.uType) {
        case PARAM_DT_UINT:
            return document.GetAttributeUInt("Value", item.uValue);
        case PARAM_DT_BOOL: {
            uint32_t value = 0;
            const HRESULT result = document.GetAttributeUInt("Value", value);
            // The field is set only after a successful read, so a failed one leaves the entry's
            // flag as it was.
            if (SUCCEEDED(result))
                item.bValue = value != 0;
            return result;
        }
        case PARAM_DT_FLOAT:
            return document.GetAttributeFloat("Value", item.fValue);
        case PARAM_DT_DOUBLE: {
            std::wstring text;
            const HRESULT result = document.GetAttributeString("Value", text);
            if (SUCCEEDED(result))
                item.dValue = ParseDouble(ToUtf8(text));
            return result;
        }
        case PARAM_DT_UINT64: {
            const HRESULT result = document.GetAttributeInt64("Value", wide);
            if (SUCCEEDED(result))
                item.ullValue = static_cast<uint64_t>(wide);
            return result;
        }
        case PARAM_DT_UCHAR:
        case PARAM_DT_CHAR: {
            const HRESULT result = document.GetAttributeInt64("Value", wide);
            if (SUCCEEDED(result)) {
                // Both byte fields get the same bits, whichever of the two types the file names: a
                // stored -1 gives 255 in one and -1 in the other.
                item.ucValue = static_cast<uint8_t>(wide);
                item.cValue = static_cast<int8_t>(item.ucValue);
            }
            return result;
        }
        default: {
            // PARAM_DT_INT and the preset selectors.
            const HRESULT result = document.GetAttributeInt64("Value", wide);
            // Keeps the low 32 bits, so a number stored as 4294967295 gives -1, the same as one
            // stored as -1.
            if (SUCCEEDED(result))
                item.nValue = static_cast<int32_t>(static_cast<uint32_t>(wide));
            return result;
        }
    }
}

// Writes the number of values on a `CustomNode` and one `CustomSetting` child for each. The values
// are 32-bit patterns in memory but floats in the file: 0x3F800000 is written as 1. An empty list
// still gets its node, with a count of 0, which the readers take as nothing to read.
HRESULT AppendCustomNode(CXmlDocument& document, XmlNode parent, const std::vector<uint32_t>& values) {
    HRESULT result = S_OK;
    XmlNode node = Create(document, "CustomNode", result);
    if (!node)
        return result;
    node.SetAttribute("Value", static_cast<int32_t>(values.size()));
    for (const uint32_t value : values) {
        XmlNode setting = Create(document, "CustomSetting", result);
        if (!setting)
            return result;
        setting.SetAttribute("Value", std::bit_cast<float>(value));
        // Results are merged with |. A failure code has its top bit set, so one failure keeps the
        // merged result failing, but with several the code may be a mix that matches none of them.
        result |= node.AppendChild(setting);
    }
    // The node joins the parent last, so an early return above leaves the parent without a partial
    // list.
    return result | parent.AppendChild(node);
}

// Puts the unit's range on its node under the names that ReadRange asks for; the two must stay in
// step.
HRESULT SetRange(XmlNode node, int64_t start, int64_t end, uint32_t channelMask, uint32_t valid) {
    node.SetAttribute("SampleBegin", start);
    node.SetAttribute("SampleEnd", end);
    node.SetAttribute("ChannelType", static_cast<int32_t>(channelMask));
    node.SetAttribute("Valid", static_cast<int32_t>(valid));
    return S_OK;
}

// The float values of the `CustomSetting` children, when the node's count is above 0; at most the 32 a unit keeps.
HRESULT ReadCustomValues(CXmlDocument& document, XmlNode customNode, std::vector<uint32_t>& values) {
    int64_t count = 0;
    document.SelectAttributes(customNode);
    HRESULT result = document.GetAttributeInt64("Value", count);
    document.ReleaseAttributes();
    // The count serves only as a switch. Above 0, the children that are there get read, whatever
    // number it gives.
    if (FAILED(result) || count <= 0)
        return result;
    for (XmlNode child = customNode.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsNamed("CustomSetting"))
            continue;
        float value = 0;
        document.SelectAttributes(child);
        result = document.GetAttributeFloat("Value", value);
        document.ReleaseAttributes();
        // Children past the limit are still read but not kept, so the result returned is that of
        // the last child in the node.
        if (values.size() < kMaxUnitCustomValues)
            values.push_back(std::bit_cast<uint32_t>(value));
    }
    return result;
}

// One stored setting: its DSP id and a `CustomNode` with the values.
HRESULT WriteEffectNodeDsp(CXmlDocument& document, XmlNode content, int32_t dspId,
                           const std::vector<uint32_t>& values) {
    HRESULT result = S_OK;
    XmlNode node = Create(document, "EffectNodeDsp", result);
    if (!node)
        return result;
    node.SetAttribute("DspID", dspId);
    const HRESULT customResult = AppendCustomNode(document, node, values);
    // Returns before the node is attached, so the content gets no entry that lacks its values.
    if (customResult == E_POINTER)
        return customResult;
    return result | customResult | content.AppendChild(node);
}

// Stores the values of each `CustomNode` whose count is above 0 under the node's DSP id. The result is that of the
// last value read.
HRESULT ParseEffectNodeDsp(CXmlDocument& document, XmlNode node, EffectCustomSettings& settings) {
    int64_t dspId = 0;
    document.SelectAttributes(node);
    HRESULT nodeResult = document.GetAttributeInt64("DspID", dspId);
    document.ReleaseAttributes();
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (!child.IsNamed("CustomNode"))
            continue;
        int64_t count = 0;
        document.SelectAttributes(child);
        nodeResult = document.GetAttributeInt64("Value", count);
        document.ReleaseAttributes();
        // An empty node leaves the map alone: an id that already has values keeps them.
        if (FAILED(nodeResult) || count <= 0)
            continue;
        std::vector<uint32_t> values;
        for (XmlNode setting = child.FirstChild(); setting; setting = setting.NextSibling()) {
            if (!setting.IsNamed("CustomSetting"))
                continue;
            float value = 0;
            document.SelectAttributes(setting);
            nodeResult = document.GetAttributeFloat("Value", value);
            document.ReleaseAttributes();
            // Unlike ReadCustomValues, this sets no limit on how many values are kept.
            values.push_back(std::bit_cast<uint32_t>(value));
        }
        // A later node with the same id replaces the values of an earlier one. The casts keep the
        // id's low 32 bits, so a negative id survives.
        settings[static_cast<int32_t>(static_cast<uint32_t>(dspId))] = std::move(values);
    }
    return nodeResult;
}

// What a unit's node says about its place: the sample bounds, the channels and a flag that
// ReadRange brings to 0 or 1.
struct UnitRange {
    int64_t start = 0;
    int64_t end = 0;
    uint32_t channelMask = 0;
    uint32_t valid = 0;
};

// Needs all four attributes. The first that fails stops the reading of the rest, but the selection
// is still released. The mask is read as 64 bits and cut to 32, so a mask that SetRange wrote as
// -1 comes back as 0xFFFFFFFF.
HRESULT ReadRange(CXmlDocument& document, XmlNode node, UnitRange& range) {
    int64_t mask = 0;
    int64_t valid = 0;
    document.SelectAttributes(node);
    HRESULT result = document.GetAttributeInt64("SampleBegin", range.start);
    if (SUCCEEDED(result))
        result = document.GetAttributeInt64("SampleEnd", range.end);
    if (SUCCEEDED(result))
        result = document.GetAttributeInt64("ChannelType", mask);
    if (SUCCEEDED(result))
        result = document.GetAttributeInt64("Valid", valid);
    document.ReleaseAttributes();
    range.channelMask = static_cast<uint32_t>(mask);
    range.valid = valid != 0 ? 1 : 0;
    return result;
}

// The path is known to the chain's processor. Without a processor it is empty, and WriteEffectList
// then stores an empty `VstPath`.
std::wstring PlugInPathOf(const EffectChain& chain, uint32_t track) {
    std::wstring path;
    if (EffectChain::Processor* processor = chain.GetProcessor())
        processor->GetTrackPlugInPath(static_cast<int32_t>(track), &path);
    return path;
}

// The kind of plug-in that a DSP effect is to replace. None leaves a VST track a VST track.
enum class Conversion { None, Delay, Dynamics };

// Applies what older files need to the path of a plug-in track, and tells whether a built-in effect replaces it.
Conversion ApplyPathRules(const EffectListReadContext& info, std::wstring& path, bool embedded) {
    bool builtIn = embedded;
    // In version 3 the plug-in's name decides whether it is built in, and the file's flag is
    // overruled. Names that are not built in are collected for the caller if it gave a set for
    // them.
    if (info.fVersion == 3.0f) {
        builtIn = IsBuiltInPluginName(path);
        if (!builtIn && info.pluginPaths != nullptr)
            info.pluginPaths->insert(path);
    }
    // A plug-in that is not built in keeps the path as the file gives it.
    if (!builtIn)
        return Conversion::None;
    // The same built-in delay is treated by the file's age: from version 5 the track becomes a DSP
    // track, and from version 6 it stays a plug-in and gets its full path below. A converted track
    // leaves `path` as it was, since a DSP track is added by id.
    if (info.fVersion < 6.0f) {
        if (IsDelayPluginPath(path))
            return Conversion::Delay;
        if (IsDynamicsPluginPath(path))
            return Conversion::Dynamics;
    }
    // For a built-in plug-in the path is built anew, so the stored one does not have to fit this
    // machine.
    std::wstring full;
    GetBuiltInPluginFullPath(path, full, true);
    path = std::move(full);
    return Conversion::None;
}

// A DSP track, or a converted plug-in track whose nodes hold the plug-in's values. Stops at a node that cannot be
// read.
HRESULT ReadDSPUnits(CXmlDocument& document, XmlNode trackElement, const EffectListReadContext& info,
                     EffectChain& chain, uint32_t track, uint32_t dspId, Conversion conversion) {
    // Counts the units that the chain took, not the nodes seen. A refused unit leaves no gap, and
    // the index still names the unit just added when its valid flag is set.
    uint32_t unit = 0;
    for (XmlNode node = trackElement.FirstChild(); node; node = node.NextSibling()) {
        if (!node.IsNamed("EffectNode"))
            continue;
        UnitRange range;
        HRESULT result = ReadRange(document, node, range);
        if (FAILED(result))
            return result;
        std::vector<EffectParamItem> params;
        uint32_t paramCount = 0;
        EffectCustomSetting custom;
        // Both branches fill the same three results. In a converted track the nodes hold the
        // plug-in's bare floats, so they are read in the VST form first and then turned into typed
        // parameters.
        if (conversion == Conversion::None) {
            result = ParseDspEffectNode(&document, node, &paramCount, &params, &custom);
        } else {
            std::vector<float> values;
            EffectCustomSetting vstCustom;
            result = ParseVstEffectNode(&document, node, &values, &vstCustom);
            if (SUCCEEDED(result)) {
                if (conversion == Conversion::Delay)
                    ConvertDelayParameters(values, vstCustom, &params, &custom, &paramCount);
                else
                    ConvertDynamicsParameters(values, vstCustom, &params, &custom, &paramCount);
            }
        }
        if (FAILED(result))
            return result;
        // Parameters of version 3 need a step of their own, but not those of a converted plug-in,
        // which have just been rebuilt. If the step fails, that is logged and the unit is still
        // added.
        if (conversion == Conversion::None && info.fVersion == 3.0f &&
            FAILED(ConvertEffectParameterV3(dspId, &params, &custom, &paramCount)))
            DebugLogA("[ProcessCommand] ParseEffectTrackList, Warning. ConvertEffectParameterV3 failed!");
        // Set after the conversions, because they are given both `custom` and the count and may
        // change them.
        custom.nSingleParam = paramCount;
        if (chain.AddDSPUnit(track, unit, range.start, range.end, paramCount, params, custom, range.channelMask)) {
            chain.SetUnitValid(track, unit, range.valid);
            ++unit;
        }
    }
    return S_OK;
}

void ReadVSTUnits(CXmlDocument& document, XmlNode trackElement, EffectChain& chain, uint32_t track) {
    uint32_t unit = 0;
    for (XmlNode node = trackElement.FirstChild(); node; node = node.NextSibling()) {
        if (!node.IsNamed("EffectNode"))
            continue;
        UnitRange range;
        std::vector<float> values;
        EffectCustomSetting custom;
        // A node that cannot be read is skipped, whereas ReadDSPUnits ends the whole read. One bad
        // unit thus does not cost the rest of a plug-in's track.
        if (FAILED(ReadRange(document, node, range)) || FAILED(ParseVstEffectNode(&document, node, &values, &custom)))
            continue;
        if (chain.AddVSTUnit(track, unit, range.start, range.end, values, custom.customValues, range.channelMask)) {
            chain.SetUnitValid(track, unit, range.valid);
            ++unit;
        }
    }
}

}  // namespace

// Builds from the inside out: units join their track, tracks join the list, and the list joins the
// parent at the very end. If an element cannot be made on the way, the parent stays as it was.
HRESULT WriteEffectList(CXmlDocument* document, XmlNode parent, const EffectChain* chain) {
    if (document == nullptr || chain == nullptr)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    XmlNode list = Create(*document, "EffectList", result);
    if (!list)
        return result;
    for (uint32_t track = 0; track < chain->GetTrackCount(); ++track) {
        const uint32_t units = chain->GetUnitCount(track);
        // Empty tracks are not stored, so numbers can change over a save: if track 1 of 0, 1 and 2
        // is empty, track 2 comes back as track 1.
        if (units == 0)
            continue;
        XmlNode element = Create(*document, "EffectTrack", result);
        if (!element)
            return result;
        const uint32_t type = chain->GetTrackType(track);
        bool effectMode = false;
        chain->GetTrackEffectMode(track, &effectMode);
        // One of these two is filled, by type: a DSP track stores its id and an empty path, a VST
        // track -1 and its path. Both attributes are written either way, and the reader asks every
        // track for `DspID`.
        int32_t dspId = -1;
        std::wstring path;
        for (uint32_t unit = 0; unit < units; ++unit) {
            // A track of neither type keeps S_OK and gets an element without units.
            HRESULT written = S_OK;
            if (type == kTrackDSP)
                written = WriteDspEffectNode(document, element, chain, track, unit);
            else if (type == kTrackVST)
                written = WriteVstEffectNode(document, element, chain, track, unit);
            if (written == E_POINTER)
                return written;
            result |= written;
        }
        if (type == kTrackDSP)
            dspId = static_cast<int32_t>(chain->GetTrackDSPID(track));
        else if (type == kTrackVST)
            path = PlugInPathOf(*chain, track);
        element.SetAttribute("TrackType", static_cast<int32_t>(type));
        element.SetAttribute("TrackEffectMode", static_cast<int32_t>(effectMode ? 1 : 0));
        element.SetAttribute("DspID", dspId);
        element.SetAttribute("VstPath", path);
        // Worked out from the path at each save. On reading, ApplyPathRules uses this flag to
        // decide whether the path has to be rebuilt.
        element.SetAttribute("EmbeddedVST", static_cast<int32_t>(IsBuiltInPluginPath(path) ? 1 : 0));
        result |= list.AppendChild(element);
    }
    return result | parent.AppendChild(list);
}

// Writes the parameters, the ratio, the custom values and the name as children, and the range as
// attributes of the node itself. The reader finds children by name, so their kinds may come in
// another order, but parameters carry no id: their order among themselves must stay.
HRESULT WriteDspEffectNode(CXmlDocument* document, XmlNode trackElement, const EffectChain* chain, uint32_t track,
                           uint32_t unit) {
    if (document == nullptr || chain == nullptr)
        return E_UNEXPECTED;
    int64_t start = 0;
    int64_t end = 0;
    uint32_t paramCount = 0;
    std::vector<EffectParamItem> params;
    EffectCustomSetting custom;
    uint32_t channelMask = 0;
    uint32_t valid = 0;
    // A unit that the chain cannot give, or whose count does not match its entries, is left out
    // with S_OK, so the rest of the track is still written.
    if (!chain->GetDSPUnit(track, unit, &start, &end, &paramCount, &params, &custom, &channelMask) ||
        paramCount != params.size())
        return S_OK;
    chain->GetUnitValid(track, unit, &valid);
    HRESULT result = S_OK;
    XmlNode node = Create(*document, "EffectNode", result);
    if (!node)
        return result;
    for (const EffectParamItem& item : params) {
        XmlNode parameter = Create(*document, "Parameter", result);
        if (!parameter)
            return result;
        SetParameterValue(parameter, item);
        // The reader needs the type to know which field the value belongs in.
        parameter.SetAttribute("Type", static_cast<int32_t>(item.uType));
        result |= node.AppendChild(parameter);
    }
    XmlNode ratio = Create(*document, "DryWetRatio", result);
    if (!ratio)
        return result;
    ratio.SetAttribute("Value", custom.fWetProportion);
    result |= node.AppendChild(ratio);
    const HRESULT customResult = AppendCustomNode(*document, node, custom.customValues);
    if (customResult == E_POINTER)
        return customResult;
    result |= customResult;
    XmlNode name = Create(*document, "CustomEffectName", result);
    if (!name)
        return result;
    // TextOf stops at the end of the buffer, so a name that fills it whole needs no terminator.
    name.SetAttribute("Value", TextOf(custom.szName));
    result |= node.AppendChild(name);
    SetRange(node, start, end, channelMask, valid);
    return result | trackElement.AppendChild(node);
}

// The plug-in form of a unit: its parameters are bare floats without a `Type`, known by their
// order alone, and there is no ratio or name. ParseVstEffectNode reads it back.
HRESULT WriteVstEffectNode(CXmlDocument* document, XmlNode trackElement, const EffectChain* chain, uint32_t track,
                           uint32_t unit) {
    if (document == nullptr || chain == nullptr)
        return E_UNEXPECTED;
    int64_t start = 0;
    int64_t end = 0;
    std::vector<float> params;
    std::vector<uint32_t> customValues;
    uint32_t channelMask = 0;
    uint32_t valid = 0;
    if (!chain->GetVSTUnit(track, unit, &start, &end, &params, &customValues, &channelMask))
        return S_OK;
    chain->GetUnitValid(track, unit, &valid);
    HRESULT result = S_OK;
    XmlNode node = Create(*document, "EffectNode", result);
    if (!node)
        return result;
    for (const float value : params) {
        XmlNode parameter = Create(*document, "Parameter", result);
        if (!parameter)
            return result;
        parameter.SetAttribute("Value", value);
        result |= node.AppendChild(parameter);
    }
    const HRESULT customResult = AppendCustomNode(*document, node, customValues);
    if (customResult == E_POINTER)
        return customResult;
    result |= customResult;
    SetRange(node, start, end, channelMask, valid);
    return result | trackElement.AppendChild(node);
}

// Settles type, path and conversion from an element's attributes, adds the track to the chain and
// then fills it with units. A required attribute or a DSP unit that cannot be read ends the call
// with that error, and what was added before stays in the chain. A track that the chain refuses is
// skipped.
HRESULT ParseEffectTrackList(CXmlDocument* document, XmlNode list, const EffectListReadContext* info,
                             EffectChain* chain) {
    if (document == nullptr || info == nullptr || chain == nullptr)
        return E_UNEXPECTED;
    // The index under which units are added. It moves on only after an accepted track, so a
    // skipped one leaves no gap. Starting at 0 fits a chain that has no tracks yet.
    uint32_t track = 0;
    for (XmlNode element = list.FirstChild(); element; element = element.NextSibling()) {
        if (!element.IsNamed("EffectTrack"))
            continue;
        uint32_t dspId = 0;
        uint32_t type = 0;
        bool effectMode = false;
        bool embedded = false;
        std::wstring path;
        document->SelectAttributes(element);
        HRESULT result = document->GetAttributeUInt("DspID", dspId);
        if (SUCCEEDED(result))
            result = document->GetAttributeUInt("TrackType", type);
        // The results for this flag and for `EmbeddedVST` are not looked at, so a file without
        // them still loads. `VstPath` is required, but only of a VST track.
        document->GetAttributeBool("TrackEffectMode", effectMode);
        if (SUCCEEDED(result) && type == kTrackVST) {
            result = document->GetAttributeString("VstPath", path);
            document->GetAttributeBool("EmbeddedVST", embedded);
        }
        document->ReleaseAttributes();
        if (FAILED(result))
            return result;

        Conversion conversion = Conversion::None;
        if (type == kTrackVST) {
            conversion = ApplyPathRules(*info, path, embedded);
            // The id of the replacing effect takes the place of the one in the file, before the
            // track is added and its units are read.
            if (conversion != Conversion::None)
                dspId = conversion == Conversion::Delay ? kDelayReplacementDSPID : kDynamicsReplacementDSPID;
        }
        // A converted track still has the VST type, so the conversion has to be tested here, ahead
        // of the plug-in branch.
        if (type == kTrackDSP || conversion != Conversion::None) {
            if (!chain->AddDSPTrack(dspId, effectMode, -1))
                continue;
            result = ReadDSPUnits(*document, element, *info, *chain, track, dspId, conversion);
            if (FAILED(result))
                return result;
            ++track;
        } else if (type == kTrackVST) {
            // Only a path of this system names a plug-in to load, never one taken from the working folder. One
            // that names no file may have been written with '\' between its names.
            if (!PathExists(ModuleFileOf(path)))
                path = WithForwardSlashes(path);
            // A path with a drive, such as "C:\Fx\Echo.dll", has become "C:/Fx/Echo.dll" by now.
            // It does not start with '/', so its track is skipped, units and all.
            if (!path.starts_with(L'/') || !chain->AddVSTTrack(path, effectMode, -1))
                continue;
            ReadVSTUnits(*document, element, *chain, track);
            ++track;
        }
    }
    return S_OK;
}

// Sorts the children by name and passes over those it does not know. Parameters, count and custom
// values are added to what the outputs already hold, so the caller must hand in empty ones; older
// entries would also use up the room for new ones.
HRESULT ParseDspEffectNode(CXmlDocument* document, XmlNode node, uint32_t* paramCount,
                           std::vector<EffectParamItem>* params, EffectCustomSetting* custom) {
    if (document == nullptr || paramCount == nullptr || params == nullptr || custom == nullptr)
        return E_UNEXPECTED;
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsNamed("Parameter")) {
            EffectParamItem item;
            document->SelectAttributes(child);
            document->GetAttributeUInt("Type", item.uType);
            HRESULT result = S_OK;
            if (HasValue(item.uType)) {
                result = ReadParameterValue(*document, item);
                if (FAILED(result) && ValueMayBeMissing(item.uType)) {
                    // Starts the entry afresh with its type alone, so nothing of the failed read
                    // stays in it and the parameter keeps its place. For a type outside this group
                    // the failure ends the node.
                    item = EffectParamItem{.uType = item.uType};
                    result = S_OK;
                }
            }
            document->ReleaseAttributes();
            if (FAILED(result))
                return result;
            // A unit keeps 32 parameters; the count stays that of the entries kept.
            if (params->size() < kMaxUnitParams) {
                params->push_back(item);
                ++*paramCount;
            }
        } else if (child.IsNamed("DryWetRatio")) {
            document->SelectAttributes(child);
            // An element without a readable value counts as 1. If there is no `DryWetRatio`
            // element at all, the ratio stays as the caller passed it in.
            if (FAILED(document->GetAttributeFloat("Value", custom->fWetProportion)))
                custom->fWetProportion = 1.0f;
            document->ReleaseAttributes();
        } else if (child.IsNamed("CustomNode")) {
            ReadCustomValues(*document, child, custom->customValues);
        } else if (child.IsNamed("CustomEffectName")) {
            std::wstring name;
            document->SelectAttributes(child);
            document->GetAttributeString("Value", name);
            document->ReleaseAttributes();
            // A name too long for the buffer is cut, and the rest is filled with zeros, so the
            // stored name ends in a terminator.
            CopyText(custom->szName, name);
        }
    }
    return S_OK;
}

// Reads the floats in file order. A `Parameter` whose value cannot be read still adds an entry,
// since the others are told apart by position. Once the pointers are checked the answer is S_OK,
// whatever the children hold.
HRESULT ParseVstEffectNode(CXmlDocument* document, XmlNode node, std::vector<float>* params,
                           EffectCustomSetting* custom) {
    if (document == nullptr || params == nullptr || custom == nullptr)
        return E_UNEXPECTED;
    for (XmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
        if (child.IsNamed("Parameter")) {
            float value = 0;
            document->SelectAttributes(child);
            document->GetAttributeFloat("Value", value);
            document->ReleaseAttributes();
            params->push_back(value);
        } else if (child.IsNamed("CustomNode")) {
            ReadCustomValues(*document, child, custom->customValues);
        }
    }
    return S_OK;
}

// Writes one `EffectNodeDsp` for each id in the map. An empty map still gives an empty
// `EffectContent`, and the parent gets it only when all its nodes could be made.
HRESULT WriteEffectContent(CXmlDocument* document, XmlNode parent, const EffectCustomSettings& settings) {
    if (document == nullptr)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    XmlNode content = Create(*document, "EffectContent", result);
    if (!content)
        return result;
    for (const auto& [dspId, values] : settings) {
        const HRESULT written = WriteEffectNodeDsp(*document, content, dspId, values);
        if (written == E_POINTER)
            return written;
        result |= written;
    }
    return result | parent.AppendChild(content);
}

// Adds to the map instead of clearing it: ids that the file does not name keep their values.
HRESULT ParseEffectContent(CXmlDocument* document, XmlNode content, EffectCustomSettings& settings) {
    if (document == nullptr)
        return E_UNEXPECTED;
    HRESULT result = S_OK;
    for (XmlNode node = content.FirstChild(); node; node = node.NextSibling())
        if (node.IsNamed("EffectNodeDsp"))
            result |= ParseEffectNodeDsp(*document, node, settings);
    return result;
}

}  // namespace brevasco
