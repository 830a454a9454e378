// The built-in effects: their ids, their parameters and the interface of an instance.
// docs/effects.md lists every effect with its parameters.
#pragma once

#include <brevasco/Result.h>
#include <brevasco/Types.h>
#include <brevasco/WaveFormat.h>

#include <cstdint>
#include <span>
#include <string>

namespace brevasco {

/// Effect ids. Project files store them. The effect manager refuses an id that it does not offer.
enum DSP_ID : uint32_t {
    DSP_ID_EQUALIZER = 1,
    DSP_ID_REVERB = 2,
    DSP_ID_NORMALIZE = 3,
    DSP_ID_DEESSER = 5,
    DSP_ID_TIMESTRETCH = 6,
    DSP_ID_PITCH_SHIFT = 7,
    DSP_ID_SILENCE = 8,
    DSP_ID_TONE = 9,
    DSP_ID_FADE = 10,
    DSP_ID_REVERSE = 11,
    DSP_ID_STEREO_WIDTH = 12,
    DSP_ID_CENTER_REMOVER = 13,
    DSP_ID_CONVERTER = 16,
    DSP_ID_QXSURROUND = 18,
    DSP_ID_ECHO = 20,
    DSP_ID_CHORUS = 22,
    DSP_ID_FLANGER = 23,
    DSP_ID_PHASER = 24,
    DSP_ID_TREMOLO = 25,
    DSP_ID_DENOISE = 26,
    DSP_ID_LIMITER = 27,
    DSP_ID_DELAY = 28,
    DSP_ID_DYNAMICS = 29,
    DSP_ID_AUTO_DENOISE = 30,
    DSP_ID_PITCH_CORRECTION = 31,
    DSP_ID_CROSSFEED = 32,
    DSP_ID_PITCH_BENDER = 33,
    DSP_ID_DEHUM = 34,
    DSP_ID_REMIX = 35,
    DSP_ID_REMIX_TAILOR = 36,
    DSP_ID_EFFECT_PROFILE = 37,
    DSP_ID_NONE = 38,  ///< No effect; also one past the last id.
};

/// The data type of a parameter. A value is read and written in exactly the width of its type.
enum PARAM_DT : uint32_t {
    PARAM_DT_UCHAR = 1,
    PARAM_DT_CHAR = 2,
    PARAM_DT_UINT = 3,
    PARAM_DT_INT = 4,
    PARAM_DT_FLOAT = 5,
    PARAM_DT_DOUBLE = 6,
    PARAM_DT_BOOL = 7,  ///< One byte.
    PARAM_DT_EQ_PRESET = 8,
    PARAM_DT_PRESET = 9,
    PARAM_DT_PRESET_10 = 10,  ///< 10 to 13 are selectors that no built-in effect has.
    PARAM_DT_PRESET_11 = 11,
    PARAM_DT_PRESET_12 = 12,
    PARAM_DT_PRESET_13 = 13,
    PARAM_DT_UINT64 = 14,
    PARAM_DT_CHORUS_PRESET = 19,
    PARAM_DT_FLANGER_PRESET = 20,
    PARAM_DT_PHASER_PRESET = 21,
    PARAM_DT_PROFILE = 29,  ///< The bytes of an effect profile.
    PARAM_DT_RECORD = 31,   ///< A record or an array whose layout the effect states.
};

/// Whether `type` is one of the preset selectors, which are 32-bit numbers.
constexpr bool IsPresetType(uint32_t type) {
    return (type >= PARAM_DT_EQ_PRESET && type <= PARAM_DT_PRESET_13) ||
           (type >= PARAM_DT_CHORUS_PRESET && type <= PARAM_DT_PHASER_PRESET);
}

/// The bytes of a value of `type`; 0 for records, profiles and unknown types.
constexpr uint32_t ParamTypeWidth(uint32_t type) {
    switch (type) {
        case PARAM_DT_UCHAR:
        case PARAM_DT_CHAR:
        case PARAM_DT_BOOL:
            return 1;
        case PARAM_DT_UINT:
        case PARAM_DT_INT:
        case PARAM_DT_FLOAT:
            return 4;
        case PARAM_DT_DOUBLE:
        case PARAM_DT_UINT64:
            return 8;
        default:
            return IsPresetType(type) ? 4 : 0;
    }
}

/// The ATTRIDs by which the engine finds a parameter. Any other parameter's ATTRID is its index.
enum DSP_PARAM_ATTRID : uint32_t {
    DSP_PARAM_TREMOLO_PRESET = 92,
    DSP_PARAM_ECHO_PRESET = 95,
    DSP_PARAM_REVERB_PRESET = 97,
    DSP_PARAM_LIMITER_LAST_BLOCK = 116,
    DSP_PARAM_CROSSFEED_PRESET = 138,
    DSP_PARAM_PROFILE_DATA = 169,
    DSP_PARAM_PROFILE_SIZE = 170,
};

/// The control that suits a parameter.
enum PARAM_UI : uint32_t {
    PARAM_UI_HIDDEN = 0,  ///< Reserved, or set by the engine.
    PARAM_UI_SLIDER = 1,
    PARAM_UI_SWITCH = 2,
    PARAM_UI_LIST = 3,
};

enum PARAM_UNIT : uint32_t {
    PARAM_UNIT_NONE = 0,
    PARAM_UNIT_DB = 1,
    PARAM_UNIT_HZ = 2,
    PARAM_UNIT_MS = 3,
    PARAM_UNIT_PERCENT = 4,
    PARAM_UNIT_SEMITONES = 5,
    PARAM_UNIT_FRAMES = 6,
    PARAM_UNIT_SECONDS = 7,
};

/// An 8-byte cell with one value at its start; the parameter's TYPE_DT says which member holds it.
union DSPParamCell {
    uint64_t ullValue = 0;
    uint8_t ucValue;  ///< PARAM_DT_UCHAR and PARAM_DT_BOOL
    int8_t cValue;
    uint32_t uValue;  ///< PARAM_DT_UINT and the preset selectors
    int32_t nValue;
    float fValue;
    double dValue;
};

/// The number in `cell`, read as `type`; 0 for records, profiles and unknown types.
constexpr double ParamCellToDouble(const DSPParamCell& cell, uint32_t type) {
    switch (type) {
        case PARAM_DT_UCHAR:
        case PARAM_DT_BOOL:
            return cell.ucValue;
        case PARAM_DT_CHAR:
            return cell.cValue;
        case PARAM_DT_INT:
            return cell.nValue;
        case PARAM_DT_FLOAT:
            return static_cast<double>(cell.fValue);
        case PARAM_DT_DOUBLE:
            return cell.dValue;
        case PARAM_DT_UINT64:
            return static_cast<double>(cell.ullValue);
        default:
            return type == PARAM_DT_UINT || IsPresetType(type) ? cell.uValue : 0;
    }
}

struct DSPParamInfo {
    uint32_t ATTRID = 0;
    uint32_t TYPE_DT = 0;    ///< PARAM_DT
    uint32_t TYPE_UI = 0;    ///< PARAM_UI
    uint32_t TYPE_UNIT = 0;  ///< PARAM_UNIT
    DSPParamCell maxValue;
    DSPParamCell minValue;
    DSPParamCell stepValue;
    DSPParamCell defaultValue;
};

/// The block sizes that an instance prefers at its present format. Bytes count all channels.
struct DSPBlockInfo {
    uint32_t uInputFrames = 0;
    uint32_t uInputBlockBytes = 0;
    uint32_t uOutputFrames = 0;
    uint32_t uOutputBlockBytes = 0;
    uint32_t uReserved[2] = {};
};

/// One parameter value as the host hands it over. The type given beside it selects the member.
struct DSPParamValue {
    uint8_t bValue = 0;                 ///< PARAM_DT_BOOL
    float fValue = 0;                   ///< PARAM_DT_FLOAT
    int32_t nValue = 0;                 ///< PARAM_DT_INT and the preset selectors
    uint32_t uValue = 0;                ///< PARAM_DT_UINT
    uint64_t ullValue = 0;              ///< PARAM_DT_UINT64
    void* pProfile = nullptr;           ///< PARAM_DT_PROFILE; not owned
    alignas(8) uint8_t data[520] = {};  ///< PARAM_DT_RECORD
};

/// A parameter to set before an effect is baked into a clip.
struct DSPParamRecord {
    int32_t nAttrId = -1;  ///< The parameter's index; a negative one is skipped.
    uint32_t uType = 0;    ///< PARAM_DT
    DSPParamValue value;
};

struct DSPGroupEntry {
    uint32_t uGroupId = 0;
    std::wstring name;
};

struct DSPTableEntry {
    uint32_t uDSPId = DSP_ID_NONE;
    std::wstring name;
};

/// One running effect. It starts as stereo at 44,100 Hz, shares no state with other instances and
/// locks itself, so parameters may be set while another thread processes.
class BREVASCO_INTERFACE IDSPInstance {
public:
    /// Takes 1 to 8 channels at any positive rate and reads only those two fields.
    /// Clears the running state; parameters and anything learned stay.
    virtual HRESULT SetInputType(const WAVEFORMATEX& format) = 0;
    /// The input format as 32-bit float, unless the effect is the converter or the up-mixer.
    virtual HRESULT GetOutputType(WAVEFORMATEXTENSIBLE& format) = 0;
    virtual HRESULT QueryCapability(DSPBlockInfo& info) = 0;
    virtual HRESULT GetParamNumber(uint32_t& count) = 0;
    /// The effect's own entry for `ProcessCurrentDSP`. The built-in effects do nothing and answer 0.
    virtual int32_t ProcessCustom(void* buffer, uint32_t first, uint32_t second, uint32_t third) = 0;
    virtual HRESULT GetParamInfo(uint32_t index, DSPParamInfo& info) = 0;
    /// `value` points to a value of the parameter's type; one out of range is clamped.
    /// A NaN, an unknown index or a read-only parameter gives E_INVALIDARG.
    virtual HRESULT SetParamValue(uint32_t index, const void* value) = 0;
    virtual HRESULT GetParamValue(uint32_t index, void* value) = 0;
    virtual void Reserved() {}
    /// Clears the running state (tails, held-back frames); parameters and anything learned stay.
    virtual HRESULT Reset() = 0;
    virtual ~IDSPInstance() = default;
    /// Processes any whole number of frames, 0 included. `in` has one plane per input channel and
    /// `out` at least one per output channel; the converter writes its integer samples there too.
    /// Byte counts cover all channels. `outBytes` enters as the capacity and returns the bytes made.
    /// The time stretch, the converter, the up-mixer, the de-noisers and the limiter may give more or fewer frames
    /// than they get (the last three hold back what they have not yet heard enough of) and keep what exceeds the
    /// capacity for the next call. The others give the frames they get, and E_INVALIDARG for a smaller capacity.
    virtual HRESULT Process(std::span<const float* const> in, uint32_t inBytes, std::span<float* const> out,
                            uint32_t& outBytes) = 0;
};

}  // namespace brevasco
