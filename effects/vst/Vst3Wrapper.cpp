/*
 * Drives a VST 3 plug-in through the calls of a VST 2.4 effect. create picks an audio class from
 * the factory and gathers its processor, component and controller; init must follow, to initialise
 * and connect them and to derive sample size, latency, parameters and buses. resume and suspend
 * switch the component on and off, while doProcess starts processing with the first block.
 * Parameter changes from the host and from the editor wait in m_inputTransfer until the next block
 * carries them to the processor. The editor wrapper lends the plug-in's view a frame and a run
 * loop, both served on the host's own calls.
 */
#include "effects/vst/Vst3Wrapper.h"

#include <poll.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/Text.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

namespace brevasco {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr char kAudioModuleClass[] = "Audio Module Class";
constexpr char kEditorViewType[] = "editor";
/// Text handed to the host: its buffers hold at least 256 bytes.
constexpr size_t kHostTextBytes = 255;
// Speaker types 0 to 19 index this table directly, so its order is fixed:
// convertSpeakerArrangement turns mask bit 0 into type 1, "L", and bit 18 into type 19, "Lfe2".
constexpr int32_t kSpeakerTypeCount = 20;
constexpr const char* kSpeakerNames[kSpeakerTypeCount] = {"M",   "L",   "R",   "C",   "Lfe", "Ls",  "Rs",
                                                          "Lc",  "Rc",  "Cs",  "Sl",  "Sr",  "Tm",  "Tfl",
                                                          "Tfc", "Tfr", "Trl", "Trc", "Trr", "Lfe2"};

// Pairs a VST 3 speaker mask, one bit for each speaker, with the VST 2.4 arrangement type of the
// same layout. The match is exact: 0x3 gives 1, while a mask that is not listed stays user
// defined.
struct ArrangementType {
    SpeakerArrangement arrangement;
    int32_t type;
};
constexpr ArrangementType kArrangementTypes[] = {
    {0x3, 1},    {0x7, 6},    {0xC, 5},    {0xF, 8},      {0x30, 2},    {0x33, 11},  {0x37, 14},  {0x3B, 13},
    {0x3F, 15},  {0xC0, 3},   {0xF7, 20},  {0xFF, 22},    {0x103, 7},   {0x107, 10}, {0x10B, 9},  {0x10F, 12},
    {0x137, 16}, {0x13F, 18}, {0x1F7, 24}, {0x1FF, 26},   {0x600, 4},   {0x633, 17}, {0x637, 21}, {0x63B, 19},
    {0x63F, 23}, {0x737, 25}, {0x73F, 27}, {0x6F03F, 28}, {0x80000, 0},
};

// Flushed at once, so that the line is out even if the plug-in brings the process down right
// after.
void Message(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

/// Plug-in text in the host's narrow encoding, UTF-8.
void CopyToHost(const char16* text, char* buffer) {
    // A plug-in may fill its String128 to the end without a terminator.
    const auto* wide = reinterpret_cast<const char16_t*>(text);
    // The search stops after 128 units, the full size of a String128, so a missing terminator
    // gives a view of 128 units and no read beyond them.
    const std::u16string_view view(wide, std::find(wide, wide + 128, u'\0') - wide);
    const std::string narrow = ToUtf8(FromUtf16(view));
    // Counted in UTF-8 bytes, not characters: 300 bytes are cut to 255, and the terminator takes
    // the 256th.
    const size_t length = std::min(narrow.size(), kHostTextBytes);
    std::memcpy(buffer, narrow.data(), length);
    buffer[length] = '\0';
}

// Asks an object for another of its interfaces. queryInterface hands back a reference already
// counted, so owned takes it over without adding one. A null object gives null, which lets create
// pass on the result of a failed Create unchecked.
template <class Interface>
IPtr<Interface> Query(FUnknown* object) {
    if (object == nullptr)
        return nullptr;
    void* result = nullptr;
    if (object->queryInterface(Interface::iid, &result) != kResultOk || result == nullptr)
        return nullptr;
    return owned(static_cast<Interface*>(result));
}

// Makes an instance of a class and asks for one interface of it at once. The factory's reference
// is taken over by owned; a class that lacks the interface gives null, just like one that cannot
// be made.
template <class Interface>
IPtr<Interface> Create(IPluginFactory& factory, const TUID classId) {
    void* result = nullptr;
    if (factory.createInstance(reinterpret_cast<FIDString>(classId),
                               reinterpret_cast<FIDString>(Interface::iid.toTUID()), &result) != kResultOk ||
        result == nullptr)
        return nullptr;
    return owned(static_cast<Interface*>(result));
}

bool Same(const TUID a, const TUID b) {
    return FUnknownPrivate::iidEqual(a, b);
}

}  // namespace

// ---- The editor ----

Vst3EditorWrapper::Vst3EditorWrapper(CVst3Wrapper* effect, IEditController* controller)
    : AEffEditor(effect), m_wrapper(effect), m_controller(controller) {}

// The view must let go of its frame before this object is gone, even if the host never closed the
// editor.
Vst3EditorWrapper::~Vst3EditorWrapper() {
    close();
}

// Makes the view at the first need and keeps it until close. The host may thus ask for the size
// before it opens the window, and getRect and open then work on one and the same view.
bool Vst3EditorWrapper::EnsureView() {
    if (m_view)
        return true;
    if (!m_controller)
        return false;
    m_view = owned(m_controller->createView(kEditorViewType));
    if (!m_view)
        return false;
    // Through the frame the view finds the run loop, by way of queryInterface, so it is set before
    // the view is attached and begins to register descriptors and timers.
    m_view->setFrame(this);
    return true;
}

// The caller gets a pointer to m_size, which the next call overwrites. On failure the pointer is
// null and the result false.
bool Vst3EditorWrapper::getRect(ERect** rect) {
    *rect = nullptr;
    if (!EnsureView())
        return false;
    ViewRect size;
    if (m_view->getSize(&size) != kResultOk)
        return false;
    m_size.top = static_cast<int16_t>(size.top);
    m_size.left = static_cast<int16_t>(size.left);
    m_size.bottom = static_cast<int16_t>(size.bottom);
    m_size.right = static_cast<int16_t>(size.right);
    // An empty or inverted rectangle counts as no size: top 0 and bottom 0 give a height of 0 and
    // so false, whatever the width.
    if (m_size.bottom - m_size.top <= 0 || m_size.right - m_size.left <= 0)
        return false;
    *rect = &m_size;
    return true;
}

bool Vst3EditorWrapper::open(void* parent) {
    if (!EnsureView())
        return false;
    AEffEditor::open(parent);
    // parent is an X11 window id carried in a pointer, as the platform type says; the view embeds
    // itself into that window.
    return m_view->attached(parent, kPlatformTypeX11EmbedWindowID) == kResultOk;
}

// Undoes EnsureView and open in reverse: the frame is withdrawn, the view is taken out of the
// window, then the reference is dropped. A second call finds no view and merely clears the lists,
// so the destructor may call it after the host has.
void Vst3EditorWrapper::close() {
    if (m_view) {
        m_view->setFrame(nullptr);
        m_view->removed();
        m_view = nullptr;
    }
    // Entries the plug-in left behind would point to handlers that may die with the view, and a
    // later idle would call them.
    m_eventHandlers.clear();
    m_timers.clear();
    AEffEditor::close();
}

void Vst3EditorWrapper::idle() {
    // Handlers may register or unregister others while they run, so each is found again by its place.
    for (size_t i = 0; i < m_eventHandlers.size(); ++i) {
        // A timeout of 0 makes poll return at once, so idle never waits. Besides readable data, an
        // error or a hang-up also gives a positive result and reaches the handler.
        pollfd descriptor{m_eventHandlers[i].fd, POLLIN, 0};
        if (::poll(&descriptor, 1, 0) > 0)
            m_eventHandlers[i].handler->onFDIsSet(m_eventHandlers[i].fd);
    }
    // One reading of the clock serves the whole pass. A timer registered by a handler during the
    // pass falls due later than this moment, so it first runs in a later idle.
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < m_timers.size(); ++i) {
        if (m_timers[i].next <= now) {
            // The next time is set before the call, because onTimer may change m_timers and the
            // place i may then hold another entry. It counts from now, so missed ticks are not
            // made up: a 10 ms timer with idle every 50 ms runs once for each idle.
            m_timers[i].next = now + m_timers[i].interval;
            m_timers[i].handler->onTimer();
        }
    }
}

