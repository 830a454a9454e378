// The binary interface of a VST 2.4 plug-in, as far as our host and our panner use it.
// Field order, widths and numbers are fixed by the plug-ins that exist.
#pragma once

#include <cstddef>
#include <cstdint>

namespace brevasco {

struct AEffect;

/// The form of both the plug-in's dispatcher and the host's callback.
using AEffectDispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                           float opt);
using audioMasterCallback = AEffectDispatcherProc;
/// A module's "VSTPluginMain" or "main".
using VstEntryProc = AEffect* (*)(audioMasterCallback host);

inline constexpr int32_t kEffectMagic = 0x56737450;
inline constexpr int32_t kVstVersion = 2400;

// Text sizes that a plug-in may assume, without the terminator.
inline constexpr size_t kVstMaxParamStrLen = 8;
inline constexpr size_t kVstMaxEffectNameLen = 32;
inline constexpr size_t kVstMaxVendorStrLen = 64;
inline constexpr size_t kVstMaxProductStrLen = 64;

struct AEffect {
    int32_t magic = kEffectMagic;
    AEffectDispatcherProc dispatcher = nullptr;
    void (*process)(AEffect*, float** inputs, float** outputs, int32_t frames) = nullptr;  ///< Obsolete.
    void (*setParameter)(AEffect*, int32_t index, float value) = nullptr;
    float (*getParameter)(AEffect*, int32_t index) = nullptr;
    int32_t numPrograms = 0;
    int32_t numParams = 0;
    int32_t numInputs = 0;
    int32_t numOutputs = 0;
    int32_t flags = 0;
    intptr_t hostReserved[2] = {};
    int32_t initialDelay = 0;  ///< In frames.
    int32_t obsolete[3] = {};
    void* object = nullptr;  ///< The plug-in's own; may point to anything.
    void* user = nullptr;    ///< The host's own.
    int32_t uniqueID = 0;
    int32_t version = 0;
    void (*processReplacing)(AEffect*, float** inputs, float** outputs, int32_t frames) = nullptr;
    void (*processDoubleReplacing)(AEffect*, double** inputs, double** outputs, int32_t frames) = nullptr;
    char future[56] = {};
};
static_assert(sizeof(void*) != 8 || (offsetof(AEffect, object) == 96 && sizeof(AEffect) == 192));

enum AEffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanReplacing = 1 << 4,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

/// What the host asks of a plug-in.
enum AEffectOpcode : int32_t {
    effOpen = 0,
    effClose = 1,            ///< The plug-in frees itself.
    effGetParamLabel = 6,    ///< index; ptr: text
    effGetParamDisplay = 7,  ///< index; ptr: text
    effGetParamName = 8,     ///< index; ptr: text
    effSetSampleRate = 10,   ///< opt
    effSetBlockSize = 11,    ///< value
    effMainsChanged = 12,    ///< value: 1 resumes, 0 suspends
    effEditGetRect = 13,     ///< ptr: ERect**
    effEditOpen = 14,        ///< ptr: the parent window
    effEditClose = 15,
    effEditIdle = 19,
    effSetSpeakerArrangement = 42,  ///< value: input, ptr: output VstSpeakerArrangement*
    effGetEffectName = 45,          ///< ptr: text
    effGetVendorString = 47,        ///< ptr: text
    effGetProductString = 48,       ///< ptr: text
    effGetVstVersion = 58,
    effGetSpeakerArrangement = 69,  ///< value: input, ptr: output VstSpeakerArrangement**
};

/// What a plug-in asks of the host.
enum AudioMasterOpcode : int32_t {
    audioMasterAutomate = 0,  ///< index, opt
    audioMasterVersion = 1,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,        ///< index: width, value: height
    audioMasterGetProductString = 33,  ///< ptr: text
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,  ///< ptr: text
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,  ///< index
    audioMasterEndEdit = 44,    ///< index
};

struct ERect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
};

struct VstSpeakerProperties {
    float azimuth = 0;
    float elevation = 0;
    float radius = 0;
    float reserved = 0;
    char name[64] = {};
    int32_t type = 0;
    char future[28] = {};
};

/// With more than eight channels, further speakers follow the record in memory.
struct VstSpeakerArrangement {
    int32_t type = 0;
    int32_t numChannels = 0;
    VstSpeakerProperties speakers[8];
};
static_assert(sizeof(VstSpeakerProperties) == 112 && sizeof(VstSpeakerArrangement) == 904);

/// The `type` of an arrangement that is none of the standard ones.
inline constexpr int32_t kSpeakerArrUserDefined = -2;

}  // namespace brevasco
