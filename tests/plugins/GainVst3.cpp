// A VST 3 plug-in for the tests: one object that is its component, processor and controller, and multiplies both
// channels by its parameter 0. Its factory exists only between the module's entry and exit, and makes the audio
// class for IComponent alone.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#ifdef GAIN_VST3_EDITOR
#include "pluginterfaces/gui/iplugview.h"

namespace Steinberg {
// The interface headers only declare these ids; View's comparisons and its query for a run loop
// need the definitions to link.
DEF_CLASS_IID(IPlugView)
DEF_CLASS_IID(IPlugFrame)
namespace Linux {
DEF_CLASS_IID(IRunLoop)
DEF_CLASS_IID(ITimerHandler)
}  // namespace Linux
}  // namespace Steinberg
#endif

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr TUID kClassId = INLINE_UID(0x42565354, 0x47414931, 0x00000001, 0x00000002);
// The factory lists this class beside kClassId, but createInstance refuses it.
constexpr TUID kOtherClassId = INLINE_UID(0x42565354, 0x47414931, 0x00000003, 0x00000004);
constexpr ParamID kGainId = 0;
constexpr ParamID kMeterId = 1;

// These counters belong to the module, not to an instance, so they still tell of plug-ins and
// views that are already deleted. They are atomic because a host may process audio on one thread
// while it makes other calls on another.
std::atomic<int> g_entries = 0;
std::atomic<int> g_exits = 0;
std::atomic<int> g_sampleRate = 0;
std::atomic<int> g_maxFrames = 0;
std::atomic<int> g_initialized = 0;
std::atomic<int> g_terminated = 0;
std::atomic<int> g_blockSize = 0;
std::atomic<int> g_viewTicks = 0;
std::atomic<int> g_viewsAttached = 0;
std::atomic<int> g_viewsRemoved = 0;

bool Is(const TUID iid, const FUID& id) {
    return FUnknownPrivate::iidEqual(iid, id.toTUID());
}

void Copy(String128 target, const char* text) {
    size_t i = 0;
    // A String128 has 128 places, so at most 127 characters are copied and the terminator always
    // fits. Widening char by char is right for the ASCII texts used here.
    for (; text[i] != '\0' && i < 127; ++i)
        target[i] = static_cast<char16>(text[i]);
    target[i] = 0;
}