// The host's window is sized first. If the host refuses, the view is not told and keeps its old
// size; if it agrees, onSize lets the view follow.
tresult PLUGIN_API Vst3EditorWrapper::resizeView(IPlugView* view, ViewRect* newSize) {
    if (view == nullptr || newSize == nullptr)
        return kResultFalse;
    if (!m_wrapper->RequestWindowSize(newSize->getWidth(), newSize->getHeight()))
        return kResultFalse;
    return view->onSize(newSize);
}

tresult PLUGIN_API Vst3EditorWrapper::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    if (handler == nullptr)
        return kInvalidArgument;
    m_eventHandlers.push_back({handler, fd});
    return kResultOk;
}

// Removes each entry of the handler, whatever its descriptor, so one registered for two
// descriptors loses both. An unknown handler gives kResultFalse.
tresult PLUGIN_API Vst3EditorWrapper::unregisterEventHandler(Linux::IEventHandler* handler) {
    return std::erase_if(m_eventHandlers, [&](const EventHandler& entry) { return entry.handler == handler; }) != 0
               ? kResultOk
               : kResultFalse;
}

tresult PLUGIN_API Vst3EditorWrapper::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    // An interval of 0 would be due at every idle, so it is refused.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    const auto interval = std::chrono::milliseconds(milliseconds);
    // The first tick comes one full interval after registration, not at the next idle.
    m_timers.push_back({handler, interval, std::chrono::steady_clock::now() + interval});
    return kResultOk;
}

