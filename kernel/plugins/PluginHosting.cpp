// The plug-in being edited: opening it, its editor inside the host's window, its parameters, and admission.
#include <array>
#include <string>
#include <vector>

#include "components/media/FileDigest.h"
#include "core/Log.h"
#include "effects/EffectProcessor.h"
#include "effects/vst/VstPlugInHost.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/plugins/EditorPlacement.h"
#include "kernel/plugins/PluginState.h"
#include "model/clip/WaveFormObj.h"
#include "model/master/MasterTrack.h"
#include "model/waveform/WaveForm.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"

namespace brevasco {

namespace {

/// Plug-ins refused by the names in their version information: {OriginalFilename, ProductName}, exact.
struct RefusedNames {
    const wchar_t* originalFilename;
    const wchar_t* productName;
};
constexpr std::array<RefusedNames, 4> kRefusedNames{{
    {L"mda Degrade.dll", L"Sample Quality Degrader"},
    {L"mda MultiBand.dll", L"Multiband Compressor"},
    {L"mda Tracker.dll", L"Pitch Tracker"},
    {L"NadIR", L"NadIR"},
}};

/// Plug-in files refused by their digest, tested only for a file of the listed size.
struct RefusedFile {
    const char* md5;
    int64_t size;
};
/// No refused file is known for this system's plug-ins.
constexpr std::array<RefusedFile, 0> kRefusedFiles{};

/// The effect chain of a plug-in's owner, by the kind the host names, or null.
EffectChain* OwnerChain(void* owner, int32_t kind) {
    if (owner == nullptr)
        return nullptr;
    switch (kind) {
        case BV_PLUGIN_OWNER_WAVEFORM:
            // A cast from void* adjusts no address, so `owner` must hold exactly the interface
            // pointer named by `kind`. The step through the interface lets the compiler find the
            // class from it.
            return &static_cast<CWaveForm*>(static_cast<IWaveForm*>(owner))->GetEffectChain();
        case BV_PLUGIN_OWNER_CLIP: {
            // A clip has no chain of its own here; it lends that of its waveform, which may be
            // absent.
            CWaveForm* rendered = static_cast<CWaveFormObj*>(static_cast<IWaveFormObj*>(owner))->GetWaveForm();
            return rendered != nullptr ? &rendered->GetEffectChain() : nullptr;
        }
        case BV_PLUGIN_OWNER_MASTER:
            return &static_cast<CMasterTrack*>(static_cast<IMasterTrack*>(owner))->GetEffectChain();
        default:
            return nullptr;
    }
}

/// Sets one parameter and reads its texts back. A parameter the plug-in does not have is refused.
HRESULT SetParameterOf(CVstPlugInHost& host, VstParamInfo& info) {
    // A negative count is refused before the cast, which would turn -1 into 4294967295 and let
    // nearly every index pass.
    const int32_t count = host.GetNumParams();
    if (count < 0 || info.nIndex >= static_cast<uint32_t>(count))
        return E_INVALIDARG;
    if (const HRESULT hr = host.SetParameter(info.nIndex, info.fValue); FAILED(hr))
        return hr;
    // The texts are read after the value is set, so that they describe the new value. Their
    // results are not checked: once the value is set, the call succeeds.
    host.GetParamName(info.nIndex, info.szName);
    host.GetParamDisplay(info.nIndex, info.szDisplay);
    host.GetParamLabel(info.nIndex, info.szLabel);
    return S_OK;
}

}  // namespace

// Fills only the three names; the entry's path is left as it is. The names go through a local
// entry first, so a plug-in that gives none leaves the caller's entry unchanged.
HRESULT CBrevasco::GetOpenPluginNames(VstPluginEntry* entry) try {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return E_UNEXPECTED;
    if (entry == nullptr)
        return E_POINTER;
    VstPluginEntry names;
    if (!host->GetPlugInNames(names.szEffectName, names.szVendor, names.szProduct))
        return E_FAIL;
    CopyText(entry->szEffectName, TextOf(names.szEffectName));
    CopyText(entry->szVendor, TextOf(names.szVendor));
    CopyText(entry->szProduct, TextOf(names.szProduct));
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Returns the host's own non-negative code on success, so callers must test with FAILED or for
// particular codes and not compare with S_OK.
HRESULT CBrevasco::OpenPlugin(const wchar_t* path) try {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return E_UNEXPECTED;
    if (path == nullptr || !PathExists(path))
        return E_INVALIDARG;
    const int32_t opened = host->Open(path);
    if (opened < 0)
        return E_FAIL;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    // Both counts must be non-zero. A plug-in with 0 inputs and 2 outputs, such as a pure
    // generator, is refused even though it opened.
    if (SUCCEEDED(host->GetIOCount(&inputs, &outputs)) && inputs != 0 && outputs != 0)
        return opened;
    // A plug-in that hears or gives nothing cannot serve as an effect; one opened just now goes again.
    if (opened != 1)
        host->Unload();
    return E_FAIL;
} catch (...) {
    return ExceptionResult();
}

// Unloads the plug-in but keeps the host selected, so another can be opened in it. The editor is
// not closed here; BVProcessCloseVstPlugin does that first.
HRESULT CBrevasco::ClosePlugin() {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return E_UNEXPECTED;
    host->Unload();
    return S_OK;
}

HRESULT CBrevasco::SetPluginParentWindow(WindowId window) {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return E_UNEXPECTED;
    host->SetParentWindow(window);
    return S_OK;
}

HRESULT CBrevasco::GetPluginEditorRect(WindowRect* rect) try {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr || !host->IsOpen())
        return E_FAIL;
    // A missing editor has its own code, so that the caller can tell it from a plug-in that is not
    // open.
    if (!host->HasEditor())
        return E_BV_PLUGIN_EDITOR_FAILED;
    // An editor opened without a display crashes some plug-ins: none opens then.
    if (!HasDisplay())
        return E_FAIL;
    WindowRect measured;
    if (const HRESULT hr = host->GetEditorRect(&measured); FAILED(hr))
        return hr;
    // The measuring has succeeded but there is nowhere to put the result. The answer 1 is still a
    // success code to SUCCEEDED.
    if (rect == nullptr)
        return 1;
    *rect = measured;
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::OpenPluginEditor(WindowRect* rect) try {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return E_UNEXPECTED;
    // Only a plug-in with an editor is stopped for want of a display. One without goes on to
    // OpenEditor, whose answer picks the error code.
    if (host->HasEditor() && !HasDisplay())
        return E_FAIL;
    const int32_t opened = host->OpenEditor(rect);
    if (opened == S_OK)
        return S_OK;
    return opened == 1 ? E_BV_PLUGIN_EDITOR_FAILED : E_FAIL;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::ClosePluginEditor() {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return E_UNEXPECTED;
    return host->CloseEditor() == S_OK ? S_OK : E_FAIL;
}

// Opens the editor as a child of `parent` and moves it into place. Failures end the method
// quietly, as there is no result to report them with. Without `force`, a parent that already has a
// child window is left alone.
void CBrevasco::PlacePluginEditor(WindowId parent, const PluginEditorPlacement* placement, bool force,
                                  float scale) try {
    if (placement == nullptr || parent == 0)
        return;
    // The editor is in place already.
    if (!force && TopChildWindow(parent) != 0)
        return;
    // The parent must be set before the editor opens, and the editor's window is then looked up as
    // the parent's top child.
    if (FAILED(SetPluginParentWindow(parent)))
        return;
    // The result is ignored: an editor can be shown without names, and the stored entry then keeps
    // its earlier ones.
    GetOpenPluginNames(&m_plugins->m_OpenPluginEntry);
    WindowRect rect;
    if (FAILED(OpenPluginEditor(&rect)))
        return;
    const WindowId editor = TopChildWindow(parent);
    if (editor == 0)
        return;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    // At scale 1, width 400, extra 50 and x 30 make 480, less than 491, so left is (491 - 400) / 2
    // = 45; with extra 100 the total is 530 and left is x, 30. At scale 2 the first case gives
    // (982 - 400) / 2 = 291. The editor's own size is never scaled.
    const EditorPosition position = PlaceEditor(width, *placement, scale);
    MoveWindow(editor, position.left, position.top, width, height);
} catch (...) {
    LogException();
}

HRESULT CBrevasco::SetPluginParameter(VstParamInfo* info) try {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (info == nullptr || host == nullptr)
        return E_FAIL;
    return SetParameterOf(*host, *info);
} catch (...) {
    return ExceptionResult();
}

// Works on the instance in the waveform's own chain, found by path, and leaves the selected host
// in m_pVstHost alone.
HRESULT CBrevasco::SetPluginParameterEx(IWaveForm* waveForm, VstParamInfo* info, const wchar_t* path) try {
    if (waveForm == nullptr || info == nullptr || path == nullptr)
        return E_UNEXPECTED;
    if (!PathExists(path))
        return E_FAIL;
    CVstPlugInHost* host = static_cast<CWaveForm*>(waveForm)->LoadVSTInstance(path);
    if (host == nullptr)
        return E_FAIL;
    return SetParameterOf(*host, *info);
} catch (...) {
    return ExceptionResult();
}

// Checks the index as SetParameterOf does, then reads the value and its texts. The texts are not
// checked, so S_OK vouches for fValue only.
HRESULT CBrevasco::GetPluginParameter(VstParamInfo* info) try {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (info == nullptr || host == nullptr)
        return E_FAIL;
    const int32_t count = host->GetNumParams();
    if (count < 0 || info->nIndex >= static_cast<uint32_t>(count))
        return E_INVALIDARG;
    if (const HRESULT hr = host->GetParameter(info->nIndex, &info->fValue); FAILED(hr))
        return hr;
    host->GetParamName(info->nIndex, info->szName);
    host->GetParamDisplay(info->nIndex, info->szDisplay);
    host->GetParamLabel(info->nIndex, info->szLabel);
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::GetPluginState(VstPluginState* state) {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return E_UNEXPECTED;
    if (state == nullptr)
        return E_POINTER;
    // This is the count stored by BVProcessOpenVstPlugin, not a fresh question to the plug-in.
    // Opening through OpenPlugin alone does not renew it.
    state->nParamCount = m_plugins->m_nPluginParamCount;
    // The sign of the float carries the answer: 1 with an editor, -1 without.
    state->fHasEditor = host->HasEditor() ? 1.0f : -1.0f;
    return S_OK;
}

HRESULT CBrevasco::GetVSTDefaultParams(const wchar_t* path, std::vector<float>* values) try {
    if (path == nullptr || values == nullptr)
        return E_INVALIDARG;
    std::vector<float> defaults;
    const HRESULT hr = RuntimeEffectProcessor::CRuntimeEffectProcessor::GetVSTDefaultParams(path, &defaults);
    // The defaults are appended, so values already in the vector stay in front. On failure the
    // vector is not changed.
    if (SUCCEEDED(hr))
        values->insert(values->end(), defaults.begin(), defaults.end());
    return hr;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::GetVSTChannelCounts(const wchar_t* path, std::vector<uint32_t>* counts) try {
    if (path == nullptr || counts == nullptr)
        return E_INVALIDARG;
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    const HRESULT hr = RuntimeEffectProcessor::CRuntimeEffectProcessor::GetVSTChannelCounts(path, &inputs, &outputs);
    if (SUCCEEDED(hr)) {
        // Appended as a pair, inputs first. VerifyVstPlugin relies on that order and starts from
        // an empty vector.
        counts->push_back(inputs);
        counts->push_back(outputs);
    }
    return hr;
} catch (...) {
    return ExceptionResult();
}

// Makes the owner's instance of `path` the one being edited. With an unknown owner or a null path
// the selection stays as it was, and the result then tells whether an earlier one is still
// selected.
bool CBrevasco::SelectPluginInstance(void* owner, int32_t kind, const wchar_t* path) try {
    EffectChain* chain = OwnerChain(owner, kind);
    if (chain != nullptr && path != nullptr) {
        // Loaded before the lock is taken, so that playback does not wait for a slow plug-in. A
        // null result replaces the earlier selection.
        CVstPlugInHost* host = chain->LoadVSTInstance(path);
        const AutoLock guard(m_play->m_csPlayback);
        m_plugins->m_pVstHost = host;
    }
    return m_plugins->m_pVstHost != nullptr;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::ReleasePluginInstance(void* owner, int32_t kind, const wchar_t* path) try {
    EffectChain* chain = OwnerChain(owner, kind);
    if (chain == nullptr || path == nullptr)
        return false;
    // A preview reads the selected host under this lock; it must not be left pointing at a destroyed one.
    const AutoLock guard(m_play->m_csPlayback);
    CVstPlugInHost* released = nullptr;
    // Asked first, so that a path without an instance is not loaded merely to be released.
    if (chain->FindVSTInstance(path))
        released = chain->LoadVSTInstance(path);
    const bool done = chain->ReleaseVSTInstance(path);
    // Compared by address only, since the object may be gone by now. A selection that points to
    // another instance stays.
    if (done && released != nullptr && m_plugins->m_pVstHost == released)
        m_plugins->m_pVstHost = nullptr;
    return done;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::HasPluginInstance(void* owner, int32_t kind, const wchar_t* path) try {
    if (kind != BV_PLUGIN_OWNER_WAVEFORM || owner == nullptr || path == nullptr)
        return false;
    // OwnerChain cannot give null here: the kind is the waveform and the owner was checked above.
    return OwnerChain(owner, kind)->FindVSTInstance(path);
} catch (...) {
    return AfterException(false);
}

// Gives the digest as hexadecimal text. `md5` is written only on success.
bool CBrevasco::GetMD5(const wchar_t* path, std::wstring& md5) try {
    std::string hex;
    if (path == nullptr || FAILED(FileMD5(path, hex))) {
        DebugLogA("CBrevasco::GetMD5Fail to open file");
        return false;
    }
    md5 = FromUtf8(hex);
    DebugLogA("CBrevasco::GetMD5[GetMd5] MD5: %s", hex);
    return true;
} catch (...) {
    return AfterException(false);
}

// Opens the plug-in, adds it to the list, and leaves it open in the selected host.
bool CBrevasco::BVProcessOpenVstPluginEntry(const wchar_t* path) {
    if (path == nullptr)
        return false;
    // A plug-in that does not open is not listed.
    if (FAILED(OpenPlugin(path)))
        return false;
    VstPluginEntry& entry = m_plugins->m_OpenPluginEntry;
    // Emptied first, so that a plug-in without names is not listed under those of the one before.
    entry = VstPluginEntry{};
    GetOpenPluginNames(&entry);
    if (!CopyText(entry.szPath, std::wstring_view(path)))
        return false;
    // A path already listed gives 1, which counts as success here.
    return SUCCEEDED(AddPluginEntry(&entry, nullptr));
}

bool CBrevasco::VerifyVstPlugin(const wchar_t* path) try {
    if (path == nullptr || *path == L'\0')
        return false;
    // A file without version information passes this test and is judged by the later ones.
    if (const std::optional<ModuleVersionInfo> version = GetModuleVersionInfo(path)) {
        for (const RefusedNames& refused : kRefusedNames) {
            if (version->originalFilename == refused.originalFilename && version->productName == refused.productName)
                return false;
        }
    }
    if (const std::optional<FileStatus> status = GetFileStatus(path)) {
        for (const RefusedFile& refused : kRefusedFiles) {
            std::wstring md5;
            // The size is compared first, so the digest, which needs the whole file read, is
            // computed only for a matching size.
            if (status->size == refused.size && GetMD5(path, md5) && md5 == FromUtf8(refused.md5))
                return false;
        }
    }
    std::vector<uint32_t> counts;
    if (FAILED(GetVSTChannelCounts(path, &counts)) || counts.size() < 2)
        return false;
    // Inputs and outputs must match: 2 and 2 pass, 1 and 2 do not, and neither do 0 and 0.
    return counts[0] == counts[1] && counts[0] != 0;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessOpenVstPlugin(const OpenVstPluginInfo& info) try {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return false;
    const std::wstring path(TextOf(info.szPath));
    const HRESULT opened = OpenPlugin(path.c_str());
    if (opened == E_FAIL || opened == E_INVALIDARG)
        return false;
    const int32_t count = host->GetNumParams();
    // Kept for GetPluginState. A negative count is stored as 0 and not as a huge unsigned number.
    m_plugins->m_nPluginParamCount = count > 0 ? static_cast<uint32_t>(count) : 0;
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::BVProcessCloseVstPlugin() {
    if (m_plugins->m_pVstHost != nullptr) {
        // The editor goes before the plug-in, whose code serves its window. With no host selected
        // there is nothing to close, which also counts as done.
        ClosePluginEditor();
        ClosePlugin();
    }
    return true;
}

}  // namespace brevasco
