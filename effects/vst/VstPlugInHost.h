// Loads one plug-in and drives it through the VST 2.4 interface; a VST 3 plug-in is wrapped first.
#pragma once

#include <brevasco/Result.h>
#include <brevasco/Window.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "components/panner/IZVSurroundSoundPanner.h"
#include "core/Lock.h"
#include "platform/Module.h"

namespace brevasco {

class Timer;
class CVst3Wrapper;

inline constexpr HRESULT VSTHOST_E_NOT_REPLACING = static_cast<HRESULT>(0xB0000001);
/// What the host answers to audioMasterVendorSpecific.
inline constexpr intptr_t kVstHostVendorValue = 0x42564853;

/// The host callback that every plug-in gets. It answers with its version, and with the sample rate and block size
/// that the plug-in's host expects it to run at (0 where none is known); it offers nothing else.
intptr_t VstHostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

/// One loaded module and the path it came from.
struct VstModule {
    Module module;
    std::wstring path;

    bool Load(const std::wstring& file);
    void Free();
};

/// One plug-in. Every operation takes the host's lock except GetEffectName and the two panner operations, whose
/// callers already keep the host to themselves. Opening leaves the plug-in suspended.
class CVstPlugInHost {
public:
    CVstPlugInHost();
    ~CVstPlugInHost();
    CVstPlugInHost(const CVstPlugInHost&) = delete;
    CVstPlugInHost& operator=(const CVstPlugInHost&) = delete;

    /// 0 opened with an editor, 2 without one, 1 when this exact path is open already;
    /// VSTHOST_E_NOT_REPLACING, E_FAIL or E_INVALIDARG (an empty path) with nothing open.
    int32_t Open(const wchar_t* path);
    /// The rate and the most frames at once that the plug-in is told of when it asks, from its open on; 0 for one
    /// that is not known. SetSampleRate and SetBlockSize change them too. Any thread may ask.
    void ExpectFormat(float rate, int32_t frames);
    /// Closes the editor and the plug-in and frees the modules.
    void Unload();
    int32_t Resume();
    /// 1 when it was not resumed.
    int32_t Suspend();
    /// Both suspend a resumed plug-in first: the caller resumes afterwards.
    int32_t SetSampleRate(float rate);
    int32_t SetBlockSize(int32_t frames);
    /// E_FAIL, with the outputs untouched, unless open and resumed.
    int32_t Process(float** inputs, float** outputs, int32_t frames);
    int32_t GetIOCount(uint32_t* inputs, uint32_t* outputs);
    int32_t GetSpeakerArrangement(uint32_t* inputs, uint32_t* outputs);
    int32_t SetSpeakerArrangement(uint32_t inputs, uint32_t outputs);
    int32_t GetNumParams();
    int32_t GetParameter(uint32_t index, float* value);
    int32_t SetParameter(uint32_t index, float value);
    /// `text` has room for 260 characters.
    int32_t GetParamName(uint32_t index, wchar_t* text);
    int32_t GetParamLabel(uint32_t index, wchar_t* text);
    int32_t GetParamDisplay(uint32_t index, wchar_t* text);
    /// `text` has room for 256 bytes.
    bool GetEffectName(char* text);
    /// Each given buffer has room for 256 characters.
    bool GetPlugInNames(wchar_t* effect, wchar_t* vendor, wchar_t* product);
    int32_t IsZorvanePlugIn();
    void SetParentWindow(WindowId window);
    uint8_t HasEditor() const { return m_hasEditor; }
    /// S_OK, 1 for a plug-in without an editor, E_FAIL. Idle calls go to the editor while it is open.
    int32_t OpenEditor(WindowRect* size);
    int32_t CloseEditor();
    int32_t GetEditorRect(WindowRect* size);
    /// Only for our surround panner; false for any other plug-in.
    bool SetSurroundPannerValue(int32_t parameter, int32_t unused, float value);
    bool SetSurroundPannerState(float startDirection, float endDirection, float spread, uint32_t a, uint8_t b,
                                uint32_t c, uint64_t d, uint64_t e);

    bool IsOpen() const { return m_effect != nullptr; }
    /// The open plug-in's record; for tests and probes.
    AEffect* GetEffect() const { return m_effect; }

private:
    intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0);
    void ClosePlugIn();
    int32_t ParamText(int32_t opcode, uint32_t index, wchar_t* text);
    bool LoadVst3(const std::wstring& path);
    void CloseVst3();
    bool LoadVst2(const std::wstring& path);
    int32_t CloseEditorLocked();
    /// Suspends a resumed plug-in; false, sending nothing, when it is not resumed.
    bool SuspendLocked();
    IZVSurroundSoundPanner* Panner();
    /// Lets the host callback find this host by its plug-in's record, from effOpen until effClose.
    void Register();
    void Unregister();
    friend intptr_t VstHostCallback(AEffect*, int32_t, int32_t, intptr_t, void*, float);
    /// The tick of the editor's idle timer, on the timer's thread.
    void EditorIdleTimerProc();
    /// The module's "VSTPluginMain", else its "main".
    VstEntryProc GetVst2Entry() const;

    mutable CriticalSection m_lock;
    AEffect* m_effect = nullptr;  // guarded by m_lock
    uint8_t m_hasEditor = 0;
    WindowId m_parentWindow = 0;
    VstModule m_vst2Module;
    VstModule m_vst3Module;
    std::unique_ptr<CVst3Wrapper> m_vst3Wrapper;
    bool (*m_vst3ModuleExit)() = nullptr;  // set while the module's entry has been called
    std::wstring m_path;
    uint32_t m_editorOpen = 0;
    uint32_t m_resumed = 0;
    std::atomic<float> m_sampleRate = 0;  // what the plug-in is told when it asks
    std::atomic<int32_t> m_blockSize = 0;
    std::unique_ptr<Timer> m_idleTimer;  // runs while the editor is open; its tick only tries the lock
};

/// The host that was constructed last, or null once any host is destroyed.
inline std::atomic<CVstPlugInHost*> g_pCurrentVstHost = nullptr;

namespace RuntimeEffectProcessor {

/// The process-wide cache of opened and resumed plug-ins, by path (compared exactly). Its lock comes before a host's.
class CVSTInstFactory {
public:
    /// 1 with the held host; S_OK with a new one, which expects `rate` (0 when not known); E_FAIL or E_OUTOFMEMORY
    /// with none.
    int32_t GetInstance(const std::wstring& path, CVstPlugInHost** host, float rate = 0);
    int32_t FindInstance(const std::wstring& path);
    int32_t ReleaseInstance(const std::wstring& path);
    /// Unloads every held plug-in, while its module is still whole.
    void ReleaseAll();

private:
    CriticalSection m_lock;
    std::map<std::wstring, std::unique_ptr<CVstPlugInHost>> m_hosts;  // guarded by m_lock
};

CVSTInstFactory& GetVSTInstFactory();

}  // namespace RuntimeEffectProcessor
}  // namespace brevasco