tresult PLUGIN_API Vst3EditorWrapper::unregisterTimer(Linux::ITimerHandler* handler) {
    return std::erase_if(m_timers, [&](const TimerHandler& entry) { return entry.handler == handler; }) != 0
               ? kResultOk
               : kResultFalse;
}

// Hands out the frame or the run loop, each through its own cast, as the two bases lie at
// different addresses within the object. FUnknown is a base of both, so the frame stands for it.
// No reference is counted, since addRef does nothing here.
tresult PLUGIN_API Vst3EditorWrapper::queryInterface(const TUID iid, void** object) {
    if (Same(iid, FUnknown::iid) || Same(iid, IPlugFrame::iid)) {
        *object = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    if (Same(iid, Linux::IRunLoop::iid)) {
        *object = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

// ---- The wrapper ----

std::unique_ptr<CVst3Wrapper> CVst3Wrapper::create(IPluginFactory* factory, audioMasterCallback host) {
    if (factory == nullptr)
        return nullptr;
    TUID chosen{};
    std::string className;
    bool found = false;
    // The loop runs to the end without a break, so with several audio classes the id and the name
    // of the last one are kept.
    for (int32 i = 0; i < factory->countClasses(); ++i) {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) == kResultOk &&
            std::strncmp(info.category, kAudioModuleClass, PClassInfo::kCategorySize) == 0) {
            std::memcpy(chosen, info.cid, sizeof(TUID));
            // The name may fill its field without a terminator, hence the bounded length.
            className.assign(info.name, strnlen(info.name, PClassInfo::kNameSize));
            found = true;
        }
    }
    if (!found || !FUID::fromTUID(chosen).isValid())
        return nullptr;
    IPtr<IAudioProcessor> processor = Create<IAudioProcessor>(*factory, chosen);
    IPtr<IComponent> component;
    if (!processor) {
        // Some plug-ins make their audio class only as a component, and count its references apart from the
        // processor's: the component is kept as it was made.
        component = Create<IComponent>(*factory, chosen);
        processor = Query<IAudioProcessor>(component);
    }
    if (!processor)
        return nullptr;
    if (!component)
        component = Query<IComponent>(processor);
    // A plug-in made as a single object answers for the controller itself. Otherwise the component
    // names the controller's class, and the factory makes it as an object of its own.
    IPtr<IEditController> controller = Query<IEditController>(processor);
    if (!controller && component) {
        TUID controllerId{};
        if (component->getControllerClassId(controllerId) == kResultOk && FUID::fromTUID(controllerId).isValid())
            controller = Create<IEditController>(*factory, controllerId);
    }
    if (!processor || !controller || !component)
        return nullptr;
    // The constructor adds its own references to component, processor and controller, and the
    // local pointers release theirs on return. The factory's reference is taken over instead,
    // which is why the earlier returns leave it with the caller.
    std::unique_ptr<CVst3Wrapper> wrapper(new (std::nothrow) CVst3Wrapper(
        host, factory, component.get(), processor.get(), controller.get(), FUID::fromTUID(chosen)));
    if (wrapper) {
        PFactoryInfo factoryInfo{};
        if (factory->getFactoryInfo(&factoryInfo) == kResultOk)
            wrapper->m_vendor.assign(factoryInfo.vendor, strnlen(factoryInfo.vendor, PFactoryInfo::kNameSize));
        wrapper->m_className = std::move(className);
    }
    return wrapper;
}

namespace {

/// Cut to the room that VST 2.4 gives the text, terminator included.
bool CopyName(const std::string& name, char* text, size_t bytes) {
    if (text == nullptr || name.empty())
        return false;
    const size_t length = std::min(name.size(), bytes - 1);
    std::memcpy(text, name.data(), length);
    text[length] = '\0';
    return true;
}

}  // namespace

bool CVst3Wrapper::getEffectName(char* text) {
    return CopyName(m_className, text, kVstMaxEffectNameLen);
}

bool CVst3Wrapper::getVendorString(char* text) {
    return CopyName(m_vendor, text, kVstMaxVendorStrLen);
}

bool CVst3Wrapper::getProductString(char* text) {
    return CopyName(m_className, text, kVstMaxProductStrLen);
}

// Starts the base with no programs and no parameters, since the number of parameters is known only
// after init has asked the controller. owned takes the factory's reference over; the other
// pointers add one each.
CVst3Wrapper::CVst3Wrapper(audioMasterCallback host, IPluginFactory* factory, IComponent* component,
                           IAudioProcessor* processor, IEditController* controller, const FUID& classId)
    : AudioEffectX(host, 0, 0),
      m_factory(owned(factory)),
      m_component(component),
      m_processor(processor),
      m_controller(controller),
      m_classId(classId) {}

// Takes the plug-in down in the reverse order of its start: processing, activity, connection,
// handler, then terminate. The factory is released last, after the objects that it made.
CVst3Wrapper::~CVst3Wrapper() {
    m_paramIndices.clear();
    m_params.clear();
    m_inputChanges.ClearQueue();
    m_outputChanges.ClearQueue();
    // A plug-in is not terminated while it runs.
    if (m_processing && m_processor)
        m_processor->setProcessing(false);
    if (m_active && m_component)
        m_component->setActive(false);
    // Asked while both pointers still stand, because the answer decides below whether the
    // controller gets a terminate of its own.
    const bool separate = ControllerIsSeparate();
    if (m_processorPoint && m_controllerPoint) {
        m_processorPoint->disconnect(m_controllerPoint);
        m_controllerPoint->disconnect(m_processorPoint);
    }
    m_processorPoint = nullptr;
    m_controllerPoint = nullptr;
    if (m_controller) {
        // The controller must not call back into a wrapper that is being destroyed.
        m_controller->setComponentHandler(nullptr);
        // A controller that is the component itself is ended once, by the component's terminate
        // below.
        if (separate)
            m_controller->terminate();
    }
    if (m_component)
        m_component->terminate();
    // The base drops its pointer before the editor it points to is destroyed.
    setEditor(nullptr);
    m_editor.reset();
    m_inputArrangement.reset();
    m_outputArrangement.reset();
    m_processor = nullptr;
    m_controller = nullptr;
    m_component = nullptr;
    m_factory = nullptr;
}

// Tells a controller object of its own from one that shares the component's object, by asking the
// component for its controller interface and comparing the pointers. The extra reference goes with
// the local pointer. With either part absent the answer is true.
bool CVst3Wrapper::ControllerIsSeparate() {
    if (!m_controller || !m_component)
        return true;
    IPtr<IEditController> own = Query<IEditController>(m_component);
    return own.get() != m_controller.get();
}

bool CVst3Wrapper::init() {
    // FUnknown is a base of several of this class's interfaces, so one must be chosen before the
    // pointer can be passed as the host context.
    auto* application = static_cast<IHostApplication*>(this);
    // The io mode is told before initialize, while the component can still set up its buses by it.
    m_component->setIoMode(kSimple);
    if (m_component->initialize(application) != kResultOk)
        Message("[CVst3Wrapper][init] IComponent initialize fail\n");
    if (m_controller) {
        const bool separate = ControllerIsSeparate();
        // A plug-in in one object was initialised through the component already and must not be
        // initialised twice.
        if (separate && m_controller->initialize(application) != kResultOk)
            Message("[CVst3Wrapper][init] IEditController initialize fail \n");
        // Some plug-ins answer for the connection on the component only.
        IPtr<IConnectionPoint> processorPoint = Query<IConnectionPoint>(m_processor);
        if (!processorPoint)
            processorPoint = Query<IConnectionPoint>(m_component);
        IPtr<IConnectionPoint> controllerPoint = Query<IConnectionPoint>(m_controller);
        // A single object needs no connection to itself. The members are set only here, so the
        // destructor disconnects just what was connected.
        if (separate && processorPoint && controllerPoint) {
            processorPoint->connect(controllerPoint);
            controllerPoint->connect(processorPoint);
            m_processorPoint = processorPoint;
            m_controllerPoint = controllerPoint;
        }
        // After the connection: some controllers are complete only once they are connected.
        if (m_controller->setComponentHandler(this) != kResultOk)
            Message("[CVst3Wrapper][Constructor] IEditController setComponentHandler fail \n");
        // The controller starts from the component's state, or it would show its own defaults
        // beside a processor that holds other values. The stream stands at its end after getState,
        // hence the seek to 0.
        MemoryStream state;
        if (m_component->getState(&state) == kResultOk) {
            state.seek(0, IBStream::kIBSeekSet, nullptr);
            m_controller->setComponentState(&state);
        }
    }
    if (m_processor) {
        if (m_processor->canProcessSampleSize(kSample64) == kResultOk) {
            setFlag(effFlagsCanDoubleReplacing, true);
            // 32-bit samples are preferred: a plug-in that takes both sizes gets 0, one that takes
            // 64-bit only gets 1. setupProcessing and setupBuses read this value, so it must be
            // settled before them.
            m_symbolicSampleSize = m_processor->canProcessSampleSize(kSample32) == kResultOk ? 0 : 1;
        }
        setInitialDelay(static_cast<int32_t>(m_processor->getLatencySamples()));
        // With no tail the output falls silent with the input, and the host need not call for more
        // blocks after it.
        if (m_processor->getTailSamples() == 0)
            setFlag(effFlagsNoSoundInStop, true);
        VstSpeakerArrangement* input = nullptr;
        VstSpeakerArrangement* output = nullptr;
        getSpeakerArrangement(&input, &output);
        setupProcessing();
    }
    setupParameters();
    setupBuses();
    setFlag(effFlagsCanReplacing, true);
    if (m_controller) {
        // Only the wrapper is made here; the plug-in's view waits until the host asks for its size
        // or opens it.
        m_editor = std::make_unique<Vst3EditorWrapper>(this, m_controller);
        setEditor(m_editor.get());
    }
    return true;
}

// Activates the component but does not start processing, which doProcess does with the first
// block.
void CVst3Wrapper::resume() {
    AudioEffectX::resume();
    m_component->setActive(true);
    m_active = 1;
}

void CVst3Wrapper::suspend() {
    // Processing runs within the active state, so it ends before the component is switched off.
    // Without a block since resume there is nothing to stop.
    if (m_processing) {
        m_processor->setProcessing(false);
        m_processing = 0;
    }
    m_component->setActive(false);
    m_active = 0;
}

void CVst3Wrapper::setSampleRate(float rate) {
    // While blocks run, a new rate is dropped rather than kept for later, so the host has to call
    // suspend first. An unchanged rate spares the plug-in a new setup.
    if (m_processing || rate == m_sampleRate)
        return;
    m_sampleRate = rate;
    setupProcessing();
}

void CVst3Wrapper::setBlockSize(int32_t frames) {
    if (m_processing || frames == m_blockSize)
        return;
    m_blockSize = frames;
    setupProcessing();
}

// Passes mode, sample size, largest block and rate together, so a change to one repeats the others
// as they stand. An active component is reported, yet the setup still goes through.
void CVst3Wrapper::setupProcessing() {
    if (!m_processor)
        return;
    if (m_active)
        Message(
            "[CVst3Wrapper][setupProcessing] setup process but the active state of compoent is true (should be "
            "false when setup to component) \n");
    ProcessSetup setup{m_processMode, m_symbolicSampleSize, m_blockSize, m_sampleRate};
    m_processor->setupProcessing(setup);
}

void CVst3Wrapper::setupParameters() {
    m_params.clear();
    m_paramIndices.clear();
    const int32 count = m_controller ? m_controller->getParameterCount() : 0;
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        if (m_controller->getParameterInfo(i, info) != kResultOk)
            continue;
        // The host is not shown bypass, program change and read-only parameters. They get no entry
        // in m_paramIndices, so edits of them are not announced to the host.
        if ((info.flags & (ParameterInfo::kIsBypass | ParameterInfo::kIsProgramChange)) != 0 ||
            (info.flags & ParameterInfo::kIsReadOnly) != 0)
            continue;
        m_params.push_back({info.id, static_cast<uint32_t>(i)});
        m_paramIndices[info.id] = i;
    }
    setNumParams(static_cast<int32_t>(m_params.size()));
    // Sized by the controller's full count, not by the filtered list, because performEdit also
    // queues ids that the host does not know.
    m_inputChanges.SetMaxParameters(count);
    m_outputChanges.SetMaxParameters(count);
    m_inputTransfer.SetMaxParameters(count);
    m_outputTransfer.SetMaxParameters(count);
}

