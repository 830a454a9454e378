/*
 * Loads a plug-in module, first as VST 3 and otherwise as VST 2.4, and drives both through an
 * AEffect record, so processing, parameters and the editor work the same way for either kind.
 * Calls to the plug-in go out through Dispatch or the record's function pointers, normally under
 * the host's lock. Calls from the plug-in come back through VstHostCallback, which finds the host
 * in a process-wide table or, while the plug-in is still being made, through a thread-local
 * pointer. A caller opens, sets rate and block size, resumes and then processes. The factory at
 * the end owns opened and resumed hosts and lends them out by path.
 */
#include "effects/vst/VstPlugInHost.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>

#include "effects/vst/Vst3Wrapper.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "platform/Timer.h"

namespace brevasco {
namespace {

// At 20 ms an open editor gets up to 50 idle calls a second, fewer when ticks find the host busy.
constexpr auto kEditorIdleInterval = std::chrono::milliseconds(20);
constexpr int32_t kMinEditorSize = 100;
/// Room for any text a plug-in gives, far beyond what VST 2.4 allows.
constexpr size_t kPlugInTextBytes = 256;
constexpr size_t kParamTextBytes = 260;

using Vst3InitDll = bool();
using Vst3ModuleEntry = bool(void*);
using Vst3ModuleExit = bool();

/// The host of each open plug-in, by its record. The lock is taken last: under it nothing else is locked.
struct OpenPlugIns {
    std::mutex lock;
    std::unordered_map<const AEffect*, CVstPlugInHost*> hosts;  // guarded by lock
};

OpenPlugIns& GetOpenPlugIns() {
    static OpenPlugIns open;
    return open;
}

/// The host whose plug-in is being made on this thread: a module's entry may ask before there is a record.
thread_local CVstPlugInHost* t_openingHost = nullptr;

}  // namespace

// May run on a plug-in's own thread or inside a Dispatch that holds the host's lock, so it reads
// just the two atomics and does not take that lock. A query with a record that is not registered
// falls back to the host opening on this thread, and to 0 when there is none.
intptr_t VstHostCallback(AEffect* effect, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case audioMasterVersion:
            return kVstVersion;
        case audioMasterVendorSpecific:
            return kVstHostVendorValue;
        case audioMasterGetSampleRate:
        case audioMasterGetBlockSize: {
            // Both are answered in whole numbers, the rate in Hz and the block in frames.
            OpenPlugIns& open = GetOpenPlugIns();
            // Held until the answer has been read: closing a plug-in goes through Unregister,
            // which needs this lock, so a host found in the table cannot be destroyed in the
            // middle of a query.
            const std::scoped_lock guard(open.lock);
            const auto found = effect != nullptr ? open.hosts.find(effect) : open.hosts.end();
            const CVstPlugInHost* host = found != open.hosts.end() ? found->second : t_openingHost;
            if (host == nullptr)
                return 0;
            if (opcode == audioMasterGetBlockSize)
                return host->m_blockSize.load();
            // A negative rate is answered as 0, and a fraction is rounded: 22050.5 gives 22051.
            return static_cast<intptr_t>(std::lround(std::max(host->m_sampleRate.load(), 0.0f)));
        }
        default:
            return 0;
    }
}

bool VstModule::Load(const std::wstring& file) {
    if (module.IsLoaded() && path == file)
        Free();
    if (!module.Load(file))
        return false;
    path = file.substr(0, MAX_PATH - 1);
    return true;
}

void VstModule::Free() {
    module.Unload();
    path.clear();
}

CVstPlugInHost::CVstPlugInHost() {
    g_pCurrentVstHost = this;
}

// Unload returns at once when no plug-in is open, yet an Open that failed may have left a module
// loaded. That is why the modules are closed here again after it.
CVstPlugInHost::~CVstPlugInHost() {
    Unload();
    m_effect = nullptr;
    m_parentWindow = 0;
    g_pCurrentVstHost = nullptr;
    CloseVst3();
    m_vst2Module.Free();
}

void CVstPlugInHost::Register() {
    OpenPlugIns& open = GetOpenPlugIns();
    const std::scoped_lock guard(open.lock);
    // Assignment rather than insertion: a plug-in that has just freed itself may still be listed
    // under this address by its old host, and the new owner must replace that entry.
    open.hosts[m_effect] = this;
}

