/*
 * Decodes one media file into per-channel files by driving three components: a media reader, a
 * transcoder and a channel dumper. LoadClip reads the file's properties and builds the graph,
 * SetDumpInfo names outputs on the resulting dumper, and DumpWave starts the decode and blocks
 * until it has ended. The transcoder answers through HandleSFTEvent, which sets flags under
 * m_flagLock and wakes the blocked call. m_strLoadedFile tells whether the graph may be reused; a
 * finished decode clears it, so the next decode needs a new LoadClip. The media reader has a lock
 * of its own, m_mediaLock.
 */
#include "kernel/media/SingleFileTranscoderWrapper.h"

#include "components/media/IMediaObject.h"
#include "components/media/transcoder/ITranscoder.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "platform/ComponentTable.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

#include <chrono>

namespace brevasco {
namespace {

// As a 64-bit value this is positive, 4294967295, so the test for negative times does not catch it
// and GivenTime compares it separately.
constexpr int64_t kTimeNotGiven = 0xFFFFFFFF;
// The longest gap between two progress updates while a decode runs; a flag change ends the wait
// sooner.
constexpr auto kPollPeriod = std::chrono::milliseconds(100);

/// The time when it is given and lies within the duration; otherwise `fallback`.
int64_t GivenTime(int64_t time, int64_t duration, int64_t fallback) {
    // A time past the duration is replaced, not clamped. With a duration of 1000 and a fallback of
    // 0, 1000 stays 1000, but 1001 and -5 both become 0.
    return time >= 0 && time != kTimeNotGiven && time <= duration ? time : fallback;
}

}  // namespace

// The result of Init is dropped; a component that could not be made stays null, and the methods
// that need it test for that.
CSingleFileTranscoderWrapper::CSingleFileTranscoderWrapper() {
    Init();
}

// The message handler holds a bare `this`, so the transcoder has to be gone before any member that
// HandleSFTEvent touches.
CSingleFileTranscoderWrapper::~CSingleFileTranscoderWrapper() {
    if (m_pTranscoder) {
        m_pTranscoder->Stop();
        m_pTranscoder.reset();  // joins its thread while the flags still exist
    }
}

// Creates the transcoder first. If that fails the media object is not tried, and both pointers
// stay null.
HRESULT CSingleFileTranscoderWrapper::Init() {
    m_pTranscoder = CreateComponent<ITranscoder>();
    if (!m_pTranscoder) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] Init() Create IID_IZVSFTranscoder2 failed!!!");
        return E_FAIL;
    }
    // Installed before any decode can start, so no message is missed. It runs on the transcoder's
    // thread, which is why HandleSFTEvent touches the flags only under their lock.
    m_pTranscoder->SetMessageHandler([this](uint32_t message) { HandleSFTEvent(message); });
    const std::lock_guard guard(m_mediaLock);
    m_pMediaObj = CreateComponent<IMediaObject>();
    // The transcoder exists by now and is kept, but LoadClip still fails later, at its own test of
    // m_pMediaObj.
    if (!m_pMediaObj) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] Init() Create IID_IMEDIAOBJ13 failed!!!");
        return E_FAIL;
    }
    return S_OK;
}

// Loads the path into the media reader, hands it to the transcoder, reads the properties and lets
// BuildGraph finish. Each failure on the way leaves m_strLoadedFile empty, so the next call starts
// from scratch.
HRESULT CSingleFileTranscoderWrapper::LoadClip(const std::wstring& path) {
    DebugLogA("[CSingleFileTranscoderWrapper] LoadClip() file = %s ", path);
    if (!m_pTranscoder)
        return E_UNEXPECTED;
    // Reuse needs the same spelling of the path, a graph not yet used up by a decode, and a dumper
    // that FreeDumpFilters has not released.
    if (!m_strLoadedFile.empty() && path == m_strLoadedFile && m_pDumper) {
        DebugLogA("[CSingleFileTranscoderWrapper] The file is loaded currently");
        return S_FALSE;
    }
    // Cleared before the first step that can fail; otherwise a failed load could leave the old
    // name behind, and a later call for that file would wrongly answer S_FALSE.
    m_strLoadedFile.clear();
    {
        // The scope ends before GetMediaInfo is called below, since that takes the same
        // non-recursive mutex and would deadlock.
        const std::lock_guard guard(m_mediaLock);
        // Reset first, so that a file without video, or one that fails to load, reports 0 and not
        // the subtype of the clip before it.
        m_loadedVideoSubType = 0;
        if (!m_pMediaObj) {
            DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] m_pMediaObj is NULL!!!");
            return E_FAIL;
        }
        if (FAILED(m_pMediaObj->Load(path))) {
            DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] LoadClip() Load clip (%s) failed!!!", path);
            return E_FAIL;
        }
        uint32_t videoSubType = 0;
        if (SUCCEEDED(m_pMediaObj->GetInfo(MO_INFOTYPE_VIDEOSUBTYPE, videoSubType)))
            m_loadedVideoSubType = videoSubType;
    }
    if (FAILED(m_pTranscoder->SetInputFileInfoEx(path))) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] LoadClip() SetInputFileInfoEx() failed!!!");
        return E_FAIL;
    }
    MediaFileInfo info;
    // Another thread may have loaded a different file into the shared reader since the lock was
    // released. GetMediaInfo loads this path again under its own lock, so `info` does describe
    // this clip.
    if (FAILED(GetMediaInfo(path, &info))) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] LoadClip() GetMediaInfo() failed (%s)!!!", path);
        return E_FAIL;
    }
    return BuildGraph(path, info);
}