// Sums the channels of the main buses and sets their bits in mask, switching these buses on. Other
// buses that would be active by default are switched off. With a stereo main bus 0 and a mono side
// bus 1 the mask is 0x1 and the total 2; a bus without info is left out of both.
int32_t CVst3Wrapper::countMainBusChannels(BusDirection direction, uint64_t& mask) {
    mask = 0;
    int32_t total = 0;
    for (int32 b = 0; b < m_component->getBusCount(kAudio, direction); ++b) {
        BusInfo info{};
        if (m_component->getBusInfo(kAudio, direction, b, info) != kResultOk)
            continue;
        if (info.busType == kMain) {
            mask |= uint64_t{1} << (b % 64);
            total += info.channelCount;
            m_component->activateBus(kAudio, direction, b, true);
        } else if ((info.flags & BusInfo::kDefaultActive) != 0) {
            m_component->activateBus(kAudio, direction, b, false);
        }
    }
    return total;
}

void CVst3Wrapper::setupBuses() {
    if (!m_component)
        return;
    if (m_active)
        Message(
            "[CVst3Wrapper][setupBuses] setup buses but the active state of compoent is true (should be false "
            "when setup to component) \n");
    // The buffers follow the bus layout and the sample size, so this runs again whenever
    // restartComponent reports changed buses.
    m_processData.Prepare(*m_component, m_symbolicSampleSize);
    setNumInputs(countMainBusChannels(kInput, m_inputBusMask));
    setNumOutputs(countMainBusChannels(kOutput, m_outputBusMask));
}

