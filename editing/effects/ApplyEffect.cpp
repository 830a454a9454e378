// The current effect or the open plug-in applied to a selection of the current waveform (command 22).
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "components/dsp/DspParams.h"
#include "core/AudioFormat.h"
#include "core/BoolReg.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/PlanarBuffer.h"
#include "core/SampleTime.h"
#include "core/storage/VirtualWavList.h"
#include "editing/effects/EffectRun.h"
#include "editing/effects/EffectWriterState.h"
#include "editing/wave/RangeEditSupport.h"
#include "editing/wave/WaveEditorState.h"
#include "effects/run/BlockLoop.h"
#include "effects/run/FullDiskStop.h"
#include "effects/vst/VstPlugInHost.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "kernel/playback/RenderState.h"
#include "kernel/plugins/PluginState.h"
#include "model/envelope/Envelope.h"
#include "model/waveform/WaveForm.h"
#include "platform/File.h"
#include "platform/Paths.h"

namespace brevasco {
namespace {

constexpr int32_t kChunksDoneProgress = 85;  // the chunks report up to here
constexpr int32_t kWrittenProgress = 90;
constexpr int32_t kRecordedProgress = 95;
constexpr int32_t kDoneProgress = 100;
constexpr uint32_t kPluginInputs = 2;  // a plug-in hears at most a stereo pair

/// With the setting DumpEffect, what the effect got and gave goes into two files of interleaved floats in the
/// temporary folder, for looking into an effect.
class EffectDump {
public:
    explicit EffectDump(const std::wstring& folder) {
        BoolReg setting("DumpEffect", false);
        if (!setting.Read() || setting.Get() == 0 || folder.empty())
            return;
        const std::wstring base = WithFinalSeparator(folder);
        if (FAILED(m_source.Open(base + L"WavSrc.pcm", File::Mode::Overwrite)) ||
            FAILED(m_output.Open(base + L"WavOut.pcm", File::Mode::Overwrite))) {
            m_source.Close();
            m_output.Close();
        }
    }
    bool On() const { return m_source.IsOpen() && m_output.IsOpen(); }

