// The VST 2.4 plug-in side: a base whose virtual operations answer the host's requests through an AEffect record.
#pragma once

#include <cstdint>

#include "components/panner/AEffect.h"

namespace brevasco {

// Declared ahead because the editor keeps a pointer to its effect, while the effect in turn refers
// to the editor.
class AudioEffect;

/// A plug-in's editor, shown in a window of the host's.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : m_effect(effect) {}
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Null and false together mean that there is no size to report; the dispatcher then answers 0.
    // An override writes the address of a rectangle that it keeps.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    // Remembers the host's window but reports failure, so an override that shows something calls
    // this for the parent and returns true itself.
    virtual bool open(void* parent) {
        m_parent = parent;
        return false;
    }
    virtual void close() { m_parent = nullptr; }
    virtual void idle() {}

protected:
    // Not owned: the destructor leaves the effect alone.
    AudioEffect* m_effect;
    void* m_parent = nullptr;
};

/// Holds the record that the host calls and turns its requests into virtual operations.
class AudioEffect {
public:
    AudioEffect(audioMasterCallback host, int32_t programs, int32_t params);
    virtual ~AudioEffect() = default;
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // The record is a member of this object, so the pointer is valid only during the object's
    // lifetime. This is also why copying is deleted: a copied record would still name the first
    // object.
    AEffect* getAeffect() { return &m_effect; }

    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    // An override that does not call this leaves `m_sampleRate` at its old value; the same goes
    // for setBlockSize and `m_blockSize`.
    virtual void setSampleRate(float rate) { m_sampleRate = rate; }
    virtual void setBlockSize(int32_t frames) { m_blockSize = frames; }
    virtual void processReplacing(float** inputs, float** outputs, int32_t frames) = 0;
    // The default leaves the output buffers untouched, although the record's function pointer is
    // set for every plug-in.
    virtual void processDoubleReplacing(double**, double**, int32_t) {}
    virtual void setParameter(int32_t, float) {}
    virtual float getParameter(int32_t) { return 0; }
    /// Each text buffer is the host's, zeroed.
    virtual void getParameterLabel(int32_t, char*) {}
    virtual void getParameterDisplay(int32_t, char*) {}
    virtual void getParameterName(int32_t, char*) {}

    void setEditor(AEffEditor* editor);
    AEffEditor* getEditor() const { return m_editor; }

protected:
    // These setters change only the record. The host is not told, so a change after it has read
    // the record calls for a separate notice such as ioChanged.
    void setNumInputs(int32_t inputs) { m_effect.numInputs = inputs; }
    void setNumOutputs(int32_t outputs) { m_effect.numOutputs = outputs; }
    void setNumParams(int32_t params) { m_effect.numParams = params; }
    void setInitialDelay(int32_t frames) { m_effect.initialDelay = frames; }
    void setFlag(int32_t flag, bool on);

    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0);
    // Brackets a user's gesture on a parameter: beginEdit, then any number of
    // setParameterAutomated calls, then endEdit with the same index.
    bool beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }
    bool endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }
    // Reports the value to the host without calling setParameter here, so this method alone does
    // not alter the plug-in's own state.
    void setParameterAutomated(int32_t index, float value) { callHost(audioMasterAutomate, index, 0, nullptr, value); }
    bool ioChanged() { return callHost(audioMasterIOChanged) != 0; }
    bool updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }

    // Stands until the host sends effSetSampleRate; the block size below likewise holds until
    // effSetBlockSize.
    float m_sampleRate = 44'100.0f;
    int32_t m_blockSize = 1024;

private:
    AEffect m_effect;
    // May be null; callHost then answers 0.
    audioMasterCallback m_host;
    AEffEditor* m_editor = nullptr;  // not owned
};

/// The extended requests of VST 2.4.
class AudioEffectX : public AudioEffect {
public:
    using AudioEffect::AudioEffect;

    // Takes precedence over the base version and falls back to it. A further override should do
    // the same, or opening, processing state and editor requests go unanswered.
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;
    /// Asks whether the host takes MIDI events, as every resumed plug-in of this kind does.
    void resume() override { callHost(audioMasterWantMidi, 0, 1); }
    // Returning false makes the dispatcher answer 0. An override writes into the host's buffer and
    // returns true.
    virtual bool getEffectName(char*) { return false; }
    virtual bool getVendorString(char*) { return false; }
    virtual bool getProductString(char*) { return false; }
    // Writes through both pointers without a check; the dispatcher calls it only when neither is
    // null.
    virtual bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
        *input = *output = nullptr;
        return false;
    }
    virtual bool setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) { return false; }

protected:
    bool getHostProductString(char* text) { return callHost(audioMasterGetProductString, 0, 0, text) != 0; }
    // The width travels as the index and the height as the value.
    bool sizeWindow(int32_t width, int32_t height) { return callHost(audioMasterSizeWindow, width, height) != 0; }
};

}  // namespace brevasco