// Sets the profile, then attaches a fresh dumper, and records the clip in the members only when
// the transcoder has accepted both.
HRESULT CSingleFileTranscoderWrapper::BuildGraph(const std::wstring& path, const MediaFileInfo& info) {
    EncodeProfile profile;
    profile.formatId = 16;
    WAVEFORMATEXTENSIBLE format;
    format.Format.nChannels = static_cast<uint16_t>(info.nChannel);
    profile.audioFormat = format;
    if (FAILED(m_pTranscoder->SetEncodeProfile(profile))) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] LoadClip() SetEncodeProfile() failed!!!");
        return E_FAIL;
    }
    // The old dumper is let go before a new one is made, so after a failure below SetDumpInfo
    // answers E_FAIL and cannot name files on a stale graph.
    m_pDumper.reset();
    std::shared_ptr<IChannelDumper> dumper = CreateComponent<IChannelDumper>();
    if (!dumper) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] LoadClip() Create CLSID_ZVChSplitterDumper failed!!!");
        return E_FAIL;
    }
    if (FAILED(m_pTranscoder->SetDumper(dumper))) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] LoadClip() Create SetModeInfo failed!!!");
        return E_FAIL;
    }
    // No step from here on returns a failure, so the clip's duration, format and name change
    // together.
    m_pDumper = std::move(dumper);
    m_clipDuration = info.llDuration;
    m_clipFormat.wBitsPerSample = static_cast<uint16_t>(info.nBitPerSample);
    m_clipFormat.nChannels = static_cast<uint16_t>(info.nChannel);
    m_clipFormat.nSampleRate = info.nSampleRate;
    // The name goes last because LoadClip takes it as proof of a complete graph.
    m_strLoadedFile = path;
    return S_OK;
}

