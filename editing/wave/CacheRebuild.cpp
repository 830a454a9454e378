// Decoding a media file again into cache files whose names a project gives, without making a waveform.
#include <array>

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/storage/PeakFile.h"
#include "kernel/Brevasco.h"
#include "kernel/media/SingleFileTranscoderWrapper.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace brevasco {

namespace {

void RemoveWithPeakFile(const std::wstring& path) {
    RemoveFile(path);
    RemoveFile(GetPeakFileName(path));
}

}  // namespace

HRESULT CBrevasco::DumpClipRawData(const std::wstring& source, int64_t trimIn, int64_t trimOut,
                                   std::map<int32_t, std::wstring> targets) {
    CSingleFileTranscoderWrapper* transcoder = Transcoder();
    if (!transcoder) {
        DebugLogW(L"[ProcessCommand] [ERROR] DumpClipRawData() SFT is NULL!!!");
        return E_UNEXPECTED;
    }
    DebugLogW(L"[ProcessCommand] DumpClipRawData() LoadClip() file = %s", source);
    if (const HRESULT hr = transcoder->LoadClip(source); FAILED(hr)) {
        DebugLogW(L"[ProcessCommand] [ERROR] DumpClipRawData() LoadClip() failed (%s)!!!", source);
        return hr;
    }
    const std::wstring tempFolder = TempFolder();
    if (const HRESULT hr = transcoder->CheckDiskFull(trimIn, trimOut, tempFolder); FAILED(hr)) {
        DebugLogW(L"[ProcessCommand] [ERROR] DumpClipRawData(), CheckDiskFull = hr 0x%08x", hr);
        return hr;
    }

    DebugLogW(L"[ProcessCommand] DumpClipRawData() SetDumpInfo()");
    std::array<std::wstring, kMaxChannels> slots;
    std::array<bool, kMaxChannels> asked = {};
    for (const auto& [index, path] : targets) {
        const std::wstring folder = FolderOf(path);
        if (!folder.empty() && !IsFolder(folder))
            MakeFolder(folder);
        if (index < 0 || index >= kMaxChannels)
            continue;
        slots[static_cast<size_t>(index)] = path;
        asked[static_cast<size_t>(index)] = true;
    }
    HRESULT hr = S_OK;
    for (int32_t i = 0; i < kMaxChannels && SUCCEEDED(hr); ++i) {
        const auto slot = static_cast<size_t>(i);
        // Every channel of the source goes somewhere; those that nobody asked for into temporary files.
        if (!asked[slot] && !MakeUniqueTempTextFileName(tempFolder, slots[slot], false, 1 << i))
            hr = E_FAIL;
    }
    // An open waveform may have a target mapped: its file is replaced, never cut down in place.
    for (int32_t i = 0; i < kMaxChannels && SUCCEEDED(hr); ++i)
        if (asked[static_cast<size_t>(i)])
            RemoveWithPeakFile(slots[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < kMaxChannels && SUCCEEDED(hr); ++i)
        hr = transcoder->SetDumpInfo(slots[static_cast<size_t>(i)], 1u << i);
    if (SUCCEEDED(hr)) {
        DebugLogW(L"[ProcessCommand] DumpClipRawData() DumpWave()");
        hr = transcoder->DumpWave(trimIn, trimOut);
    }
    if (FAILED(hr))
        transcoder->FreeDumpFilters();

    for (int32_t i = 0; i < kMaxChannels; ++i) {
        const std::wstring& path = slots[static_cast<size_t>(i)];
        if (path.empty())
            continue;
        if (FAILED(hr)) {
            RemoveWithPeakFile(path);
            continue;
        }
        DeleteFileIfEmpty(path);
        DeleteFileIfEmpty(GetPeakFileName(path));
        // The engine made these; listed, they go at shut-down like any other unused cache file.
        if (!asked[static_cast<size_t>(i)] && IsRegularFile(path))
            AddCacheFile(path);
    }
    if (FAILED(hr))
        DebugLogW(L"[ProcessCommand] [WARNING] DumpClipRawData() DumpWave() failed!!!");
    return hr;
}

}  // namespace brevasco
