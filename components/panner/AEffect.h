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
inline constexpr size_t kVstMaxProgNameLen = 24;
inline constexpr size_t kVstMaxParamStrLen = 8;
inline constexpr size_t kVstMaxEffectNameLen = 32;
inline constexpr size_t kVstMaxVendorStrLen = 64;
inline constexpr size_t kVstMaxProductStrLen = 64;
inline constexpr size_t kVstMaxNameLen = 64;
inline constexpr size_t kVstMaxLabelLen = 64;
inline constexpr size_t kVstMaxShortLabelLen = 8;
inline constexpr size_t kVstMaxCategLabelLen = 24;
inline constexpr size_t kVstMaxFileNameLen = 100;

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
// The offsets that compiled plug-ins use, on 64-bit and on 32-bit machines.
static_assert(sizeof(void*) != 8 || (offsetof(AEffect, dispatcher) == 8 && offsetof(AEffect, numPrograms) == 40 &&
                                     offsetof(AEffect, flags) == 56 && offsetof(AEffect, initialDelay) == 80 &&
                                     offsetof(AEffect, object) == 96 && offsetof(AEffect, uniqueID) == 112 &&
                                     offsetof(AEffect, processReplacing) == 120 && offsetof(AEffect, future) == 136 &&
                                     sizeof(AEffect) == 192));
static_assert(sizeof(void*) != 4 || (offsetof(AEffect, object) == 64 && sizeof(AEffect) == 144));

enum AEffectFlags : int32_t {
    effFlagsHasEditor = 1 << 0,
    effFlagsCanMono = 1 << 3,
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsCanDoubleReplacing = 1 << 12,
};

/// What the host asks of a plug-in.
enum AEffectOpcode : int32_t {
    effOpen = 0,
    effClose = 1,       ///< The plug-in frees itself.
    effSetProgram = 2,  ///< value
    effGetProgram = 3,
    effSetProgramName = 4,   ///< ptr: text
    effGetProgramName = 5,   ///< ptr: text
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
    effGetChunk = 23,               ///< index: 0 bank, 1 program; ptr: void** set by the plug-in; returns bytes
    effSetChunk = 24,               ///< index as above; value: bytes; ptr: the data
    effProcessEvents = 25,          ///< ptr: VstEvents*
    effCanBeAutomated = 26,         ///< index
    effString2Parameter = 27,       ///< index; ptr: text
    effGetProgramNameIndexed = 29,  ///< index; ptr: text
    effGetInputProperties = 33,     ///< index; ptr: VstPinProperties*
    effGetOutputProperties = 34,    ///< index; ptr: VstPinProperties*
    effGetPlugCategory = 35,
    effSetSpeakerArrangement = 42,  ///< value: input, ptr: output VstSpeakerArrangement*
    effSetBypass = 44,              ///< value
    effGetEffectName = 45,          ///< ptr: text
    effGetVendorString = 47,        ///< ptr: text
    effGetProductString = 48,       ///< ptr: text
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,  ///< ptr: text; 1 yes, -1 no, 0 unknown
    effGetTailSize = 52,
    effGetParameterProperties = 56,  ///< index; ptr: VstParameterProperties*
    effGetVstVersion = 58,
    effEditKeyDown = 59,
    effEditKeyUp = 60,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,  ///< value: input, ptr: output VstSpeakerArrangement**
    effShellGetNextPlugin = 70,     ///< ptr: text; returns the next id
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,  ///< value
    effSetPanLaw = 74,                ///< value: law; opt: gain
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,  ///< value: 0 single, 1 double
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

/// What a plug-in asks of the host.
enum AudioMasterOpcode : int32_t {
    audioMasterAutomate = 0,  ///< index, opt
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,  ///< index, value: 1 for an output; 0 means connected
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,        ///< value: wanted fields; returns VstTimeInfo*
    audioMasterProcessEvents = 8,  ///< ptr: VstEvents*
    audioMasterTempoAt = 10,       ///< value: frame; returns bpm * 10,000
    audioMasterGetNumAutomatableParameters = 11,
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,
    audioMasterSizeWindow = 15,     ///< index: width, value: height
    audioMasterGetSampleRate = 16,  ///< returns the rate in Hz, 0 when the host has none
    audioMasterGetBlockSize = 17,   ///< returns the most frames per call, 0 when the host has none
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterWillReplaceOrAccumulate = 22,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterGetOutputSpeakerArrangement = 31,
    audioMasterGetVendorString = 32,   ///< ptr: text
    audioMasterGetProductString = 33,  ///< ptr: text
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterCanDo = 37,  ///< ptr: text
    audioMasterGetLanguage = 38,
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,  ///< index
    audioMasterEndEdit = 44,    ///< index
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterGetInputSpeakerArrangement = 49,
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
inline constexpr int32_t kSpeakerArrEmpty = -1;
inline constexpr int32_t kSpeakerArrMono = 0;
inline constexpr int32_t kSpeakerArrStereo = 1;

/// What effGetInputProperties and effGetOutputProperties fill in.
struct VstPinProperties {
    char label[kVstMaxLabelLen] = {};
    int32_t flags = 0;  ///< 1 active, 2 first of a stereo pair, 4 arrangement type valid
    int32_t arrangementType = 0;
    char shortLabel[kVstMaxShortLabelLen] = {};
    char future[48] = {};
};
static_assert(sizeof(VstPinProperties) == 128);

}  // namespace brevasco
