/*
 * Wraps POSIX descriptors, memory maps and file replacement in owning types that report failures
 * as HRESULT. Write goes through WriteAt, which first asks a process-wide fault counter whether to
 * fail, so tests can break a chosen write. AtomicFile builds on File: Open creates a temporary
 * file beside the target, the caller writes to Output, and Commit flushes, closes and renames it.
 * Until Commit succeeds, destroying the object or opening it again deletes the temporary file.
 * WriteWholeFile runs that sequence in one call.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace brevasco {
namespace {

// Shared by the whole process. The fields are atomic because writes on several threads may count
// down at once.
struct WriteFault {
    std::atomic<HRESULT> result = S_OK;  // S_OK while no fault is set
    std::atomic<int64_t> writesToGo = 0;
    std::atomic<bool> once = false;
} g_writeFault;

// Called once per WriteAt, so a write that needs several pwrite calls counts as one. With a count
// of 3, the calls leave 2, 1 and 0, and the third fails. Later calls go below zero and fail too,
// unless `once` is set.
HRESULT InjectedWriteResult() {
    const HRESULT result = g_writeFault.result;
    if (result == S_OK)
        return S_OK;
    const int64_t toGo = --g_writeFault.writesToGo;
    return toGo == 0 || (toGo < 0 && !g_writeFault.once) ? result : S_OK;
}

// Reads errno, so nothing that could change it may run between the system call and this one.
HRESULT ResultOf(int status) {
    return status == 0 ? S_OK : ResultFromErrno(errno);
}

int OpenFlags(File::Mode mode) {
    switch (mode) {
        case File::Mode::Read:
            return O_RDONLY;
        case File::Mode::ReadWrite:
            return O_RDWR;
        case File::Mode::CreateNew:
            return O_RDWR | O_CREAT | O_EXCL;
        // O_NOFOLLOW makes open fail with ELOOP on a symbolic link, which ResultFromErrno turns
        // into E_FAIL.
        case File::Mode::Overwrite:
            return O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
    }
    return O_RDONLY;
}

/// Makes a rename in the folder last. Not every file system can, so a failure is no error.
void FlushFolder(const std::wstring& folder) {
    const int descriptor = open(NativePath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

}  // namespace

HRESULT ResultFromErrno(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
        case ENOMEM:
            return E_OUTOFMEMORY;
        case ENOENT:
        case ENOTDIR:
            return E_FILE_NOT_FOUND;
        case EEXIST:
            return E_FILE_EXISTS;
        case EACCES:
        case EPERM:
        case EROFS:
            return E_ACCESSDENIED;
        case EINVAL:
        case ENAMETOOLONG:
            return E_INVALIDARG;
        default:
            return E_FAIL;
    }
}

File::File(File&& other) noexcept {
    *this = std::move(other);
}

// Closes the file held so far, then leaves `other` closed, so one descriptor never has two owners.
// The move constructor relies on the member defaults, which make that first Close do nothing.
File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        Close();
        m_descriptor = std::exchange(other.m_descriptor, -1);
        m_writeOffset = other.m_writeOffset;
    }
    return *this;
}

File::~File() {
    Close();
}

File File::Adopt(int descriptor) {
    File file;
    file.m_descriptor = descriptor;
    return file;
}

int File::Detach() {
    m_writeOffset = 0;
    return std::exchange(m_descriptor, -1);
}

// An object can be reused: the old file is closed first, even if the new one then fails to open.
HRESULT File::Open(std::wstring_view path, Mode mode) {
    Close();
    // Without O_NONBLOCK, opening a named pipe would wait for its other end.
    m_descriptor = open(NativePath(path).c_str(), OpenFlags(mode) | O_CLOEXEC | O_NONBLOCK, DEFFILEMODE);
    if (m_descriptor < 0)
        return ResultFromErrno(errno);
    // The type is checked on the open descriptor, not on the path, so the answer concerns the very
    // file that was opened. Folders, pipes and devices are refused.
    struct stat status {};
    if (fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        Close();
        return E_ACCESSDENIED;
    }
    return S_OK;
}

HRESULT File::Close() {
    m_writeOffset = 0;
    // The descriptor is given up before the result is known, so a failed close is not tried again
    // on a number that may already belong to another file.
    return IsOpen() ? ResultOf(close(std::exchange(m_descriptor, -1))) : S_OK;
}

int64_t File::Size() const {
    struct stat status {};
    return fstat(m_descriptor, &status) == 0 ? status.st_size : -1;
}

// pread may return fewer bytes than asked, so the loop goes on until the buffer is full or the
// file ends. A signal that interrupts it only causes another try.
int64_t File::ReadAt(int64_t offset, void* data, size_t bytes) const {
    size_t done = 0;
    while (done < bytes) {
        const ssize_t got = pread(m_descriptor, static_cast<char*>(data) + done, bytes - done, offset + done);
        if (got == 0)
            break;
        if (got > 0)
            done += got;
        else if (errno != EINTR)
            return -1;
    }
    return static_cast<int64_t>(done);
}

HRESULT File::Write(const void* data, size_t bytes) {
    // The offset moves only after full success. After a failure, the next Write starts at the same
    // place again, over any bytes that did get written.
    const HRESULT hr = WriteAt(m_writeOffset, data, bytes);
    if (SUCCEEDED(hr))
        m_writeOffset += static_cast<int64_t>(bytes);
    return hr;
}

HRESULT File::WriteAt(int64_t offset, const void* data, size_t bytes) {
    if (const HRESULT hr = InjectedWriteResult(); FAILED(hr))
        return hr;
    for (size_t done = 0; done < bytes;) {
        const ssize_t put = pwrite(m_descriptor, static_cast<const char*>(data) + done, bytes - done, offset + done);
        if (put > 0)
            done += put;
        else if (put == 0 || errno != EINTR)
            return put == 0 ? E_FAIL : ResultFromErrno(errno);
    }
    return S_OK;
}

HRESULT File::Resize(int64_t bytes) {
    return ResultOf(ftruncate(m_descriptor, bytes));
}

HRESULT File::Flush() {
    return ResultOf(fsync(m_descriptor));
}

FileMapping::FileMapping(FileMapping&& other) noexcept {
    *this = std::move(other);
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept {
    if (this != &other) {
        Unmap();
        m_mapped = std::exchange(other.m_mapped, {});
        m_lead = std::exchange(other.m_lead, 0);
    }
    return *this;
}

FileMapping::~FileMapping() {
    Unmap();
}

HRESULT FileMapping::Map(const File& file, int64_t offset, size_t bytes) {
    Unmap();
    const int64_t size = file.Size();
    // A failed Size gives -1, which also ends here because no valid offset lies below it.
    if (offset < 0 || offset >= size || bytes == 0)
        return E_FAIL;
    // mmap accepts only offsets on a page boundary, so the map starts earlier and Bytes skips the
    // lead. With pages of 4096, offset 5000 and 100 bytes, the lead is 904 and 1004 bytes are
    // mapped from 4096.
    const int64_t lead = offset % sysconf(_SC_PAGESIZE);
    const size_t length = lead + std::min<size_t>(bytes, size - offset);
    void* address = mmap(nullptr, length, PROT_READ, MAP_SHARED, file.m_descriptor, offset - lead);
    if (address == MAP_FAILED)
        return ResultFromErrno(errno);
    m_mapped = {static_cast<const std::byte*>(address), length};
    m_lead = lead;
    return S_OK;
}

void FileMapping::Unmap() {
    if (!m_mapped.empty())
        munmap(const_cast<std::byte*>(m_mapped.data()), m_mapped.size());
    m_mapped = {};
    m_lead = 0;
}

AtomicFile::~AtomicFile() {
    Discard();
}

// The name is empty after a commit or before an Open, and then nothing is removed.
void AtomicFile::Discard() {
    m_file.Close();
    if (!m_temporary.empty())
        RemoveFile(std::exchange(m_temporary, {}));
}

HRESULT AtomicFile::Open(std::wstring_view target) {
    Discard();
    if (FileNameOf(target).empty() || IsFolder(target))
        return E_INVALIDARG;
    // A link stays a link: it is the file behind it that is replaced.
    std::error_code error;
    // Fails when the target does not exist yet, and the absolute form of the given path is used
    // instead.
    const std::filesystem::path existing = std::filesystem::canonical(NativePath(target), error);
    m_target = error ? AbsolutePath(target) : FromUtf8(existing.native());

    // The process id keeps processes apart and the counter keeps files within one process apart.
    // If a leftover file has the name, the loop tries the next number.
    static std::atomic<uint32_t> counter = 0;
    for (;;) {
        // The same folder keeps both names on one file system, which rename requires.
        const std::wstring name = FolderOf(m_target) + L".brevasco-" + std::to_wstring(getpid()) + L'-' +
                                  std::to_wstring(counter++) + L".tmp";
        const HRESULT hr = m_file.Open(name, File::Mode::CreateNew);
        if (SUCCEEDED(hr))
            m_temporary = name;
        if (hr != E_FILE_EXISTS)
            return hr;
    }
}

HRESULT AtomicFile::Commit() {
    if (m_temporary.empty())
        return E_UNEXPECTED;
    // The new file takes over the permissions of the one it replaces. If there is none, it keeps
    // those it was created with.
    if (struct stat old{}; stat(NativePath(m_target).c_str(), &old) == 0)
        chmod(NativePath(m_temporary).c_str(), old.st_mode & ACCESSPERMS);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    HRESULT hr = m_file.Flush();
    if (SUCCEEDED(hr))
        hr = m_file.Close();
    if (SUCCEEDED(hr))
        hr = RenameFile(m_temporary, m_target);
    if (FAILED(hr))
        return hr;
    // From here the temporary name no longer exists, so Discard must not try to remove it. On the
    // failure path above it is kept for that purpose.
    m_temporary.clear();
    FlushFolder(FolderOf(m_target));
    return S_OK;
}

HRESULT WriteWholeFile(std::wstring_view path, std::string_view content) {
    AtomicFile file;
    HRESULT hr = file.Open(path);
    if (SUCCEEDED(hr))
        hr = file.Output().Write(content.data(), content.size());
    return FAILED(hr) ? hr : file.Commit();
}

HRESULT ReadWholeFile(std::wstring_view path, std::string& content) {
    File file;
    if (const HRESULT hr = file.Open(path, File::Mode::Read); FAILED(hr))
        return hr;
    const int64_t size = file.Size();
    if (size < 0)
        return E_FAIL;
    std::string read(size, '\0');
    // A file that shrank after Size gives fewer bytes and fails. `content` changes only on
    // success.
    if (file.ReadAt(0, read.data(), read.size()) != size)
        return E_FAIL;
    content = std::move(read);
    return S_OK;
}

ScopedWriteFault::ScopedWriteFault(int64_t nth, HRESULT result, Span span) {
    g_writeFault.writesToGo = nth;
    g_writeFault.once = span == Span::Once;
    // Set last, because a result other than S_OK is what turns the fault on. A write on another
    // thread then finds the count and span ready.
    g_writeFault.result = result;
}

ScopedWriteFault::~ScopedWriteFault() {
    g_writeFault.result = S_OK;
}

bool ScopedWriteFault::Happened() const {
    return g_writeFault.writesToGo <= 0;
}

}  // namespace brevasco