// Lays the host's flat list of channels over the plug-in's buses, then runs the block. The
// pointers are set anew each time, as they come with the call and need not stay the same.
void CVst3Wrapper::processReplacing(float** inputs, float** outputs, int32_t frames) {
    const AEffect& effect = *getAeffect();
    if (m_symbolicSampleSize == 1) {
        // A plug-in of 64-bit samples only would leave the planes stale: the signal passes as it is.
        for (int32_t c = 0; c < effect.numOutputs; ++c) {
            // Outputs beyond the inputs become silent: with 1 input and 2 outputs, output 0 is a
            // copy and output 1 is zeros.
            if (c < effect.numInputs)
                std::copy_n(inputs[c], frames, outputs[c]);
            else
                std::fill_n(outputs[c], frames, 0.0f);
        }
        return;
    }
    m_processData.EnsureSilentFrames(frames);
    size_t plane = 0;
    size_t spare = 0;
    for (size_t b = 0; b < m_processData.inputBuses.size(); ++b) {
        AudioBusBuffers& bus = m_processData.inputBuses[b];
        const bool main = ((m_inputBusMask >> (b % 64)) & 1) != 0;
        // A set bit marks a silent channel. Host signal is always passed as possibly sounding,
        // while buses that are not main are marked silent throughout.
        bus.silenceFlags = main ? 0 : ~uint64_t{0};
        // With a stereo main bus and a mono side bus, the main one takes inputs[0] and inputs[1]
        // and the side one silent plane 0. The bound on plane keeps a bus with more channels than
        // the host was told of from reading past the host's list.
        for (int32 c = 0; c < bus.numChannels; ++c)
            bus.channelBuffers32[c] = main && plane < static_cast<size_t>(effect.numInputs)
                                          ? inputs[plane++]
                                          : m_processData.SilentPlane(spare++);
    }
    plane = 0;
    for (size_t b = 0; b < m_processData.outputBuses.size(); ++b) {
        AudioBusBuffers& bus = m_processData.outputBuses[b];
        const bool main = ((m_outputBusMask >> (b % 64)) & 1) != 0;
        bus.silenceFlags = 0;
        // Channels without a host output still need memory to write to, so they get a scratch
        // plane whose content is dropped. spare runs on from the inputs while plane starts again
        // at 0.
        for (int32 c = 0; c < bus.numChannels; ++c)
            bus.channelBuffers32[c] = main && plane < static_cast<size_t>(effect.numOutputs)
                                          ? outputs[plane++]
                                          : m_processData.ScratchPlane(spare++);
    }
    doProcess(frames);
}