void CVstPlugInHost::Unregister() {
    OpenPlugIns& open = GetOpenPlugIns();
    const std::scoped_lock guard(open.lock);
    // The record's memory may have gone to a plug-in of another host already.
    if (const auto found = open.hosts.find(m_effect); found != open.hosts.end() && found->second == this)
        open.hosts.erase(found);
}

void CVstPlugInHost::ExpectFormat(float rate, int32_t frames) {
    m_sampleRate = rate;
    m_blockSize = frames;
}

// The caller has checked that a plug-in is open. A record without a dispatcher answers 0, which
// OpenEditor, for one, takes as a refusal.
intptr_t CVstPlugInHost::Dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return m_effect->dispatcher ? m_effect->dispatcher(m_effect, opcode, index, value, ptr, opt) : 0;
}

// Each failure in here ends with the module freed, so that Open can go on to try the same file as
// VST 2.4.
bool CVstPlugInHost::LoadVst3(const std::wstring& path) {
    if (!m_vst3Module.Load(path))
        return false;
    const Module& module = m_vst3Module.module;
    auto* getFactory = module.Find<Vst3GetPluginFactory>("GetPluginFactory");
    // A module without this export is no VST 3 plug-in.
    if (getFactory == nullptr) {
        m_vst3Module.Free();
        return false;
    }
    if (auto* initDll = module.Find<Vst3InitDll>("InitDll"))
        initDll();
    // A module has no factory until its entry has been called, and wants its exit before it is unloaded.
    auto* moduleEntry = module.Find<Vst3ModuleEntry>("ModuleEntry");
    if (moduleEntry != nullptr) {
        if (!moduleEntry(module.Handle())) {
            m_vst3Module.Free();
            return false;
        }
        // Looked up only after the entry has succeeded, so CloseVst3 does not call the exit of a
        // module whose entry refused.
        m_vst3ModuleExit = module.Find<Vst3ModuleExit>("ModuleExit");
    }
    Steinberg::IPluginFactory* factory = getFactory();
    m_vst3Wrapper = CVst3Wrapper::create(factory, VstHostCallback);
    if (!m_vst3Wrapper) {
        // The factory's code lives in the module, so it is released before CloseVst3 unloads that
        // module.
        if (factory != nullptr)
            factory->release();
        CloseVst3();
        return false;
    }
    m_vst3Wrapper->init();
    m_effect = m_vst3Wrapper->getAeffect();
    return true;
}

// The order matters: the wrapper still runs code of the module, and the exit must be called while
// the module is loaded. The exchange clears the pointer before the call, so a second CloseVst3
// does not run the exit again.
void CVstPlugInHost::CloseVst3() {
    m_vst3Wrapper.reset();
    if (m_vst3ModuleExit != nullptr)
        std::exchange(m_vst3ModuleExit, nullptr)();
    m_vst3Module.Free();
}

VstEntryProc CVstPlugInHost::GetVst2Entry() const {
    // Plug-ins of the time before VST 2.4 export only "main".
    auto* entry = m_vst2Module.module.Find<AEffect*(audioMasterCallback)>("VSTPluginMain");
    return entry != nullptr ? entry : m_vst2Module.module.Find<AEffect*(audioMasterCallback)>("main");
}

bool CVstPlugInHost::LoadVst2(const std::wstring& path) {
    if (!m_vst2Module.Load(path))
        return false;
    const VstEntryProc entry = GetVst2Entry();
    if (entry == nullptr)
        return false;
    m_effect = entry(VstHostCallback);
    return m_effect != nullptr;
}

// Expects the lock to be held and a plug-in to be open. The record stays registered while the
// plug-in closes, so its last queries are still answered. Unregister then uses m_effect as a key
// without reading through it, because the memory may be gone, and so has to come before the
// pointer is cleared.
void CVstPlugInHost::ClosePlugIn() {
    // A plug-in that runs is stopped before it is closed, as it was started.
    SuspendLocked();
    // The wrapper of a VST 3 plug-in is ours to destroy; a VST 2.4 plug-in frees itself.
    if (m_vst3Wrapper)
        CloseVst3();
    else
        Dispatch(effClose);
    Unregister();
    m_effect = nullptr;
    m_resumed = 0;
}

