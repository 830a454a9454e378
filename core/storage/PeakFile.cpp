/*
 * Condenses samples into one minimum and maximum per group of 256, and answers range queries from
 * those records. An object either writes or reads: opening a reader closes the writer, and opening
 * a writer drops the reader. Samples pass through a group buffer into records that are written at
 * the end of each call, and Close adds the record of an unfinished group. Reading goes through a
 * file window whose size is fixed when it is opened.
 */
#include "core/storage/PeakFile.h"

#include "core/Log.h"
#include "core/storage/FileWindow.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace brevasco {

static_assert(sizeof(PeakValue) == 8 && std::endian::native == std::endian::little, "records are stored as they are");

// Between calls `pending` stays below 256, since a full group becomes a record at once.
struct CPeakFile::Writer {
    File file;
    bool writeThrough = false;
    std::array<float, kSamplesPerRecord> group;  // the one being filled
    size_t pending = 0;
    std::vector<PeakValue> records;  // not yet written

    void AddRecord(const float* samples, size_t count) {
        PeakValue& record = records.emplace_back();
        FindMinMax(samples, count, record.min, record.max);
    }

    HRESULT WriteRecords() {
        if (records.empty())
            return S_OK;
        const HRESULT hr = file.Write(records.data(), records.size() * sizeof(PeakValue));
        records.clear();
        // A later record would take the place of a lost one, and describe the wrong samples.
        if (FAILED(hr))
            file.Close();
        return SUCCEEDED(hr) && writeThrough ? file.Flush() : hr;
    }
};

std::wstring GetPeakFileName(const std::wstring& cachePath) {
    return cachePath + L".pk";
}

CPeakFile::CPeakFile() = default;

CPeakFile::CPeakFile(const std::wstring& path, uint32_t mode) {
    Init(path, mode);
}

CPeakFile::~CPeakFile() {
    Close();
}

// Success does not clear the stored error, so m_lastError tells something only after a call that
// returned false.
bool CPeakFile::Check(HRESULT result) {
    if (FAILED(result))
        m_lastError = result;
    return SUCCEEDED(result);
}

// With `closeFirst` false, a writer that is still open carries on, and the new path and write mode
// go unused. Its unfinished group has been written as a short record by then, so the next samples
// start a new group.
bool CPeakFile::Init(const std::wstring& path, uint32_t mode, bool closeFirst) {
    Close(closeFirst || mode == kRead);
    const HRESULT opened = mode == kRead ? OpenReader(path) : OpenWriter(path, mode == kWriteThrough, true);
    if (opened == FileWindow::kSizeUnknown && m_reader) {
        DebugLogA("[CPeakFile] Init(). GetFileSize failed");
        Close();
        return Check(opened);
    }
    if (!Check(opened)) {
        DebugLogA("[CPeakFile] Init(). CreateFileW failed");
        Close();
        return false;
    }
    // Only a reader is refused for being empty; a new file for writing has no m_reader and passes.
    if (m_reader && m_reader->Size() == 0) {
        DebugLogA("[CPeakFile] Init(). CreateFileMapping failed");
        Close();
        return Check(E_FAIL);
    }
    return true;
}

bool CPeakFile::InitNew(const std::wstring& path) {
    Close();
    if (Check(OpenWriter(path, false, false)))
        return true;
    Close();
    return false;
}

HRESULT CPeakFile::OpenReader(const std::wstring& path) {
    m_reader = std::make_unique<FileWindow>(path);
    return m_reader->Measure();
}

HRESULT CPeakFile::OpenWriter(const std::wstring& path, bool writeThrough, bool replace) {
    if (m_writer)
        return S_OK;
    m_writer = std::make_unique<Writer>();
    m_writer->writeThrough = writeThrough;
    // Emptying an old file in place would pull it from under a reader that has it mapped.
    if (replace)
        RemoveFile(path);
    return m_writer->file.Open(path, File::Mode::CreateNew);
}

