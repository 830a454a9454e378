/// The bookkeeping of one project export: where each source file goes, the copies, the pack files that stand for
/// cache files, what the export created, and its progress.
#pragma once

#include <brevasco/Result.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace brevasco {

/// Called while bytes are copied, with kind 0, null and the context given with it.
using ExportProgressCallback = bool (*)(uint32_t kind, void* unused, void* context);

/// Used on the exporting thread, except `SetCancel`, which any thread may call. Paths are compared exactly.
class CExportFileCollector {
public:
    enum PackedSamplesMode : uint32_t { kSetPacked = 0, kAddPacked = 1, kSubtractPacked = 2 };

    /// Forgets the last export; the callback stays.
    void Reset();

    /// Both folders are kept with a final '/'. Without a destination folder, targets are named but never looked for.
    void SetDestFolder(std::wstring_view folder);
    void SetPackFolder(std::wstring_view folder);
    std::wstring GetPackFolder() const { return m_packFolder; }
    std::wstring GetDestFolder() const { return m_destFolder; }

    void SetTotalSamples(int64_t samples) { m_totalSamples = samples; }
    /// Sets, adds or subtracts by `mode`; another mode changes nothing.
    void SetPackedSamples(int64_t samples, uint32_t mode);

    /// Registers a regular file for copying into the destination folder and names its target there: the file's own
    /// name, unless another source has it already or a different file lies there, and then the name with "_0",
    /// "_1" and so on before the extension. A file found at the target is taken as the copy only when it is the
    /// source itself or holds the same bytes. False, with nothing changed, for a missing or registered source.
    bool AddSourceFile(std::wstring_view source);
    /// False, with an empty target, when the source is not registered.
    bool GetSourceTarget(std::wstring_view source, std::wstring& target) const;
    std::map<std::wstring, std::wstring> GetSourceMap() const { return m_sourceMap; }
    /// The targets in the order of their sources' paths.
    std::vector<std::wstring> GetSourceFileList() const;
    /// The sizes of all registered sources, copied or not.
    uint64_t GetSourceBytes() const { return m_sourceBytes; }

    /// Copies the source to a target that must not exist yet, calling the progress callback per block. Counts the
    /// copy once it is complete and closed, and records it for `DeleteCreatedFiles`. `E_ABORT` on a cancel; on any
    /// failure the part written is deleted again.
    HRESULT CopySourceFile(std::wstring_view source, std::wstring_view target);

    /// Records a file that the export made, for `DeleteCreatedFiles`. False if no file is there.
    bool AddCreatedFile(std::wstring_view path);
    std::set<std::wstring> GetCreatedFiles() const { return m_createdFiles; }

    /// A free name in the pack folder for the pack file of a cache file: its own file name, or its base name with
    /// "_1", "_2" and so on before the extension, at which neither it nor its peak file's name is taken. Names on
    /// disk and names handed out to other cache files are taken. False, with an empty name, without a pack folder
    /// or a file name.
    bool MakePackFileName(std::wstring_view cachePath, std::wstring& packPath) const;
    /// Records the pack file that stands for a cache file (or a peak file for a peak file). False if no file is at
    /// the cache path.
    bool SetPackTarget(std::wstring_view cachePath, std::wstring_view packPath);
    bool GetPackTarget(std::wstring_view cachePath, std::wstring& packPath) const;

    /// Deletes the copies and the created files, then the pack folder if it is empty.
    void DeleteCreatedFiles();

    /// Half the packed share of the samples plus half the copied share of the bytes, each 1 when there is nothing
    /// to do. Stored for `GetProgress`.
    double UpdateProgress();
    double GetProgress() const { return m_progress; }

    void SetProgressCallback(ExportProgressCallback callback, void* context);
    void SetCancel(bool cancel) { m_cancel = cancel; }
    void SetFinished(bool finished) { m_finished = finished; }
    bool IsFinished() const { return m_finished; }

private:
    /// True if the name is on disk or handed out to a source.
    bool IsTargetTaken(const std::wstring& target) const;

    bool m_finished = false;
    std::atomic<bool> m_cancel = false;
    double m_progress = 0.0;
    int64_t m_totalSamples = 0;
    int64_t m_packedSamples = 0;
    uint64_t m_bytesToCopy = 0;
    uint64_t m_bytesCopied = 0;      // of finished copies
    uint64_t m_bytesInProgress = 0;  // of the copy under way
    uint64_t m_sourceBytes = 0;
    std::wstring m_destFolder;
    std::wstring m_packFolder;
    std::set<std::wstring> m_createdFiles;
    std::set<std::wstring> m_copiedFiles;
    std::map<std::wstring, std::wstring> m_sourceMap;  // source to target
    std::set<std::wstring> m_targets;                  // the values of m_sourceMap
    std::map<std::wstring, std::wstring> m_packMap;    // cache file to pack file
    std::set<std::wstring> m_packFiles;                // the values of m_packMap
    ExportProgressCallback m_callback = nullptr;
    void* m_callbackContext = nullptr;
};

}  // namespace brevasco
