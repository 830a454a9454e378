// The list of plug-ins the user can pick from, and its file: UTF-16 little-endian paths, each ending in CR LF.
#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "effects/vst/VstPlugInHost.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/plugins/PluginState.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace brevasco {

namespace {

/// The list file cannot be opened.
constexpr HRESULT kListFileUnavailable = 5;

/// Module files and bundles that may hold a plug-in, in any letter case. A ".vst3" bundle is one candidate.
bool IsPluginCandidate(std::wstring_view path) {
    const std::wstring extension = ExtensionOf(path);
    return EqualsNoCase(extension, L".dll") || EqualsNoCase(extension, L".so") || EqualsNoCase(extension, L".vst3");
}

bool IsBundle(std::wstring_view path) {
    return EqualsNoCase(ExtensionOf(path), L".vst3");
}

/// Opens the plug-in, appends it with the names it gives, and unloads it. A plug-in that does not open or name itself
/// is skipped, as is a path that an entry cannot hold.
void AddOpenedPlugin(CVstPlugInHost& host, const std::wstring& path, std::vector<VstPluginEntry>& list) {
    VstPluginEntry entry;
    if (!CopyText(entry.szPath, path) || host.Open(path.c_str()) < 0)
        return;
    if (host.GetPlugInNames(entry.szEffectName, entry.szVendor, entry.szProduct)) {
        entry.szEffectName[MAX_PATH - 1] = entry.szVendor[MAX_PATH - 1] = entry.szProduct[MAX_PATH - 1] = L'\0';
        list.push_back(entry);
    }
    host.Unload();
}

/// Depth first, in the order of the sorted names. `ancestors` are the folders above, so that a link back to one of
/// them is not followed round.
HRESULT ScanFolder(CVstPlugInHost& host, const std::wstring& folder, std::vector<std::wstring>& ancestors,
                   std::vector<VstPluginEntry>& list) {
    ancestors.push_back(folder);
    HRESULT result = S_OK;
    for (const std::wstring& name : ListFolder(folder)) {
        const std::wstring path = JoinPath(folder, name);
        if (IsFolder(path) && !IsBundle(path)) {
            const bool cycle =
                std::ranges::any_of(ancestors, [&](const std::wstring& above) { return IsSameFile(above, path); });
            if (cycle)
                continue;
            result = ScanFolder(host, path, ancestors, list);
            if (FAILED(result))
                break;
        } else if (IsPluginCandidate(path)) {
            AddOpenedPlugin(host, path, list);
        }
    }
    ancestors.pop_back();
    return result;
}

/// The lines of a list file. An odd last byte is no character; empty lines vanish.
std::vector<std::wstring> ListFileLines(const std::string& bytes) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(low | high << 8);
    }
    const std::wstring text = FromUtf16(units);
    std::vector<std::wstring> lines;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = std::min(text.find_first_of(L"\r\n", begin), text.size());
        if (end > begin)
            lines.emplace_back(text, begin, end - begin);
        begin = end + 1;
    }
    return lines;
}

}  // namespace

uint32_t CBrevasco::GetPluginCount() {
    return static_cast<uint32_t>(m_plugins->m_vecPluginList.size());
}

HRESULT CBrevasco::GetPluginEntry(uint32_t index, VstPluginEntry* entry) {
    if (index >= m_plugins->m_vecPluginList.size())
        return E_INVALIDARG;
    if (entry == nullptr)
        return E_POINTER;
    *entry = m_plugins->m_vecPluginList[index];
    return S_OK;
}

HRESULT CBrevasco::ScanPluginFolder(const wchar_t* folder) try {
    if (folder == nullptr || !IsFolder(folder))
        return E_INVALIDARG;
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return E_UNEXPECTED;
    std::vector<std::wstring> ancestors;
    std::vector<VstPluginEntry> found;
    const HRESULT hr = ScanFolder(*host, AbsolutePath(folder), ancestors, found);
    m_plugins->m_vecPluginList.insert(m_plugins->m_vecPluginList.end(), found.begin(), found.end());
    return hr;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::LoadPluginList(const wchar_t* path) try {
    CVstPlugInHost* host = m_plugins->m_pVstHost;
    if (host == nullptr)
        return E_UNEXPECTED;
    if (path == nullptr || !IsRegularFile(path))
        return E_INVALIDARG;
    std::string bytes;
    if (FAILED(ReadWholeFile(path, bytes)))
        return kListFileUnavailable;
    std::vector<VstPluginEntry> found;
    for (const std::wstring& listed : ListFileLines(bytes)) {
        const std::wstring line = StoredPath(listed);
        if (PathExists(line) && IsPluginCandidate(line))
            AddOpenedPlugin(*host, line, found);
    }
    m_plugins->m_vecPluginList.insert(m_plugins->m_vecPluginList.end(), found.begin(), found.end());
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::SavePluginList(const wchar_t* path) try {
    if (path == nullptr || *path == L'\0')
        return E_INVALIDARG;
    std::string bytes;
    for (const VstPluginEntry& entry : m_plugins->m_vecPluginList) {
        for (const char16_t unit : ToUtf16(std::wstring(TextOf(entry.szPath)) + L"\r\n")) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
    }
    // Written beside the old file and renamed, so a failed write keeps the old list.
    AtomicFile file;
    if (FAILED(file.Open(path)))
        return kListFileUnavailable;
    if (HRESULT hr = file.Output().Write(bytes.data(), bytes.size()); FAILED(hr))
        return hr;
    return file.Commit();
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::AddPluginEntry(const VstPluginEntry* entry, uint32_t* index) try {
    if (entry == nullptr)
        return E_INVALIDARG;
    VstPluginEntry copy;
    CopyText(copy.szPath, TextOf(entry->szPath));
    CopyText(copy.szEffectName, TextOf(entry->szEffectName));
    CopyText(copy.szVendor, TextOf(entry->szVendor));
    CopyText(copy.szProduct, TextOf(entry->szProduct));
    const std::wstring_view path = TextOf(copy.szPath);
    if (path.empty() || !PathExists(path))
        return E_INVALIDARG;
    std::vector<VstPluginEntry>& list = m_plugins->m_vecPluginList;
    if (std::ranges::any_of(list, [&](const VstPluginEntry& listed) { return TextOf(listed.szPath) == path; }))
        return 1;
    list.push_back(copy);
    if (index != nullptr)
        *index = static_cast<uint32_t>(list.size() - 1);
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::RemovePluginEntry(uint32_t index) {
    std::vector<VstPluginEntry>& list = m_plugins->m_vecPluginList;
    if (index >= list.size())
        return E_INVALIDARG;
    list.erase(list.begin() + index);
    return S_OK;
}

}  // namespace brevasco
