// The pitch bender: a stretch of the current waveform bent through the current effect into a held copy, whose
// length may differ, beside the curve file that maps every input block of the stretch to the output it gave.
#include <brevasco/commands/EffectCommands.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "components/dsp/DspParams.h"
#include "core/AudioFormat.h"
#include "core/PlanarBuffer.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "editing/effects/HeldState.h"
#include "editing/wave/RangeEditSupport.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "model/chain/EffectChain.h"
#include "model/waveform/WaveForm.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

namespace brevasco {
namespace {

constexpr size_t kRecordBytes = 48;
constexpr int kRatioDecimals = 6;
constexpr int32_t kLastBlockProgress = 99;

using RecordBytes = std::array<char, kRecordBytes>;

// "first,last;first,last;ratio", the ratio with six decimals, or fewer where the positions leave no room for them, so
// that at least one zero byte ends the text. Nothing when even a whole ratio does not fit.
std::optional<RecordBytes> FormatRecord(const PitchBenderRatioRecord& record) {
    for (int decimals = kRatioDecimals; decimals >= 0; --decimals) {
        RecordBytes bytes{};
        char* p = bytes.data();
        char* const end = bytes.data() + kRecordBytes - 1;
        const int64_t fields[] = {record.sourceFirst, record.sourceLast, record.heldFirst, record.heldLast};
        const char separators[] = {',', ';', ',', ';'};
        bool fits = true;
        for (size_t i = 0; i < 4 && fits; ++i) {
            const auto [next, error] = std::to_chars(p, end, fields[i]);
            fits = error == std::errc() && next < end;
            if (fits) {
                *next = separators[i];
                p = next + 1;
            }
        }
        if (!fits)
            return std::nullopt;
        const auto [next, error] = std::to_chars(p, end, record.ratio, std::chars_format::fixed, decimals);
        if (error == std::errc())
            return bytes;
    }
    return std::nullopt;
}

// The tables lie in the temporary folder itself, under names that no other engine uses.
std::wstring TablePath(const std::wstring& folder, const wchar_t* base, const void* engine) {
    std::array<char, 32> address{};
    const auto [end, error] =
        std::to_chars(address.data(), address.data() + address.size(), reinterpret_cast<uintptr_t>(engine), 16);
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'/')
        path += L'/';
    path += base;
    path += L'_' + std::to_wstring(CurrentProcessId()) + L'_' + std::wstring(address.data(), end) + L".txt";
    return path;
}

// The temporary table, removed unless it was renamed.
class TemporaryTable {
public:
    explicit TemporaryTable(std::wstring path) : m_path(std::move(path)) {
        if (!m_path.empty())
            m_status = m_file.Open(m_path, File::Mode::Overwrite);
    }
    TemporaryTable(const TemporaryTable&) = delete;
    TemporaryTable& operator=(const TemporaryTable&) = delete;
    ~TemporaryTable() {
        if (m_file.IsOpen())
            static_cast<void>(m_file.Close());
        if (!m_renamed && !m_path.empty() && IsRegularFile(m_path))
            RemoveFile(m_path);
    }

    HRESULT GetStatus() const { return m_status; }
    HRESULT Write(const RecordBytes& record) {
        if (SUCCEEDED(m_status))
            m_status = m_file.Write(record.data(), record.size());
        return m_status;
    }
    HRESULT Close() {
        if (SUCCEEDED(m_status) && m_file.IsOpen())
            m_status = m_file.Close();
        return m_status;
    }
    HRESULT RenameTo(const std::wstring& target) {
        if (FAILED(Close()))
            return m_status;
        const HRESULT hr = RenameFile(m_path, target);
        m_renamed = SUCCEEDED(hr);
        return hr;
    }

private:
    std::wstring m_path;
    File m_file;
    HRESULT m_status = E_FAIL;
    bool m_renamed = false;
};

}  // namespace

