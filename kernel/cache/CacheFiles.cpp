// Which cache files the engine made, and which of them outlive it.
#include <array>
#include <cstring>
#include <limits>

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/PeakFile.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/cache/CacheState.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace brevasco {

namespace {

constexpr std::wstring_view kCachePrefix = L"~RQ";
constexpr std::wstring_view kPeakExtension = L".pk";

/// Only such files may be deleted: the engine made them in a folder of its own.
bool IsOwnCacheFile(const std::wstring& path, const std::unordered_set<std::wstring>& folders) {
    // Both tests must hold: "~RQ1.tmp" in a folder that was once the temporary one passes, while
    // the same name in any other folder does not.
    return FileNameOf(path).starts_with(kCachePrefix) && folders.contains(FolderOf(path));
}

void DeleteListedFile(const std::wstring& path) {
    // A file that is already gone is no failure and is not logged. That is the usual case for a
    // peak file that was never made.
    if (!PathExists(path))
        return;
    if (const HRESULT hr = RemoveFile(path); FAILED(hr))
        DebugLogW(L"FreeCacheFile Failed! (error code=%d, file=%s)", hr, path);
}

// Copies the bytes in the machine's own order, which on Windows is the little-endian order of WAV
// fields. The copy also works where the bytes are not aligned for a uint32_t.
uint32_t ReadU32(const uint8_t* bytes) {
    uint32_t value = 0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

void WriteU32(uint8_t* bytes, uint32_t value) {
    std::memcpy(bytes, &value, sizeof(value));
}

}  // namespace

void CBrevasco::AddCacheFile(const std::wstring& path, bool unique) try {
    const std::lock_guard guard(m_cache->lock);
    m_cache->m_CacheFileList.AddFileRecord(path, unique);
} catch (...) {
    LogException();
}

// Each path is listed with the size that it has before Commit runs, so a file that is still empty
// then is not listed. AddCacheFile catches its own exceptions: a path that cannot be listed stops
// neither the others nor the commit.
void CBrevasco::CommitCacheFiles(ChannelCacheWriter& files) {
    for (const std::wstring& path : files.GetPaths())
        AddCacheFile(path);
    files.Commit();
}

void CBrevasco::RemoveCacheFile(const std::wstring& path) try {
    {
        // The lock covers only the list and is released before the disk is touched. The record
        // goes first, so FreeCacheFile no longer considers the path.
        const std::lock_guard guard(m_cache->lock);
        m_cache->m_CacheFileList.RemoveFileRecord(path);
    }
    // Neither result is looked at, so a missing cache file or peak file does not matter here.
    RemoveFile(path);
    RemoveFile(GetPeakFileName(path));
} catch (...) {
    LogException();
}

void CBrevasco::LoadCacheDatabase(const wchar_t* path) try {
    // Without a path, the present database and its failure flag stay as they are.
    if (!path || !*path)
        return;
    const std::lock_guard guard(m_cache->lock);
    if (!m_cache->m_pCacheDatabaseHolder)
        CreateTinyDB(m_cache->m_pCacheDatabaseHolder);
    CZVTinyDB* database = m_cache->m_pCacheDatabaseHolder.get();
    if (!database)
        return;
    // The holder is made once and reused, so what it had open before is closed before the next
    // file takes its place.
    CloseCacheDatabase(database);
    const std::wstring file = path;
    const HRESULT hr = IsRegularFile(file) ? OpenCacheDatabase(database, file) : CreateCacheDatabase(database, file);
    // Set on both outcomes, so a later successful load makes the database usable again after a
    // failed one.
    m_cache->databaseFailed = FAILED(hr);
    if (FAILED(hr))
        DebugLogW(L"CBrevasco::LoadCacheDatabase failed, hr=0x%08x, file=%s", hr, file);
} catch (...) {
    LogException();
}

// Records what a saved or opened project needs, in memory first and then in the database. The
// result is E_FAIL when there is no usable database; the files are protected in that case as well.
HRESULT CBrevasco::KeepProjectCacheFiles(std::span<const CacheFileRecord> files, const std::wstring& projectPath,
                                         bool addOnly, bool letGoOfOld) {
    const std::lock_guard guard(m_cache->lock);
    // Done whatever the database says, because FreeCacheFile falls back on these paths when it has
    // no usable database.
    for (const CacheFileRecord& file : files)
        m_cache->projectFiles.insert(file.path);
    CZVTinyDB* database = m_cache->m_pCacheDatabaseHolder.get();
    const bool usable = database && !m_cache->databaseFailed && !database->GetDatabasePath().empty();
    HRESULT hr = E_FAIL;
    std::vector<CacheFileRecord> forgotten;
    // Only the sync can report files that dropped out of the project's list, and only if
    // letGoOfOld is set. With a null pointer nothing is noted as forgotten, so the second pass of
    // FreeCacheFile will not delete the old files.
    if (usable)
        hr = addOnly ? AddToProjectCacheList(database, files, projectPath)
                     : SyncProjectCacheList(database, files, projectPath, letGoOfOld ? &forgotten : nullptr);
    // If a path is forgotten more than once, the latest database to do so replaces the earlier
    // one. The list is empty unless the sync ran, so the database pointer is not null here.
    for (const CacheFileRecord& file : forgotten)
        m_cache->forgottenFiles.insert_or_assign(file.path, database->GetDatabasePath());
    // The database does not hold these files now. FreeCacheFile checks keptFiles whichever
    // database is open by then, so they survive even if a later load succeeds.
    if (FAILED(hr)) {
        for (const CacheFileRecord& file : files)
            m_cache->keptFiles.insert(file.path);
    }
    return hr;
}

// Deletes in two passes under one lock: first the files on this engine's own list, then those that
// a saved project let go of. Whatever is in doubt is kept.
void CBrevasco::FreeCacheFile() {
    const std::lock_guard guard(m_cache->lock);
    CZVTinyDB* database = m_cache->m_pCacheDatabaseHolder.get();
    const bool usable = database && !m_cache->databaseFailed && !database->GetDatabasePath().empty();
    std::unordered_set<std::wstring> deleted;
    for (const CacheFileRecord& file : m_cache->m_CacheFileList.Records()) {
        if (!IsOwnCacheFile(file.path, m_cache->tempFolders) || m_cache->keptFiles.contains(file.path))
            continue;
        if (usable) {
            // A project saved the file as it was then; one that has changed since is not the same file.
            const CacheFileRecord now{file.path, static_cast<int64_t>(GetFileSize64(file.path))};
            // Starts as true, and a failed lookup also skips the file: an error must never read as
            // "nobody needs it".
            bool listed = true;
            if (FAILED(IsCacheFileInDatabase(database, now, listed)) || listed)
                continue;
        } else if (m_cache->projectFiles.contains(file.path)) {
            // With no database to ask, the projects that this engine saved or opened are the only
            // evidence. The comparison is by path, whatever the size.
            continue;
        }
        // The list can hold one path several times, for example with 100 and later with 200 bytes.
        // Only the first record that gets this far deletes the file.
        if (!deleted.insert(file.path).second)
            continue;
        DebugLogW(L"FreeCacheFile: Delete %s", file.path);
        DeleteListedFile(file.path);
        DeleteListedFile(file.path + std::wstring(kPeakExtension));
    }
    // The old files of projects that this engine saved over. Those that the engine made or opened were decided above.
    if (!usable)
        return;
    // Holds every listed path, including those that the first pass decided to keep, so that the
    // second pass cannot overturn that decision.
    std::unordered_set<std::wstring> own;
    for (const CacheFileRecord& file : m_cache->m_CacheFileList.Records())
        own.insert(file.path);
    for (const auto& [path, forgetter] : m_cache->forgottenFiles) {
        // Only the database that forgot a file knows that nobody needs it.
        if (forgetter != database->GetDatabasePath() || own.contains(path) ||
            !IsOwnCacheFile(path, m_cache->tempFolders) || m_cache->keptFiles.contains(path) ||
            m_cache->projectFiles.contains(path))
            continue;
        bool listed = true;
        // No size was stored for a forgotten file, so this lookup goes by path alone, unlike the
        // one in the first pass.
        if (FAILED(IsCachePathInDatabase(database, path, listed)) || listed || !deleted.insert(path).second)
            continue;
        DebugLogW(L"FreeCacheFile: Delete %s, which no project lists any more", path);
        DeleteListedFile(path);
        DeleteListedFile(path + std::wstring(kPeakExtension));
    }
}

// Only a plain WAV file is changed: RIFF, WAVE, perhaps a "JUNK" chunk, a "fmt " chunk of at least 16 bytes, then
// the "data" chunk as the last thing in the file. The silence goes on first and the header last, so that a failure
// on the way leaves sizes that still describe what the file holds.
void CBrevasco::AppendSlienceDataToWavFile(const std::wstring& path, int64_t duration) try {
    File file;
    if (const HRESULT hr = file.Open(path, File::Mode::ReadWrite); FAILED(hr)) {
        DebugLogW(L"AppendSlienceDataToWavFile: _wfopen_s failed %d", hr);
        return;
    }
    const int64_t fileSize = file.Size();
    std::array<uint8_t, 12> riff{};
    std::array<uint8_t, 8> chunk{};
    // The first chunk follows the 12 bytes of the RIFF header. This moves on if a "JUNK" chunk
    // stands there.
    int64_t fmtAt = 12;
    if (file.ReadAt(0, riff.data(), riff.size()) != static_cast<int64_t>(riff.size()) ||
        file.ReadAt(fmtAt, chunk.data(), chunk.size()) != static_cast<int64_t>(chunk.size())) {
        DebugLogW(L"AppendSlienceDataToWavFile: ReadFile unexpected data size");
        return;
    }
    if (std::memcmp(&chunk[0], "JUNK", 4) == 0) {
        const uint32_t junkSize = ReadU32(&chunk[4]);
        // Chunks are padded to an even length that their size field does not count. A junk size of
        // 27 gives 12 + 8 + 27 + 1 = 48, the same as a size of 28. The 64-bit sum cannot wrap for
        // sizes near 4 GB.
        fmtAt += 8 + int64_t{junkSize} + (junkSize & 1);
        // On success the chunk buffer holds the header after the junk, so the checks below work
        // the same with and without a "JUNK" chunk.
        if (fmtAt + 8 > fileSize || file.ReadAt(fmtAt, chunk.data(), chunk.size()) != 8) {
            DebugLogW(L"AppendSlienceDataToWavFile: not a plain WAV file");
            return;
        }
    }
    const uint32_t fmtSize = ReadU32(&chunk[4]);
    // The last test makes sure that a data header can follow. With the format chunk at 12 and a
    // size of 16, the data header is at 36 and the file needs at least 44 bytes.
    if (std::memcmp(&riff[0], "RIFF", 4) != 0 || std::memcmp(&riff[8], "WAVE", 4) != 0 ||
        std::memcmp(&chunk[0], "fmt ", 4) != 0 || fmtSize < 16 || fmtAt + 8 + int64_t{fmtSize} + 8 > fileSize) {
        DebugLogW(L"AppendSlienceDataToWavFile: not a plain WAV file");
        return;
    }
    // Only the first 16 bytes are needed, for the sample rate at offset 4 and the block size at
    // offset 12. A longer format chunk stays untouched in the file.
    std::array<uint8_t, 16> fmt{};
    std::array<uint8_t, 8> dataHeader{};
    const int64_t dataHeaderAt = fmtAt + 8 + int64_t{fmtSize};
    if (file.ReadAt(fmtAt + 8, fmt.data(), fmt.size()) != static_cast<int64_t>(fmt.size()) ||
        file.ReadAt(dataHeaderAt, dataHeader.data(), dataHeader.size()) != static_cast<int64_t>(dataHeader.size())) {
        DebugLogW(L"AppendSlienceDataToWavFile: ReadFile unexpected data size");
        return;
    }
    const uint32_t rate = ReadU32(&fmt[4]);
    const uint32_t blockAlign = uint32_t{fmt[12]} | (uint32_t{fmt[13]} << 8);
    const uint32_t dataSize = ReadU32(&dataHeader[4]);
    // The data must end exactly where the file ends, because the new bytes are written there. With
    // another chunk behind the data, they would land after that chunk. The zero tests protect the
    // divisions below.
    if (std::memcmp(&dataHeader[0], "data", 4) != 0 || rate == 0 || blockAlign == 0 ||
        dataHeaderAt + 8 + int64_t{dataSize} != fileSize) {
        DebugLogW(L"AppendSlienceDataToWavFile: not a plain WAV file");
        return;
    }

    const int64_t current = SampleToTime(dataSize / blockAlign, rate);
    // The file is only ever made longer; a duration that it already reaches changes nothing.
    if (duration <= current)
        return;
    const int64_t frames = TimeToSample(duration, rate);
    const int64_t newDataSize = frames * blockAlign;
    // The RIFF size leaves out the first 8 bytes of the file, which cancel out the 8 of the data
    // header. With the header at 36 and 1000 bytes of data, the file has 1044 bytes and the field
    // says 1036.
    const int64_t newRiffSize = dataHeaderAt + newDataSize;
    // Converting the time to frames can round to no more data than there is, and both size fields
    // hold only 32 bits. The RIFF size is the larger of the two, so testing it covers both.
    if (frames <= 0 || newDataSize <= dataSize || newRiffSize > std::numeric_limits<uint32_t>::max()) {
        DebugLogW(L"AppendSlienceDataToWavFile: the new size does not fit");
        return;
    }

    constexpr size_t kBlockBytes = 64 * 1024;
    const std::vector<uint8_t> zeros(kBlockBytes, 0);
    // Written in blocks so that memory use does not grow with the duration: 150000 more bytes go
    // out as 65536, 65536 and 18928.
    for (int64_t at = fileSize, end = fileSize + (newDataSize - dataSize); at < end;) {
        const size_t bytes = static_cast<size_t>(std::min<int64_t>(end - at, kBlockBytes));
        if (FAILED(file.WriteAt(at, zeros.data(), bytes))) {
            // Cuts off what was already appended, so that the data again ends at the end of the
            // file, as the old header says.
            file.Resize(fileSize);
            DebugLogW(L"AppendSlienceDataToWavFile: WriteFile failed");
            return;
        }
        at += static_cast<int64_t>(bytes);
    }
    // Only the two size fields change; the other bytes of both headers are written back as they
    // were read.
    WriteU32(&dataHeader[4], static_cast<uint32_t>(newDataSize));
    WriteU32(&riff[4], static_cast<uint32_t>(newRiffSize));
    if (FAILED(file.WriteAt(dataHeaderAt, dataHeader.data(), dataHeader.size())) ||
        FAILED(file.WriteAt(0, riff.data(), riff.size())) || FAILED(file.Flush()))
        DebugLogW(L"AppendSlienceDataToWavFile: WriteFile failed");
} catch (...) {
    LogException();
}

}  // namespace brevasco