int32_t CVstPlugInHost::Open(const wchar_t* path) {
    const AutoLock guard(m_lock);
    if (path == nullptr || *path == L'\0')
        return E_INVALIDARG;
    // dlopen would search the library path for a bare name, so every path is made absolute first.
    const std::wstring file = AbsolutePath(path);
    // Names that differ only in letter case are different files here.
    if (m_effect != nullptr && m_path == file)
        return 1;
    // Unload does nothing without an open plug-in, so whatever a failed Open left behind is
    // cleared by the two calls after it.
    Unload();
    CloseVst3();
    m_vst2Module.Free();
    // The entry functions may call the host back before Register has a record to list. This
    // pointer lets such a query get the values given to ExpectFormat.
    t_openingHost = this;
    const bool loaded = LoadVst3(file) || LoadVst2(file);
    t_openingHost = nullptr;
    if (!loaded)
        return E_FAIL;
    // Registered before effOpen, because a plug-in may ask for its rate and block size while it
    // handles that call.
    Register();
    Dispatch(effOpen);
    // Process calls processReplacing without testing it, so a plug-in that lacks it is turned away
    // here. It has already had effOpen and therefore goes through a full ClosePlugIn.
    if ((m_effect->flags & effFlagsCanReplacing) == 0 || m_effect->processReplacing == nullptr) {
        ClosePlugIn();
        return VSTHOST_E_NOT_REPLACING;
    }
    m_path = file;
    m_hasEditor = (m_effect->flags & effFlagsHasEditor) != 0 ? 1 : 0;
    // Both results are successes. Callers test for a negative value, which the error codes have,
    // and not for S_OK.
    return m_hasEditor ? S_OK : 2;
}

// The editor goes before the plug-in that draws it, and the modules go last, since closing still
// runs their code.
void CVstPlugInHost::Unload() {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return;
    CloseEditorLocked();
    ClosePlugIn();
    m_hasEditor = 0;
    m_vst3Module.Free();
    m_vst2Module.Free();
    m_path.clear();
}

int32_t CVstPlugInHost::Resume() {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return E_FAIL;
    Dispatch(effMainsChanged, 0, 1);
    m_resumed = 1;
    return S_OK;
}

int32_t CVstPlugInHost::Suspend() {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return E_FAIL;
    return SuspendLocked() ? S_OK : 1;
}

bool CVstPlugInHost::SuspendLocked() {
    // A plug-in hears of a suspend only after a resume; some check that they come in pairs.
    if (!m_resumed)
        return false;
    Dispatch(effMainsChanged, 0, 0);
    m_resumed = 0;
    return true;
}

// Leaves the plug-in suspended, so Process returns E_FAIL until the caller resumes it.
int32_t CVstPlugInHost::SetSampleRate(float rate) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return E_FAIL;
    SuspendLocked();
    // Stored before the plug-in is told, so that a plug-in which asks back during the call already
    // hears the new rate.
    m_sampleRate = rate;
    Dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    return S_OK;
}

int32_t CVstPlugInHost::SetBlockSize(int32_t frames) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return E_FAIL;
    SuspendLocked();
    // Stored first for the same reason as the rate: after SetBlockSize(512), a query made from
    // inside the call gets 512.
    m_blockSize = frames;
    Dispatch(effSetBlockSize, 0, frames);
    return S_OK;
}

// Holds the lock for the whole block, so an Unload or a parameter change on another thread waits
// until the block is done. The arrays need one channel pointer for each input and output that
// GetIOCount reports, with room for `frames` samples in each.
int32_t CVstPlugInHost::Process(float** inputs, float** outputs, int32_t frames) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr || !m_resumed)
        return E_FAIL;
    m_effect->processReplacing(m_effect, inputs, outputs, frames);
    return S_OK;
}

// A negative count is reported as 0; cast directly, -1 would become 4294967295.
int32_t CVstPlugInHost::GetIOCount(uint32_t* inputs, uint32_t* outputs) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr || inputs == nullptr || outputs == nullptr)
        return E_FAIL;
    *inputs = static_cast<uint32_t>(std::max(m_effect->numInputs, 0));
    *outputs = static_cast<uint32_t>(std::max(m_effect->numOutputs, 0));
    return S_OK;
}