// Holds m_mediaLock from Load to the last query: the reader is one shared object, and a Load from
// another thread in between would mix the properties of two files. The members that describe the
// loaded clip are not touched.
HRESULT CSingleFileTranscoderWrapper::GetMediaInfo(const std::wstring& path, MediaFileInfo* info) {
    const std::lock_guard guard(m_mediaLock);
    if (!m_pMediaObj) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] m_pMediaObj is NULL!!!");
        return E_FAIL;
    }
    if (info == nullptr)
        return E_FAIL;
    if (FAILED(m_pMediaObj->Load(path))) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] GetMediaInfo() Load clip (%s) failed!!!", path);
        return E_FAIL;
    }
    IMediaObject& media = *m_pMediaObj;
    uint32_t mediaSubType = 0;
    uint32_t audioSubType = 0;
    WAVEFORMATEX format;
    int64_t duration = 0;
    uint32_t mask = 0;
    uint32_t bitRate = 0;
    // Logs which query failed and turns the result into a bool, so the chain below stops at the
    // first failure.
    const auto require = [](HRESULT result, const char* name) {
        if (FAILED(result))
            DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] GetMediaInfo() %s failed!!!", name);
        return SUCCEEDED(result);
    };
    // These queries go into locals, so a failure among them leaves the caller's `info` untouched.
    if (!require(media.GetInfo(MO_INFOTYPE_MEDIASUBTYPE, mediaSubType), "MO_INFOTYPE_MEDIASUBTYPE") ||
        !require(media.GetInfo(MO_INFOTYPE_AUDIOSUBTYPE, audioSubType), "MO_INFOTYPE_AUDIOSUBTYPE") ||
        !require(media.GetInfo(MO_INFOTYPE_WAVEFORMAT, format), "MO_INFOTYPE_WAVEFORMAT") ||
        !require(media.GetInfo(MO_INFOTYPE_DURATION, duration), "MO_INFOTYPE_DURATION") ||
        !require(media.GetInfo(MO_INFOTYPE_CHANNEL_MASK, mask), "MO_INFOTYPE_CHANNEL_MASK") ||
        !require(media.GetInfo(MO_INFOTYPE_ABITRATE, bitRate), "MO_INFOTYPE_ABITRATE"))
        return E_FAIL;

    // From here on the caller's structure is being filled. The two spatial audio queries below can
    // still fail the call, so after E_FAIL the contents of `info` must not be relied on.
    info->dwMediaSubType = mediaSubType;
    CopyText(info->wszFile, path);
    info->nBitPerSample = info->nOriBitPerSample = format.wBitsPerSample;
    info->nChannel = info->nOriChannel = format.nChannels;
    info->nSampleRate = info->nOriSampleRate = format.nSamplesPerSec;
    info->llDuration = duration;
    info->dwChannelMask = info->dwOriChannelMask = mask;
    info->formatType = FORMAT_WaveFormatEx;
    info->uAudioSubType = audioSubType;
    info->lAudioBitRate = bitRate;
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() dwMediaSubType = %d", info->dwMediaSubType);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() nBitPerSample = %d", info->nBitPerSample);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() nChannel = %d", info->nChannel);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() nSampleRate = %d", info->nSampleRate);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() llDuration = %I64d", info->llDuration);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() dwChannelMask = %d", info->dwChannelMask);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() uAudioSubType = %d", info->uAudioSubType);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() lAudioBitRate = %d", info->lAudioBitRate);

    // A file without spatial audio has to answer this query with success; a failed query fails the
    // whole call, unlike the video queries further down.
    if (FAILED(media.GetInfo(MO_INFOTYPE_IS_SPATAIL_AUDIO, info->bSpatailAudio))) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] GetMediaInfoEx() MO_INFOTYPE_IS_SPATAIL_AUDIO failed!!!");
        return E_FAIL;
    }
    if (FAILED(media.GetInfo(MO_INFOTYPE_SPATAIL_AUDIO_INFO, info->spatialAudioInfo))) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] GetMediaInfoEx() MO_INFOTYPE_SPATAIL_AUDIO_INFO failed!!!");
        return E_FAIL;
    }
    const SpatialAudioInfo& spatial = info->spatialAudioInfo;
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfoEx() bSpatailAudio = %d", info->bSpatailAudio);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfoEx() spatialAudioInfo.uVersion = %d", spatial.uVersion);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfoEx() spatialAudioInfo.uAmbisonicType = %d",
              spatial.uAmbisonicType);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfoEx() spatialAudioInfo.uAmbisonicOrder = %d",
              spatial.uAmbisonicOrder);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfoEx() spatialAudioInfo.uAmbisonicChannelOrdering = %d",
              spatial.uAmbisonicChannelOrdering);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfoEx() spatialAudioInfo.uAmbisonicNormalization = %d",
              spatial.uAmbisonicNormalization);
    DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfoEx() spatialAudioInfo.uNumChannels = %d",
              spatial.uNumChannels);

    // Hands the caller's own field to GetInfo and ignores a failure, so an audio file without
    // video properties still succeeds.
    const auto optional = [&](MediaInfoType type, auto& field, const char* name) {
        if (SUCCEEDED(media.GetInfo(type, field)))
            DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() %s = %d", name, field);
    };
    optional(MO_INFOTYPE_VIDEOSUBTYPE, info->videoSubType, "videoSubType");
    optional(MO_INFOTYPE_VIDEO_WIDTH, info->uWidth, "uWidth");
    optional(MO_INFOTYPE_VIDEO_HEIGHT, info->uHeight, "uHeight");
    optional(MO_INFOTYPE_VBITRATE, info->lVideoBitRate, "lVideoBitRate");
    // Kept apart from `optional` because a float needs %f where that helper logs with %d.
    if (SUCCEEDED(media.GetInfo(MO_INFOTYPE_FRAME_RATE, info->fFrameRate)))
        DebugLogA("[CSingleFileTranscoderWrapper] GetMediaInfo() fFrameRate = %f", info->fFrameRate);
    optional(MO_INFOTYPE_VIDEO_ROTATION, info->dwVideoRotation, "dwVideoRotation");
    uint32_t is360 = 0;
    uint8_t metadata[64] = {};
    // The direct answer wins, even when it is no. Only when that query fails does the mere
    // presence of 360 metadata decide; the bytes read are thrown away.
    if (SUCCEEDED(media.GetInfo(MO_INFOTYPE_IS_360_VIDEO, is360)))
        info->bVideo360 = is360 != 0 ? 1 : 0;
    else
        info->bVideo360 = SUCCEEDED(media.GetMediaInfoEx(MO_INFOTYPE_360_METADATA, metadata, sizeof metadata)) ? 1 : 0;
    optional(MO_INFOTYPE_ASPECT_X, info->dwAspectRatioX, "dwAspectRatioX");
    optional(MO_INFOTYPE_ASPECT_Y, info->dwAspectRatioY, "dwAspectRatioY");
    return S_OK;
}