bool CPeakFile::AddData(const float* samples, uint64_t count) {
    if (!samples || !m_writer || !m_writer->file.IsOpen())
        return false;
    Writer& writer = *m_writer;
    while (count > 0) {
        const size_t taken = std::min<uint64_t>(count, writer.group.size() - writer.pending);
        // True only when nothing is pending and a whole group is left, which is then read straight
        // from the caller's buffer. With 100 pending, 700 more samples go as 156 to fill the
        // group, then 256 and 256 directly, and 32 stay pending.
        if (taken == writer.group.size()) {
            writer.AddRecord(samples, taken);
        } else {
            std::copy_n(samples, taken, writer.group.begin() + writer.pending);
            // The modulo turns a full group into 0, which the next line takes as the sign to write
            // its record.
            writer.pending = (writer.pending + taken) % writer.group.size();
            if (writer.pending == 0)
                writer.AddRecord(writer.group.data(), writer.group.size());
        }
        samples += taken;
        count -= taken;
    }
    return Check(writer.WriteRecords());
}

bool CPeakFile::Close(bool closeFile) {
    m_reader.reset();
    if (!m_writer)
        return true;
    if (m_writer->pending > 0 && m_writer->file.IsOpen())
        m_writer->AddRecord(m_writer->group.data(), m_writer->pending);
    // Without this reset, a second Close on a file kept open would write the partial group again.
    m_writer->pending = 0;
    bool complete = Check(m_writer->WriteRecords());
    // A file that a failed write has closed is dropped even when the caller asked to keep it open.
    if (closeFile || !m_writer->file.IsOpen()) {
        complete = Check(m_writer->file.Close()) && complete;
        m_writer.reset();
    }
    return complete;
}

bool CPeakFile::GetPeak(int64_t first, int64_t last, PeakValue& peak) {
    int64_t minPosition = 0;
    int64_t maxPosition = 0;
    return GetPeakWithPos(first, last, peak, minPosition, maxPosition);
}

// The range is widened to whole groups: 300 to 900 reads records 1 to 3, which describe samples
// 256 to 1023.
bool CPeakFile::GetPeakWithPos(int64_t first, int64_t last, PeakValue& peak, int64_t& minPosition,
                               int64_t& maxPosition) {
    if (!m_reader || first < 0 || last < first)
        return false;
    const int64_t lastRecord = last / kSamplesPerRecord;
    // The division leaves out an incomplete record at the end of the file: 20 bytes count as two
    // records.
    if (static_cast<uint64_t>(lastRecord) >= m_reader->Size() / sizeof(PeakValue))
        return false;
    PeakSearch found;
    for (int64_t index = first / kSamplesPerRecord; index <= lastRecord;) {
        const uint64_t offset = index * sizeof(PeakValue);
        // Windows start at multiples of kWindowBytes, which the record size of 8 divides, so no
        // record is split between two windows. The outer loop comes back here for each new window.
        auto bytes = m_reader->MapView(offset, offset - offset % FileWindow::kWindowBytes);
        // The size check above has passed, so too few bytes mean that the window could not be
        // mapped.
        if (bytes.size() < sizeof(PeakValue))
            return false;
        for (; index <= lastRecord && bytes.size() >= sizeof(PeakValue); ++index) {
            PeakValue record;
            std::memcpy(&record, bytes.data(), sizeof record);
            found.Add(record, index * kSamplesPerRecord, index * kSamplesPerRecord);
            bytes = bytes.subspan(sizeof record);
        }
    }
    found.Get(peak.min, peak.max, minPosition, maxPosition);
    return true;
}

void CPeakFile::FindMinMax(const float* data, uint64_t count, float& min, float& max) {
    if (!data || count == 0)
        return;
    // Independent lanes let the compiler use vector instructions; every imported sample passes here.
    constexpr size_t kLanes = 8;
    std::array<float, kLanes> lows;
    std::array<float, kLanes> highs;
    // Starting from a real sample keeps unused lanes from distorting the result: with 3 samples,
    // lanes 3 to 7 still hold data[0], where a zero could pass for an extreme.
    lows.fill(data[0]);
    highs.fill(data[0]);
    const auto add = [&](size_t lane, float value) {
        lows[lane] = value < lows[lane] ? value : lows[lane];
        highs[lane] = value > highs[lane] ? value : highs[lane];
    };
    // The lanes take full rounds first and then the rest: 20 samples make two rounds of 8, and the
    // last 4 go to lanes 0 to 3.
    const uint64_t whole = count - count % kLanes;
    for (uint64_t done = 0; done < whole; done += kLanes)
        for (size_t lane = 0; lane < kLanes; ++lane)
            add(lane, data[done + lane]);
    for (size_t lane = 0; lane < count % kLanes; ++lane)
        add(lane, data[whole + lane]);
    min = std::ranges::min(lows);
    max = std::ranges::max(highs);
}

}  // namespace brevasco