int32_t CVstPlugInHost::GetSpeakerArrangement(uint32_t* inputs, uint32_t* outputs) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return E_FAIL;
    VstSpeakerArrangement* input = nullptr;
    VstSpeakerArrangement* output = nullptr;
    // The plug-in receives the addresses of the two pointers and points them at arrangements of
    // its own. If it leaves one null, the caller's count stays as it was and the result is still
    // S_OK, so callers should set their counts beforehand.
    Dispatch(effGetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&input), &output);
    if (input != nullptr && inputs != nullptr)
        *inputs = static_cast<uint32_t>(std::max(input->numChannels, 0));
    if (output != nullptr && outputs != nullptr)
        *outputs = static_cast<uint32_t>(std::max(output->numChannels, 0));
    return S_OK;
}

int32_t CVstPlugInHost::SetSpeakerArrangement(uint32_t inputs, uint32_t outputs) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return E_FAIL;
    VstSpeakerArrangement input{};
    VstSpeakerArrangement output{};
    input.numChannels = static_cast<int32_t>(inputs);
    output.numChannels = static_cast<int32_t>(outputs);
    // The plug-in's answer is not passed on: S_OK means that the request was sent, not that it was
    // accepted.
    Dispatch(effSetSpeakerArrangement, 0, reinterpret_cast<intptr_t>(&input), &output);
    return S_OK;
}

int32_t CVstPlugInHost::GetNumParams() {
    const AutoLock guard(m_lock);
    return m_effect != nullptr ? m_effect->numParams : 0;
}

// On E_FAIL `value` is left untouched.
int32_t CVstPlugInHost::GetParameter(uint32_t index, float* value) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr || value == nullptr || m_effect->getParameter == nullptr ||
        index >= static_cast<uint32_t>(m_effect->numParams))
        return E_FAIL;
    *value = m_effect->getParameter(m_effect, static_cast<int32_t>(index));
    return S_OK;
}

// The value goes to the plug-in unclamped; VST parameters run from 0 to 1.
int32_t CVstPlugInHost::SetParameter(uint32_t index, float value) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr || m_effect->setParameter == nullptr || index >= static_cast<uint32_t>(m_effect->numParams))
        return E_FAIL;
    m_effect->setParameter(m_effect, static_cast<int32_t>(index), value);
    return S_OK;
}

// The shared part of the three getters below, which take the lock and choose the opcode.
int32_t CVstPlugInHost::ParamText(int32_t opcode, uint32_t index, wchar_t* text) {
    if (m_effect == nullptr || text == nullptr)
        return E_FAIL;
    // Plug-ins index their own tables with it, so an index they do not have is not passed on.
    if (index >= static_cast<uint32_t>(std::max(m_effect->numParams, 0))) {
        // The text is emptied as well, so a caller that ignores the result does not show what the
        // buffer held before.
        CopyText(text, MAX_PATH, std::wstring_view());
        return E_FAIL;
    }
    // Zeroed so that a plug-in which writes nothing yields an empty text, still with S_OK.
    char narrow[kParamTextBytes] = {};
    Dispatch(opcode, static_cast<int32_t>(index), 0, narrow);
    narrow[kParamTextBytes - 1] = '\0';
    CopyText(text, MAX_PATH, FromUtf8(narrow));
    return S_OK;
}

int32_t CVstPlugInHost::GetParamName(uint32_t index, wchar_t* text) {
    const AutoLock guard(m_lock);
    return ParamText(effGetParamName, index, text);
}

int32_t CVstPlugInHost::GetParamLabel(uint32_t index, wchar_t* text) {
    const AutoLock guard(m_lock);
    return ParamText(effGetParamLabel, index, text);
}

int32_t CVstPlugInHost::GetParamDisplay(uint32_t index, wchar_t* text) {
    const AutoLock guard(m_lock);
    return ParamText(effGetParamDisplay, index, text);
}