/// The reference count of an object that deletes itself when its last reference goes.
class Counted {
public:
    // Drop deletes through a Counted pointer, so the destructor must be virtual for the derived
    // object to be destroyed whole.
    virtual ~Counted() = default;

protected:
    uint32 Hold() { return ++m_references; }
    uint32 Drop() {
        // The count is kept in a local because the member is gone once the object has deleted
        // itself.
        const uint32 left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    /// Answers a query with `found`, held once more, or with no interface where it is null.
    tresult Give(void* found, void** object) {
        *object = found;
        if (found == nullptr)
            return kNoInterface;
        Hold();
        return kResultOk;
    }

private:
    // Starts at 1: whoever writes new already holds a reference and must release it.
    std::atomic<uint32> m_references = 1;
};

#ifdef GAIN_VST3_EDITOR
/// An editor of 640 x 20 pixels that needs no display: it counts the ticks of a timer that it asks its frame for.
class View final : public IPlugView, public Linux::ITimerHandler, private Counted {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        // View has two FUnknown bases, one by each interface. FUnknown is answered through
        // IPlugView every time, so that a caller comparing pointers sees one identity.
        if (Is(iid, FUnknown::iid) || Is(iid, IPlugView::iid))
            return Give(static_cast<IPlugView*>(this), object);
        if (Is(iid, Linux::ITimerHandler::iid))
            return Give(static_cast<Linux::ITimerHandler*>(this), object);
        return Give(nullptr, object);
    }
    uint32 PLUGIN_API addRef() override { return Hold(); }
    uint32 PLUGIN_API release() override { return Drop(); }

    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
        return std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    // Needs a frame set beforehand that offers a run loop. Without one it refuses, counts nothing
    // and leaves m_loop null.
    tresult PLUGIN_API attached(void*, FIDString type) override {
        if (std::strcmp(type, kPlatformTypeX11EmbedWindowID) != 0)
            return kResultFalse;
        void* loop = nullptr;
        if (m_frame == nullptr || m_frame->queryInterface(Linux::IRunLoop::iid, &loop) != kResultOk || loop == nullptr)
            return kResultFalse;
        // The query handed over a reference to the loop, which removed() gives back after it has
        // unregistered the timer.
        m_loop = static_cast<Linux::IRunLoop*>(loop);
        m_loop->registerTimer(this, 5);
        ++g_viewsAttached;
        return kResultOk;
    }
    tresult PLUGIN_API removed() override {
        // m_loop is null if attaching failed or the view was removed before, so the timer is
        // unregistered once per attachment. The removal is counted either way.
        if (m_loop != nullptr) {
            m_loop->unregisterTimer(this);
            m_loop->release();
            m_loop = nullptr;
        }
        ++g_viewsRemoved;
        return kResultOk;
    }
    tresult PLUGIN_API onWheel(float) override { return kResultFalse; }
    tresult PLUGIN_API onKeyDown(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API onKeyUp(char16, int16, int16) override { return kResultFalse; }
    tresult PLUGIN_API getSize(ViewRect* size) override {
        *size = ViewRect(0, 0, 640, 20);
        return kResultOk;
    }
    tresult PLUGIN_API onSize(ViewRect*) override { return kResultOk; }
    tresult PLUGIN_API onFocus(TBool) override { return kResultOk; }
    tresult PLUGIN_API setFrame(IPlugFrame* frame) override {
        // The frame is only borrowed: no reference is taken, and attached() is the one place that
        // uses it.
        m_frame = frame;
        return kResultOk;
    }
    tresult PLUGIN_API canResize() override { return kResultFalse; }
    tresult PLUGIN_API checkSizeConstraint(ViewRect*) override { return kResultFalse; }
    void PLUGIN_API onTimer() override { ++g_viewTicks; }

private:
    IPlugFrame* m_frame = nullptr;
    Linux::IRunLoop* m_loop = nullptr;
};
#endif

// One object serves as component, processor and controller, yet its two sides keep separate gains,
// as they would in a plug-in split in two. After setParamNormalized(0, 0.5), getParamNormalized(0)
// gives 0.5 while process still multiplies by 1.0, until the host also sends 0.5 as a parameter
// change. A host that forgets to do so is thus heard in the output.
class GainPlugin final : public IComponent, public IAudioProcessor, public IEditController, private Counted {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        // FUnknown and IPluginBase are bases of more than one interface here, so the cast to
        // IComponent picks one of them, the same for each query.
        if (Is(iid, FUnknown::iid) || Is(iid, IPluginBase::iid) || Is(iid, IComponent::iid))
            return Give(static_cast<IComponent*>(this), object);
        if (Is(iid, IAudioProcessor::iid))
            return Give(static_cast<IAudioProcessor*>(this), object);
        if (Is(iid, IEditController::iid))
            return Give(static_cast<IEditController*>(this), object);
        return Give(nullptr, object);
    }
    uint32 PLUGIN_API addRef() override { return Hold(); }
    uint32 PLUGIN_API release() override { return Drop(); }

    tresult PLUGIN_API initialize(FUnknown*) override {
        ++g_initialized;
        return kResultOk;
    }
    tresult PLUGIN_API terminate() override {
        ++g_terminated;
        return kResultOk;
    }

