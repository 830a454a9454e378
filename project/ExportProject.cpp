// Exporting a project with its media: copies of the sources, pack files that hold only the cache samples the
// project uses, and the project file saved in its exported form.
#include <brevasco/Notifications.h>

#include <algorithm>
#include <cwchar>
#include <map>
#include <set>
#include <vector>

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/PeakFile.h"
#include "core/storage/TempFileMapHandler.h"
#include "core/storage/VirtualWavList.h"
#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "editing/wave/WaveEditorState.h"
#include "effects/run/FullDiskStop.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "project/ExportFileCollector.h"
#include "project/ProjectState.h"

namespace brevasco {

namespace {

/// Samples moved per step of a pack file, through one buffer.
constexpr int64_t kPackBlockSamples = 50'000;
/// Free space asked beyond each block: one part in 250.
constexpr float kFreeSpaceMargin = 1.0f + 1.0f / 250.0f;

/// Whether a missing clip ends the collection (an export) or is passed over (an estimate).
enum class MissingClip { Fails, Skipped };

int Percent(double progress) {
    return static_cast<int>(progress * 100.0);
}

/// The used ranges of every file-backed segment of the waveform, and the source of each cache file that is used
/// whole and can be decoded again to the same samples.
HRESULT CollectTrackTempRanges(CTempFileMapHandler* map, const CWaveForm* wave) {
    if (!map || !wave)
        return E_POINTER;
    HRESULT result = S_OK;
    const size_t channels = std::min<size_t>(static_cast<size_t>(std::max(wave->GetChannelCount(), 0)), 8);
    std::vector<SegmentInfo> segments;
    for (size_t channel = 0; channel < channels; ++channel) {
        if (!wave->GetChannelList(channel).GetSegmentInfos(segments))
            continue;
        for (const SegmentInfo& segment : segments) {
            if (!segment.fileBacked || segment.cachePath.empty() || segment.length <= 0)
                continue;
            int64_t end = 0;
            if (segment.offset < 0 || __builtin_add_overflow(segment.offset, segment.length, &end)) {
                result |= E_FAIL;
                continue;
            }
            result |= map->AddIndexRange(segment.cachePath, segment.offset, end - 1);
            if (!segment.hasReferSrc || map->CalcSpecDataDuration(segment.cachePath) != segment.cacheFileSamples)
                continue;
            // Decoding again gives these samples only when the decoded part of the source is known, which a cache
            // file attached by a project reader does not record, and the source has not changed since.
            const TempSrcData& source = segment.source;
            const auto cache = GetFileStatus(segment.cachePath);
            const auto media = GetFileStatus(source.referSrc);
            if (source.rangeStart < 0 || source.rangeEnd < source.rangeStart || !cache || !media ||
                cache->modified < media->modified)
                continue;
            map->AddTemp2SrcData(segment.cachePath, source);
        }
    }
    return result;
}

/// The samples of the cache files that would be decoded again instead of packed.
int64_t ReconstructedSamples(const CTempFileMapHandler& map) {
    int64_t samples = 0;
    for (auto entry = map.GetTemp2SrcBegin(); entry != map.GetTemp2SrcEnd(); ++entry)
        samples = SaturatingAdd(samples, map.CalcSpecDataDuration(entry->first));
    return samples;
}

/// The bytes of the pack files, the samples that are not decoded again.
uint64_t PackBytes(const CTempFileMapHandler& map) {
    const int64_t packed = std::max<int64_t>(SaturatingAdd(map.GetTotalIndexCount(), -ReconstructedSamples(map)), 0);
    return SaturatingMultiply<uint64_t>(static_cast<uint64_t>(packed), sizeof(float));
}

/// Leaves cache files for decoding again only when every used one can be, from sources that are exported, and no
/// two of them would come from one decode of a source: the project file keeps one cache file per channel and one
/// range per source.
void PrepareTempFilesForPack(CTempFileMapHandler& map, const CExportFileCollector& collector) {
    if (map.GetTemp2SrcCount() != map.GetIndexMapCount()) {
        map.ClearTemp2SrcData();
        return;
    }
    std::map<std::wstring, std::pair<int64_t, int64_t>> ranges;
    std::set<std::pair<std::wstring, int32_t>> channels;
    std::wstring target;
    for (auto entry = map.GetTemp2SrcBegin(); entry != map.GetTemp2SrcEnd(); ++entry) {
        const TempSrcData& source = entry->second;
        const std::pair range{source.rangeStart, source.rangeEnd};
        const auto [known, added] = ranges.emplace(source.referSrc, range);
        if (!collector.GetSourceTarget(source.referSrc, target) || (!added && known->second != range) ||
            !channels.emplace(source.referSrc, source.channelIndex).second) {
            map.ClearTemp2SrcData();
            return;
        }
    }
}

}  // namespace

// ---- Collection ----

namespace {

HRESULT CollectExportFiles(CBrevasco& kernel, CTempFileMapHandler& map, CExportFileCollector& collector,
                           MissingClip missingClip) {
    HRESULT result = S_OK;
    for (const WaveFormRef& wave : kernel.m_waves->m_OpenWaveForms) {
        if (!wave)
            continue;
        result |= CollectTrackTempRanges(&map, wave.get());
        collector.AddSourceFile(wave->GetFilePath());
    }
    for (const auto& [id, track] : kernel.m_tracks->m_TrackMap) {
        if (!track || track->IsHide())
            continue;
        for (CWaveFormObj* clip : track->Clips()) {
            CWaveForm* source = clip ? clip->GetWaveForm() : nullptr;
            if (!source) {
                if (missingClip == MissingClip::Fails)
                    return E_FAIL;
                continue;
            }
            result |= CollectTrackTempRanges(&map, source);
        }
    }
    if (const CWaveForm* video = kernel.m_arrangement->m_pVideoTrack.get())
        collector.AddSourceFile(video->GetFilePath());
    if (const BurnListInfo* burn = kernel.m_project->m_pBurnList.get()) {
        for (const WaveFormRef& wave : burn->files)
            if (wave)
                result |= CollectTrackTempRanges(&map, wave.get());
    }
    collector.SetTotalSamples(map.GetTotalIndexCount());
    return result;
}

}  // namespace

HRESULT CBrevasco::EvaluateProjectInfo(ExportProjectInfo& info) try {
    CTempFileMapHandler map;
    CExportFileCollector collector;
    const HRESULT result = CollectExportFiles(*this, map, collector, MissingClip::Skipped);
    // The estimate follows the export: cache files are left out all or none.
    if (info.IncludeTempFiles)
        PrepareTempFilesForPack(map, collector);
    else
        map.ClearTemp2SrcData();
    info.ullPackBytes = PackBytes(map);
    info.ullSourceFileCount = collector.GetSourceMap().size();
    info.ullTotalBytes = SaturatingAdd<uint64_t>(collector.GetSourceBytes(), info.ullPackBytes);
    return result;
} catch (...) {
    return AfterException(E_OUTOFMEMORY);
}

bool CBrevasco::GetExportProjectInfo(ExportProjectInfo* info) try {
    if (!info)
        return false;
    const CTempFileMapHandler& map = m_project->m_TempFileMap;
    const CExportFileCollector& collector = m_project->m_ExportCollector;
    info->ullPackBytes = PackBytes(map);
    info->ullSourceFileCount = collector.GetSourceMap().size();
    info->ullTotalBytes = SaturatingAdd<uint64_t>(collector.GetSourceBytes(), info->ullPackBytes);
    info->vecSourceFiles = collector.GetSourceFileList();
    const std::set<std::wstring> created = collector.GetCreatedFiles();
    info->vecCreatedFiles.assign(created.begin(), created.end());
    return true;
} catch (...) {
    return AfterException(false);
}

// ---- The export ----

namespace {

bool ExportProgressNotify(uint32_t kind, void* unused, void* context);

/// The state of one export, and its way out.
class ProjectExport {
public:
    ProjectExport(CBrevasco& kernel, ProjectFileInfo& info)
        : m_kernel(kernel),
          m_info(info),
          m_map(kernel.m_project->m_TempFileMap),
          m_collector(kernel.m_project->m_ExportCollector),
          m_destFolder(
              WithFinalSeparator(std::wstring_view(info.projectFolder, wcsnlen(info.projectFolder, MAX_PATH)))) {}
    ProjectExport(const ProjectExport&) = delete;
    ProjectExport& operator=(const ProjectExport&) = delete;

