// The surround panner, a VST 2.4 module of its own.
#include "components/panner/IZVSurroundSoundPanner.h"
#include "components/spatial/PanningMatrix.h"
#include "core/Numeric.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <new>
#include <string_view>

namespace brevasco {
namespace {

constexpr float kFront = 0.5f;
// The one value outside 0 to 1 that is accepted, and only for the progress. Process and Display
// treat it as 0.
constexpr float kNoProgress = -1;

struct ParamText {
    const char* name;
    const char* label;
};
// Indexed by SurroundPannerParam, so the order must match that enum.
constexpr ParamText kParamTexts[kPannerParamCount] = {
    {"Start", "deg"}, {"End", "deg"}, {"Spread", "%"}, {"Progress", "%"}};

bool IsParam(int32_t index) {
    return index >= 0 && index < kPannerParamCount;
}

// NaN fails each of these comparisons and is refused. A true result also means that the index may
// be used on the parameter array.
bool InRange(int32_t index, float value) {
    return IsParam(index) && ((value >= 0 && value <= 1) || (index == kPannerProgress && value == kNoProgress));
}

// The front is 0 degrees: 0.75 gives 90, while 0 and 1 give -180 and 180, the same place behind.
double ToDegrees(float direction) {
    return 360 * double(direction - kFront);
}

/// All our texts fit the sizes that a host must offer.
intptr_t Answer(void* buffer, std::string_view text) {
    if (!buffer)
        return 0;
    *std::ranges::copy(text, static_cast<char*>(buffer)).out = '\0';
    return 1;
}

// The object owns itself: VSTPluginMain creates it, and effClose deletes it. The AEffect that the
// host holds is a member, so the host's pointer ends with the object.
class SurroundPanner final : public IZVSurroundSoundPanner {
public:
    SurroundPanner() {
        m_effect.dispatcher = [](AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
            return Of(effect).Dispatch(opcode, index, value, ptr);
        };
        // This call cannot report a refusal, so values are pulled into range instead: 1.3 becomes
        // 1, and a progress of -0.2 becomes -1. SetValue still turns away an unknown index.
        m_effect.setParameter = [](AEffect* effect, int32_t index, float value) {
            const bool none = index == kPannerProgress && value < 0;
            Of(effect).SetValue(index, 0, none ? kNoProgress : std::clamp(value, 0.0f, 1.0f));
        };
        m_effect.getParameter = [](AEffect* effect, int32_t index) {
            return IsParam(index) ? Of(effect).m_params[index].load() : 0.0f;
        };
        m_effect.processReplacing = [](AEffect* effect, float** inputs, float** outputs, int32_t frames) {
            Of(effect).Process(inputs, outputs, frames);
        };
        m_effect.numParams = kPannerParamCount;
        m_effect.numInputs = m_effect.numOutputs = kMaxChannels;
        m_effect.flags = effFlagsCanReplacing;
        // The cast matters: AsSurroundPanner turns the void pointer back into the interface type,
        // so exactly that pointer must be stored, not one to the derived class.
        m_effect.object = static_cast<IZVSurroundSoundPanner*>(this);
        m_effect.uniqueID = kSurroundPannerUniqueId;
        m_effect.version = 1;
        m_input.type = m_output.type = kSpeakerArrUserDefined;
        // Stereo on both sides until the host sets an arrangement, although the effect announces
        // kMaxChannels each way.
        m_input.numChannels = m_output.numChannels = 2;
    }

    AEffect* Effect() { return &m_effect; }

    bool SetValue(int32_t parameter, int32_t, float value) override {
        if (!InRange(parameter, value))
            return false;
        m_params[parameter] = value;
        return true;
    }

    bool SetState(float startDirection, float endDirection, float spread, uint32_t, uint8_t, uint32_t, uint64_t,
                  uint64_t) override {
        // All three are checked before the first is stored, so a refused call changes nothing. The
        // progress is left as it was.
        if (!InRange(kPannerStartDirection, startDirection) || !InRange(kPannerEndDirection, endDirection) ||
            !InRange(kPannerSpread, spread))
            return false;
        m_params[kPannerStartDirection] = startDirection;
        m_params[kPannerEndDirection] = endDirection;
        m_params[kPannerSpread] = spread;
        return true;
    }

private:
    static SurroundPanner& Of(AEffect* effect) { return *static_cast<SurroundPanner*>(AsSurroundPanner(*effect)); }