// Same locking and same partly filled `info` on failure as GetMediaInfo; it adds only its own log
// line.
HRESULT CSingleFileTranscoderWrapper::GetDumpInfo(const std::wstring& path, MediaFileInfo* info) {
    if (FAILED(GetMediaInfo(path, info))) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] GetDumpInfo() Get audio info failed!!!");
        return E_FAIL;
    }
    return S_OK;
}

// Answers from the subtype that LoadClip stored, not from the reader, which may by now hold
// another file that GetMediaInfo was asked about.
MediaFileInfo* CSingleFileTranscoderWrapper::GetLoadedMediaInfo(MediaFileInfo* info) const {
    if (info == nullptr)
        return nullptr;
    const std::lock_guard guard(m_mediaLock);
    *info = MediaFileInfo{};
    info->videoSubType = m_loadedVideoSubType;
    return info;
}

// Refuses only a shortage it can show: an unknown format or unknown free space answers S_OK.
HRESULT CSingleFileTranscoderWrapper::CheckDiskFull(int64_t start, int64_t end, const std::wstring& folder) const {
    if (!m_pMediaObj || m_strLoadedFile.empty() || m_clipDuration < 1)
        return E_FAIL;
    const int64_t duration = m_clipDuration;
    start = GivenTime(start, duration, 0);
    // A missing end means the whole rest of the clip here, whereas DumpWave falls back to 0.
    end = GivenTime(end, duration, duration);
    // Keeps the length from going negative. In a clip of 1000, a start of 800 with an end of 300
    // is estimated as 800 to 1000.
    if (start > end)
        end = duration;
    DebugLogA("[ProcessCommand] [CheckDiskFull] llStartTime = %I64d, llEndTime = %I64d", start, end);
    if (m_clipFormat.nSampleRate == 0 || m_clipFormat.nChannels == 0)
        return S_OK;
    // Counts four bytes per sample whatever the clip's own depth: ten seconds of stereo at 48000
    // Hz give 10 * 48000 * 2 * 4 = 3840000 bytes. Working in double keeps a long clip from
    // overflowing an integer product.
    const double estimate = static_cast<double>(end - start) / static_cast<double>(kTimePerSecond) *
                            m_clipFormat.nSampleRate * m_clipFormat.nChannels * 4.0;
    const auto needed = SaturatingCast<uint64_t>(estimate);
    const std::optional<uint64_t> available = GetFreeSpace(folder);
    if (!available)
        return S_OK;
    DebugLogA(
        "[ProcessCommand] [CheckDiskFull] ullFreeBytesAvailableToCaller.QuadPart = %I64u, "
        "ullEstimatedOutputSize = %I64u",
        *available, needed);
    return *available >= needed ? S_OK : E_OUTOFMEMORY;
}

// The name is kept by the current dumper, and a LoadClip that rebuilds the graph makes a new one,
// so names have to be given after LoadClip and before DumpWave.
HRESULT CSingleFileTranscoderWrapper::SetDumpInfo(const std::wstring& path, uint32_t channelBit) {
    if (!m_pDumper)
        return E_FAIL;
    if (FAILED(m_pDumper->SetFileNameEx(path, channelBit))) {
        DebugLogA(
            "[CSingleFileTranscoderWrapper] [ERROR] SetDumpInfo() SetFileNameEx() failed, wszFile = %s, "
            "nCh = %d!!!",
            path, channelBit);
        return E_FAIL;
    }
    return S_OK;
}