bool CVstPlugInHost::GetEffectName(char* text) {
    if (m_effect == nullptr || text == nullptr)
        return false;
    char name[kPlugInTextBytes] = {};
    const bool answered = Dispatch(effGetEffectName, 0, 0, name) != 0;
    name[kPlugInTextBytes - 1] = '\0';
    // Copies the full 256 bytes however short the name is, and does so even when the plug-in
    // answered 0.
    std::memcpy(text, name, kPlugInTextBytes);
    return answered;
}

bool CVstPlugInHost::GetPlugInNames(wchar_t* effect, wchar_t* vendor, wchar_t* product) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return false;
    // Skips a null buffer, so a caller can ask for just the names it wants. The true returned at
    // the end says that a plug-in is open, not that it supplied them.
    const auto fill = [this](int32_t opcode, wchar_t* text) {
        if (text == nullptr)
            return;
        char narrow[kPlugInTextBytes] = {};
        Dispatch(opcode, 0, 0, narrow);
        narrow[kPlugInTextBytes - 1] = '\0';
        CopyText(text, kPlugInTextBytes, FromUtf8(narrow));
    };
    fill(effGetEffectName, effect);
    fill(effGetVendorString, vendor);
    fill(effGetProductString, product);
    return true;
}

int32_t CVstPlugInHost::IsZorvanePlugIn() {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return 0;
    char vendor[kPlugInTextBytes] = {};
    Dispatch(effGetVendorString, 0, 0, vendor);
    vendor[kPlugInTextBytes - 1] = '\0';
    // The text alone decides, compared exactly and with letter case; what the dispatcher returned
    // is ignored.
    return std::strcmp(vendor, kZorvaneVendorName) == 0 ? 1 : 0;
}

// Takes effect at the next OpenEditor; an editor that is already open stays where it is.
void CVstPlugInHost::SetParentWindow(WindowId window) {
    const AutoLock guard(m_lock);
    m_parentWindow = window;
}

int32_t CVstPlugInHost::OpenEditor(WindowRect* size) {
    const AutoLock guard(m_lock);
    if (m_effect == nullptr)
        return E_FAIL;
    if ((m_effect->flags & effFlagsHasEditor) == 0)
        return 1;
    // An editor left open is closed first, so that each effEditOpen is matched by one effEditClose
    // and the new one gets the current parent window.
    CloseEditorLocked();
    if (Dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(m_parentWindow)) == 0)
        return E_FAIL;
    ERect* rect = nullptr;
    if (Dispatch(effEditGetRect, 0, 0, &rect) == 0) {
        // The editor is open; left unrecorded it would never be closed.
        Dispatch(effEditClose);
        return E_FAIL;
    }
    // The rectangle is moved to the origin and raised to the minimum size: left 10, right 410, top
    // 0 and bottom 80 give 400 by 100. Without a rectangle from the plug-in, `size` is not
    // written.
    if (rect != nullptr && size != nullptr) {
        *size = WindowRect{0, 0, std::max(rect->right - rect->left, kMinEditorSize),
                           std::max(rect->bottom - rect->top, kMinEditorSize)};
    }
    m_editorOpen = 1;
    if (!m_idleTimer)
        m_idleTimer = std::make_unique<Timer>(kEditorIdleInterval, [this] { EditorIdleTimerProc(); });
    return S_OK;
}

void CVstPlugInHost::EditorIdleTimerProc() {
    // CloseEditor holds the lock while it stops this timer, so a tick never waits for it.
    const std::unique_lock guard(m_lock, std::try_to_lock);
    // A tick that finds the lock taken is dropped, and the next one tries again. The state is
    // tested under the lock because the editor may have closed since the timer fired.
    if (guard && m_effect != nullptr && m_editorOpen)
        Dispatch(effEditIdle);
}

// Closing twice is allowed: S_OK when no editor is open, E_FAIL only without a plug-in.
int32_t CVstPlugInHost::CloseEditorLocked() {
    if (m_effect == nullptr)
        return E_FAIL;
    if (!m_editorOpen)
        return S_OK;
    // The timer goes first, so no idle call reaches an editor that has been closed.
    m_idleTimer.reset();
    Dispatch(effEditClose);
    m_editorOpen = 0;
    return S_OK;
}

int32_t CVstPlugInHost::CloseEditor() {
    const AutoLock guard(m_lock);
    return CloseEditorLocked();
}

