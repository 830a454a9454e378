// Saving a project: the root, its sections in their order, the export's list of cache files to decode again, and
// the engine state that follows a save.
#include <cwchar>
#include <map>

#include "core/database/CacheDatabase.h"
#include "editing/mix/TrackState.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/cache/CacheFileList.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"
#include "platform/Paths.h"
#include "project/EffectListContent.h"
#include "project/MixContent.h"
#include "project/ProjectDocument.h"
#include "project/ProjectState.h"

namespace brevasco {

namespace {

/// Every waveform whose segments a save writes: the open ones, the disc's and those of the clips on the tracks
/// that are saved.
template <class Visit>
void ForEachSavedWaveForm(CBrevasco& kernel, Visit visit) {
    // Null entries are skipped in both lists. A waveform held by a list and by a clip, or by two
    // clips, is visited once for each, so the visitor must bear repeats.
    for (const WaveFormRef& wave : kernel.m_waves->m_OpenWaveForms)
        if (wave)
            visit(*wave);
    if (const BurnListInfo* burn = kernel.m_project->m_pBurnList.get())
        for (const WaveFormRef& wave : burn->files)
            if (wave)
                visit(*wave);
    for (const std::shared_ptr<CWaveTrack>& track : kernel.m_tracks->m_TrackOrder) {
        if (!track || track->IsHide())
            continue;
        for (CWaveFormObj* clip : track->Clips())
            if (clip && clip->GetWaveForm())
                visit(*clip->GetWaveForm());
    }
}

/// True when the last export finished into this folder and packed every file-backed segment, so that the exported
/// form names only samples that are there.
bool IsLastExportOf(CBrevasco& kernel, const ProjectFileInfo& info) {
    const CExportFileCollector& collector = kernel.m_project->m_ExportCollector;
    const CTempFileMapHandler& used = kernel.m_project->m_TempFileMap;
    // The length is bounded by MAX_PATH, so a buffer filled to its end without a terminator is not
    // read past.
    const std::wstring folder(info.projectFolder, wcsnlen(info.projectFolder, MAX_PATH));
    // The folder compare is exact, letter case included, and the collector's folder matches just
    // when it ends with a separator. An unfinished export or an empty folder counts as no export.
    if (!collector.IsFinished() || folder.empty() || collector.GetDestFolder() != WithFinalSeparator(folder))
        return false;
    bool covered = true;
    ForEachSavedWaveForm(kernel, [&](const CWaveForm& wave) {
        // The flag stands in the loop condition because the break below leaves just the segment
        // loop. Once it is false, the remaining channels and the waveforms still to be visited are
        // passed over.
        for (int32_t channel = 0; channel < wave.GetChannelCount() && covered; ++channel) {
            for (const CVirtualWavData& segment : wave.GetChannelList(static_cast<size_t>(channel)).GetSegments()) {
                if (segment.IsSilence() || segment.GetLength() <= 0)
                    continue;
                std::wstring pack;
                int64_t first = segment.GetOffset();
                // Both ends are inclusive: offset 100 and length 50 give 100 to 149. An empty
                // segment would give a last before its first, which is why such segments are
                // skipped above.
                int64_t last = first + segment.GetLength() - 1;
                // WriteWaveList makes the same two lookups when it names a segment. Here the pack
                // path and the changed range are thrown away and just the success of both counts.
                if (!collector.GetPackTarget(segment.GetCachePath(), pack) ||
                    FAILED(used.CalcNewIndexMap(segment.GetCachePath(), first, last))) {
                    covered = false;
                    break;
                }
            }
        }
    });
    return covered;
}

}  // namespace

// WriteFile and WriteMiscContent report E_NOTIMPL while these hooks are unset, which fails the
// save, so this must run before any section is written. The second hook keeps a reference to the
// kernel, which must outlive the context.
void SetEffectWriters(CBrevasco& kernel, WaveContentContext& context) {
    context.writeEffectList = [](CXmlDocument& document, XmlNode parent, CWaveForm& wave) {
        return WriteEffectList(&document, parent, &wave.GetEffectChain());
    };
    context.writeEffectContent = [&kernel](CXmlDocument& document, XmlNode misc) {
        return WriteEffectContent(&document, misc, kernel.m_dsp->m_mapEffectCustomSetting);
    };
}

// Turns the map from cache file to source around: the result has one Src for each copied source,
// with the pack files of its channels below it. It needs an export's collector and map.
HRESULT WriteReconstructTempList(WaveContentContext& context, CXmlDocument& document, XmlNode root) {
    if (!root || !context.collector || !context.tempMap)
        return E_UNEXPECTED;
    struct Group {
        int64_t trimIn = 0;
        int64_t trimOut = 0;
        std::map<int32_t, std::wstring> packs;  // channel to pack file
    };
    // Keyed by the copy's path; std::wstring orders by code unit, letter case counting.
    std::map<std::wstring, Group> groups;
    const CTempFileMapHandler& map = *context.tempMap;
    for (auto entry = map.GetTemp2SrcBegin(); entry != map.GetTemp2SrcEnd(); ++entry) {
        std::wstring pack;
        std::wstring copy;
        // An entry needs both a pack file and a copied source. A cache file that lacks either
        // cannot be listed and is passed over without an error.
        if (!context.collector->GetPackTarget(entry->first, pack) ||
            !context.collector->GetSourceTarget(entry->second.referSrc, copy))
            continue;
        // The first entry of a copy sets the trim range, later ones just add their channel. Two
        // cache files for channels 0 and 1 of one source thus become one Src with two CacheFile
        // children.
        const auto [group, isNew] = groups.try_emplace(copy);
        if (isNew) {
            group->second.trimIn = entry->second.rangeStart;
            group->second.trimOut = entry->second.rangeEnd;
        }
        group->second.packs[entry->second.channelIndex] = pack;
    }

    XmlNode list = document.CreateElement("ReconstructTempList");
    if (!list)
        return E_UNEXPECTED;
    std::wstring packFolder = context.collector->GetPackFolder();
    // Final separators go first, so that FileNameOf sees the folder's own name: a folder ending in
    // "Pack\" gives "Pack", and a pack file is then listed as "Pack/name".
    while (!packFolder.empty() && IsSeparator(packFolder.back()))
        packFolder.pop_back();
    const std::wstring packFolderName = FileNameOf(packFolder);
    HRESULT result = S_OK;
    for (const auto& [copy, group] : groups) {
        XmlNode src = document.CreateElement("Src");
        if (!src)
            return E_UNEXPECTED;
        for (const auto& [channel, pack] : group.packs) {
            XmlNode cache = document.CreateElement("CacheFile");
            if (!cache)
                return E_UNEXPECTED;
            result |= cache.SetAttribute("Path", packFolderName + L"/" + FileNameOf(pack));
            result |= cache.SetAttribute("ChannelIndex", channel);
            result |= src.AppendChild(cache);
        }
        result |= src.SetAttribute("Path", FileNameOf(copy));
        result |= src.SetAttribute("trimIn", group.trimIn);
        result |= src.SetAttribute("trimOut", group.trimOut);
        result |= list.AppendChild(src);
    }
    result |= root.AppendChild(list);
    return result;
}

bool CBrevasco::BVProcessSaveProject(ProjectFileInfo& info) {
    // An exported form that cannot be backed by the last export is not an error: the project is
    // saved in the plain form. The flag is cleared in the caller's own structure, so the caller
    // can see which form was written.
    if (info.ExportPrj && !IsLastExportOf(*this, info))
        info.ExportPrj = false;
    return SaveProject(info);
}

bool CBrevasco::SaveProject(ProjectFileInfo& info) {
    const std::wstring path(info.projectFile, wcsnlen(info.projectFile, MAX_PATH));
    if (path.empty())
        return false;
    CXmlDocument document;
    CacheFileList projectFiles;
    WaveContentContext context(*this, info);
    // The writers record in this local list each non-empty cache file that the project names. It
    // has to live until KeepProjectCacheFiles has taken its records below.
    context.projectFiles = &projectFiles;
    context.collector = &m_project->m_ExportCollector;
    context.tempMap = &m_project->m_TempFileMap;
    SetEffectWriters(*this, context);

    XmlNode root = document.CreateElement("Project");
    if (!root)
        return false;
    // Results are gathered by OR. A failure has the top bit set, so it survives later successes,
    // but codes can blend; just FAILED is tested at the end.
    HRESULT result = S_OK;
    result |= root.SetAttribute("Application", kProjectApplication);
    result |= root.SetAttribute("Version", kProjectVersion);
    result |= root.SetAttribute("ExportPrj", info.ExportPrj ? L"true" : L"false");
    result |= document.AppendToDocument(root);
    if (info.ExportPrj)
        result |= WriteReconstructTempList(context, document, root);
    result |= WriteEditContent(context, document, root);
    result |= WriteMixContent(context, document, root);
    result |= WriteBurnContent(context, document, root);
    result |= WriteMiscContent(context, document, root);
    // A file that lacks a part is not the project; the old one stays.
    if (FAILED(result) || FAILED(document.Save(path)))
        return false;
    // Both steps follow a successful write, so a failed save leaves the mix history's saved mark
    // and the kept cache files as they were.
    MarkMixHistorySaved();
    KeepProjectCacheFiles(projectFiles.Records(), path, false, true);
    return true;
}

}  // namespace brevasco