    // There is no separate controller class to create; the host has to query this object for
    // IEditController instead.
    tresult PLUGIN_API getControllerClassId(TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode(IoMode) override { return kResultOk; }
    // One audio bus in each direction and no event bus, which getBusInfo matches by refusing other
    // types and indexes.
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection direction, int32 index, BusInfo& bus) override {
        if (type != kAudio || index != 0)
            return kInvalidArgument;
        bus.mediaType = kAudio;
        bus.direction = direction;
        bus.channelCount = 2;
        Copy(bus.name, "Main");
        bus.busType = kMain;
        bus.flags = BusInfo::kDefaultActive;
        return kResultOk;
    }
    tresult PLUGIN_API getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream* state) override {
        double gain = 0;
        int32 read = 0;
        // The state is the bare bytes of one double. A missing stream, a failed read or fewer than
        // 8 bytes leaves the gain as it was.
        if (state == nullptr || state->read(&gain, sizeof gain, &read) != kResultOk || read != sizeof gain)
            return kResultFalse;
        m_gain = gain;
        return kResultOk;
    }
    tresult PLUGIN_API getState(IBStream* state) override {
        // Saves the controller's gain, so a change that reached only process is not in the state.
        double gain = m_gain;
        return state != nullptr ? state->write(&gain, sizeof gain, nullptr) : kInvalidArgument;
    }

    tresult PLUGIN_API setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) override {
        // Every proposed arrangement is refused, which leaves the host to ask getBusArrangement
        // for the fixed one.
        return kResultFalse;
    }
    tresult PLUGIN_API getBusArrangement(BusDirection, int32 index, SpeakerArrangement& arrangement) override {
#ifdef GAIN_ARRANGEMENT
        arrangement = GAIN_ARRANGEMENT;
#else
        arrangement = 0x3;
#endif
        return index == 0 ? kResultOk : kInvalidArgument;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override {
#ifdef GAIN_64_BIT_ONLY
        return size == kSample64 ? kResultOk : kNotImplemented;
#else
        // process reads and writes channelBuffers32, so this build accepts 32-bit samples alone.
        return size == kSample32 ? kResultOk : kNotImplemented;
#endif
    }
    uint32 PLUGIN_API getLatencySamples() override {
        return 0;
    }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override {
        // Only recorded for TestModuleCounts, as a plain gain depends on neither value. A later
        // setup overwrites both, and a fraction of the rate is dropped.
        g_sampleRate = static_cast<int>(setup.sampleRate);
        g_blockSize = setup.maxSamplesPerBlock;
        return kResultOk;
    }
    tresult PLUGIN_API setProcessing(TBool) override {
        return kResultOk;
    }
    tresult PLUGIN_API process(ProcessData& data) override {
        // Changes are taken before the check for buses, so a call that brings parameters but no
        // audio still sets the gain. The host may also pass no change list at all.
        if (IParameterChanges* changes = data.inputParameterChanges) {
            for (int32 i = 0; i < changes->getParameterCount(); ++i) {
                IParamValueQueue* queue = changes->getParameterData(i);
                int32 offset = 0;
                ParamValue value = 0;
                // Only the last point of a queue counts, and it holds for the whole block: with
                // 0.2 at frame 0 and 0.8 at frame 64, all frames are multiplied by 0.8.
                if (queue != nullptr && queue->getParameterId() == kGainId &&
                    queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
                    m_processGain = value;
            }
        }
        if (data.numInputs < 1 || data.numOutputs < 1)
            return kResultOk;
        const auto gain = static_cast<float>(m_processGain);
        for (int32 c = 0; c < 2; ++c)
            for (int32 i = 0; i < data.numSamples; ++i)
                data.outputs[0].channelBuffers32[c][i] = data.inputs[0].channelBuffers32[c][i] * gain;
        int seen = g_maxFrames;
        // Raises the maximum without a lock. With 256 stored and 512 frames, the exchange stores
        // 512; if another thread put 1024 there first, the failed exchange loads 1024 into seen
        // and the loop ends.
        while (data.numSamples > seen && !g_maxFrames.compare_exchange_weak(seen, data.numSamples)) {
        }
        return kResultOk;
    }
    uint32 PLUGIN_API getTailSamples() override {
        return 0;
    }

    tresult PLUGIN_API setComponentState(IBStream* state) override {
        // Component and controller are one object with one state format, so the component's state
        // can be read the same way. It reaches m_gain, not the gain that process uses.
        return setState(state);
    }
    int32 PLUGIN_API getParameterCount() override {
        return 2;
    }
    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override {
        if (index < 0 || index > 1)
            return kInvalidArgument;
        info = {};
        info.id = index == 0 ? kGainId : kMeterId;
        Copy(info.title, index == 0 ? "Gain" : "Meter");
        Copy(info.units, index == 0 ? "x" : "dB");
        info.defaultNormalizedValue = index == 0 ? 1.0 : 0.0;
        // The meter is there to be listed as read-only: its value is always 0.0, and
        // setParamNormalized refuses its id.
        info.flags = index == 0 ? ParameterInfo::kCanAutomate : ParameterInfo::kIsReadOnly;
        return kResultOk;
    }
    tresult PLUGIN_API getParamStringByValue(ParamID, ParamValue value, String128 text) override {
        // The text is a whole percentage, cut and not rounded: 0.5 gives "50" and 0.999 gives
        // "99". The id is ignored, so both parameters read alike.
        Copy(text, std::to_string(static_cast<int>(value * 100)).c_str());
        return kResultOk;
    }
    tresult PLUGIN_API getParamValueByString(ParamID, TChar*, ParamValue&) override {
        return kNotImplemented;
    }
    ParamValue PLUGIN_API normalizedParamToPlain(ParamID, ParamValue value) override {
        // Plain and normalized values are the same here, so a normalized 0.5 is a factor of 0.5.
        return value;
    }
    ParamValue PLUGIN_API plainParamToNormalized(ParamID, ParamValue value) override {
        return value;
    }
    ParamValue PLUGIN_API getParamNormalized(ParamID id) override {
        return id == kGainId ? m_gain : 0.0;
    }
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
        if (id != kGainId)
            return kInvalidArgument;
        m_gain = value;
        return kResultOk;
    }
    tresult PLUGIN_API setComponentHandler(IComponentHandler*) override {
        return kResultOk;
    }
    IPlugView* PLUGIN_API createView([[maybe_unused]] FIDString name) override {
#ifdef GAIN_VST3_EDITOR
        // The new view's first reference goes to the caller, who has to release it.
        return std::strcmp(name, "editor") == 0 ? new View : nullptr;
#else
        return nullptr;
#endif
    }

private:
    double m_gain = 1.0;         // the controller's side
    double m_processGain = 1.0;  // the processor's side, set only by parameter changes
};