    void Source(std::span<float* const> planes, size_t channels, size_t frames) {
        if (!On())
            return;
        m_frame.resize(channels * frames);
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < channels; ++c)
                m_frame[f * channels + c] = planes[c][f];
        m_source.Write(m_frame.data(), m_frame.size() * sizeof(float));
    }
    void Output(const OutputChunk& chunk) {
        if (On())
            m_output.Write(chunk.data.data(), static_cast<size_t>(chunk.nBytes));
    }

private:
    File m_source;
    File m_output;
    std::vector<float> m_frame;
};

/// Space for `bytes` with a small margin, as a chunk asks of the disk.
uint64_t SpaceFor(int64_t bytes) {
    return static_cast<uint64_t>(std::trunc(static_cast<float>(bytes) * (1.0f + 1.0f / 250.0f)));
}

/// Whether a waveform of `frames` frames of `frameBytes` bytes still has a byte count and a duration in 100 ns.
bool LengthFits(int64_t frames, int32_t frameBytes, uint32_t rate) {
    int64_t bytes = 0;
    return frames >= 0 && rate > 0 && !__builtin_mul_overflow(frames, int64_t{frameBytes}, &bytes) &&
           SampleToTime(frames, rate) < std::numeric_limits<int64_t>::max();
}

/// The ends of [first, last] that the waveform's fades make silent: the start of a fade from 0 % and the end of a
/// fade to 0 %, where the fade that governs the frame begins or ends there.
SilentEnds FadeSilentEnds(CWaveForm& wave, int64_t first, int64_t last) {
    const FileRegion* fades = wave.GetFileRegions();
    const auto governing = [&](int64_t frame) -> const FileRegion* {
        for (const size_t which : {FILE_REGION_FADE_IN, FILE_REGION_FADE_OUT}) {
            const FileRegion& fade = fades[which];
            if (fade.llStart >= 0 && fade.llEnd > fade.llStart && frame >= fade.llStart && frame <= fade.llEnd)
                return &fade;
        }
        return nullptr;
    };
    const FileRegion* atFirst = governing(first);
    const FileRegion* atLast = governing(last);
    return {.start = atFirst && atFirst->llStart == first && atFirst->StartPercent() == 0,
            .end = atLast && atLast->llEnd == last && atLast->EndPercent() == 0};
}

/// The cache files that the segments of `list` lie in, added to `files`.
void AddFilesOf(const CVirtualWavList& list, std::set<std::wstring>& files) {
    for (const CVirtualWavData& segment : list.GetSegments()) {
        if (segment.GetOwner())
            files.insert(segment.GetOwner()->GetPath());
    }
}

std::set<std::wstring> FilesOf(std::span<const WavListPtr> lists) {
    std::set<std::wstring> files;
    for (const WavListPtr& list : lists) {
        if (list)
            AddFilesOf(*list, files);
    }
    return files;
}

/// The cache files that the waveform's audio and the steps of its history lie in.
std::set<std::wstring> FilesInUse(CWaveForm& wave) {
    std::set<std::wstring> files;
    for (int32_t c = 0; c < wave.GetChannelCount(); ++c)
        AddFilesOf(wave.GetChannelList(static_cast<size_t>(c)), files);
    for (int32_t index = 0; index < wave.GetEditNodeCount(); ++index) {
        const WaveEditNode* node = wave.GetEditNode(index);
        files.merge(FilesOf(node->pOldLists));
        files.merge(FilesOf(node->pNewLists));
        for (const EditNodeItem& item : node->pItems) {
            files.merge(FilesOf(item.vecOldLists));
            files.merge(FilesOf(item.vecNewLists));
        }
    }
    return files;
}

/// Puts the run's output into the waveform and records the step. Changes nothing on failure. A cancel that comes as
/// the step is about to be recorded takes the change back instead, so that the history keeps its redo steps and its
/// oldest step; `recorded` tells which. `joins` receives the files that smoothing the joins made, which go with the
/// step.
HRESULT AssembleAppliedEffect(CBrevasco& kernel, CWaveForm& wave, SampleRange range, int64_t newLength, bool insert,
                              bool silence, std::optional<int32_t> only, const std::vector<CVirtualWavData>& segments,
                              SilentEnds silentEnds, const std::atomic<bool>& cancel, bool& recorded,
                              std::set<std::wstring>& joins) {
    recorded = false;
    joins.clear();
    if (newLength <= 0)
        return E_FAIL;
    const int32_t channels = wave.GetChannelCount();
    const uint32_t selection = only ? wave.GetChannelType(*only) : kAllChannels;
    const bool all = !only;
    if (!silence && segments.size() != (all ? static_cast<size_t>(channels) : 1u))
        return E_UNEXPECTED;
    for (const CVirtualWavData& segment : segments) {
        if (segment.GetLength() != newLength)
            return E_FAIL;
    }
    const auto made = [&](int32_t c, size_t file) -> WavListPtr {
        if (silence)
            return range_edit::SilentList(wave, c, newLength);
        return std::make_shared<CVirtualWavList>(static_cast<uint32_t>(c), wave.GetChannelType(c), segments[file]);
    };
    const int64_t replaced = range.Length();

    WaveEditNode node;
    node.llStart = range.first;
    if (all) {
        node.pEffectsBefore = std::make_unique<EffectList>();
        node.pEffectsAfter = std::make_unique<EffectList>();
    }
    if (insert) {
        node.nRedoType = node.nUndoType = BV_EDIT_APPLY_DSP;
        node.llLength = newLength;
        node.dwChannelMask = kAllChannels;
        for (int32_t c = 0; c < channels; ++c)
            node.pOldLists[static_cast<size_t>(c)] = made(c, static_cast<size_t>(c));
        const std::set<std::wstring> written = FilesOf(node.pOldLists);
        const bool put = wave.PutEffectOutput(range.first, 0, newLength, node.pOldLists, kAllChannels);
        joins = FilesOf(node.pOldLists);
        std::erase_if(joins, [&](const std::wstring& path) { return written.contains(path); });
        if (!put)
            return E_FAIL;
        // Envelopes and units follow once the audio has changed.
        wave.OffsetKeyFrame(kFollowInsert, range.first, newLength, nullptr, 0);
        wave.OffsetBalanceFrame(kFollowInsert, range.first, newLength, nullptr, 0);
        wave.UpdateEffectUnits(kFollowInsert, range.first, newLength, node.pEffectsBefore.get(),
                               node.pEffectsAfter.get(), kAllChannels, newLength);
        wave.MoveLastKeyFramesToEnd();
    } else {
        node.nRedoType = node.nUndoType = BV_EDIT_APPLY_DSP_RANGE;
        node.llLength = replaced;
        node.llStart2 = range.first;
        node.llLength2 = newLength;
        node.dwChannelMask = selection;
        for (int32_t c = 0; c < channels; ++c) {
            if (only && c != *only)
                continue;
            const auto index = static_cast<size_t>(c);
            node.pNewLists[index] = made(c, all ? index : 0);
            node.pOldLists[index] = range_edit::CopyChannelRange(wave, c, range.first, replaced);
            if (!node.pOldLists[index])
                return E_FAIL;
        }
        const std::set<std::wstring> written = FilesOf(node.pNewLists);
        const bool put = wave.PutEffectOutput(range.first, replaced, newLength, node.pNewLists, selection, silentEnds);
        joins = FilesOf(node.pNewLists);
        std::erase_if(joins, [&](const std::wstring& path) { return written.contains(path); });
        if (!put)
            return E_FAIL;
        if (all) {
            // At an unchanged length the stretch would still nudge the later frames.
            if (newLength != replaced) {
                wave.OffsetKeyFrame(kFollowStretch, range.first, replaced, nullptr, newLength);
                wave.OffsetBalanceFrame(kFollowStretch, range.first, replaced, nullptr, newLength);
                wave.MoveLastKeyFramesToEnd();
            }
            wave.UpdateEffectUnits(kFollowStretch, range.first, replaced, node.pEffectsBefore.get(),
                                   node.pEffectsAfter.get(), kAllChannels, newLength);
        }
    }
    kernel.ReportProgress(kRecordedProgress);
    if (cancel) {
        kernel.ProcessEditNode(&node, true);
        return S_OK;
    }
    wave.AddEditNode(std::move(node));
    recorded = true;
    return S_OK;
}

/// The effects whose output starts with the input's first frame but comes a little later; silence fed after the
/// range pushes the rest out.
bool HoldsFramesBack(uint32_t id) {
    return id == DSP_ID_DENOISE || id == DSP_ID_AUTO_DENOISE || id == DSP_ID_EFFECT_PROFILE || id == DSP_ID_LIMITER;
}

/// The frames that the current time stretch makes of `frames` at its present speed; -1 when that cannot be read.
int64_t StretchedLength(DspState& effect, int64_t frames) {
    const AutoLock select(effect.m_csSelectDSP);
    IDSPInstance* dsp = effect.m_pDSPInst.get();
    float speed = 0.0f;
    if (!dsp || FAILED(dsp->GetParamValue(dsp_param::kStretchRatio, &speed)) || !(speed > 0.0f))
        return -1;
    return SaturatingCast<int64_t>(std::round(static_cast<double>(frames) / static_cast<double>(speed)));
}

}  // namespace