namespace {
// Shared by all wrappers of the process, which may decode on different threads, hence atomic.
std::atomic<uint64_t> g_dumpCount = 0;
}  // namespace

uint64_t CSingleFileTranscoderWrapper::GetDumpCount() {
    return g_dumpCount;
}

// Starts the decode, blocks in AwaitCompletion, then turns the final flags into one result.
HRESULT CSingleFileTranscoderWrapper::DumpWave(int64_t start, int64_t end) {
    if (!m_pTranscoder)
        return E_UNEXPECTED;
    // Counted before MakeMovie, so a decode that fails to start counts too, while a call without a
    // transcoder does not.
    ++g_dumpCount;
    // Without a loaded clip the duration is 0, which turns both times into 0.
    const int64_t duration = m_strLoadedFile.empty() ? 0 : m_clipDuration;
    start = GivenTime(start, duration, 0);
    // With a duration of 1000, no times at all give 0 and 0, while a start of 500 without an end
    // gives 500 and 0, which the swap test below turns into 500 and 1000.
    end = GivenTime(end, duration, 0);
    if (start > end) {
        DebugLogA(
            "[CSingleFileTranscoderWrapper] DumpWave() Warning!! Set llEndTime as llDuration because of "
            "llStartTime > llEndTime");
        end = duration;
    }
    {
        // Before the decode starts, since a short one may complete before MakeMovie returns.
        const std::lock_guard guard(m_flagLock);
        // This also drops a cancel that came before the decode, so SetCancel acts only on a decode
        // that has got this far.
        m_flags = {};
    }
    m_fDumpProgress = 0;
    DebugLogA("[CSingleFileTranscoderWrapper] DumpWave() Begin MakeMovie() llStartTime = %lld, llEndTime = %lld", start,
              end);
    const HRESULT started = m_pTranscoder->MakeMovie(start, end);
    DebugLogA("[CSingleFileTranscoderWrapper] DumpWave() End MakeMovie() llStartTime = %lld, llEndTime = %lld", start,
              end);
    if (FAILED(started)) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] DumpWave() MakeMovie() failed!!!");
        // Nothing is awaited here, as no decode is running. Stop also clears the loaded name, so
        // the next LoadClip rebuilds the graph.
        Stop();
        return E_FAIL;
    }
    // A copy of the flags, so the tests below need no lock.
    const DecodeFlags flags = AwaitCompletion();
    // A graph serves one decode, whether it succeeded or not; without this the next LoadClip of
    // the same file would answer S_FALSE and keep the used graph.
    m_strLoadedFile.clear();
    m_fDumpProgress = 1.0f;
    // Several flags may be set at once. An error outranks a full disk, and a full disk outranks a
    // cancel.
    if (flags.error) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] DumpWave() Make movie failed!!!");
        return E_FAIL;
    }
    if (flags.diskFull) {
        DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] DumpWave() Disk full error!!!");
        return E_OUTOFMEMORY;
    }
    if (flags.cancel) {
        DebugLogA("[CSingleFileTranscoderWrapper] DumpWave() MakeMovie() Cancel make movie");
        const std::lock_guard guard(m_flagLock);
        m_flags.cancel = false;
        return E_FAIL;
    }
    return S_OK;
}

// Leaves only on the complete flag. An error or a full disk does not end the wait by itself, so
// the transcoder has to send WM_SFT_MAKEMOVIECOMPLETE after those, and after Stop, as well.
CSingleFileTranscoderWrapper::DecodeFlags CSingleFileTranscoderWrapper::AwaitCompletion() {
    std::unique_lock lock(m_flagLock);
    for (;;) {
        // The flag stays set, so Stop is called again on each pass until the completion arrives.
        if (m_flags.cancel) {
            // HandleSFTEvent needs this lock on the transcoder's thread; holding it across Stop
            // could leave the two threads waiting for each other.
            lock.unlock();
            m_strLoadedFile.clear();
            m_pTranscoder->Stop();
            lock.lock();
        }
        lock.unlock();
        UpdateDumpProgress();
        lock.lock();
        // Tested after the lock is taken again, so a completion that arrived while it was released
        // is seen here and not lost with its notification.
        if (m_flags.complete) {
            DebugLogA("[CSingleFileTranscoderWrapper] DumpWave() Make movie complete");
            return m_flags;
        }
        // No predicate is needed: a message, a cancel, the timeout and a spurious wake-up all just
        // lead to another pass.
        m_flagsChanged.wait_for(lock, kPollPeriod);
    }
}

