/*
 * Gives each exported source file a target name, copies files block by block, picks names for
 * packed files and keeps the books for progress and undo. The folders have to be set before names
 * are asked for, because names are built from the folder held at that moment. `AddSourceFile` only
 * plans a copy and reserves its target; `CopySourceFile` takes its paths from the caller and does
 * not look at that plan. Copied and created files are recorded so that `DeleteCreatedFiles` can
 * take the export back.
 */
#include "project/ExportFileCollector.h"

#include <algorithm>
#include <cstring>

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/storage/PeakFile.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"

namespace brevasco {
namespace {

/// Bytes moved per step of a copy, and so between two progress calls.
constexpr size_t kCopyBlockBytes = size_t{1} << 20;

/// The name with "_<counter>" before the extension, as the export names a second file of one name.
std::wstring NumberedName(std::wstring_view folder, std::wstring_view name, int counter) {
    // Neither a separator nor a dot is added here, so the folder must end in its separator and the
    // extension must bring its dot.
    return FormatText("%s%s_%d%s", folder, BaseNameOf(name), counter, ExtensionOf(name));
}

/// True if both are regular files of the same bytes.
bool HaveSameContents(std::wstring_view a, std::wstring_view b) {
    File first;
    File second;
    if (FAILED(first.Open(a, File::Mode::Read)) || FAILED(second.Open(b, File::Mode::Read)))
        return false;
    const int64_t size = first.Size();
    // Two empty files count as equal, since the loop below then has nothing to compare.
    if (size < 0 || size != second.Size())
        return false;
    std::vector<char> left(kCopyBlockBytes);
    std::vector<char> right(kCopyBlockBytes);
    for (int64_t at = 0; at < size;) {
        const int64_t got = first.ReadAt(at, left.data(), left.size());
        // A failed read or a differing read length counts as a difference, so in doubt the caller
        // makes its own copy.
        if (got <= 0 || second.ReadAt(at, right.data(), right.size()) != got ||
            std::memcmp(left.data(), right.data(), static_cast<size_t>(got)) != 0)
            return false;
        at += got;
    }
    return true;
}

/// A file already at the target serves as the copy only if it is the source, or the same bytes, and no link.
bool CanServeAsCopy(std::wstring_view source, std::wstring_view target) {
    if (IsSymbolicLink(target) || !IsRegularFile(target))
        return false;
    return IsSameFile(source, target) || HaveSameContents(source, target);
}

}  // namespace

// The callback and its context survive a reset. Files on disk are not touched, but the lists that
// `DeleteCreatedFiles` works from are emptied, so an undo has to come first.
void CExportFileCollector::Reset() {
    m_finished = false;
    m_cancel = false;
    m_progress = 0.0;
    m_totalSamples = 0;
    m_packedSamples = 0;
    m_bytesToCopy = 0;
    m_bytesCopied = 0;
    m_bytesInProgress = 0;
    m_sourceBytes = 0;
    m_destFolder.clear();
    m_packFolder.clear();
    m_createdFiles.clear();
    m_copiedFiles.clear();
    m_sourceMap.clear();
    m_targets.clear();
    m_packMap.clear();
    m_packFiles.clear();
}

void CExportFileCollector::SetDestFolder(std::wstring_view folder) {
    m_destFolder = WithFinalSeparator(folder);
}

void CExportFileCollector::SetPackFolder(std::wstring_view folder) {
    m_packFolder = WithFinalSeparator(folder);
}

void CExportFileCollector::SetPackedSamples(int64_t samples, uint32_t mode) {
    switch (mode) {
        case kSetPacked:
            m_packedSamples = samples;
            break;
        case kAddPacked:
            m_packedSamples += samples;
            break;
        case kSubtractPacked:
            m_packedSamples -= samples;
            break;
        default:
            break;
    }
}

bool CExportFileCollector::IsTargetTaken(const std::wstring& target) const {
    // Without a destination folder the target is a bare name that says nothing about a place on
    // disk, so only reserved names count.
    return m_targets.contains(target) || (!m_destFolder.empty() && PathExists(target));
}

// False also means that this exact path was added before; `GetSourceTarget` still finds its target
// then.
bool CExportFileCollector::AddSourceFile(std::wstring_view source) {
    const std::wstring key(source);
    const std::wstring name = FileNameOf(source);
    if (name.empty() || !IsRegularFile(source) || m_sourceMap.contains(key))
        return false;
    const uint64_t size = GetFileSize64(source);

    std::wstring target = m_destFolder + name;
    bool needsCopy = true;
    // A reserved target belongs to another source and is never shared, even for equal bytes. Only
    // the plain name is tested for reuse: if `a.wav` is taken by something else, `a_0.wav` and
    // then `a_1.wav` are tried, and the first free one wins.
    if (!m_targets.contains(target) && !m_destFolder.empty() && PathExists(target) && CanServeAsCopy(source, target))
        needsCopy = false;
    else
        for (int counter = 0; IsTargetTaken(target); ++counter)
            target = NumberedName(m_destFolder, name, counter);

    m_sourceBytes += size;
    // Only planned copies go into the total that the copy half of the progress is measured
    // against.
    if (needsCopy)
        m_bytesToCopy += size;
    m_targets.insert(target);
    m_sourceMap.emplace(key, std::move(target));
    return true;
}

bool CExportFileCollector::GetSourceTarget(std::wstring_view source, std::wstring& target) const {
    const auto found = m_sourceMap.find(std::wstring(source));
    target = found != m_sourceMap.end() ? found->second : std::wstring();
    return found != m_sourceMap.end();
}

// Returns the targets, not the source paths, including those that need no copy.
std::vector<std::wstring> CExportFileCollector::GetSourceFileList() const {
    std::vector<std::wstring> targets;
    targets.reserve(m_sourceMap.size());
    for (const auto& [source, target] : m_sourceMap)
        targets.push_back(target);
    return targets;
}

HRESULT CExportFileCollector::CopySourceFile(std::wstring_view source, std::wstring_view target) {
    File input;
    if (const HRESULT hr = input.Open(source, File::Mode::Read); FAILED(hr))
        return hr;
    // Made here, so that nothing that was there before is overwritten or later deleted.
    File output;
    // Failing here returns before the clean-up below, so a file that already had this name stays.
    if (const HRESULT hr = output.Open(target, File::Mode::CreateNew); FAILED(hr))
        return hr;

    std::vector<char> buffer(kCopyBlockBytes);
    uint64_t copied = 0;
    HRESULT hr = S_OK;
    for (;;) {
        // Checked once per block, so a cancel takes effect after at most one more block and then
        // removes the partial target.
        if (m_cancel) {
            hr = E_ABORT;
            break;
        }
        const int64_t got = input.ReadAt(static_cast<int64_t>(copied), buffer.data(), buffer.size());
        if (got <= 0) {
            hr = got == 0 ? S_OK : E_FAIL;
            break;
        }
        if (hr = output.Write(buffer.data(), static_cast<size_t>(got)); FAILED(hr))
            break;
        copied += static_cast<uint64_t>(got);
        // Set before the callback, so that `UpdateProgress` called from there already counts this
        // block.
        m_bytesInProgress = copied;
        if (m_callback != nullptr)
            m_callback(0, nullptr, m_callbackContext);
    }
    // Cleared before the bytes join `m_bytesCopied`, or they would count twice.
    m_bytesInProgress = 0;
    if (SUCCEEDED(hr))
        hr = output.Flush();
    // The file is closed even after a failure, ahead of its removal, and the first error is the
    // one returned.
    if (const HRESULT closed = output.Close(); SUCCEEDED(hr))
        hr = closed;
    if (FAILED(hr)) {
        RemoveFile(target);
        return hr;
    }
    m_bytesCopied += copied;
    m_copiedFiles.emplace(target);
    return S_OK;
}

bool CExportFileCollector::AddCreatedFile(std::wstring_view path) {
    if (!PathExists(path))
        return false;
    m_createdFiles.emplace(path);
    return true;
}

// Reserves nothing: two calls in a row can give the same path unless `SetPackTarget` records it in
// between.
bool CExportFileCollector::MakePackFileName(std::wstring_view cachePath, std::wstring& packPath) const {
    const std::wstring name = FileNameOf(cachePath);
    packPath.clear();
    if (m_packFolder.empty() || name.empty())
        return false;
    const auto taken = [&](const std::wstring& path) {
        return m_packFiles.contains(path) || m_createdFiles.contains(path) || PathExists(path);
    };
    // The pack file's peak file takes the name with ".pk" appended, which another pack file may have.
    const auto free = [&](const std::wstring& path) { return !taken(path) && !taken(GetPeakFileName(path)); };
    std::wstring candidate = m_packFolder + name;
    // Numbering starts at 1 here: if `a.wav` is free but `a.wav.pk` is taken, `a_1.wav` is tried
    // next.
    for (int counter = 1; !free(candidate); ++counter)
        candidate = NumberedName(m_packFolder, name, counter);
    packPath = std::move(candidate);
    return true;
}

// This reserves the name but does not mark the file for deletion; that takes `AddCreatedFile` once
// it exists.
bool CExportFileCollector::SetPackTarget(std::wstring_view cachePath, std::wstring_view packPath) {
    if (!IsRegularFile(cachePath))
        return false;
    m_packMap.insert_or_assign(std::wstring(cachePath), std::wstring(packPath));
    m_packFiles.emplace(packPath);
    return true;
}

bool CExportFileCollector::GetPackTarget(std::wstring_view cachePath, std::wstring& packPath) const {
    const auto found = m_packMap.find(std::wstring(cachePath));
    packPath = found != m_packMap.end() ? found->second : std::wstring();
    return found != m_packMap.end();
}

// Existing files that were accepted as copies are in neither list and so stay. The pack folder
// goes last, after the files listed.
void CExportFileCollector::DeleteCreatedFiles() {
    for (const std::set<std::wstring>* files : {&m_copiedFiles, &m_createdFiles}) {
        for (const std::wstring& path : *files) {
            if (PathExists(path))
                RemoveFile(path);
        }
    }
    if (!m_packFolder.empty() && IsFolder(m_packFolder))
        RemoveFolder(m_packFolder);
}

// Packing and copying weigh half each, and a half without work counts as done. With 50 of 200
// samples and 30 of 40 bytes the result is 0.125 + 0.375 = 0.5; with nothing to pack it starts at
// 0.5.
double CExportFileCollector::UpdateProgress() {
    const double packPart =
        m_totalSamples > 0 ? std::min(1.0, static_cast<double>(m_packedSamples) / static_cast<double>(m_totalSamples))
                           : 1.0;
    const double copyPart =
        m_bytesToCopy != 0
            ? std::min(1.0, static_cast<double>(m_bytesCopied + m_bytesInProgress) / static_cast<double>(m_bytesToCopy))
            : 1.0;
    m_progress = std::min(1.0, 0.5 * packPart + 0.5 * copyPart);
    return m_progress;
}

// A null callback turns the calls during copying off.
void CExportFileCollector::SetProgressCallback(ExportProgressCallback callback, void* context) {
    m_callback = callback;
    m_callbackContext = context;
}

}  // namespace brevasco