void CBrevasco::SetLastChunkParam(uint32_t id, bool last) {
    const std::optional<uint32_t> index = dsp_param::LastBlockParamOf(id);
    if (!index)
        return;
    const AutoLock select(m_dsp->m_csSelectDSP);
    if (IDSPInstance* dsp = m_dsp->m_pDSPInst.get()) {
        effect_run::SetScalar(*dsp, *index, static_cast<uint8_t>(last ? 1 : 0));
    }
}

bool CBrevasco::BVProcessApplyDSP(const ApplyDSPParam& param) try {
    CWaveForm* wave = CurrentWaveForm();
    if (!wave)
        return false;
    const int64_t first = param.llFirst;
    const int64_t last = param.llLast;
    const int64_t end = param.llEnd;
    const int64_t total = wave->GetTotalSample();
    const int32_t channels = wave->GetChannelCount();
    const bool plugin = param.nKind == BV_EFFECT_KIND_PLUGIN;
    // What other kinds and modes would make is not defined; they are refused rather than run to no purpose.
    if (param.nKind > BV_EFFECT_KIND_PLUGIN || param.nMode > 1 || channels < 1 || channels > kMaxChannels)
        return false;
    // Compared without forming a length, so that no value of the host can overflow.
    if (first < 0 || last < first || last - first >= total)
        return false;
    const uint32_t id = plugin ? DSP_ID_NONE : m_dsp->m_nCurDSPId.load();
    const bool generator = id == DSP_ID_SILENCE || id == DSP_ID_TONE;
    const uint32_t selection = m_waves->m_nChannelSelection;
    const bool all = selection == kAllChannels;
    const bool insert = generator && param.nMode == 0 && param.bReplace == 0 && all;

    // A range must lie inside the waveform and in order; only its end may reach past the last frame, for a tail. A
    // generator that inserts may start anywhere up to the end, and may be a single frame.
    bool ordinary = first < last && last <= end && last < total && end - first < total;
    // A generator makes end - first + 1 frames; the waveform's new total must still be a number.
    if (generator)
        ordinary = last <= end && (insert ? first <= total : last < total) &&
                   end - first < std::numeric_limits<int64_t>::max() - total;
    if (!ordinary)
        return false;
    std::optional<int32_t> only;
    if (!all) {
        only = range_edit::SelectedChannel(*wave, selection);
        if (!only)
            return false;
    }
    // The waveform that the run leaves must still have a byte count and a duration.
    const int32_t frameBytes = channels * kBytesPerSample;
    const int64_t count = end - first + 1;
    const int64_t resultLength = total - (insert ? 0 : last - first + 1) + count;
    if (!LengthFits(count, frameBytes, wave->GetSampleRate()) ||
        !LengthFits(resultLength, frameBytes, wave->GetSampleRate()))
        return false;
    const bool silence = !plugin && id == DSP_ID_SILENCE && param.nMode == 0;
    // A run whose whole output cannot fit on the disk of the temporary folder ends as on a disk found full at its
    // first chunk, before it writes anything.
    bool room = true;
    if (!silence) {
        int64_t expected = count;
        if (!plugin && id == DSP_ID_TIMESTRETCH && param.nMode == 0)
            expected = std::max<int64_t>(StretchedLength(*m_dsp, count), 0);
        const int64_t fileBytes = all ? frameBytes : kBytesPerSample;
        int64_t bytes = 0;
        if (__builtin_mul_overflow(expected, fileBytes, &bytes))
            return false;
        room = HasEnoughDiskSpace(SpaceFor(bytes), TempFolder());
    }
    SampleFileWriter& writer = m_effectWriter->m_writer;
    if (writer.Running())
        return false;

    DSPBufferSizes& sizes = m_render->m_MixSetup.wave;
    if (FAILED(GetDSPBufferSize(sizes, param.nKind, true)))
        return false;
    if (FAILED(InitMixBuffers(false)))
        return false;
    // Chunks carry every channel of the waveform, whatever the plug-in hears.
    if (sizes.nInputBytes < 1 || sizes.nOutputBytes < frameBytes)
        return false;
    // A plug-in with more channels than the last one needs larger planes.
    if (plugin && FAILED(InitProcessBuffers()))
        return false;
    if (id == DSP_ID_DEESSER || id == DSP_ID_AUTO_DENOISE)
        m_dsp->m_bRenewDSPBuffer = true;

    const auto blockFrames = static_cast<uint32_t>((sizes.nInputBytes + frameBytes - 1) / frameBytes);
    const auto outputFrames = static_cast<uint32_t>(sizes.nOutputBytes / frameBytes);
    HRESULT hr = S_OK;
    bool started = false;
    bool diskFull = false;  // this run's; the writer's flag tells of the last run that started it
    int64_t newLength = 0;
    std::atomic<bool>& cancel = m_host->m_bCancel;
    // Lifted when the run ends; otherwise every later command would stop as though the host had cancelled it.
    FullDiskStop fullDiskStop(cancel);
    const auto stopForFullDisk = [&] {
        diskFull = true;
        fullDiskStop.Stop();
    };

    m_effectWriter->m_nWriterMode = 1;
    if (!room) {
        stopForFullDisk();
        hr = E_OUTOFMEMORY;
    } else if (silence) {
        newLength = count;
    } else {
        // Chunks that an earlier producer left behind are not this run's audio.
        FreeOutputChunkList();
        SetLastChunkParam(id, false);
        PlanarBuffer input(static_cast<size_t>(channels), std::max<size_t>(blockFrames, 1));
        uint32_t pluginOutputs = 0;
        if (plugin) {
            uint32_t pluginInputs = 0;
            if (CVstPlugInHost* host = m_plugins->m_pVstHost;
                !host || FAILED(host->GetIOCount(&pluginInputs, &pluginOutputs)))
                return false;
        }
        BlockLoopSettings settings;
        settings.channels = static_cast<uint32_t>(channels);
        settings.first = first;
        settings.count = count;
        settings.blockFrames = blockFrames;
        settings.outputFrames = outputFrames;
        settings.backward = !plugin && id == DSP_ID_REVERSE && param.nMode == 0;
        settings.cancel = &cancel;
        settings.onLastBlock = [&] { SetLastChunkParam(id, true); };
        // The time stretch has no last-chunk parameter: silence pushes out what it holds back, up to the length that
        // its speed makes of the range.
        if (!plugin && id == DSP_ID_TIMESTRETCH && param.nMode == 0)
            settings.expectedOutput = StretchedLength(*m_dsp, count);
        // The de-noisers and the limiter look ahead and hold back what they have not yet heard the end of.
        if (!plugin && param.nMode == 0 && HoldsFramesBack(id))
            settings.expectedOutput = count;
        int64_t consumed = 0;
        settings.onProgress = [&](double) {
            ReportProgress(static_cast<int32_t>(consumed * kChunksDoneProgress / count));
        };
        EffectDump dump(TempFolder());
        bool shortRead = false;
        const auto read = [](int64_t, std::span<float* const>, uint32_t) { return S_OK; };
        // An effect hears the selection and then silence: the frames it makes past the selection are its tail, and
        // the audio after the selection stays where it follows the new audio. A generator hears nothing anyway.
        const int64_t readEnd = generator ? std::numeric_limits<int64_t>::max() : last + 1;
        const auto process = [&](int64_t start, std::span<const float* const>, uint32_t frames,
                                 std::span<float* const> out, uint32_t& made) {
            const int32_t bytes = static_cast<int32_t>(frames) * frameBytes;
            int32_t produced = sizes.nOutputBytes;
            HRESULT result;
            if (plugin) {
                result = ProcessVstPluginChunk(start, bytes, out.first(static_cast<size_t>(channels)), produced, wave,
                                               false, readEnd);
                // The channels that the plug-in does not give back keep their audio.
                for (int32_t c = static_cast<int32_t>(std::min(pluginOutputs, kPluginInputs));
                     SUCCEEDED(result) && c < channels; ++c) {
                    int64_t read = 0;
                    const int64_t readable = std::clamp<int64_t>(std::min(total, readEnd) - start, 0, frames);
                    std::fill_n(out[static_cast<size_t>(c)], frames, 0.0f);
                    wave->GetSamples(start, readable, out[static_cast<size_t>(c)], &read, c, false);
                }
            } else if (param.nMode != 0) {
                result = E_FAIL;  // built-in effects have no other mode
            } else {
                m_dsp->m_bApplyEffect = true;
                // While draining, the read starts past the last frame and so gives silence.
                result = ProcessDSPBlock(start < 0 ? total : start, input.Planes(), bytes, out, produced, wave, false,
                                         kAllChannels, readEnd);
                dump.Source(input.Planes(), static_cast<size_t>(channels), frames);
            }
            if (FAILED(result))
                return result;
            if (start >= 0)
                consumed += frames;
            if (result == S_FALSE) {
                // The source came back short: what is there is kept, and the run ends.
                shortRead = true;
                return E_ABORT;
            }
            made = static_cast<uint32_t>(std::max(produced, 0) / frameBytes);
            return S_OK;
        };
        std::vector<float> frameData;
        const auto write = [&](std::span<const float* const> planes, uint32_t frames) -> HRESULT {
            const int64_t bytes = static_cast<int64_t>(frames) * frameBytes;
            if (!HasEnoughDiskSpace(SpaceFor(bytes), TempFolder())) {
                stopForFullDisk();
                return E_OUTOFMEMORY;
            }
            OutputChunk chunk;
            chunk.data.resize(static_cast<size_t>(frames) * static_cast<size_t>(channels));
            for (uint32_t f = 0; f < frames; ++f)
                for (int32_t c = 0; c < channels; ++c)
                    chunk.data[f * static_cast<size_t>(channels) + static_cast<size_t>(c)] =
                        planes[static_cast<size_t>(c)][f];
            chunk.nBytes = static_cast<int32_t>(bytes);
            dump.Output(chunk);
            if (!started) {
                if (!StartSampleFileWriter(static_cast<uint32_t>(channels))) {
                    fullDiskStop.Stop();
                    diskFull = writer.DiskFull();
                    return E_OUTOFMEMORY;
                }
                fullDiskStop.Watch(writer);
                started = true;
            }
            return writer.Push(std::move(chunk));
        };
        hr = RunBlockLoop(settings, read, process, write);
        if (shortRead && hr == E_ABORT)
            hr = S_OK;

        {
            const AutoLock select(m_dsp->m_csSelectDSP);
            IDSPInstance* dsp = m_dsp->m_pDSPInst.get();
            if (!plugin && dsp && param.nMode == 0) {
                dsp->Reset();
                if (id == DSP_ID_DEESSER) {
                    WAVEFORMATEXTENSIBLE format{};
                    if (SUCCEEDED(dsp->GetOutputType(format)))
                        dsp->SetInputType(format.Format);
                }
            }
        }
        if (plugin) {
            if (CVstPlugInHost* host = m_plugins->m_pVstHost)
                host->Suspend();
        }
        SetLastChunkParam(id, false);
    }

    std::vector<CVirtualWavData> segments;
    if (started) {
        const HRESULT written = writer.Finish(segments);
        ReportProgress(kWrittenProgress);
        if (writer.DiskFull()) {
            stopForFullDisk();
            hr = E_OUTOFMEMORY;
        } else if (SUCCEEDED(hr) && FAILED(written)) {
            hr = written;
        }
        if (SUCCEEDED(hr) && !segments.empty())
            newLength = segments.front().GetLength();
    }

    // Whether the run ends cancelled. The flag is read where the outcome is settled: before the output goes in, as
    // the step is about to be recorded and once it has been; after that the run is done whatever the host sends, so
    // that the answer, the notifications, the audio, the history and the files all tell the same.
    bool cancelled = cancel.load();
    bool recorded = false;
    std::set<std::wstring> joins;
    if (SUCCEEDED(hr) && !cancelled) {
        // A fade keeps the silence it begins or ends with, also where its last frame is one step short of 0.
        const SilentEnds silentEnds =
            id == DSP_ID_FADE && newLength == last - first + 1 ? FadeSilentEnds(*wave, first, last) : SilentEnds{};
        hr = AssembleAppliedEffect(*this, *wave, {first, last}, newLength, insert, silence, only, segments, silentEnds,
                                   cancel, recorded, joins);
        // Put in and taken back again when the cancel came as the step was about to be recorded.
        if (SUCCEEDED(hr))
            cancelled = !recorded || cancel.load();
    }
    if (cancelled && SUCCEEDED(hr))
        hr = E_ABORT;
    if (cancelled && recorded) {
        // The run's step is taken back at once and forgotten; the step before it stays the last applied one.
        const int32_t index = wave->GetEditNodeIndex();
        if (WaveEditNode* node = wave->GetEditNode(index)) {
            ProcessEditNode(node, true);
            wave->ReleaseEditNodeCaches(index);
        }
        recorded = false;
    }
    // The files stay only with a step that holds them.
    if (recorded) {
        for (const std::wstring& path : writer.GetPaths())
            AddCacheFile(path);
        writer.Commit();
    } else {
        writer.Abandon();
        // The smoothed joins of output that was taken back again, unless the audio or a step still holds one.
        const std::set<std::wstring> inUse = joins.empty() ? std::set<std::wstring>{} : FilesInUse(*wave);
        for (const std::wstring& path : joins) {
            if (!inUse.contains(path))
                RemoveCacheFile(path);
        }
    }
    FreeOutputChunkList();
    m_effectWriter->m_nWriterMode = -1;

    WaveChangeInfo info;
    info.llFirst = first;
    if (cancelled)
        info.llLast = param.bReplace ? last : first;
    else
        info.llLast = first + (SUCCEEDED(hr) ? newLength : 0) - 1;
    info.bValid = 1;
    NotifyHost(BV_NOTIFY_WAVE_CHANGED, reinterpret_cast<intptr_t>(&info));
    if (!cancelled && !diskFull)
        ReportProgress(kDoneProgress);
    NotifyProgress(BV_NOTIFY_PROCESS_END, hr);
    UpdateTracksForWaveForm(wave);
    return !cancelled && SUCCEEDED(hr);
} catch (...) {
    m_effectWriter->m_writer.Abandon();
    m_effectWriter->m_nWriterMode = -1;
    return AfterException(false);
}

}  // namespace brevasco
