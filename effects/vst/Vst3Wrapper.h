// A VST 3 plug-in presented as a VST 2.4 effect, so that the plug-in host drives both kinds alike.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "effects/vst/AudioEffectX.h"
#include "effects/vst/Vst3Hosting.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"

namespace brevasco {

/// A module's "GetPluginFactory".
using Vst3GetPluginFactory = Steinberg::IPluginFactory*();

class CVst3Wrapper;

/// Shows the plug-in's view in the host's window, and serves the view's file descriptors and timers from the
/// host's idle calls, there being no event loop of ours.
class Vst3EditorWrapper final : public AEffEditor, public Steinberg::IPlugFrame, public Steinberg::Linux::IRunLoop {
public:
    Vst3EditorWrapper(CVst3Wrapper* effect, Steinberg::Vst::IEditController* controller);
    ~Vst3EditorWrapper() override;

    bool getRect(ERect** rect) override;
    bool open(void* parent) override;
    void close() override;
    void idle() override;

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    // The count is a constant, because the wrapper owns the editor through m_editor. A plug-in
    // that releases the frame too often cannot destroy it, but one that keeps the pointer does not
    // prolong its life either.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    // False when there is no controller or it offers no editor view; a later call then tries
    // again.
    bool EnsureView();

    // A descriptor watched for the view. The handler is not counted, so the plug-in must
    // unregister it before it goes. The same handler may stand here more than once, with other
    // descriptors.
    struct EventHandler {
        Steinberg::Linux::IEventHandler* handler;
        Steinberg::Linux::FileDescriptor fd;
    };
    // A timer of the view, with next as the moment from which idle may run it. The handler is
    // borrowed, as with the descriptors.
    struct TimerHandler {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point next;
    };

    // Not owned: the wrapper owns this editor and outlives it.
    CVst3Wrapper* m_wrapper;
    Steinberg::IPtr<Steinberg::Vst::IEditController> m_controller;
    Steinberg::IPtr<Steinberg::IPlugView> m_view;
    // A member because getRect gives its address to the host, which reads it after the call has
    // returned.
    ERect m_size;
    std::vector<EventHandler> m_eventHandlers;
    std::vector<TimerHandler> m_timers;
};

// Stands between two sides: to the host it is a VST 2.4 effect, to the plug-in it is the host
// application and the component handler. The host calls create, then init, then resume before the
// blocks and suspend after them; sample rate and block size are to be set while no blocks run.
class CVst3Wrapper final : public AudioEffectX,
                           public Steinberg::Vst::IHostApplication,
                           public Steinberg::Vst::IComponentHandler,
                           public Steinberg::Vst::IUnitHandler {
public:
    /// Null when the factory has no audio class, or its processor, component or controller cannot be had; the
    /// factory then stays the caller's. Otherwise the wrapper keeps the factory's reference.
    static std::unique_ptr<CVst3Wrapper> create(Steinberg::IPluginFactory* factory, audioMasterCallback host);
    // Needs no suspend beforehand: processing and activity are ended here if they still last.
    ~CVst3Wrapper() override;

    /// Connects and sets up the plug-in; always true.
    bool init();

    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    void setBlockSize(int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterName(int32_t index, char* text) override;
    void getParameterLabel(int32_t index, char* text) override;
    void getParameterDisplay(int32_t index, char* text) override;
    bool getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) override;
    bool setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) override { return true; }
    /// The audio class's name serves as effect and product name; the vendor is the factory's.
    bool getEffectName(char* text) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** object) override;
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
    Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID, Steinberg::int32) override {
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    // Constant, since a unique_ptr from create owns the wrapper and the plug-in's references do
    // not count.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    /// Asks the host to size the editor's window.
    bool RequestWindowSize(int32_t width, int32_t height) { return sizeWindow(width, height); }

private:
    // One parameter that is shown to the host, with its id and its place in the controller's list.
    struct ParamEntry {
        Steinberg::Vst::ParamID id;
        uint32_t index;
    };
    using ArrangementRecord = std::unique_ptr<std::byte[]>;

    // Private, so that create alone makes wrappers, after it has found all the parts.
    CVst3Wrapper(audioMasterCallback host, Steinberg::IPluginFactory* factory, Steinberg::Vst::IComponent* component,
                 Steinberg::Vst::IAudioProcessor* processor, Steinberg::Vst::IEditController* controller,
                 const Steinberg::FUID& classId);

    void setupProcessing();
    void setupParameters();
    void setupBuses();
    // Also switches buses on and off, so it is more than a count.
    int32_t countMainBusChannels(Steinberg::Vst::BusDirection direction, uint64_t& mask);
    void doProcess(int32_t frames);
    // Decides whether the controller is initialised, connected and terminated apart from the
    // component.
    bool ControllerIsSeparate();
    bool ParamInfo(int32_t index, Steinberg::Vst::ParameterInfo& info);
    static VstSpeakerArrangement* convertSpeakerArrangement(Steinberg::Vst::SpeakerArrangement arrangement,
                                                            ArrangementRecord& kept);

    Steinberg::IPtr<Steinberg::IPluginFactory> m_factory;
    Steinberg::IPtr<Steinberg::Vst::IComponent> m_component;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> m_processor;
    Steinberg::IPtr<Steinberg::Vst::IEditController> m_controller;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> m_processorPoint;  // while connected
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> m_controllerPoint;
    // 1 between resume and suspend. The setup methods report it when it is set, as a component
    // should be set up while inactive.
    uint8_t m_active = 0;
    std::vector<ParamEntry> m_params;
    // From a parameter's id to its index, for edits that come from the view by id and go to the
    // host by index. Hidden parameters are absent.
    std::map<Steinberg::Vst::ParamID, int32_t> m_paramIndices;
    // 0 for 32-bit samples, 1 for 64-bit; init chooses 1 only if the plug-in refuses 32-bit.
    int32_t m_symbolicSampleSize = Steinberg::Vst::kSample32;
    int32_t m_processMode = Steinberg::Vst::kRealtime;
    Steinberg::FUID m_classId;
    std::string m_className;
    std::string m_vendor;
    // These own the memory of the records handed out by getSpeakerArrangement, so they must last
    // as long as the host may read them.
    ArrangementRecord m_inputArrangement;
    ArrangementRecord m_outputArrangement;
    // Bit b is set when bus b is a main bus, which processReplacing feeds from the host's
    // channels; 0x1 means bus 0 only.
    uint64_t m_inputBusMask = 0;
    uint64_t m_outputBusMask = 0;
    HostProcessData m_processData;
    // The queues the processor sees during one block; doProcess empties them before each use.
    ParameterChanges m_inputChanges;
    ParameterChanges m_outputChanges;
    // Gathers changes between blocks, from setParameter and from performEdit, until doProcess
    // moves them into m_inputChanges.
    ParameterChangeTransfer m_inputTransfer;
    ParameterChangeTransfer m_outputTransfer;
    // 1 from the first block until suspend. While it is set, a new sample rate or block size is
    // ignored.
    uint8_t m_processing = 0;
    // Owns the editor; the base class holds a plain pointer to it, which the destructor clears
    // first.
    std::unique_ptr<Vst3EditorWrapper> m_editor;
};

}  // namespace brevasco
