// Recording: the recorder writes one cache file per input channel, which waveforms follow while they grow and which
// become a new waveform, a punch-in over the current one, or one clip per record track.
#include "kernel/recording/RecordingState.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/storage/VirtualWavList.h"
#include "core/storage/WavData.h"
#include "editing/mix/TrackState.h"
#include "editing/wave/WaveEditorState.h"
#include "editing/wave/WaveSteps.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/PlaybackState.h"
#include "model/clip/WaveFormObj.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"
#include "platform/Text.h"

namespace brevasco {
namespace {

constexpr std::wstring_view kPeakExtension = L".pk";
constexpr const wchar_t* kRecordAudioPath = L"record audio";
constexpr uint32_t kWaveRecordSubType = UINT32_MAX;
constexpr uint32_t kMixRecordSubType = 1;
constexpr int32_t kMediaSubTypeRecorded = 2;

// Which of the three starts is asked for. The first makes a waveform, the other two make clips.
// The value travels through StartRecording as an int, so it must be cast from and to this type.
enum class StartKind { WaveWithFormat, MixWithFormat, MixLastFormat };

/// The recorder's input channels of `bits`, in bit order.
std::vector<uint32_t> ChannelBits(uint32_t bits) {
    // The bits 0b0101 give {1, 4}: each element is the bit itself and not its index. Bits at
    // kMaxChannels and above are ignored.
    std::vector<uint32_t> channels;
    for (uint32_t k = 0; k < kMaxChannels; ++k) {
        if (bits & (1u << k))
            channels.push_back(1u << k);
    }
    return channels;
}

// A cache file holds one channel of 32-bit floats, so 4096 bytes are 1024 samples. A sample only
// partly written does not count, and an empty path gives 0.
int64_t SamplesInFile(const std::wstring& path) {
    return path.empty() ? 0 : static_cast<int64_t>(GetFileSize64(path) / sizeof(float));
}

/// A channel list that follows the growing cache file through the recorder's descriptor. Without a descriptor the
/// list stays empty.
void AttachGrowingFile(IZVAudioRecorderMgr& recorder, const std::wstring& path, const std::wstring& cachePath,
                       CVirtualWavList& list, uint32_t channelType) {
    int descriptor = -1;
    // Emptied before the recorder is asked, so every early return leaves a list with its channel
    // type and no segment.
    list.Clear();
    list.SetTotal(0);
    list.SetChannelType(channelType);
    if (FAILED(recorder.OpenCacheFile(path, cachePath, descriptor)) || descriptor < 0)
        return;
    std::shared_ptr<CWavData> data;
    try {
        // The file may still be empty; its descriptor is what the list reads while it grows.
        data = std::make_shared<CWavData>(cachePath, descriptor, 0, 1, true);
    } catch (HRESULT) {
        // The reader reports failure by throwing an HRESULT. It ends here, so that one channel
        // without a reader does not stop the whole start.
        return;
    }
    data->AttachPeakFile(cachePath + std::wstring(kPeakExtension));
    // The segment has no frames yet. Its length comes later, when one of the update methods calls
    // SetTotalSample.
    list.InsertSegment(0, CVirtualWavData(0, 0, std::move(data), channelType));
}

/// Init with the waveform's own format at a new duration, as the growing steps do.
bool ReInit(CWaveForm& wave, int64_t duration) {
    // Only the duration and the fields set below change; channels, rate and sample width are
    // carried over. The three original fields take the working values, so a waveform held at 32
    // bits reports 32 there too. Clips made with kMixRecordSubType take the other sub-type from
    // their first update on.
    WaveFormFormat format = wave.GetFormat();
    format.audioSubType = kWaveRecordSubType;
    format.duration = duration;
    format.originalBitsPerSample = static_cast<uint32_t>(format.bitsPerSample);
    format.originalChannels = static_cast<uint32_t>(format.channels);
    format.originalSampleRate = format.sampleRate;
    return wave.Init(format);
}

/// A segment of `count` frames over its own reader of the cache file, padded with silence to `total`.
std::shared_ptr<CVirtualWavList> RecordedList(const std::wstring& cachePath, int64_t count, int64_t total,
                                              uint32_t channelIndex, uint32_t channelType, HRESULT& hr) {
    // With 900 frames in the file and a total of 1000, the list gets those 900 and then 100 of
    // silence. With a count of 0 no reader is opened and the list is all silence. Null means
    // failure; `hr` is written only when a step fails, so the caller starts it at S_OK.
    auto list = std::make_shared<CVirtualWavList>(channelIndex, channelType);
    if (count > 0) {
        std::shared_ptr<CWavData> data;
        if (hr = CWavData::Open(cachePath, count, 1, data); FAILED(hr))
            return nullptr;
        data->AttachPeakFile(cachePath + std::wstring(kPeakExtension));
        if (!list->InsertSegment(0, CVirtualWavData(count, 0, std::move(data), channelType))) {
            hr = E_UNEXPECTED;
            return nullptr;
        }
        // Set before the silence goes in, so that `count` is the end of the list at that moment.
        list->SetTotal(count);
    }
    if (total > count && !list->InsertSilence(count, total - count)) {
        hr = E_UNEXPECTED;
        return nullptr;
    }
    return list;
}

/// Key-frame fix-up of a punch-in that changed the duration: an empty envelope gets its two neutral frames, otherwise
/// the frame at the old end moves to the new end.
template <class Frames>
Frames FollowNewEnd(Frames frames, int64_t oldDuration, int64_t newDuration, int64_t lastSample) {
    using Frame = typename Frames::value_type;
    if (frames.empty()) {
        Frame first{};
        first.cnsKeyTime = 0;
        first.sampleKeyTime = 0;
        Frame last = first;
        last.cnsKeyTime = newDuration;
        last.sampleKeyTime = lastSample;
        // The one template serves both envelopes: frames with a `volume` member are volume keys,
        // the others balance keys. The neutral value is 1 in both.
        if constexpr (requires { first.volume; })
            first.volume = last.volume = 1.0f;
        else
            first.balance = last.balance = 1.0f;
        return {first, last};
    }
    for (Frame& frame : frames) {
        // Only a frame exactly at the old end moves. When 10 seconds grow to 12, the key at 10
        // goes to 12 and a key at 4 stays.
        if (frame.cnsKeyTime == oldDuration) {
            frame.cnsKeyTime = newDuration;
            frame.sampleKeyTime = lastSample;
        }
    }
    return frames;
}

}  // namespace

// ---- The recorder ----

void CBrevasco::LoadRecorder() try {
    RecordingState& recording = *m_recording;
    // Without a recorder the kernel still runs: the methods that need one test the pointer first.
    recording.m_pRecorderManager = CreateManager();
    // The kernel itself is the callback's context, so it must outlive the callback.
    // ReleaseRecorder takes the callback away.
    if (recording.m_pRecorderManager)
        recording.m_pRecorderManager->SetEventCallback(&CBrevasco::OnRecorderEvent, this);
} catch (...) {
    LogException();
}

void CBrevasco::ReleaseRecorder() try {
    RecordingState& recording = *m_recording;
    // The recorder's thread sends events; it is stopped and joined before anything they reach goes.
    if (recording.m_pRecorderManager) {
        recording.m_pRecorderManager->SetEventCallback(nullptr, nullptr);
        recording.m_pRecorderManager->Shutdown();
    }
    for (auto& [path, clips] : recording.m_RecordWaveObjs) {
        for (const RecordClip& record : clips) {
            // A placed clip belongs to its track. The others have only this list as owner, and it
            // holds plain pointers that clearing would not free.
            if (!record.placed)
                delete record.clip;
        }
    }
    recording.m_RecordWaveObjs.clear();
    recording.m_RecordWaveForms.clear();
    recording.m_RecordFormats.clear();
    recording.m_RecordFilePaths.clear();
    // The manager goes after the maps, so that waveforms reading through descriptors it gave out
    // are released first.
    recording.m_pRecorderManager.reset();
} catch (...) {
    LogException();
}

// Turns the recorder's events into notifications for the host. It answers 0 only without a kernel,
// and 1 for anything else, unknown kinds and events included.
int32_t CBrevasco::OnRecorderEvent(int32_t kind, uint64_t event, const void* data, void* context) {
    auto* kernel = static_cast<CBrevasco*>(context);
    if (!kernel)
        return 0;
    if (kind != kRecorderEventKind)
        return 1;
    try {
        switch (event) {
            case RECORDER_EVENT_LEVELS:
                kernel->NotifyHost(BV_NOTIFY_RECORD_BUFFER, reinterpret_cast<intptr_t>(data));
                break;
            case RECORDER_EVENT_SAMPLES: {
                int64_t frames = 0;
                // Copied by bytes, because `data` has no type or known alignment. Without data the
                // count is 0.
                if (data)
                    std::memcpy(&frames, data, sizeof frames);
                // Stored before the host is told, so that a host that asks from within its handler
                // gets the new count.
                kernel->m_recording->m_llRecordedSamples = frames;
                kernel->NotifyHost(BV_NOTIFY_RECORD_SAMPLES, reinterpret_cast<intptr_t>(data));
                break;
            }
            case RECORDER_EVENT_DEVICE_LOST:
                kernel->NotifyHost(BV_NOTIFY_RECORDER_EVENT_35, 0);
                break;
            case RECORDER_EVENT_WRITE_FAILED:
                kernel->NotifyHost(BV_NOTIFY_RECORDER_EVENT_36, 0);
                break;
            default:
                break;
        }
    } catch (...) {
        // An exception must not run on into the recorder's thread, which called this function.
        LogException();
    }
    return 1;
}

void CBrevasco::ForwardRecorder0(uint32_t unused1, uint32_t unused2, uint32_t unused3) {
    // Without a recorder the request is dropped, since there is no result to report it with.
    if (IZVAudioRecorderMgr* recorder = m_recording->m_pRecorderManager.get())
        recorder->RescanDevices(unused1, unused2, unused3);
}

HRESULT CBrevasco::ForwardRecorder1(uint32_t* deviceCount, uint32_t unused1, uint32_t unused2) {
    IZVAudioRecorderMgr* recorder = m_recording->m_pRecorderManager.get();
    if (!recorder || !deviceCount)
        return E_FAIL;
    return recorder->GetDeviceCount(deviceCount, unused1, unused2);
}

HRESULT CBrevasco::ForwardRecorder2(RecordDeviceInfo* info, uint32_t device, uint32_t unused) {
    IZVAudioRecorderMgr* recorder = m_recording->m_pRecorderManager.get();
    if (!recorder || !info)
        return E_FAIL;
    return recorder->GetDeviceInfo(info, device, unused);
}

HRESULT CBrevasco::ForwardRecorder12(uint32_t unused, const RecordStartParam* param) {
    IZVAudioRecorderMgr* recorder = m_recording->m_pRecorderManager.get();
    if (!recorder || !param)
        return E_FAIL;
    // Only the channel count and the device are taken over; the other fields keep the defaults of
    // RecordFormat.
    RecordFormat format;
    format.nChannel = param->nChannel;
    format.nDevice = param->nDevice;
    return recorder->CheckInputFormat(unused, format);
}

HRESULT CBrevasco::ForwardRecorder13(uint32_t unused1, uint32_t unused2, uint32_t unused3) {
    IZVAudioRecorderMgr* recorder = m_recording->m_pRecorderManager.get();
    return recorder ? recorder->Reserved13(unused1, unused2, unused3) : E_FAIL;
}

HRESULT CBrevasco::ForwardRecorder14(uint32_t unused1, uint32_t unused2, uint32_t unused3) {
    IZVAudioRecorderMgr* recorder = m_recording->m_pRecorderManager.get();
    return recorder ? recorder->Reserved14(unused1, unused2, unused3) : E_FAIL;
}

HRESULT CBrevasco::ForwardRecorder16() {
    IZVAudioRecorderMgr* recorder = m_recording->m_pRecorderManager.get();
    if (!recorder)
        return E_FAIL;
    recorder->Reserved16();
    return S_OK;
}

// ---- Starting ----

namespace {

/// The host's counts, checked before the recorder is asked for anything.
HRESULT CheckTracks(const RecordStartParam& param) {
    if (param.nTrackCount < 1 || !param.pTracks)
        return E_INVALIDARG;
    for (int32_t i = 0; i < param.nTrackCount; ++i) {
        const RecordTrackEntry& entry = param.pTracks[i];
        // A track may not ask for more channels than it has inputs: the mask 0x5 names two, so 1
        // or 2 channels pass and 3 do not. Only the low eight bits count. The loops that hand out
        // cache files rely on this to fill every channel.
        if (entry.nChannel < 1 || entry.nChannel > std::popcount(entry.dwRecordChannels & 0xFFu))
            return E_INVALIDARG;
    }
    return S_OK;
}

}  // namespace

// Starts a take in a fixed order: open the input, ask for the format really in use, build the
// waveform or clips, begin capture, and only then enter them in the maps under `path`.
// GetRecordWaveForm and the update methods therefore see a take only once it is running.
HRESULT CBrevasco::StartRecording(const RecordStartParam* param, int kind) try {
    const auto start = static_cast<StartKind>(kind);
    if (!param || !param->pszPath)
        return E_UNEXPECTED;
    if (const HRESULT hr = CheckTracks(*param); FAILED(hr))
        return hr;
    RecordingState& recording = *m_recording;
    IZVAudioRecorderMgr* recorder = recording.m_pRecorderManager.get();
    if (!recorder)
        return E_FAIL;
    const std::wstring path = param->pszPath;

    HRESULT hr = S_OK;
    // This start passes no format; the recorder reopens its last input.
    if (start == StartKind::MixLastFormat) {
        hr = recorder->OpenLastInput(path);
    } else {
        const RecordFormat format{param->nSampleRate, param->nBitPerSample, param->nChannel, param->nDevice};
        hr = recorder->OpenInput(path, format);
        if (SUCCEEDED(hr) && start == StartKind::MixWithFormat)
            hr = recorder->SetStartParam(*param);
    }
    if (FAILED(hr)) {
        // A second start, say from a repeated key press, must not end the take that is running.
        if (hr != E_RECORDER_BUSY)
            recorder->Stop();
        return hr;
    }
    RecordedFormat reported;
    // Asked after the input is open. The waveforms take their rate and sample width from this and
    // not from the host's request.
    recorder->GetRecordFormat(path, reported);

    // Built aside, so that a start that fails later leaves nothing behind.
    WaveFormRef wave;
    std::vector<RecordClip> clips;
    // RecordClip holds a plain pointer, so the clips must be deleted one by one before the vector
    // is emptied.
    const auto discard = [&] {
        for (const RecordClip& record : clips)
            delete record.clip;
        clips.clear();
        wave = WaveFormRef();
    };
    hr = start == StartKind::WaveWithFormat ? CreateRecordWaveForm(*param, reported, wave)
                                            : CreateRecordWaveFormObj(*param, reported, clips);
    // Capture begins last, so that every file starts at the same frame and no event comes before the waveforms.
    if (SUCCEEDED(hr))
        hr = recorder->BeginCapture(path);
    if (FAILED(hr)) {
        // The input was opened by this call, so it is this call that must stop it again.
        recorder->Stop();
        discard();
        return hr;
    }
    recording.m_llRecordedSamples = 0;
    if (wave)
        recording.m_RecordWaveForms[path] = std::move(wave);
    if (start != StartKind::WaveWithFormat) {
        // An earlier take may still be kept under the same path. Its unplaced clips are deleted
        // before the new list replaces it, while placed ones live on in their tracks.
        std::vector<RecordClip>& kept = recording.m_RecordWaveObjs[path];
        for (const RecordClip& record : kept) {
            if (!record.placed)
                delete record.clip;
        }
        kept = std::move(clips);
    }
    recording.m_RecordFormats[path] = reported;
    return hr;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::CreateRecordWaveForm(const RecordStartParam& param, const RecordedFormat& reported,
                                        WaveFormRef& created) {
    IZVAudioRecorderMgr& recorder = *m_recording->m_pRecorderManager;
    const std::wstring path = param.pszPath;
    // A waveform recording uses the first track entry alone. CheckTracks has made sure that it
    // exists.
    const RecordTrackEntry& entry = param.pTracks[0];
    WaveFormRef wave = NewWaveForm();
    WaveFormFormat format;
    format.audioSubType = kWaveRecordSubType;
    format.duration = 0;
    format.bitsPerSample = 32;
    format.channels = entry.nChannel;
    format.sampleRate = reported.nSampleRate;
    format.originalBitsPerSample = reported.nBitPerSample;
    format.originalChannels = static_cast<uint32_t>(entry.nChannel);
    format.originalSampleRate = reported.nSampleRate;
    format.originalChannelMask = entry.dwOriChannelMask;
    format.channelMask = 0;
    if (!wave->Init(format))
        return E_INVALIDARG;
    const std::wstring folder = TempFolder();
    size_t channel = 0;
    // Inputs fill the channels from the lowest bit up: the mask 0x6 with two channels sends input
    // bit 2 to channel 0 and input bit 4 to channel 1. Inputs beyond nChannel are left out.
    for (const uint32_t bit : ChannelBits(entry.dwRecordChannels)) {
        if (channel >= static_cast<size_t>(entry.nChannel))
            break;
        std::wstring cachePath;
        if (!MakeUniqueTempTextFileName(folder, cachePath, false, static_cast<int32_t>(bit)))
            return E_FAIL;
        // The recorder must know the cache file before AttachGrowingFile asks it for a descriptor
        // to the same file.
        if (const HRESULT hr = recorder.SetCacheFile(path, cachePath, bit); FAILED(hr))
            return hr;
        // Entry i of the paths belongs to channel i. CommitPunchInRecording pairs them by that
        // index, so both must grow together.
        wave->GetChannelPaths().push_back(ChannelPathEntry{bit, cachePath});
        AttachGrowingFile(recorder, path, cachePath, wave->GetChannelList(channel++), entry.dwChannelType);
    }
    // Handed over only when every channel is set up; after a failure the caller's reference stays
    // empty.
    created = std::move(wave);
    return S_OK;
}

HRESULT CBrevasco::CreateRecordWaveFormObj(const RecordStartParam& param, const RecordedFormat& reported,
                                           std::vector<RecordClip>& clips) {
    IZVAudioRecorderMgr& recorder = *m_recording->m_pRecorderManager;
    const std::wstring path = param.pszPath;
    const std::span<const RecordTrackEntry> entries(param.pTracks, static_cast<size_t>(param.nTrackCount));

    // One cache file per input channel that any track records.
    uint32_t recorded = 0;
    // Tracks that share an input share its file: the masks 0x3 and 0x2 together need two files,
    // not three.
    for (const RecordTrackEntry& entry : entries)
        recorded |= entry.dwRecordChannels;
    std::map<uint32_t, std::wstring> cachePaths;
    const std::wstring folder = TempFolder();
    for (const uint32_t bit : ChannelBits(recorded)) {
        std::wstring cachePath;
        if (!MakeUniqueTempTextFileName(folder, cachePath, false, static_cast<int32_t>(bit)))
            return E_FAIL;
        if (const HRESULT hr = recorder.SetCacheFile(path, cachePath, bit); FAILED(hr))
            return hr;
        cachePaths[bit] = cachePath;
    }
    // The WAV file of a track that has one takes the same input channels.
    for (const RecordTrackEntry& entry : entries) {
        const auto file = m_recording->m_RecordFilePaths.find(entry.nTrackID);
        if (file == m_recording->m_RecordFilePaths.end())
            continue;
        if (const HRESULT hr = recorder.SetWavFile(path, file->second, entry.dwRecordChannels); FAILED(hr))
            return hr;
    }

    for (const RecordTrackEntry& entry : entries) {
        WaveFormRef wave = NewWaveForm();
        const auto file = m_recording->m_RecordFilePaths.find(entry.nTrackID);
        // A track with no WAV file registered through SetRecordFilePath gets a fixed name in place
        // of a path.
        wave->SetFilePath(file != m_recording->m_RecordFilePaths.end() ? file->second : kRecordAudioPath);
        WaveFormFormat format;
        format.audioSubType = kMixRecordSubType;
        format.duration = 0;
        format.bitsPerSample = reported.nBitPerSample;
        format.channels = entry.nChannel;
        format.sampleRate = reported.nSampleRate;
        format.originalBitsPerSample = reported.nBitPerSample;
        format.originalChannels = static_cast<uint32_t>(entry.nChannel);
        format.originalSampleRate = reported.nSampleRate;
        format.originalChannelMask = entry.dwChannelMask;
        format.channelMask = entry.dwChannelMask;
        WaveFormMediaInfo media{};
        media.nAudioSubType = kMediaSubTypeRecorded;
        if (!wave->Init(format, nullptr, &media))
            return E_INVALIDARG;
        size_t k = 0;
        for (const uint32_t bit : ChannelBits(entry.dwRecordChannels)) {
            if (k >= static_cast<size_t>(entry.nChannel))
                break;
            // The channel type follows the position in the track and not the input: inputs 0x4 and
            // 0x8 become types 1 and 2.
            const uint32_t type = 1u << k;
            CVirtualWavList& list = wave->GetChannelList(k++);
            const auto cache = cachePaths.find(bit);
            if (cache == cachePaths.end()) {
                DebugLogA("[CBrevasco][CreateRecordWaveFormObj] No CacheFile Path \n");
                list.SetChannelType(type);
                continue;
            }
            wave->GetChannelPaths().push_back(ChannelPathEntry{bit, cache->second});
            AttachGrowingFile(recorder, path, cache->second, list, type);
        }
        wave->ResetKeyFrames();
        // The clip takes the record waveform itself: a copy of a list whose only segment is empty would stay empty.
        auto clip =
            std::make_unique<CWaveFormObj>(wave.Detach(), static_cast<uint32_t>(entry.nTrackID), true, false, false);
        clip->SetObjPosition(0);
        // Nothing is recorded yet, so the clip is empty. UpdateRecordWaveObjsLength moves the out
        // points as the files grow.
        clip->SetTrimInTime(0);
        clip->SetTrimOutTime(0);
        clip->SetTrimInTime1X(0);
        clip->SetTrimOutTime1X(0);
        // The vector now owns the clip through a plain pointer. If a later track fails,
        // StartRecording deletes what was gathered so far.
        clips.push_back({clip.release(), false});
    }
    return S_OK;
}

HRESULT CBrevasco::StartRecordWithFormat(const RecordStartParam* param) {
    return StartRecording(param, static_cast<int>(StartKind::WaveWithFormat));
}

HRESULT CBrevasco::StartRecordWithFormatEx(const RecordStartParam* param) {
    return StartRecording(param, static_cast<int>(StartKind::MixWithFormat));
}

HRESULT CBrevasco::StartRecord(const RecordStartParam* param) {
    return StartRecording(param, static_cast<int>(StartKind::MixLastFormat));
}

// ---- Ending ----

HRESULT CBrevasco::InterruptWaveRecord() try {
    RecordingState& recording = *m_recording;
    // The recorder is left alone unless a waveform take exists, so this call cannot cut off a
    // recording made into clips alone. The waveform stays in its map for AdoptRecordWaveForm or
    // CommitPunchInRecording.
    if (!recording.m_RecordWaveForms.empty() && recording.m_pRecorderManager) {
        recording.m_llRecordedSamples = 0;
        recording.m_pRecorderManager->Interrupt();
    }
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::StopWaveRecord() try {
    RecordingState& recording = *m_recording;
    if (!recording.m_RecordWaveForms.empty() && recording.m_pRecorderManager) {
        recording.m_llRecordedSamples = 0;
        // Only the recorder ends here. Turning the take into an open waveform or a punch-in is a
        // separate call.
        recording.m_pRecorderManager->Stop();
    }
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::InterruptMixRecord() try {
    RecordingState& recording = *m_recording;
    // The counterpart for clips, tested by their own map. The clips are not finished here as they
    // are by StopMixRecord.
    if (!recording.m_RecordWaveObjs.empty() && recording.m_pRecorderManager) {
        recording.m_llRecordedSamples = 0;
        recording.m_pRecorderManager->Interrupt();
    }
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::StopMixRecord() try {
    RecordingState& recording = *m_recording;
    recording.m_llRecordedSamples = 0;
    // The recorder stops before the clips are finished, because FinishRecordWaveObjs takes their
    // length from the size of the files. Finishing runs even without a recorder, so leftover clips
    // are still cleared.
    if (recording.m_pRecorderManager)
        recording.m_pRecorderManager->Stop();
    return FinishRecordWaveObjs();
} catch (...) {
    return ExceptionResult();
}

// ---- Questions ----

HRESULT CBrevasco::GetRecordFormat(const wchar_t* path, RecordedFormat* format) try {
    if (!path || !format)
        return E_UNEXPECTED;
    // AdoptRecordWaveForm and CommitPunchInRecording empty this map when they succeed in taking
    // the recording, so the format must be asked for before them.
    const auto found = m_recording->m_RecordFormats.find(path);
    if (found == m_recording->m_RecordFormats.end())
        return E_FAIL;
    *format = found->second;
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::GetRecordWaveForm(const wchar_t* path, IWaveForm** waveForm) try {
    if (!path || !waveForm)
        return E_UNEXPECTED;
    *waveForm = nullptr;
    const auto found = m_recording->m_RecordWaveForms.find(path);
    // The map keeps the reference and none is added here. A punch-in drops that reference, so the
    // caller must not rely on the pointer after it.
    if (found == m_recording->m_RecordWaveForms.end())
        return E_FAIL;
    *waveForm = found->second.get();
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::GetRecordWaveObj(const wchar_t* path, uint32_t trackId, IWaveFormObj** clip) try {
    if (!path || !clip)
        return E_UNEXPECTED;
    *clip = nullptr;
    const auto found = m_recording->m_RecordWaveObjs.find(path);
    if (found == m_recording->m_RecordWaveObjs.end())
        return E_FAIL;
    for (const RecordClip& record : found->second) {
        // The first clip of the track is given, whether it has been placed or not. It stays with
        // its present owner.
        if (record.clip->GetTrackID() == trackId) {
            *clip = record.clip;
            return S_OK;
        }
    }
    return E_FAIL;
} catch (...) {
    return ExceptionResult();
}

// ---- Growing ----

HRESULT CBrevasco::UpdateRecordWaveFormLength(const wchar_t* path, int64_t frames, bool reopen) try {
    // A bad argument or an unknown path is no error, so an update that arrives after the take was
    // adopted simply does nothing.
    if (!path || frames < 0)
        return S_OK;
    const auto found = m_recording->m_RecordWaveForms.find(path);
    if (found == m_recording->m_RecordWaveForms.end())
        return S_OK;
    CWaveForm& wave = *found->second;
    const uint32_t rate = wave.GetSampleRate();
    if (rate == 0)
        return S_OK;
    // Init renews the effect chain, which playback of the recording may be using.
    const AutoLock guard(m_play->m_csPlayback);
    // Frames become time units by the rate: 24000 frames at 48000 Hz are half of kTimePerSecond.
    // The multiplication comes first, since dividing first would lose every part of a second. The
    // total is set only after Init has accepted the new duration.
    if (ReInit(wave, frames * kTimePerSecond / rate))
        wave.SetTotalSample(frames, reopen);
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::UpdateRecordWaveObjsLength(const wchar_t* path, int64_t frames, bool reopen) try {
    if (!path || frames < 0)
        return S_OK;
    const auto found = m_recording->m_RecordWaveObjs.find(path);
    if (found == m_recording->m_RecordWaveObjs.end())
        return S_OK;
    const AutoLock guard(m_play->m_csPlayback);
    for (const RecordClip& record : found->second) {
        CWaveForm* wave = record.clip->GetWaveForm();
        if (!wave || wave->GetSampleRate() == 0)
            continue;
        // Worked out for each clip from its own rate, although the frame count is the same for
        // all.
        const int64_t duration = frames * kTimePerSecond / wave->GetSampleRate();
        if (!ReInit(*wave, duration))
            continue;
        wave->SetTotalSample(frames, reopen);
        record.clip->SetTrimInTime(0);
        // The clip always shows the whole take so far, so both pairs of trim points run from 0 to
        // the new duration.
        record.clip->SetTrimOutTime(duration);
        record.clip->SetTrimInTime1X(0);
        record.clip->SetTrimOutTime1X(duration);
    }
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// ---- Finishing ----

HRESULT CBrevasco::AdoptRecordWaveForm() try {
    RecordingState& recording = *m_recording;
    // Without a take that started there is nothing to open, which the host must not take for an opened one.
    if (recording.m_RecordWaveForms.empty())
        return E_FAIL;
    // Only the first take is adopted; the clearing below drops any other.
    auto first = recording.m_RecordWaveForms.begin();
    // What the files hold once the recording has ended, read by path, so that no descriptor stays open.
    int64_t frames = 0;
    for (const ChannelPathEntry& entry : first->second->GetChannelPaths())
        frames = std::max(frames, SamplesInFile(entry.path));
    // The length never shrinks here: if the files hold 48000 samples and the waveform already
    // counts 48100, it stays at 48100.
    UpdateRecordWaveFormLength(first->first.c_str(), std::max(frames, first->second->GetTotalSample()), true);

    // Taken out of the map before the map is cleared, which would otherwise release the waveform.
    WaveFormRef wave = std::move(first->second);
    // As for an import: channel k has the speaker bit 1 << k, and the cache files are the engine's to delete.
    for (int32_t k = 0; k < wave->GetChannelCount(); ++k)
        wave->GetChannelList(static_cast<size_t>(k)).SetChannelType(1u << k);
    for (const ChannelPathEntry& entry : wave->GetChannelPaths())
        AddCacheFile(entry.path);
    recording.m_RecordWaveForms.clear();
    recording.m_RecordFormats.clear();
    // Read before the reference is moved into the list on the next line; after that `wave` is
    // empty.
    m_waves->m_pCurWaveForm = wave.get();
    m_waves->m_OpenWaveForms.insert(m_waves->m_OpenWaveForms.begin(), std::move(wave));
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Replaces part of the current waveform, from `start` on, with the recorded take, and stores one
// edit step holding both states for undo and redo. The take leaves the maps early, so a failure
// after that point does not bring it back.
HRESULT CBrevasco::CommitPunchInRecording(int64_t start) try {
    RecordingState& recording = *m_recording;
    if (recording.m_RecordWaveForms.empty())
        return E_FAIL;
    CWaveForm* current = m_waves->m_pCurWaveForm;
    // Checked before the recording is let go, which cannot be undone.
    if (current && (start < 0 || start > current->GetTotalSample()))
        return E_INVALIDARG;

    const auto first = recording.m_RecordWaveForms.begin();
    // A reference into the map. What is needed from the take is copied to `channels`, because
    // clearing the map may free it.
    CWaveForm& take = *first->second;
    struct Recorded {
        std::wstring path;
        uint32_t type = 0;
        int64_t count = 0;
    };
    std::vector<Recorded> channels;
    int64_t n = 0;
    const std::vector<ChannelPathEntry>& paths = take.GetChannelPaths();
    for (int32_t i = 0; i < take.GetChannelCount() && static_cast<size_t>(i) < paths.size(); ++i) {
        Recorded channel{paths[static_cast<size_t>(i)].path,
                         take.GetChannelList(static_cast<size_t>(i)).GetChannelType(),
                         SamplesInFile(paths[static_cast<size_t>(i)].path)};
        // The take is as long as its longest file; RecordedList pads shorter channels with silence
        // up to this length.
        n = std::max(n, channel.count);
        channels.push_back(std::move(channel));
    }
    UpdateRecordWaveFormLength(first->first.c_str(), n, true);
    recording.m_RecordWaveForms.clear();
    recording.m_RecordFormats.clear();
    // With no current waveform or nothing recorded, the take is dropped and the call still
    // succeeds.
    if (!current || n == 0 || channels.empty())
        return S_OK;

    uint32_t mask = 0;
    for (const Recorded& channel : channels)
        mask |= channel.type;
    // A take with as many channels as the waveform replaces all of them, whatever their types.
    // Otherwise the types decide: a take of type 1 into a stereo waveform touches only the channel
    // of type 1.
    if (static_cast<int32_t>(channels.size()) == current->GetChannelCount())
        mask = kAllChannels;
    // In a waveform of 1000 frames, a take of 300 at 900 replaces the last 100 and makes it 1200
    // long. At 1000 it replaces nothing and is simply appended.
    const int64_t replaced = std::min(n, current->GetTotalSample() - start);

    WaveEditNode node = wave_steps::RecordedReplacement(start, replaced, n, mask);
    // The j-th selected channel takes the j-th recorded one; the step keeps both under the channel's own index.
    WavListVector packed;
    size_t j = 0;
    for (int32_t c = 0; c < current->GetChannelCount() && j < channels.size(); ++c) {
        const uint32_t type = current->GetChannelType(c);
        if (mask != kAllChannels && (mask & type) == 0)
            continue;
        // `j` moves on only for selected channels. With the mask 0x2 on a stereo waveform, channel
        // 0 is skipped and channel 1 takes the first recorded one.
        const Recorded& source = channels[j++];
        HRESULT hr = S_OK;
        std::shared_ptr<CVirtualWavList> inserted =
            RecordedList(source.path, source.count, n, static_cast<uint32_t>(c), type, hr);
        if (!inserted)
            return hr;
        AddCacheFile(source.path);
        auto old = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(c), type);
        // The old samples must be copied before ReplaceRange runs. With nothing to replace, the
        // old list stays empty with a total of 0.
        if (replaced > 0 && !current->GetChannelList(static_cast<size_t>(c)).CopyRangeTo(start, replaced, old.get()))
            return E_UNEXPECTED;
        old->SetTotal(replaced);
        // The step and the edit share the same inserted list. The step's arrays are indexed by
        // channel, while `packed` holds just the selected channels without gaps.
        node.pNewLists[static_cast<size_t>(c)] = inserted;
        node.pOldLists[static_cast<size_t>(c)] = std::move(old);
        packed.push_back(std::move(inserted));
    }
    // No channel matched the mask, so the waveform is unchanged and no step is stored.
    if (packed.empty())
        return S_OK;

    const int64_t durationBefore = current->GetDuration();
    Envelopes& envelopes = current->GetEnvelopes();
    // Copied before the edit, because the key frames may be changed below.
    node.pVolumeKeys[kBeforeEdit] = std::make_unique<VolumeKeyFrames>(envelopes.volume.Copy());
    node.pBalanceKeys[kBeforeEdit] = std::make_unique<BalanceFrames>(envelopes.balance.Copy());
    {
        // The samples and the key frames change under one lock, so that playback does not meet the
        // new length with the old envelopes.
        const AutoLock guard(m_play->m_csPlayback);
        // Padded, so that a take that runs past the end lengthens every channel.
        if (!current->ReplaceRange(start, replaced, n, packed, mask, true))
            return E_FAIL;
        const int64_t durationAfter = current->GetDuration();
        if (durationAfter != durationBefore) {
            // The index of the last sample, kept at 0 for an empty waveform.
            const int64_t lastSample = std::max<int64_t>(current->GetTotalSample() - 1, 0);
            envelopes.volume.Assign(FollowNewEnd(envelopes.volume.Copy(), durationBefore, durationAfter, lastSample));
            envelopes.balance.Assign(FollowNewEnd(envelopes.balance.Copy(), durationBefore, durationAfter, lastSample));
        }
    }
    node.pVolumeKeys[kAfterEdit] = std::make_unique<VolumeKeyFrames>(envelopes.volume.Copy());
    node.pBalanceKeys[kAfterEdit] = std::make_unique<BalanceFrames>(envelopes.balance.Copy());
    // A punch-in does not change the effects, so both sides of the step get the same history.
    node.pEffectsBefore = std::make_unique<EffectList>();
    node.pEffectsAfter = std::make_unique<EffectList>();
    current->GetCurrentEffectListHistory(node.pEffectsBefore.get());
    current->GetCurrentEffectListHistory(node.pEffectsAfter.get());
    // Added last, when the step is complete. Each earlier return drops the node, so no half-filled
    // step reaches the history.
    current->AddEditNode(std::move(node));
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Ends every take made into clips, in two passes: the first finds the longest one, the second
// gives all recorded clips that length. The WAV files are then brought to it as well, and the clip
// list is emptied.
HRESULT CBrevasco::FinishRecordWaveObjs() try {
    RecordingState& recording = *m_recording;
    // The longest of all the recorded cache files.
    int64_t longest = 0;
    for (const auto& [path, clips] : recording.m_RecordWaveObjs) {
        for (const RecordClip& record : clips) {
            const CWaveForm* wave = record.clip->GetWaveForm();
            if (!wave || wave->GetSampleRate() == 0)
                continue;
            for (const ChannelPathEntry& entry : wave->GetChannelPaths()) {
                const uint64_t bytes = GetFileSize64(entry.path);
                const auto samples = static_cast<int64_t>(bytes / sizeof(float));
                if (samples != 0)
                    DebugLogA("original file size:%I64u, llTotalSample:%lld", bytes, samples);
                // Compared as time and not as samples, because rates may differ: 96000 samples at
                // 48000 Hz last 2 seconds, longer than 66150 at 44100 Hz, which last 1.5.
                longest = std::max(longest, samples * kTimePerSecond / wave->GetSampleRate());
            }
        }
    }

    {
        const AutoLock guard(m_play->m_csPlayback);
        for (const auto& [path, clips] : recording.m_RecordWaveObjs) {
            for (const RecordClip& record : clips) {
                CWaveForm* wave = record.clip->GetWaveForm();
                if (!wave || wave->GetSampleRate() == 0)
                    continue;
                const std::vector<ChannelPathEntry>& files = wave->GetChannelPaths();
                // The first channel's file decides for the whole clip. If it is empty, the clip
                // gets length 0 and not the longest take's.
                const bool recorded = !files.empty() && SamplesInFile(files.front().path) > 0;
                // The longest time goes back into samples at the clip's own rate, rounded to the
                // nearest: 2 seconds at 44100 Hz give 88200. Without the added half, a time cut
                // short by the division above could lose a sample.
                const int64_t samples =
                    recorded ? static_cast<int64_t>(
                                   static_cast<double>(wave->GetSampleRate()) * longest / kTimePerSecond + 0.5)
                             : 0;
                const int64_t duration = recorded ? longest : 0;
                if (!ReInit(*wave, duration))
                    continue;
                wave->SetTotalSample(samples, true);
                record.clip->SetTrimInTime(0);
                // Read back from the waveform after Init, so that the trim points match the
                // duration it really has.
                record.clip->SetTrimOutTime(wave->GetDuration());
                record.clip->SetTrimInTime1X(0);
                record.clip->SetTrimOutTime1X(wave->GetDuration());
                record.clip->SetRecord(false);
                for (const ChannelPathEntry& entry : files) {
                    // Only files with samples are handed to the engine's cache list.
                    if (SamplesInFile(entry.path) > 0)
                        AddCacheFile(entry.path);
                }
                wave->ResetKeyFrames();
            }
        }
    }
    // Every record track's WAV file lasts as long as the longest take; without a take nothing was recorded.
    if (!recording.m_RecordWaveObjs.empty()) {
        // The registered WAV paths are kept for the next take; RemoveRecordFilePath takes them out
        // one at a time.
        for (const auto& [track, file] : recording.m_RecordFilePaths)
            AppendSlienceDataToWavFile(file, longest);
    }

    // A clip that never reached a track has no other owner.
    for (auto& [path, clips] : recording.m_RecordWaveObjs) {
        for (const RecordClip& record : clips) {
            // Placed clips stay alive in their tracks; the list merely forgets them below.
            if (!record.placed)
                delete record.clip;
        }
    }
    recording.m_RecordWaveObjs.clear();
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// ---- Record tracks ----

HRESULT CBrevasco::SetRecordFilePath(int32_t trackId, const wchar_t* path) try {
    // A path already set for the track is not replaced. It must first be removed with
    // RemoveRecordFilePath.
    if (trackId < 0 || !path || m_recording->m_RecordFilePaths.contains(trackId))
        return E_FAIL;
    m_recording->m_RecordFilePaths.emplace(trackId, path);
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::RemoveRecordFilePath(int32_t trackId) try {
    if (trackId < 0 || m_recording->m_RecordFilePaths.empty())
        return E_FAIL;
    // Once the map holds any path, a track without one also gives S_OK, as erasing an absent key
    // does nothing.
    m_recording->m_RecordFilePaths.erase(trackId);
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

HRESULT CBrevasco::AddRecordWaveObjToTrack(const wchar_t* path, const AddWaveObjInfo* placement) try {
    if (!path || !placement)
        return E_UNEXPECTED;
    if (placement->ppWaveFormObj)
        *placement->ppWaveFormObj = nullptr;
    if (placement->nWaveIndex < 0 || placement->nTrackID < 0)
        return E_INVALIDARG;
    // Without a track, or without a clip of a started recording for it, nothing is placed: a failure, so that a
    // host whose start failed does not take the null clip for a placed one.
    CWaveTrack* track = FindTrack(placement->nTrackID);
    const auto found = m_recording->m_RecordWaveObjs.find(path);
    if (!track || found == m_recording->m_RecordWaveObjs.end())
        return E_FAIL;
    std::vector<RecordClip>& clips = found->second;
    const auto record = std::ranges::find_if(clips, [&](const RecordClip& candidate) {
        // Clips already placed are passed over, so a second call for the same track fails unless
        // another unplaced clip exists for it.
        return !candidate.placed && candidate.clip->GetTrackID() == static_cast<uint32_t>(placement->nTrackID);
    });
    if (record == clips.end())
        return E_FAIL;
    CWaveFormObj* clip = record->clip;
    clip->SetOnTrack(true);
    bool placed = false;
    {
        // The mix is locked only while the clip joins the track; the search above and the clean-up
        // below run without it.
        const MixLock lock = LockMix();
        placed = track->AddTrackObjEx(clip, placement->llStart);
    }
    if (!placed) {
        // The clip goes, and so does the recording's reference to it.
        clips.erase(record);
        // Erasing ended the life of `record`, so the clip is deleted through the pointer saved
        // earlier.
        delete clip;
        return E_FAIL;
    }
    // From here on the track owns the clip, and the clean-up loops of this file must leave it
    // alone.
    record->placed = true;
    if (placement->ppWaveFormObj)
        *placement->ppWaveFormObj = clip;
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

// Stores the edit step for a recorded clip that has been placed. It does not place the clip:
// AddRecordWaveObjToTrack does that without leaving a step of its own.
HRESULT CBrevasco::RecordWaveObjAdded(IWaveFormObj* clip, const AddWaveObjInfo* placement) try {
    if (!clip || !placement)
        return E_UNEXPECTED;
    // The step needs the engine's own class, so any other implementation of the interface is
    // refused.
    auto* recorded = dynamic_cast<CWaveFormObj*>(clip);
    if (!recorded)
        return E_UNEXPECTED;
    MixEditNode node;
    // The two types mirror each other: redo adds the clip again, undo takes it away. The track and
    // the start position tell where it belongs.
    node.nRedoType = BV_EDIT_ADD_WAVE_OBJ;
    node.nUndoType = BV_EDIT_REMOVE_WAVE_OBJ;
    node.llKey = placement->nTrackID;
    node.llValue1 = placement->llStart;
    node.llValue2 = 0;
    node.llValue3 = 0;
    node.pWaveFormObj = recorded;
    CopyText(node.szVideoPathBefore, std::wstring_view(placement->video.szPathBefore));
    CopyText(node.szVideoPathAfter, std::wstring_view(placement->video.szPathAfter));
    AddMixEditNode(std::move(node));
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

}  // namespace brevasco
