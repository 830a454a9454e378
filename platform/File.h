/// Open files and mappings. Every byte that the engine writes passes through `File`.
#pragma once

#include <brevasco/Result.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace brevasco {

/// The failure for an `errno` value. A full disk is `E_OUTOFMEMORY`.
HRESULT ResultFromErrno(int error);

/// An open regular file. Closes when destroyed.
class File {
public:
    enum class Mode {
        Read,       ///< An existing file.
        ReadWrite,  ///< An existing file.
        CreateNew,  ///< Read and write. `E_FILE_EXISTS` if anything has the name, a symbolic link included.
        Overwrite,  ///< Read and write. Creates or empties the file, but never through a symbolic link.
    };

    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    ~File();

    /// For interfaces that pass bare descriptors: takes one over, or gives this one up. -1 is a closed file.
    static File Adopt(int descriptor);
    [[nodiscard]] int Detach();

    HRESULT Open(std::wstring_view path, Mode mode);
    bool IsOpen() const { return m_descriptor >= 0; }

    /// Fails if the system reports a delayed write error.
    HRESULT Close();

    /// Bytes in the file, or -1.
    int64_t Size() const;

    /// Gives the bytes read, which are fewer than asked only at the end of the file, or -1.
    int64_t ReadAt(int64_t offset, void* data, size_t bytes) const;

    /// Writes all of the bytes or fails. `Write` goes on where the last `Write` ended, at 0 at first.
    HRESULT Write(const void* data, size_t bytes);
    HRESULT WriteAt(int64_t offset, const void* data, size_t bytes);

    HRESULT Resize(int64_t bytes);

    /// Returns when the data is on the disk.
    HRESULT Flush();

private:
    friend class FileMapping;

    int m_descriptor = -1;
    int64_t m_writeOffset = 0;
};

/// A read-only view of a range of a file. It outlives the `File` that it was made from.
class FileMapping {
public:
    FileMapping() = default;
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    ~FileMapping();

    /// Maps from any `offset`, cutting the range at the file's end. Fails, with nothing mapped, if no byte is left.
    HRESULT Map(const File& file, int64_t offset, size_t bytes);
    void Unmap();

    std::span<const std::byte> Bytes() const { return m_mapped.subspan(m_lead); }

private:
    std::span<const std::byte> m_mapped;  // starts on a page
    size_t m_lead = 0;                    // bytes from that page to the offset asked for
};

/// Replaces a file so that a crash or a failure leaves either the old content or the whole new one.
class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();  ///< Removes what was written, unless it was committed.

    /// Creates a temporary file beside `target`.
    HRESULT Open(std::wstring_view target);
    File& Output() { return m_file; }

    /// Flushes the temporary file and renames it over the target.
    HRESULT Commit();

private:
    void Discard();

    File m_file;
    std::wstring m_target;
    std::wstring m_temporary;
};

/// Replaces the file's content through an `AtomicFile`.
HRESULT WriteWholeFile(std::wstring_view path, std::string_view content);
HRESULT ReadWholeFile(std::wstring_view path, std::string& content);

/// For tests: while it lives, the process's `nth` write (from 1) fails. By default the later ones fail too, as on a
/// full disk.
class ScopedWriteFault {
public:
    enum class Span { FromThenOn, Once };

    explicit ScopedWriteFault(int64_t nth, HRESULT result = E_OUTOFMEMORY, Span span = Span::FromThenOn);
    ScopedWriteFault(const ScopedWriteFault&) = delete;
    ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;
    ~ScopedWriteFault();

    bool Happened() const;
};

}  // namespace brevasco