void CVst3Wrapper::doProcess(int32_t frames) {
    if (!m_processor)
        return;
    if (!m_active)
        Message("[CVst3Wrapper][doProcess] do process but the actived state of component is false\n");
    m_processData.numSamples = frames;
    // Started with the first block after a suspend rather than in resume, so m_processing also
    // tells that blocks have run and the setup is locked.
    if (!m_processing) {
        m_processor->setProcessing(true);
        m_processing = 1;
    }
    m_processData.processContext = nullptr;
    m_inputChanges.ClearQueue();
    // Hands over what setParameter and performEdit gathered since the last block. The queue is
    // emptied first, so that no change is sent twice.
    m_inputTransfer.TransferChangesTo(m_inputChanges);
    m_outputChanges.ClearQueue();
    m_processData.inputParameterChanges = &m_inputChanges;
    m_processData.outputParameterChanges = &m_outputChanges;
    m_processor->process(m_processData);
    m_outputTransfer.TransferChangesFrom(m_outputChanges);
    m_inputChanges.ClearQueue();
}

// Bounds the index by the controller's own count and fetches the info. The parameter methods below
// go through it, so a bad index does nothing there, or reads as 0 in getParameter.
bool CVst3Wrapper::ParamInfo(int32_t index, ParameterInfo& info) {
    return m_controller && index >= 0 && index < m_controller->getParameterCount() &&
           m_controller->getParameterInfo(index, info) == kResultOk;
}