// Measures by really opening the editor and closing it again, so an editor that was open before
// ends up closed. OpenEditor and CloseEditor take the lock again on this thread, which therefore
// has to be recursive.
int32_t CVstPlugInHost::GetEditorRect(WindowRect* size) {
    const AutoLock guard(m_lock);
    const int32_t opened = OpenEditor(size);
    return opened < 0 ? opened : CloseEditor();
}

// Vendor and effect name must both match before the record is treated as a panner. The pointer is
// looked up for every call and not kept, so it cannot outlast the plug-in.
IZVSurroundSoundPanner* CVstPlugInHost::Panner() {
    if (m_effect == nullptr || !IsZorvanePlugIn())
        return nullptr;
    char name[kPlugInTextBytes] = {};
    if (!GetEffectName(name) || std::strcmp(name, kSurroundPannerName) != 0)
        return nullptr;
    return AsSurroundPanner(*m_effect);
}

bool CVstPlugInHost::SetSurroundPannerValue(int32_t parameter, int32_t unused, float value) {
    IZVSurroundSoundPanner* panner = Panner();
    return panner != nullptr && panner->SetValue(parameter, unused, value);
}

bool CVstPlugInHost::SetSurroundPannerState(float startDirection, float endDirection, float spread, uint32_t a,
                                            uint8_t b, uint32_t c, uint64_t d, uint64_t e) {
    IZVSurroundSoundPanner* panner = Panner();
    return panner != nullptr && panner->SetState(startDirection, endDirection, spread, a, b, c, d, e);
}

namespace RuntimeEffectProcessor {

// The lock is held through the whole load, so two threads that ask for the same path get one host.
// The path is the key just as given: a relative and an absolute spelling of one file make two
// entries. The factory keeps ownership, and the pointer is good until ReleaseInstance or
// ReleaseAll.
int32_t CVSTInstFactory::GetInstance(const std::wstring& path, CVstPlugInHost** host, float rate) {
    const AutoLock guard(m_lock);
    if (host == nullptr)
        return E_POINTER;
    *host = nullptr;
    // A held host is returned as it is; `rate` is not applied to it.
    if (const auto held = m_hosts.find(path); held != m_hosts.end()) {
        *host = held->second.get();
        return 1;
    }
    auto created = std::unique_ptr<CVstPlugInHost>(new (std::nothrow) CVstPlugInHost);
    if (!created)
        return E_OUTOFMEMORY;
    // It runs on what the engine hands it in blocks of any size.
    created->ExpectFormat(rate, 0);
    const int32_t opened = created->Open(path.c_str());
    // Called even after a failed Open, where it finds no plug-in and returns E_FAIL without
    // sending anything.
    const int32_t resumed = created->Resume();
    if (opened < 0 || resumed < 0)
        return E_FAIL;
    *host = created.get();
    // Stored only once opened and resumed, so a path that failed is tried afresh at the next
    // request.
    m_hosts.emplace(path, std::move(created));
    return S_OK;
}

int32_t CVSTInstFactory::FindInstance(const std::wstring& path) {
    const AutoLock guard(m_lock);
    return m_hosts.contains(path) ? S_OK : E_FAIL;
}

int32_t CVSTInstFactory::ReleaseInstance(const std::wstring& path) {
    const AutoLock guard(m_lock);
    const auto held = m_hosts.find(path);
    if (held == m_hosts.end())
        return E_FAIL;
    std::unique_ptr<CVstPlugInHost> host = std::move(held->second);
    m_hosts.erase(held);
    // Destroyed while the lock is still held, so a GetInstance for the same path waits until the
    // old plug-in is unloaded.
    host.reset();
    return S_OK;
}

// Takes the whole map under the lock but destroys the hosts after releasing it, when `hosts` goes
// out of scope. Other threads can use the emptied factory while the plug-ins unload.
void CVSTInstFactory::ReleaseAll() {
    std::map<std::wstring, std::unique_ptr<CVstPlugInHost>> hosts;
    {
        const AutoLock guard(m_lock);
        hosts.swap(m_hosts);
    }
}

CVSTInstFactory& GetVSTInstFactory() {
    // Made on first use, destroyed with the library.
    static CVSTInstFactory factory;
    return factory;
}

}  // namespace RuntimeEffectProcessor
}  // namespace brevasco