HRESULT CSingleFileTranscoderWrapper::UpdateDumpProgress() {
    if (!m_pDumper)
        return E_FAIL;
    const int64_t time = m_pDumper->GetLastSampleTime();
    if (m_clipDuration >= 1) {
        // Measured against the whole clip, not the range asked for. A sample time of 30 in a clip
        // of 100 gives 0.3; a time of 100 gives 0.99, because 1 is left for DumpWave to set at the
        // end.
        const float progress = static_cast<float>(time) / static_cast<float>(m_clipDuration);
        m_fDumpProgress = progress >= 1.0f ? 0.99f : progress;
    }
    return S_OK;
}

HRESULT CSingleFileTranscoderWrapper::GetDumpOutputFormat(DumpOutputFormat* format) const {
    if (!m_pDumper || format == nullptr)
        return E_FAIL;
    return m_pDumper->GetOutputFormat(*format);
}

// The dumper is shared with the transcoder, so both references are dropped. Clearing the name
// makes the next LoadClip build a new graph.
HRESULT CSingleFileTranscoderWrapper::FreeDumpFilters() {
    if (m_pTranscoder)
        m_pTranscoder->SetDumper(nullptr);
    m_pDumper.reset();
    m_strLoadedFile.clear();
    return S_OK;
}

// Reads an atomic and takes no lock, so it can be polled while DumpWave blocks.
void CSingleFileTranscoderWrapper::GetDumpProgress(float* progress) const {
    if (progress != nullptr)
        *progress = m_fDumpProgress.load();
}

// Only raises the flag and returns at once; the thread waiting in AwaitCompletion is the one that
// calls Stop.
HRESULT CSingleFileTranscoderWrapper::SetCancel(bool cancel) {
    {
        const std::lock_guard guard(m_flagLock);
        m_flags.cancel = cancel;
    }
    m_flagsChanged.notify_all();
    return S_OK;
}

// Does not set the cancel flag, so a DumpWave that is waiting learns of the stop only through the
// transcoder's completion message.
bool CSingleFileTranscoderWrapper::Stop() {
    if (!m_pTranscoder)
        return false;
    m_strLoadedFile.clear();
    return SUCCEEDED(m_pTranscoder->Stop());
}

// Only ever raises flags; DumpWave clears them before the next decode.
void CSingleFileTranscoderWrapper::HandleSFTEvent(uint32_t message) {
    {
        const std::lock_guard guard(m_flagLock);
        switch (message) {
            case WM_SFT_MAKEMOVIE_RUNFINISH:
                DebugLogA("[CSingleFileTranscoderWrapper] HandleSFTEvent() WM_SFT_MAKEMOVIE_RUNFINISH");
                break;
            case WM_SFT_MAKEMOVIECOMPLETE:
                DebugLogA("[CSingleFileTranscoderWrapper] HandleSFTEvent() WM_SFT_MAKEMOVIECOMPLETE");
                // This flag ends the wait; the others only say how the decode went.
                m_flags.complete = true;
                break;
            // A file size limit is reported like a full disk, so DumpWave answers E_OUTOFMEMORY
            // for both.
            case WM_SFT_EXCEEDFILELIMIT:
                DebugLogA("[CSingleFileTranscoderWrapper] HandleSFTEvent() WM_SFT_EXCEEDFILELIMIT");
                m_flags.diskFull = true;
                break;
            case WM_SFT_WRITE_DISK_FULL:
                DebugLogA("[CSingleFileTranscoderWrapper] HandleSFTEvent() WM_SFT_WRITE_DISK_FULL");
                m_flags.diskFull = true;
                break;
            case WM_SFT_MAKEMOVIE_ERROR:
                DebugLogA("[CSingleFileTranscoderWrapper] [ERROR] HandleSFTEvent() WM_SFT_MAKEMOVIE_ERROR!!!");
                m_flags.error = true;
                break;
            case WM_SFT_MAKEMOVIE_RUNSTART:
                DebugLogA("[CSingleFileTranscoderWrapper] HandleSFTEvent() WM_SFT_MAKEMOVIE_RUNSTART!!!");
                break;
            default:
                DebugLogA("[CSingleFileTranscoderWrapper] HandleSFTEvent() Misc message");
                break;
        }
    }
    // Sent for all messages, even those that change no flag; the waiting thread then merely makes
    // one more pass. The lock is already released, so the woken thread can take it at once.
    m_flagsChanged.notify_all();
}

}  // namespace brevasco