    intptr_t Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr) {
        switch (opcode) {
            case effClose:
                // Nothing may touch a member after this, which is why the case returns a constant.
                delete this;  // the plug-in interface has the plug-in free itself
                return 1;
            case effGetParamName:
                return Answer(ptr, IsParam(index) ? kParamTexts[index].name : "");
            case effGetParamLabel:
                return Answer(ptr, IsParam(index) ? kParamTexts[index].label : "");
            case effGetParamDisplay:
                return IsParam(index) ? Display(index, ptr) : Answer(ptr, "");
            case effGetEffectName:
            case effGetProductString:
                return Answer(ptr, kSurroundPannerName);
            case effGetVendorString:
                return Answer(ptr, kZorvaneVendorName);
            case effGetVstVersion:
                return kVstVersion;
            case effSetSpeakerArrangement:
                return SetArrangement(reinterpret_cast<const VstSpeakerArrangement*>(value),
                                      static_cast<const VstSpeakerArrangement*>(ptr));
            case effGetSpeakerArrangement:
                return GetArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                      static_cast<VstSpeakerArrangement**>(ptr));
            default:
                return 0;
        }
    }

    // The caller must have checked the index. A direction of 0.75 shows as 90, a spread of 0.25 as
    // 25, and a missing progress as 0. The longest text, -180, leaves room in the buffer; to_chars
    // writes no terminator, so Answer adds it.
    intptr_t Display(int32_t index, void* buffer) const {
        const float value = std::max(m_params[index].load(), 0.0f);
        const double shown = index <= kPannerEndDirection ? ToDegrees(value) : 100 * double(value);
        char text[kVstMaxParamStrLen];
        return Answer(buffer,
                      {text, std::to_chars(text, std::end(text), SaturatingCast<int32_t>(std::round(shown))).ptr});
    }

    bool SetArrangement(const VstSpeakerArrangement* input, const VstSpeakerArrangement* output) {
        // Both sides are checked before either is changed. At least one input channel is required
        // because Process divides by that count. Only the counts are taken over; the host's type
        // and speaker records are ignored.
        for (const VstSpeakerArrangement* side : {input, output})
            if (!side || side->numChannels < 1 || side->numChannels > kMaxChannels)
                return false;
        m_input.numChannels = input->numChannels;
        m_output.numChannels = output->numChannels;
        return true;
    }

    // The host receives pointers to the members themselves, which are good until effClose.
    bool GetArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
        if (!input || !output)
            return false;
        *input = &m_input;
        *output = &m_output;
        return true;
    }

    // Frame by frame, because a host may pass the same planes for input and output.
    void Process(float** inputs, float** outputs, int32_t frames) const {
        // One direction holds for the whole block. A path from 0.25 to 0.75 at progress 0.5 gives
        // 0.5, the front; without a progress the start direction is used.
        const float direction = std::lerp(m_params[kPannerStartDirection].load(), m_params[kPannerEndDirection].load(),
                                          std::max(m_params[kPannerProgress].load(), 0.0f));
        const SpeakerLevels levels = PanOverSpeakers(static_cast<uint32_t>(m_output.numChannels), ToDegrees(direction),
                                                     m_params[kPannerSpread].load());
        for (int32_t i = 0; i < frames; ++i) {
            // All inputs of a frame are summed before any output is written, since an output may
            // overwrite an input. Inputs of 0.4 and 0.2 have the mean 0.3, and a speaker level of
            // 0.5 makes that 0.15.
            float sum = 0;
            for (int32_t c = 0; c < m_input.numChannels; ++c)
                sum += inputs[c][i];
            const float mean = sum / static_cast<float>(m_input.numChannels);
            for (int32_t c = 0; c < m_output.numChannels; ++c)
                outputs[c][i] = levels[static_cast<size_t>(c)] * mean;
        }
    }

    AEffect m_effect;
    VstSpeakerArrangement m_input;
    VstSpeakerArrangement m_output;
    // Atomic, because the host calls the object without the lock that it holds for processing.
    std::atomic<float> m_params[kPannerParamCount] = {kFront, kFront, 0, 0};
};

}  // namespace
}  // namespace brevasco

// C linkage and default visibility keep the name findable for a host that loads the module. The
// host's callback is not used, and a failed allocation is answered with null rather than an
// exception.
extern "C" __attribute__((visibility("default"))) brevasco::AEffect* VSTPluginMain(brevasco::audioMasterCallback) {
    auto* panner = new (std::nothrow) brevasco::SurroundPanner;
    return panner ? panner->Effect() : nullptr;
}