// The one factory is a static object that lives as long as the module, so addRef and release count
// nothing and its queries hand out the pointer without holding it.
class Factory final : public IPluginFactory {
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (Is(iid, FUnknown::iid) || Is(iid, IPluginFactory::iid)) {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override {
        *info = PFactoryInfo("Brevasco Tests", "", "", PFactoryInfo::kUnicode);
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return 2; }
    // With GAIN_TWO_AUDIO_CLASSES a host that tries just the first audio class fails and has to go
    // on to the next. Otherwise the categories differ, and the host must choose by category.
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override {
#ifdef GAIN_TWO_AUDIO_CLASSES
        // Two audio classes, of which only the second can be made.
        if (index == 1)
            *info = PClassInfo(kClassId, PClassInfo::kManyInstances, "Audio Module Class", "Test Gain");
        else if (index == 0)
            *info = PClassInfo(kOtherClassId, PClassInfo::kManyInstances, "Audio Module Class", "Other");
#else
        if (index == 0)
            *info = PClassInfo(kClassId, PClassInfo::kManyInstances, "Audio Module Class", "Test Gain");
        else if (index == 1)
            *info = PClassInfo(kOtherClassId, PClassInfo::kManyInstances, "Component Controller Class", "Other");
#endif
        else
            return kInvalidArgument;
        return kResultOk;
    }
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** object) override {
        *object = nullptr;
        // Both ids arrive as 16 raw bytes, not as readable strings. Asking for any interface but
        // IComponent fails, even one that the object would answer, so a host must create it as
        // IComponent and query for the rest.
        if (!FUnknownPrivate::iidEqual(cid, kClassId) || !Is(iid, IComponent::iid))
            return kNoInterface;
        auto* plugin = new GainPlugin;
        const tresult result = plugin->queryInterface(iid, object);
        // new gives one reference and the query a second; this drops the first and leaves the
        // caller's. Had the query failed, it would delete the plug-in.
        plugin->release();
        return result;
    }
};

Factory g_factory;

}  // namespace

#define TEST_EXPORT extern "C" __attribute__((visibility("default")))

TEST_EXPORT bool ModuleEntry(void*) {
    ++g_entries;
    return true;
}

TEST_EXPORT bool ModuleExit() {
    ++g_exits;
    return true;
}

TEST_EXPORT IPluginFactory* GetPluginFactory() {
    // After one entry and no exit, 1 > 0 gives the factory; after the exit, 1 > 1 gives null; a
    // second entry makes it available again.
    return g_entries > g_exits ? &g_factory : nullptr;
}

/// For the tests: 0 entries, 1 exits, 2 the last sample rate, 3 the most frames of one call, 4 initialisations,
/// 5 terminations, 6 the last block size set up, 7 the ticks of editor timers, 8 editors attached, 9 removed.
TEST_EXPORT int TestModuleCounts(int which) {
    // The order here is what the numbers of which mean, so a new counter goes at the end and the
    // bound below grows with it.
    const int values[] = {g_entries,    g_exits,     g_sampleRate, g_maxFrames,     g_initialized,
                          g_terminated, g_blockSize, g_viewTicks,  g_viewsAttached, g_viewsRemoved};
    // An unknown number gives -1, which no counter reaches, so it can't be taken for a count of 0.
    return which >= 0 && which < 10 ? values[which] : -1;
}
