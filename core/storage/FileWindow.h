#pragma once

#include "platform/File.h"

#include <cstdint>
#include <span>
#include <string>

namespace brevasco {

/// Reads a file through one mapped window at a time, never past the size last measured. The file is
/// opened anew for each window, so that thousands of them can be in use without a descriptor each.
class FileWindow {
public:
    static constexpr uint64_t kWindowBytes = 8 << 20;
    /// A file up to this size is mapped whole, so that its window never moves: each move unmaps one range and faults
    /// in another, which stalls every thread of the process that reads mapped audio at the time.
    static constexpr uint64_t kWholeFileBytes = 32 << 20;
    /// What Measure gives when the file opens but its size cannot be read.
    static constexpr HRESULT kSizeUnknown = E_UNEXPECTED;

    /// Reads nothing until it is measured. `growing`, if open, is used in place of the path.
    explicit FileWindow(std::wstring path, File growing = {});

    /// Takes the file's present size. After a failure nothing can be read: kSizeUnknown, or why the
    /// file does not open.
    HRESULT Measure();
    uint64_t Size() const { return m_size; }
    bool HoldsDescriptor() const { return m_growing.IsOpen(); }

    /// The bytes from `offset` to the end of the window, which moves to `windowStart` unless it
    /// already holds the offset. Empty beyond the file's end, or when it cannot be mapped.
    std::span<const std::byte> MapView(uint64_t offset, uint64_t windowStart);

private:
    bool Holds(uint64_t offset) const { return offset >= m_start && offset - m_start < m_mapping.Bytes().size(); }

    std::wstring m_path;
    File m_growing;
    uint64_t m_size = 0;
    FileMapping m_mapping;
    uint64_t m_start = 0;
};

}  // namespace brevasco