float CVst3Wrapper::getParameter(int32_t index) {
    ParameterInfo info{};
    return ParamInfo(index, info) ? static_cast<float>(m_controller->getParamNormalized(info.id)) : 0.0f;
}

void CVst3Wrapper::setParameter(int32_t index, float value) {
    ParameterInfo info{};
    if (!ParamInfo(index, info))
        return;
    // The controller learns the value for its display, but this does not reach the processor; the
    // queued change does, at offset 0, the start of the next block.
    m_controller->setParamNormalized(info.id, value);
    m_inputTransfer.AddChange(info.id, value, 0);
}

void CVst3Wrapper::getParameterName(int32_t index, char* text) {
    ParameterInfo info{};
    if (ParamInfo(index, info))
        CopyToHost(info.title, text);
}

void CVst3Wrapper::getParameterLabel(int32_t index, char* text) {
    ParameterInfo info{};
    if (ParamInfo(index, info))
        CopyToHost(info.units, text);
}

void CVst3Wrapper::getParameterDisplay(int32_t index, char* text) {
    ParameterInfo info{};
    if (!ParamInfo(index, info))
        return;
    String128 display{};
    if (m_controller->getParamStringByValue(info.id, m_controller->getParamNormalized(info.id), display) == kResultOk)
        CopyToHost(display, text);
}

// Writes a VST 3 speaker mask into a VST 2.4 record that kept owns, and returns a pointer into it.
// The pointer holds until a later call needs a new record or the wrapper goes. A mask of 0 frees
// the record and gives null.
VstSpeakerArrangement* CVst3Wrapper::convertSpeakerArrangement(SpeakerArrangement arrangement,
                                                               ArrangementRecord& kept) {
    // One bit for each speaker: 0x3F has six bits set and so gives 6 channels.
    const auto channels = static_cast<int32_t>(std::popcount(arrangement));
    auto* record = reinterpret_cast<VstSpeakerArrangement*>(kept.get());
    // The struct itself has room for 8 speakers, so up to 8 fit any record. A larger count needs a
    // record that already holds as many.
    const bool reuse = record != nullptr && channels != 0 && (channels <= record->numChannels || channels <= 8);
    if (!reuse) {
        kept.reset();
        record = nullptr;
        if (channels == 0)
            return nullptr;
        // Speakers beyond the eighth follow the struct in the same block: 10 channels add room for
        // 2.
        const size_t bytes = sizeof(VstSpeakerArrangement) +
                             sizeof(VstSpeakerProperties) * static_cast<size_t>(std::max(channels - 8, 0));
        kept.reset(new (std::nothrow) std::byte[bytes]());
        if (!kept)
            return nullptr;
        record = new (kept.get()) VstSpeakerArrangement;
    }
    record->type = kSpeakerArrUserDefined;
    for (const ArrangementType& known : kArrangementTypes)
        if (known.arrangement == arrangement)
            record->type = known.type;
    record->numChannels = channels;
    VstSpeakerProperties* speakers = record->speakers;
    int32_t k = 0;
    for (int bit = 0; bit < 64 && k < channels; ++bit) {
        if (((arrangement >> bit) & 1) == 0)
            continue;
        VstSpeakerProperties& speaker = speakers[k];
        speaker = VstSpeakerProperties{};
        // Bits 0 to 18 become types 1 to 19, and bit 19 becomes type 0, "M". Any higher bit has no
        // type here, and its speaker is named by its place instead: the third speaker becomes "3".
        speaker.type = bit <= 18 ? bit + 1 : bit == 19 ? 0 : 0x7FFFFFFF;
        if (speaker.type >= 0 && speaker.type < kSpeakerTypeCount)
            std::strcpy(speaker.name, kSpeakerNames[speaker.type]);
        else
            std::strcpy(speaker.name, std::to_string(k + 1).c_str());
        ++k;
    }
    return record;
}