bool CBrevasco::BVProcessPitchBender(const PitchBenderParam& param) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    const int32_t channels = wave->GetChannelCount();
    const int64_t total = wave->GetTotalSample();
    if (channels < 1 || channels > kMaxChannels)
        return false;
    // The stretch must lie inside the waveform; the effect refuses a length below 1.
    if (param.llFirst < 0 || param.llLength < 1 || param.llFirst > total - param.llLength)
        return false;

    int64_t range[2] = {};
    DSPBlockInfo info;
    {
        const AutoLock select(m_dsp->m_csSelectDSP);
        IDSPInstance* dsp = m_dsp->m_pDSPInst.get();
        // Another effect's parameter 0 is no PitchBenderParam: it and its input type are left as they are.
        if (!dsp || m_dsp->m_nCurDSPId != DSP_ID_PITCH_BENDER)
            return false;
        // The effect reads the waveform's channels at its rate.
        const WAVEFORMATEXTENSIBLE format =
            MakeFloatFormat(static_cast<uint32_t>(channels), static_cast<uint32_t>(wave->GetSampleRate()));
        if (FAILED(dsp->SetInputType(format.Format)) || FAILED(dsp->SetParamValue(dsp_param::kPitchBend, &param)) ||
            FAILED(dsp->GetParamValue(dsp_param::kPitchBendRange, range)) || FAILED(dsp->QueryCapability(info)))
            return false;
    }
    const int64_t first = range[0];
    const int64_t count = range[1];
    const int64_t last = first + count - 1;
    const auto frameBytes = static_cast<int64_t>(channels) * static_cast<int64_t>(sizeof(float));
    if (count < 1 || first < 0 || first > total - count || info.uInputBlockBytes == 0 ||
        info.uInputBlockBytes > static_cast<uint32_t>(INT32_MAX) || info.uOutputBlockBytes < frameBytes ||
        info.uOutputBlockBytes > static_cast<uint32_t>(INT32_MAX))
        return false;
    if (static_cast<int64_t>(wave->GetBlockAlign()) * param.llLength < static_cast<int64_t>(info.uInputBlockBytes))
        return false;
    const int64_t blockFrames = static_cast<int64_t>(info.uInputBlockBytes) / frameBytes;
    if (blockFrames < 1)
        return false;

    DSPBufferSizes& sizes = m_render->m_MixSetup.wave;
    {
        // Waveform playback reads the record meanwhile.
        const AutoLock guard(m_play->m_csPlayback);
        sizes.nInputBytes = static_cast<int32_t>(info.uInputBlockBytes);
        sizes.nOutputBytes = static_cast<int32_t>(info.uOutputBlockBytes);
        sizes.nInputChannels = sizes.nOutputChannels = channels;
    }

    const uint32_t selection = ChannelSelection();
    std::optional<int32_t> only;
    HRESULT hr = S_OK;
    if (selection != kAllChannels) {
        only = range_edit::SelectedChannel(*wave, selection);
        if (!only)
            hr = E_FAIL;
    }

    // Without a temporary folder the tables would land in the working folder.
    const std::wstring folder = TempFolder();
    if (folder.empty())
        hr = E_FAIL;
    TemporaryTable table(folder.empty() ? std::wstring() : TablePath(folder, L"TempPitchBenderRatioTable", this));
    if (SUCCEEDED(hr))
        hr = table.GetStatus();
    ChannelCacheWriter files;
    if (SUCCEEDED(hr)) {
        files = ChannelCacheWriter(folder, only ? 1 : static_cast<size_t>(channels), CacheFileKind::Plain);
        hr = files.GetStatus();
    }

    int64_t written = 0;  // W: output frames so far
    if (SUCCEEDED(hr)) {
        PlanarBuffer input(static_cast<size_t>(channels), static_cast<size_t>(blockFrames));
        PlanarBuffer output(static_cast<size_t>(channels), info.uOutputBlockBytes / static_cast<size_t>(frameBytes));
        for (int64_t p = first; p <= last && SUCCEEDED(hr);) {
            if (m_host->m_bCancel) {
                hr = E_FAIL;
                break;
            }
            const int64_t frames = std::min(blockFrames, last - p + 1);
            int32_t produced = sizes.nOutputBytes;
            m_dsp->m_bApplyEffect = true;
            hr = ProcessDSPBlock(p, input.Planes(), static_cast<int32_t>(frames * frameBytes), output.Planes(),
                                 produced, wave, false, kAllChannels);
            if (FAILED(hr))
                break;
            const int64_t made = std::clamp<int64_t>(produced, 0, sizes.nOutputBytes) / frameBytes;
            for (size_t file = 0; file < files.GetChannelCount() && SUCCEEDED(hr); ++file) {
                const size_t plane = only ? static_cast<size_t>(*only) : file;
                hr = files[file].Write(output.Planes()[plane], made);
            }
            if (FAILED(hr))
                break;
            PitchBenderRatioRecord record;
            record.sourceFirst = p;
            record.sourceLast = p + frames - 1;
            record.heldFirst = first + written;
            record.heldLast = first + written + made - 1;
            // A block without output keeps the ratio of no change.
            record.ratio = made > 0 ? static_cast<float>(frames) / static_cast<float>(made) : 1.0f;
            const std::optional<RecordBytes> bytes = FormatRecord(record);
            hr = bytes ? table.Write(*bytes) : E_FAIL;
            if (FAILED(hr))
                break;
            p += frames;
            written += made;
            const auto percent = static_cast<int32_t>(std::min<int64_t>((p - first) * 100 / count, kLastBlockProgress));
            ReportProgress(percent);
        }
    }
    // A cancel that comes after the last block still changes nothing.
    if (SUCCEEDED(hr) && m_host->m_bCancel)
        hr = E_FAIL;
    if (SUCCEEDED(hr))
        hr = table.Close();
    std::vector<CVirtualWavData> segments;
    if (SUCCEEDED(hr))
        hr = files.Finish(segments);

    WaveFormRef bent;
    if (SUCCEEDED(hr)) {
        bent = range_edit::CopyWithRangeReplaced(*wave, first, count, written, segments, only, selection);
        if (!bent)
            hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        // The table and the range that it maps change together, under the lock of the readers.
        HeldState& held = *m_held;
        const std::wstring target = TablePath(folder, L"PitchBenderRatioTable", this);
        const AutoLock guard(held.m_csCurveFile);
        hr = table.RenameTo(target);
        if (SUCCEEDED(hr)) {
            if (!held.m_szCurveFile.empty() && held.m_szCurveFile != target && IsRegularFile(held.m_szCurveFile))
                RemoveFile(held.m_szCurveFile);
            held.m_szCurveFile = target;
            held.m_CurveRecords.clear();
            held.m_bCurveRead = false;
            held.m_nLastCurveRecord = 0;
            held.m_llCurveBlock = blockFrames;
            held.m_llHeldStart = first;
            held.m_llHeldLength = count;
            held.m_llHeldNewLength = written;
        }
    }
    if (SUCCEEDED(hr)) {
        CommitCacheFiles(files);
        // The previous copy may be playing: it stops being the play waveform before it goes.
        WaveFormRef previous = std::move(m_held->m_pHeldWaveForm);
        if (previous)
            ForgetWaveForm(previous.get());
        m_held->m_pHeldWaveForm = std::move(bent);

        // Key frames and effect units follow the stretch onto the new timeline.
        if (!only && written != count) {
            MapHeldVolumeKeys();
            MapHeldBalanceKeys();
            EffectChain& chain = m_held->m_pHeldWaveForm->GetEffectChain();
            for (uint32_t t = 0; t < chain.GetTrackCount(); ++t) {
                MasterEffectListEntry track = chain.ReadTrack(t);
                for (EffectListHistoryItem& unit : track.units) {
                    for (int64_t* position : {&unit.llStart, &unit.llEnd}) {
                        int64_t mapped = *position;
                        float ratio = 1.0f;
                        if (ReadCurveFile(*position, &mapped, &ratio))
                            *position = mapped;
                    }
                }
                chain.ReplaceUnits(t, track.units);
            }
        }
    }
    {
        const AutoLock select(m_dsp->m_csSelectDSP);
        if (IDSPInstance* dsp = m_dsp->m_pDSPInst.get())
            dsp->Reset();
    }
    if (!m_host->m_bCancel && m_host->m_nProgress != 100)
        ReportProgress(100);
    return SUCCEEDED(hr);
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
