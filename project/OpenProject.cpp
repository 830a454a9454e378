// Opening a project, and decoding the cache files of an exported one again from its copied media.
#include <cwchar>
#include <map>
#include <optional>

#include "editing/mix/ArrangementState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/cache/CacheFileList.h"
#include "model/waveform/WaveForm.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "project/EffectListContent.h"
#include "project/MixContent.h"
#include "project/ProjectDocument.h"
#include "project/ProjectState.h"

namespace brevasco {

namespace {

constexpr std::wstring_view kPackFolderPrefix = L"Temp_";

/// The attributes of one element for the getters, released on every way out.
class SelectedAttributes {
public:
    // Selecting and releasing act on the document, not on one node, so two of these must not be
    // alive at once for the same document. Callers put each in a small block that ends before they
    // go on to child elements.
    SelectedAttributes(CXmlDocument& document, XmlNode node) : m_document(document) { document.SelectAttributes(node); }
    ~SelectedAttributes() { m_document.ReleaseAttributes(); }

private:
    CXmlDocument& m_document;
};

std::wstring ProjectPath(const ProjectFileInfo& info) {
    // The length is bounded by MAX_PATH, so a field filled to the end without a terminator is not
    // read beyond it.
    return {info.projectFile, wcsnlen(info.projectFile, MAX_PATH)};
}

/// A name of a file in a folder; `storedSeparators` when a '\' counts as a separator too.
bool IsPlainName(std::wstring_view name, bool storedSeparators) {
    // These names would stand for no file, the folder itself or its parent.
    if (name.empty() || name == L"." || name == L"..")
        return false;
    // A zero character is refused as well, because a system call that takes a C string would see
    // only the part before it.
    for (const wchar_t c : name)
        if ((storedSeparators ? IsStoredSeparator(c) : IsSeparator(c)) || c == L'\0')
            return false;
    return true;
}

/// The record with a project folder that ends in '/': the given one, or else the folder of the project file.
std::optional<ProjectFileInfo> ResolveFolder(const ProjectFileInfo& info) {
    ProjectFileInfo record = info;
    if (record.projectFolder[0] != L'\0')
        return record;
    const std::wstring folder = FolderOf(AbsolutePath({info.projectFile, wcsnlen(info.projectFile, MAX_PATH)}));
    // A folder that leaves no room for the terminator is refused rather than cut, since a
    // shortened path would name another place.
    if (folder.empty() || folder.size() >= MAX_PATH)
        return std::nullopt;
    folder.copy(record.projectFolder, folder.size());
    // std::wstring::copy writes no terminator, so it is added here.
    record.projectFolder[folder.size()] = L'\0';
    return record;
}

/// A project file of this application, loaded in full, and what its root says.
struct ProjectHeader {
    XmlNode root;
    bool exported = false;
    float version = 0.0f;
};

std::optional<ProjectHeader> LoadProjectFile(CXmlDocument& document, const ProjectFileInfo& info) {
    const std::wstring path = ProjectPath(info);
    if (path.empty() || document.Load(path) != S_OK)
        return std::nullopt;
    ProjectHeader header;
    header.root = document.SelectRootNode("Project");
    if (!header.root)
        return std::nullopt;
    // Both buffers start empty, and an empty application name does not pass the comparison below.
    wchar_t application[MAX_PATH] = {};
    wchar_t exported[MAX_PATH] = {};
    {
        SelectedAttributes attributes(document, header.root);
        document.GetAttribute("Application", application);
        document.GetAttribute("ExportPrj", exported);
        document.GetAttributeFloat("Version", header.version);
    }
    if (kProjectApplication != application)
        return std::nullopt;
    // Only the exact text "true" counts; "True" or "1" leaves the project as not exported.
    header.exported = std::wstring_view(exported) == L"true";
    return header;
}

}  // namespace

bool IsExportedSourceName(std::wstring_view name) {
    // A '\' is allowed within the name here, because the source path is joined to the folder as
    // stored. Pack names are stricter, since their '\' is turned into '/' before use.
    return IsPlainName(name, false);
}

bool IsExportedPackName(std::wstring_view name) {
    size_t separator = 0;
    while (separator < name.size() && !IsStoredSeparator(name[separator]))
        ++separator;
    if (separator == name.size())
        return false;
    // The split is at the first separator, and a second one makes the file part fail.
    // "Temp_20260101_00\~RQ_00001.txt" is accepted, while "Temp_a/b/c.txt" leaves "b/c.txt" and is
    // refused.
    const std::wstring_view folder = name.substr(0, separator);
    const std::wstring_view file = name.substr(separator + 1);
    return folder.starts_with(kPackFolderPrefix) && IsPlainName(folder, true) && IsPlainName(file, true);
}

void SetEffectReaders(CBrevasco& kernel, WaveContentContext& context) {
    // The version is copied at this point, so the context must already carry the one read from the
    // project's root. The plug-in paths are shared by pointer and collect what the readers find.
    const EffectListReadContext reading{.fVersion = context.info.Version,
                                        .pluginPaths = &kernel.m_project->m_ProjectPluginPaths};
    // The settings are captured by value because the reader runs after this function has returned.
    // The other reader refers to the engine, which must outlive the context.
    context.parseEffectList = [reading](CXmlDocument& document, XmlNode list, CWaveForm& wave) {
        return ParseEffectTrackList(&document, list, &reading, &wave.GetEffectChain());
    };
    context.parseEffectContent = [&kernel](CXmlDocument& document, XmlNode content) {
        return ParseEffectContent(&document, content, kernel.m_dsp->m_mapEffectCustomSetting);
    };
}

HRESULT ParseCacheFile(CXmlDocument& document, XmlNode src, const ProjectFileInfo& info,
                       std::map<int32_t, std::wstring>& targets) {
    // Cleared before any check, so the caller never sees targets of an earlier source, even on
    // failure.
    targets.clear();
    if (!src)
        return E_UNEXPECTED;
    const std::wstring folder(info.projectFolder, wcsnlen(info.projectFolder, MAX_PATH));
    HRESULT result = S_OK;
    // The first sibling with another name ends the loop; entries after it are not read.
    for (XmlNode child = src.FirstChild(); child && child.IsNamed("CacheFile"); child = child.NextSibling()) {
        std::wstring path;
        uint32_t channel = 0;
        {
            SelectedAttributes attributes(document, child);
            // OR keeps the failure bit of an HRESULT once it is set, so a later success cannot
            // hide it. Leaving by break still releases the attributes.
            result |= document.GetAttributeString("Path", path);
            if (FAILED(result))
                break;
            document.GetAttributeUInt("ChannelIndex", channel);
        }
        // Only a pack file of the project's own folder is written, and never through a link.
        if (!info.ExportPrj || !IsExportedPackName(path) || channel >= kMaxChannels)
            continue;
        // The pack folder and the file, which an older system may have parted with '\'.
        const std::wstring full = folder + WithForwardSlashes(path);
        // FolderOf keeps the final '/', which is dropped for the link test: with it, the system
        // would follow the link and look at its target. Neither folder nor file has to exist yet,
        // but what does exist must be of the right kind.
        const std::wstring packFolder = FolderOf(full);
        if (IsSymbolicLink(full) || (PathExists(full) && !IsRegularFile(full)) ||
            IsSymbolicLink(packFolder.substr(0, packFolder.size() - 1)) ||
            (PathExists(packFolder) && !IsFolder(packFolder)))
            continue;
        targets[static_cast<int32_t>(channel)] = full;
    }
    return result;
}

HRESULT ParseReconstructTempList(CBrevasco& kernel, CXmlDocument& document, XmlNode list, const ProjectFileInfo& info) {
    if (!list)
        return E_UNEXPECTED;
    struct Source {
        int64_t trimIn = 0;
        int64_t trimOut = 0;
        std::map<int32_t, std::wstring> targets;
    };
    // Keyed by the full path; std::wstring orders by code unit, letter case counting.
    std::map<std::wstring, Source> sources;
    // Names are appended directly, so the folder must end in '/', as ResolveFolder makes it when
    // it derives the folder from the project file.
    const std::wstring folder(info.projectFolder, wcsnlen(info.projectFolder, MAX_PATH));
    HRESULT result = S_OK;
    for (XmlNode child = list.FirstChild(); child && child.IsNamed("Src"); child = child.NextSibling()) {
        std::wstring path;
        Source source;
        {
            SelectedAttributes attributes(document, child);
            result |= document.GetAttributeString("Path", path);
            if (FAILED(result))
                break;
            // Without a range the whole source is decoded.
            document.GetAttributeInt64("trimIn", source.trimIn);
            document.GetAttributeInt64("trimOut", source.trimOut);
        }
        if (!info.ExportPrj || !IsExportedSourceName(path))
            continue;
        const std::wstring full = folder + path;
        if (!IsRegularFile(full) || IsSymbolicLink(full))
            continue;
        // Called after the block above has ended, because it selects the attributes of the
        // children on the same document.
        result |= ParseCacheFile(document, child, info, source.targets);
        if (FAILED(result))
            break;
        // A later entry for the same file replaces the earlier one whole, with its range and its
        // targets; the two are not merged.
        sources[full] = std::move(source);
    }
    // Decoding starts after the list has been read, and also when reading stopped on a failure:
    // the sources stored before it are still decoded. One without accepted targets is passed over.
    // The targets are moved out, so the map cannot serve a second pass.
    for (auto& [path, source] : sources)
        if (!source.targets.empty())
            result |= kernel.DumpClipRawData(path, source.trimIn, source.trimOut, std::move(source.targets));
    return result;
}

// Until the header has been accepted nothing in the engine changes, so a false result leaves the
// present mix intact. After that the result is true whatever the section readers return; losses
// show in the load status instead. The caller's record receives only the export flag and the
// version, not the resolved folder.
bool CBrevasco::OpenProject(ProjectFileInfo& info) {
    std::optional<ProjectFileInfo> record = ResolveFolder(info);
    if (!record)
        return false;
    CXmlDocument document;
    const std::optional<ProjectHeader> header = LoadProjectFile(document, *record);
    if (!header)
        return false;

    // The file is a project: from here on it replaces the mix, and what cannot be read is dropped.
    ClearTracks();
    ClearMixHistory();
    m_arrangement->m_ProjectBookmarks.clear();
    // The status and the plug-in paths are reset before reading because the readers add to them,
    // and both must describe this project alone.
    m_project->loadStatus = {};
    m_project->m_ProjectPluginPaths.clear();
    ClearEffectCustomSettings();

    // Set before the context is built, since the readers take the export flag and version from it.
    record->ExportPrj = header->exported;
    record->Version = header->version;
    info.ExportPrj = record->ExportPrj;
    info.Version = record->Version;

    // Declared before the context, which holds a pointer to it, and handed over after all sections
    // are read.
    CacheFileList projectFiles;
    WaveContentContext context(*this, *record);
    context.projectFiles = &projectFiles;
    SetEffectReaders(*this, context);
    const XmlNode root = header->root;
    ParseEditContent(context, document, CXmlDocument::SelectSingleNode(root, "EditContent"));
    ParseMixContent(context, document, CXmlDocument::SelectSingleNode(root, "MixContent"));
    // This section and the next are read only when present, whereas the two readers above are
    // called even with an empty node.
    if (const XmlNode burn = CXmlDocument::SelectSingleNode(root, "BurnContent"))
        ParseBurnContent(context, document, burn);
    if (const XmlNode misc = CXmlDocument::SelectSingleNode(root, "MiscContent"))
        ParseMiscContent(context, document, misc);

    ProjectLoadStatus& status = m_project->loadStatus;
    // Tested after all sections, since the effect readers fill the set as they meet plug-ins from
    // outside.
    if (!m_project->m_ProjectPluginPaths.empty())
        status.bOutsidePlugin = 1;
    // Comes after reading, so the mix as loaded is what counts as saved.
    MarkMixHistorySaved();
    // A project that lost media must not make the database forget the files that it still names.
    KeepProjectCacheFiles(projectFiles.Records(), ProjectPath(info), status.bMissingMedia != 0);
    return true;
}

// Loads the file by itself and leaves tracks, history and load status alone. True means that the
// project's header could be read, not that anything was decoded: a project that is not exported, a
// missing list and a failed decode also give true.
bool CBrevasco::LoadReconstructTempList(ProjectFileInfo& info) {
    std::optional<ProjectFileInfo> record = ResolveFolder(info);
    if (!record)
        return false;
    CXmlDocument document;
    const std::optional<ProjectHeader> header = LoadProjectFile(document, *record);
    if (!header)
        return false;
    record->ExportPrj = header->exported;
    record->Version = header->version;
    info.ExportPrj = record->ExportPrj;
    info.Version = record->Version;
    if (record->ExportPrj)
        ParseReconstructTempList(*this, document, CXmlDocument::SelectSingleNode(header->root, "ReconstructTempList"),
                                 *record);
    return true;
}

}  // namespace brevasco