// Describes the first input and the first output bus. A bus that cannot be read counts as mask 0,
// so its pointer is null and the result false, though the other pointer may still be valid.
bool CVst3Wrapper::getSpeakerArrangement(VstSpeakerArrangement** input, VstSpeakerArrangement** output) {
    SpeakerArrangement in = 0;
    SpeakerArrangement out = 0;
    if (!m_processor || m_processor->getBusArrangement(kInput, 0, in) != kResultOk)
        in = 0;
    if (!m_processor || m_processor->getBusArrangement(kOutput, 0, out) != kResultOk)
        out = 0;
    *input = convertSpeakerArrangement(in, m_inputArrangement);
    *output = convertSpeakerArrangement(out, m_outputArrangement);
    return *input != nullptr && *output != nullptr;
}

tresult PLUGIN_API CVst3Wrapper::getName(String128 name) {
    char product[256] = {};
    if (!getHostProductString(product))
        return kResultFalse;
    const std::u16string text = ToUtf16(FromUtf8(product));
    // A String128 holds 127 units and the terminator, so longer host names are cut.
    const size_t length = std::min<size_t>(text.size(), 127);
    std::copy_n(text.data(), length, name);
    name[length] = 0;
    return kResultOk;
}

// Makes the message and attribute objects that plug-ins exchange between component and controller.
// Class and interface id must both name the same type; the new object's reference passes to the
// caller. Other ids, or a lack of memory, leave null and give kResultFalse.
tresult PLUGIN_API CVst3Wrapper::createInstance(TUID cid, TUID iid, void** object) {
    if (object == nullptr)
        return kInvalidArgument;
    *object = nullptr;
    if (Same(cid, IMessage::iid) && Same(iid, IMessage::iid)) {
        *object = static_cast<IMessage*>(new (std::nothrow) HostMessage);
    } else if (Same(cid, IAttributeList::iid) && Same(iid, IAttributeList::iid)) {
        *object = static_cast<IAttributeList*>(new (std::nothrow) HostAttributeList);
    }
    return *object != nullptr ? kResultOk : kResultFalse;
}

tresult PLUGIN_API CVst3Wrapper::beginEdit(ParamID id) {
    if (const auto found = m_paramIndices.find(id); found != m_paramIndices.end())
        AudioEffect::beginEdit(found->second);
    return kResultOk;
}

tresult PLUGIN_API CVst3Wrapper::performEdit(ParamID id, ParamValue valueNormalized) {
    if (const auto found = m_paramIndices.find(id); found != m_paramIndices.end())
        setParameterAutomated(found->second, static_cast<float>(valueNormalized));
    // Queued for every id, known to the host or not: an edit of a bypass parameter in the view
    // must still reach the processor.
    m_inputTransfer.AddChange(id, valueNormalized, 0);
    return kResultOk;
}

tresult PLUGIN_API CVst3Wrapper::endEdit(ParamID id) {
    if (const auto found = m_paramIndices.find(id); found != m_paramIndices.end())
        AudioEffect::endEdit(found->second);
    return kResultOk;
}

// Several flags may come in one call, so each is tested on its own. Flags that match none of the
// tests give kResultFalse, which tells the plug-in that nothing was done.
tresult PLUGIN_API CVst3Wrapper::restartComponent(int32 flags) {
    bool handled = false;
    if ((flags & kIoChanged) != 0) {
        // The channel counts must be up to date before ioChanged makes the host look at them. The
        // same order holds for the delay below.
        setupBuses();
        ioChanged();
        handled = true;
    }
    if ((flags & (kParamValuesChanged | kParamTitlesChanged)) != 0) {
        updateDisplay();
        handled = true;
    }
    if ((flags & kLatencyChanged) != 0) {
        if (m_processor)
            setInitialDelay(static_cast<int32_t>(m_processor->getLatencySamples()));
        ioChanged();
        handled = true;
    }
    return handled ? kResultOk : kResultFalse;
}

tresult PLUGIN_API CVst3Wrapper::queryInterface(const TUID iid, void** object) {
    if (Same(iid, FUnknown::iid) || Same(iid, IHostApplication::iid)) {
        *object = static_cast<IHostApplication*>(this);
    } else if (Same(iid, IComponentHandler::iid)) {
        *object = static_cast<IComponentHandler*>(this);
    } else if (Same(iid, IUnitHandler::iid)) {
        *object = static_cast<IUnitHandler*>(this);
    } else {
        *object = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}

}  // namespace brevasco
