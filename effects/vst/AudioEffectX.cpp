/*
 * Routes the host's C-style calls on an AEffect record to virtual methods of the C++ object behind
 * it. The constructor fills the record with function pointers, and each of them finds the object
 * through the record's `object` field. Requests by opcode reach the most derived dispatcher first;
 * AudioEffectX answers the extended ones and passes the rest to AudioEffect. Calls in the other
 * direction go through callHost.
 */
#include "effects/vst/AudioEffectX.h"

namespace brevasco {
namespace {

// The constructor stores `this` as an AudioEffect pointer, and the cast must name that same type,
// because the field carries no type of its own.
AudioEffect& Of(AEffect* effect) {
    return *static_cast<AudioEffect*>(effect->object);
}

}  // namespace

AudioEffect::AudioEffect(audioMasterCallback host, int32_t programs, int32_t params) : m_host(host) {
    m_effect.numPrograms = programs;
    m_effect.numParams = params;
    m_effect.object = this;
    // The lambdas capture nothing, which lets them convert to plain function pointers. Each makes
    // a virtual call, so overrides in derived classes take effect although the record is filled in
    // the base constructor.
    m_effect.dispatcher = [](AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        return Of(effect).dispatcher(opcode, index, value, ptr, opt);
    };
    m_effect.setParameter = [](AEffect* effect, int32_t index, float value) { Of(effect).setParameter(index, value); };
    m_effect.getParameter = [](AEffect* effect, int32_t index) { return Of(effect).getParameter(index); };
    m_effect.processReplacing = [](AEffect* effect, float** inputs, float** outputs, int32_t frames) {
        Of(effect).processReplacing(inputs, outputs, frames);
    };
    m_effect.processDoubleReplacing = [](AEffect* effect, double** inputs, double** outputs, int32_t frames) {
        Of(effect).processDoubleReplacing(inputs, outputs, frames);
    };
}

// The flag follows the pointer, so passing null withdraws the editor from the host's view as well.
// The previous editor is not deleted here.
void AudioEffect::setEditor(AEffEditor* editor) {
    m_editor = editor;
    setFlag(effFlagsHasEditor, editor != nullptr);
}

void AudioEffect::setFlag(int32_t flag, bool on) {
    // Changes the given bits alone: with flags 5, switching flag 1 off leaves 4, and switching it
    // on again gives 5.
    m_effect.flags = on ? (m_effect.flags | flag) : (m_effect.flags & ~flag);
}

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // Without a host callback the answer is 0, which the bool helpers built on this method report
    // as false.
    return m_host != nullptr ? m_host(&m_effect, opcode, index, value, ptr, opt) : 0;
}

// The meaning of the arguments depends on the opcode: the sample rate comes in `opt`, the block
// size in `value`, and buffers or windows in `ptr`. Requests not listed get 0.
intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case effOpen:
            open();
            return 0;
        case effClose:
            close();
            // Nothing in this case deletes the object; it only runs close().
            return 1;
        case effMainsChanged:
            if (value != 0)
                resume();
            else
                suspend();
            return 0;
        case effSetSampleRate:
            setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            setBlockSize(static_cast<int32_t>(value));
            return 0;
        case effGetParamLabel:
            if (ptr != nullptr)
                getParameterLabel(index, static_cast<char*>(ptr));
            return 0;
        case effGetParamDisplay:
            if (ptr != nullptr)
                getParameterDisplay(index, static_cast<char*>(ptr));
            return 0;
        case effGetParamName:
            if (ptr != nullptr)
                getParameterName(index, static_cast<char*>(ptr));
            return 0;
        case effEditGetRect:
            // `ptr` receives the address of a rectangle rather than a copy, so the editor must
            // keep its rectangle alive after the call.
            return m_editor != nullptr && ptr != nullptr && m_editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen:
            return m_editor != nullptr && m_editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (m_editor != nullptr)
                m_editor->close();
            return 0;
        case effEditIdle:
            if (m_editor != nullptr)
                m_editor->idle();
            return 0;
        default:
            return 0;
    }
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case effGetEffectName:
            return ptr != nullptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorString:
            return ptr != nullptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProductString:
            return ptr != nullptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetSpeakerArrangement:
            // The input arrangement's destination travels in `value` and the output's in `ptr`.
            // Both are required because the default getSpeakerArrangement writes through both.
            return value != 0 && ptr != nullptr &&
                           getSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement**>(value),
                                                 static_cast<VstSpeakerArrangement**>(ptr))
                       ? 1
                       : 0;
        case effSetSpeakerArrangement:
            // Both pointers are passed on unchecked, so an override has to allow for null.
            return setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                         static_cast<VstSpeakerArrangement*>(ptr))
                       ? 1
                       : 0;
        case effGetVstVersion:
            return kVstVersion;
        default:
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

}  // namespace brevasco
