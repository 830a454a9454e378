// A VST 2.4 plug-in for the tests: it multiplies every channel by its parameter 0. It exports only "main", as old
// plug-ins do, and keeps, for the whole process, what hosts told it.
#include <algorithm>
#include <atomic>
#include <cstring>

#include "components/panner/AEffect.h"

#ifndef GAIN_OUTPUTS
#define GAIN_OUTPUTS 2
#endif
#ifndef GAIN_FLAGS
#define GAIN_FLAGS brevasco::effFlagsCanReplacing
#endif
// 1: an editor of 50 x 30 pixels; 2: an editor that gives no size.
#ifndef GAIN_EDITOR
#define GAIN_EDITOR 0
#endif
// 1: names and vendor of 200 characters, far past what VST 2.4 allows.
#ifndef GAIN_LONG_TEXTS
#define GAIN_LONG_TEXTS 0
#endif

namespace {

using namespace brevasco;

constexpr int32_t kInputs = 2;
constexpr int32_t kOutputs = GAIN_OUTPUTS;
/// Answers with index 0 the last sample rate, 1 the most frames of one call, 2 the live instances, 3 the sample
/// rates other than the last one that were set, 4 the idle calls of editors, 5 the editors open, 6 and 7 the sample
/// rate and block size that the host gave when the last instance opened; 8 asks the host for the rate now; 9 the
/// instances that were closed while they ran, without a suspend.
constexpr int32_t kStatsOpcode = 50;

std::atomic<int> g_lastRate = 0;
std::atomic<int> g_otherRates = 0;
std::atomic<int> g_maxFrames = 0;
std::atomic<int> g_instances = 0;
std::atomic<int> g_idles = 0;
std::atomic<int> g_editors = 0;
std::atomic<int> g_openRate = 0;
std::atomic<int> g_openBlock = 0;
std::atomic<int> g_closedRunning = 0;
ERect g_editorSize{0, 0, 30, 50};

struct Gain {
    AEffect effect;
    float gain = 1.0f;
    bool running = false;
    audioMasterCallback host = nullptr;
};

Gain& Of(AEffect* effect) {
    return *static_cast<Gain*>(effect->object);
}

intptr_t Text(void* ptr, const char* text) {
    std::strcpy(static_cast<char*>(ptr), text);
    return 1;
}

/// 200 times the letter.
const char* LongText(char letter) {
    static thread_local char text[201];
    std::memset(text, letter, 200);
    text[200] = '\0';
    return text;
}

intptr_t Dispatch(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case effOpen:
            g_openRate = static_cast<int>(Of(effect).host(effect, audioMasterGetSampleRate, 0, 0, nullptr, 0));
            g_openBlock = static_cast<int>(Of(effect).host(effect, audioMasterGetBlockSize, 0, 0, nullptr, 0));
            return 0;
        case effMainsChanged:
            Of(effect).running = value != 0;
            return 0;
        case effClose:
            if (Of(effect).running)
                ++g_closedRunning;
            --g_instances;
            delete &Of(effect);
            return 1;
        case effSetSampleRate:
            if (g_lastRate != 0 && g_lastRate != static_cast<int>(opt))
                ++g_otherRates;
            g_lastRate = static_cast<int>(opt);
            return 0;
        case effGetParamName:
            return Text(ptr, "Gain");
        case effGetParamLabel:
            return Text(ptr, "x");
        case effGetEffectName:
            return Text(ptr, GAIN_LONG_TEXTS ? LongText('n') : "Test Gain");
        case effGetVendorString:
            return Text(ptr, GAIN_LONG_TEXTS ? LongText('v') : "Brevasco Tests");
        case effGetProductString:
            return GAIN_LONG_TEXTS ? Text(ptr, LongText('p')) : 0;
        case effEditOpen:
            ++g_editors;
            return 1;
        case effEditGetRect:
            *static_cast<ERect**>(ptr) = &g_editorSize;
            return GAIN_EDITOR == 1 ? 1 : 0;
        case effEditClose:
            --g_editors;
            return 0;
        case effEditIdle:
            ++g_idles;
            return 0;
        case kStatsOpcode: {
            if (index == 8)
                return Of(effect).host(effect, audioMasterGetSampleRate, 0, 0, nullptr, 0);
            if (index == 9)
                return g_closedRunning;
            const int values[] = {g_lastRate, g_maxFrames, g_instances, g_otherRates,
                                  g_idles,    g_editors,   g_openRate,  g_openBlock};
            return index >= 0 && index < 8 ? values[index] : 0;
        }
        default:
            return 0;
    }
}

void Process(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    const float gain = Of(effect).gain;
    for (int32_t c = 0; c < kOutputs; ++c)
        for (int32_t i = 0; i < frames; ++i)
            outputs[c][i] = c < kInputs ? inputs[c][i] * gain : 0.0f;
    int seen = g_maxFrames;
    while (frames > seen && !g_maxFrames.compare_exchange_weak(seen, frames)) {
    }
}

AEffect* Create(audioMasterCallback host) {
    if (host == nullptr || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0) < kVstVersion)
        return nullptr;
    auto* plugin = new Gain;
    AEffect& effect = plugin->effect;
    effect.object = plugin;
    plugin->host = host;
    effect.dispatcher = &Dispatch;
    effect.setParameter = [](AEffect* e, int32_t index, float value) {
        if (index == 0)
            Of(e).gain = value;
    };
    effect.getParameter = [](AEffect* e, int32_t index) { return index == 0 ? Of(e).gain : 0.0f; };
    effect.processReplacing = &Process;
    effect.numParams = 1;
    effect.numInputs = kInputs;
    effect.numOutputs = kOutputs;
    effect.flags = GAIN_FLAGS | (GAIN_EDITOR != 0 ? effFlagsHasEditor : 0);
    effect.uniqueID = 0x54474149;
    ++g_instances;
    return &effect;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* PluginEntry(audioMasterCallback host) __asm__("main");

AEffect* PluginEntry(audioMasterCallback host) {
    return Create(host);
}