    bool Run();

private:
    /// A full disk stops the export as a cancel does; the stop is lifted again when the export ends.
    void StopForFullDisk() { m_fullDiskStop.Stop(); }
    bool Cancelled();
    /// Stops the export: the error goes to the host, what it made is removed.
    bool Fail(HRESULT hr);
    HRESULT CopySources();
    HRESULT GeneratePackFiles();
    HRESULT GeneratePackFile(const std::wstring& cachePath, const CTempFileMapHandler::UsedRanges& used);
    void NotifyProgressChange();

    CBrevasco& m_kernel;
    ProjectFileInfo& m_info;
    CTempFileMapHandler& m_map;
    CExportFileCollector& m_collector;
    const std::wstring m_destFolder;
    FullDiskStop m_fullDiskStop{m_kernel.m_host->m_bCancel};
};

/// The collector's progress callback while it copies: passes a changed percent on to the host, and the host's
/// cancel on to the copy.
bool ExportProgressNotify(uint32_t kind, void*, void* context) {
    auto* kernel = static_cast<CBrevasco*>(context);
    if (!kernel || kind != 0)
        return false;
    CExportFileCollector& collector = kernel->m_project->m_ExportCollector;
    if (kernel->m_host->m_bCancel)
        collector.SetCancel(true);
    const int before = Percent(collector.GetProgress());
    const int after = Percent(collector.UpdateProgress());
    if (before != after)
        kernel->NotifyHost(BV_NOTIFY_EXPORT_PROGRESS, after);
    return true;
}

void ProjectExport::NotifyProgressChange() {
    const int before = Percent(m_collector.GetProgress());
    const int after = Percent(m_collector.UpdateProgress());
    if (before != after)
        m_kernel.NotifyHost(BV_NOTIFY_EXPORT_PROGRESS, after);
}

bool ProjectExport::Cancelled() {
    if (!m_kernel.m_host->m_bCancel)
        return false;
    // Whether or not the pack folder exists yet: copies may have been made before it.
    m_collector.DeleteCreatedFiles();
    DebugLogW(L"CBrevasco::CancelExportProject [CancelExportProject] Cancel export project and delete all temp files");
    return true;
}

bool ProjectExport::Fail(HRESULT hr) {
    m_kernel.NotifyHost(BV_NOTIFY_EXPORT_ERROR, hr);
    m_collector.DeleteCreatedFiles();
    return false;
}

HRESULT ProjectExport::CopySources() {
    for (const auto& [source, target] : m_collector.GetSourceMap()) {
        if (PathExists(target))
            continue;  // the source itself, or the same bytes (see AddSourceFile)
        if (!HasEnoughDiskSpace(GetFileSize64(source), m_destFolder)) {
            DebugLogW(L"CBrevasco::BVProcessExportProject [BVProcessExportProject] Disk is full when copy src file)!!");
            StopForFullDisk();
            return E_OUTOFMEMORY;
        }
        if (const HRESULT hr = m_collector.CopySourceFile(source, target); FAILED(hr)) {
            DebugLogW(L"CBrevasco::BVProcessExportProject [BVProcessExportProject] [ERROR] Copy %s failed, hr=0x%x",
                      source, hr);
            return hr;
        }
        if (m_kernel.m_host->m_bCancel)
            return E_ABORT;
    }
    return S_OK;
}

HRESULT ProjectExport::GeneratePackFiles() {
    std::wstring packFolder;
    // A free name, made here, so that removing it again removes nothing of anybody else's.
    if (!MakeDatedTempFolderName(m_destFolder, packFolder) || MakeFolder(packFolder) != S_OK)
        return E_FAIL;
    m_collector.SetPackFolder(packFolder);
    for (auto entry = m_map.GetIndexMapBegin(); entry != m_map.GetIndexMapEnd(); ++entry) {
        if (m_kernel.m_host->m_bCancel)
            return E_ABORT;
        if (const HRESULT hr = GeneratePackFile(entry->first, entry->second); FAILED(hr))
            return hr;
    }
    return S_OK;
}

HRESULT ProjectExport::GeneratePackFile(const std::wstring& cachePath, const CTempFileMapHandler::UsedRanges& used) {
    std::wstring packPath;
    if (!m_collector.MakePackFileName(cachePath, packPath))
        return E_FAIL;
    CTempFileMapHandler::Temp2SrcMap::const_iterator source;
    if (m_map.FindTemp2SrcData(cachePath, source)) {
        DebugLogW(
            L"CBrevasco::GeneratePackFile [GeneratePackFile] Temp file %s dose not need to generate. It will "
            L"generate when importing.",
            packPath);
        m_collector.SetPackTarget(cachePath, packPath);
        m_collector.SetPackTarget(GetPeakFileName(cachePath), GetPeakFileName(packPath));
        return S_OK;
    }

    // Made anew beside nothing that was there: the writer removes both files unless they are complete.
    CacheFileWriter pack(packPath, CacheFileWriter::Existing::Refuse);
    if (const HRESULT hr = pack.GetStatus(); FAILED(hr)) {
        // The writer holds a pack file that it made until it lets go of both.
        if (IsRegularFile(packPath)) {
            DebugLogW(L"CBrevasco::GeneratePackFile [GeneratePackFile] [ERROR] Create peak file failed!!!");
            return E_FAIL;
        }
        DebugLogW(
            L"CBrevasco::GeneratePackFile [GeneratePackFile] [ERROR] GeneratePackFile() Create file failed!!! "
            L"hr=0x%x",
            hr);
        return hr;
    }
    m_collector.AddCreatedFile(packPath);
    m_collector.AddCreatedFile(GetPeakFileName(packPath));
    m_collector.SetPackTarget(cachePath, packPath);
    m_collector.SetPackTarget(GetPeakFileName(cachePath), GetPeakFileName(packPath));

    File cache;
    if (const HRESULT hr = cache.Open(cachePath, File::Mode::Read); FAILED(hr))
        return hr;
    std::vector<float> buffer(kPackBlockSamples);
    for (const auto& [first, last] : used.ranges) {
        for (int64_t start = first; start <= last;) {
            const int64_t end = std::min(start + kPackBlockSamples - 1, last);
            const int64_t count = end - start + 1;
            if (m_kernel.m_host->m_bCancel)
                return E_ABORT;
            // What lies beyond the end of the cache file reads as silence, as it plays.
            std::fill(buffer.begin(), buffer.end(), 0.0f);
            const int64_t got = cache.ReadAt(start * static_cast<int64_t>(sizeof(float)), buffer.data(),
                                             static_cast<size_t>(count) * sizeof(float));
            if (got < 0)
                return E_FAIL;
            const auto needed = static_cast<uint64_t>(kFreeSpaceMargin * static_cast<float>(count * 4));
            if (!HasEnoughDiskSpace(needed, m_destFolder)) {
                DebugLogW(L"CBrevasco::GeneratePackFile [GeneratePackFile] Disk is full when generate temp file)!!");
                StopForFullDisk();
                return E_OUTOFMEMORY;
            }
            if (const HRESULT hr = pack.Write(buffer.data(), count); FAILED(hr)) {
                DebugLogW(L"CBrevasco::GeneratePackFile [GeneratePackFile] [ERROR] The written file is invalid!!!");
                return hr;
            }
            m_collector.SetPackedSamples(count, CExportFileCollector::kAddPacked);
            NotifyProgressChange();
            start = end + 1;
        }
    }
    if (HRESULT hr = pack.Flush(); FAILED(hr) || FAILED(hr = pack.Close())) {
        DebugLogW(L"CBrevasco::GeneratePackFile [GeneratePackFile] [ERROR] The written file is invalid!!!");
        return hr;
    }
    pack.Commit();
    return S_OK;
}

bool ProjectExport::Run() {
    m_map.ClearAll();
    m_collector.Reset();
    m_collector.SetCancel(m_kernel.m_host->m_bCancel);
    m_collector.SetDestFolder(m_destFolder);
    m_collector.SetProgressCallback(&ExportProgressNotify, &m_kernel);
    if (m_destFolder.empty() || !IsFolder(m_destFolder))
        return Fail(E_INVALIDARG);

    if (const HRESULT hr = CollectExportFiles(m_kernel, m_map, m_collector, MissingClip::Fails); FAILED(hr))
        return Fail(hr);
    if (Cancelled())
        return false;

    if (const HRESULT hr = CopySources(); FAILED(hr)) {
        if (hr == E_ABORT && Cancelled())
            return false;
        return Fail(hr);
    }
    if (m_info.IncludeTempFiles)
        PrepareTempFilesForPack(m_map, m_collector);
    else
        m_map.ClearTemp2SrcData();

    if (const HRESULT hr = GeneratePackFiles(); FAILED(hr)) {
        if (hr == E_ABORT && Cancelled())
            return false;
        return Fail(hr);
    }
    if (Cancelled())
        return false;

    // The exported form, whatever a later save of the record decides.
    if (!m_kernel.SaveProject(m_info))
        return Fail(E_FAIL);
    m_collector.SetFinished(true);
    // Cache files left for decoding again are as good as packed.
    m_collector.SetPackedSamples(m_map.GetTotalIndexCount(), CExportFileCollector::kSetPacked);
    m_collector.UpdateProgress();
    m_kernel.NotifyHost(BV_NOTIFY_EXPORT_PROGRESS, 100);
    return true;
}

}  // namespace

bool CBrevasco::BVProcessExportProject(ProjectFileInfo& info) try {
    return ProjectExport(*this, info).Run();
} catch (...) {
    m_project->m_ExportCollector.DeleteCreatedFiles();
    return AfterException(false);
}

void CBrevasco::SetProjectExportCancel(bool cancel) {
    m_project->m_ExportCollector.SetCancel(cancel);
}

}  // namespace brevasco
