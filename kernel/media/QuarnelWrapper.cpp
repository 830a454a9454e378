/*
 * Drives the media engine for playback, seeking, export and choice of output device, and passes
 * its messages on to the host. A playback is set up by closing the old titles, giving the engine a
 * pull source and new titles, and reopening it where needed; an export hands over a profile and
 * queues a result that the engine's messages later fill in. Set-up and transport calls run under a
 * recursive transport lock, while formats, callbacks and results have a state lock. Where both are
 * needed, the transport lock is taken first. Host callbacks are copied under the state lock and
 * called after its release.
 */
#include "kernel/media/QuarnelWrapper.h"

#include "components/media/IMediaEngine.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "kernel/media/ProfileMng.h"
#include "kernel/media/QuarnelTransportCall.h"
#include "platform/ComponentTable.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Settings.h"
#include "platform/Text.h"

#include <cmath>

namespace brevasco {
namespace {

constexpr const wchar_t* kRegistryPath = L"SoftWare\\Zorvane\\Mellovar9";
constexpr uint32_t kTitleModeSingle = 1;
constexpr uint32_t kTitleModeDual = 2;
// Indexed by the low two bits of a video's rotation code: code 1 gives 270 and code 3 gives 90.
constexpr uint32_t kRotationDegrees[] = {0, 270, 180, 90};
constexpr double kAspectTolerance = 1.1920929e-07;

bool FileExists(const std::wstring& file) {
    return !file.empty() && PathExists(file);
}

}  // namespace

// Returns null if the engine cannot be made or refuses its registry path. In the second case the
// engine is shut down before it is destroyed.
std::unique_ptr<CQuarnelWrapper> CQuarnelWrapper::Create() {
    std::unique_ptr<IMediaEngine> engine = CreateComponent<IMediaEngine>();
    if (!engine) {
        DebugLogA("Unable to create QUARNEL instance !\n");
        return nullptr;
    }
    if (FAILED(engine->SetRegistryPath(kRegistryPath))) {
        DebugLogA("Unable to set QUARNEL regpath !\n");
        engine->ShutDown();
        return nullptr;
    }
    return std::unique_ptr<CQuarnelWrapper>(new CQuarnelWrapper(std::move(engine)));
}

CQuarnelWrapper::CQuarnelWrapper(std::unique_ptr<IMediaEngine> engine)
    : m_pEngine(std::move(engine)), m_strDataFolder(GetDataDirectory()) {
    // The handler is in place before Open, so that no message from the opened engine is missed.
    m_pEngine->SetMessageHandler([this](uint32_t message) { WindowProc(message); });
    // A missing setting counts as on, and any value other than 0 is passed on as 1.
    const uint32_t hardwareDecode = ReadSetting("EnableHardwareDecode").value_or(1);
    m_pEngine->SetModeInfo(QUARNEL_MODE_ENABLE_HWDECODER, hardwareDecode != 0 ? 1 : 0);
    m_pEngine->Settings().titleMode = kTitleModeDual;
    m_pEngine->Open();
}

CQuarnelWrapper::~CQuarnelWrapper() {
    ShutDown();
}

// May be called more than once, and the destructor calls it again; the flag lets only the first
// call through. Play, set-up and export calls check the same flag and then do nothing.
void CQuarnelWrapper::ShutDown() {
    {
        const std::lock_guard guard(m_transportLock);
        if (m_bShutDown)
            return;
        m_bShutDown = true;
        m_pEngine->Close();
    }
    // Outside the transport lock, so that an end-of-play handler waiting for the lock can take it,
    // see the flag and return while the engine shuts down.
    m_pEngine->ShutDown();
}

static_assert(CQuarnelWrapper::kHaltedResult == WM_SFT_MAKEMOVIE_HALTED);

// Tells which result codes are final for an export: completion, a halt or a media error.
bool CQuarnelWrapper::EndsExport(uint32_t code) {
    return code == WM_SFT_MAKEMOVIECOMPLETE || code == kHaltedResult || IsMediaError(code);
}

void CQuarnelWrapper::SetRunFailedCheck(std::function<bool()> failed) {
    m_pEngine->SetRunFailedCheck(std::move(failed));
}

void CQuarnelWrapper::SetEndCallback(BV_STREAM_CALLBACK callback, void* context) {
    const std::lock_guard guard(m_stateLock);
    m_pfnStreamCallback = callback;
    // There is one context for the stream and the message callback. SetMessageCallback writes the
    // same field, so whichever is set last decides what both receive.
    m_pCallbackContext = context;
}

void CQuarnelWrapper::SetMessageCallback(BV_MESSAGE_CALLBACK callback, void* context) {
    const std::lock_guard guard(m_stateLock);
    m_pfnMessageCallback = callback;
    m_pCallbackContext = context;
}

void CQuarnelWrapper::SetStateCallback(BV_STATE_CALLBACK callback, void* context) {
    const std::lock_guard guard(m_stateLock);
    // Function and context are stored as a pair, separate from the context shared by the stream
    // and message callbacks.
    m_stateCallback = {callback, context};
}

void CQuarnelWrapper::SetPreviewStateCallback(BV_STATE_CALLBACK callback, void* context) {
    const std::lock_guard guard(m_stateLock);
    m_previewStateCallback = {callback, context};
}

BV_STREAM_CALLBACK CQuarnelWrapper::GetStreamCallback() const {
    const std::lock_guard guard(m_stateLock);
    return m_pfnStreamCallback;
}

// Builds the whole format locally and stores it in one step, so that readers never see half of it.
// Two channels at 48000 Hz and 16 bits give blocks of 4 bytes and 192000 bytes a second.
void CQuarnelWrapper::SetWaveFormat(uint32_t channels, uint32_t rate, uint32_t bits, bool spatial) {
    WAVEFORMATEXTENSIBLE format;
    // Four channels are spatial audio, which the converters deliver as floats whatever the caller's width.
    if (channels == 4)
        bits = 32;
    format.Format.nChannels = static_cast<uint16_t>(channels);
    format.Format.nSamplesPerSec = rate;
    format.Format.wBitsPerSample = static_cast<uint16_t>(bits);
    format.Format.nBlockAlign = static_cast<uint16_t>(bits * channels / 8);
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * rate;
    if (channels <= 2) {
        format.Format.wFormatTag = WAVE_FORMAT_PCM;
    } else if (channels == 4) {
        format.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        format.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    } else {
        format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        // 22 is the size of the fields that WAVEFORMATEXTENSIBLE adds after WAVEFORMATEX.
        format.Format.cbSize = 22;
        format.wValidBitsPerSample = static_cast<uint16_t>(bits);
        format.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        // Six and eight channels get the mask of their lowest 6 or 8 speaker bits. Other counts
        // get 0, which assigns no speakers.
        format.dwChannelMask = channels == 6 ? 0x3F : channels == 8 ? 0xFF : 0;
    }
    const std::lock_guard guard(m_stateLock);
    m_WaveFormat = format;
    // The file's width is kept apart from the format: SetFloatStream changes the format to 32 bits
    // but leaves this value for PrepareCodecPreview.
    m_nFileBits = bits;
    m_bSpatialAudio = spatial;
}

// Turns the stored format into 32-bit floats, keeping rate and channels. Six channels at 48000 Hz
// become blocks of 24 bytes and 1152000 bytes a second. SetWaveFormat must come first, since the
// channels and the rate are read from its result.
void CQuarnelWrapper::SetFloatStream() {
    const std::lock_guard guard(m_stateLock);
    WAVEFORMATEXTENSIBLE& format = m_WaveFormat;
    const uint32_t channels = format.Format.nChannels;
    format.Format.wBitsPerSample = 32;
    format.Format.nBlockAlign = static_cast<uint16_t>(32 * channels / 8);
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * format.Format.nSamplesPerSec;
    // An extensible format keeps its tag and shows floats in its SubFormat; a plain one has to
    // show them in the tag itself.
    if (format.Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        format.wValidBitsPerSample = 32;
    else
        format.Format.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
}

// Rebuilds the format for the caller instead of copying it: below four channels the result is
// always a plain format, even if the stored one is extensible. A null pointer is ignored.
void CQuarnelWrapper::GetWaveFormat(WAVEFORMATEXTENSIBLE* format) const {
    if (format == nullptr)
        return;
    const std::lock_guard guard(m_stateLock);
    const WAVEFORMATEX& stored = m_WaveFormat.Format;
    *format = {};
    format->Format.nChannels = stored.nChannels;
    format->Format.nSamplesPerSec = stored.nSamplesPerSec;
    format->Format.wBitsPerSample = stored.wBitsPerSample;
    format->Format.nBlockAlign = static_cast<uint16_t>(stored.nChannels * stored.wBitsPerSample / 8);
    format->Format.nAvgBytesPerSec = format->Format.nBlockAlign * stored.nSamplesPerSec;
    if (stored.nChannels < 4) {
        // With three channels the stored tag is the extensible one, so PCM or float is decided
        // from the SubFormat.
        format->Format.wFormatTag =
            m_WaveFormat.SubFormat == KSDATAFORMAT_SUBTYPE_IEEE_FLOAT ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
        return;
    }
    format->Format.wFormatTag = stored.wFormatTag;
    format->Format.cbSize = stored.cbSize;
    format->wValidBitsPerSample = stored.wBitsPerSample;
    format->dwChannelMask = m_WaveFormat.dwChannelMask;
    format->SubFormat = m_WaveFormat.SubFormat;
}

uint32_t CQuarnelWrapper::GetSampleRate() const {
    const std::lock_guard guard(m_stateLock);
    return m_WaveFormat.Format.nSamplesPerSec;
}

bool CQuarnelWrapper::IsSpatialAudioMode() const {
    const std::lock_guard guard(m_stateLock);
    return m_bSpatialAudio;
}

// Stops playback and makes `mediaFile` the current file. The result tells whether another file was
// named; an empty name does not count as a change and leaves an open video title alone.
bool CQuarnelWrapper::ClosePlayback(const std::wstring& mediaFile) {
    // Compared before the next line overwrites the old name.
    const bool fileChanged = !mediaFile.empty() && mediaFile != m_strMediaFile;
    m_strMediaFile = mediaFile;
    m_pEngine->SetModeInfo(QUARNEL_MODE_HAS_MEDIA_FILE, 0);
    Stop();
    // Stop closes this title too, but returns early when a preview switch defers it. The title
    // must be closed in that case as well.
    m_pEngine->CloseTitle(kAudioTitle);
    if (fileChanged)
        m_pEngine->CloseTitle(kVideoTitle);
    return fileChanged;
}

void CQuarnelWrapper::LoadVideoTitle(const PlaybackVideo& video, int64_t duration) {
    m_pEngine->SetModeInfo(QUARNEL_MODE_HAS_MEDIA_FILE, 1);
    // The single mode is set unless both titles are already open. That takes an audio title set
    // just before by SetUpPlayback and a video title kept because the file is the same.
    if (!m_pEngine->GetTitle(kAudioTitle) || !m_pEngine->GetTitle(kVideoTitle))
        m_pEngine->Settings().titleMode = kTitleModeSingle;
    int64_t length = video.length;
    // The video ends at least one unit before the sound: with a duration of 1000, a length of 1000
    // becomes 999.
    if (length >= duration)
        length = duration - 1;
    // The length and the start are kept for SetupStreams, which works out the video's range again
    // when the sound's end changes.
    m_llVideoLength = length;
    MediaTitle title;
    title.file = video.file;
    title.rotationDegrees = kRotationDegrees[video.rotationCode & 3];
    // The start counts only if start and end are both given; one negative value makes the video
    // play from 0. With a start of 200 and a length of 999, the title runs from 200 to 1199.
    if (video.start < 0 || video.end < 0) {
        title.start = 0;
        m_llVideoStart = 0;
    } else {
        title.start = video.start;
        m_llVideoStart = video.start;
    }
    title.stop = title.start + length;
    title.displayLength = duration;
    m_pEngine->SetTitle(kVideoTitle, title);
}

// Matches the engine's mode, which is worded the other way round, to whether there is a video. The
// engine is closed before the mode changes and is left closed for SetUpPlayback to reopen. If the
// mode already fits, nothing is touched.
bool CQuarnelWrapper::SelectVideoMode(bool hasVideo) {
    uint32_t withoutVideo = 0;
    if (FAILED(m_pEngine->GetModeInfo(QUARNEL_MODE_PREVIEW_WITHOUT_VIDEO, withoutVideo))) {
        DebugLogA("CQuarnelWrapper::InitPlayback, Error. GetModeInfo fail!");
        return false;
    }
    if (withoutVideo != 0 && hasVideo) {
        if (m_pEngine->IsOpen())
            m_pEngine->Close();
        if (FAILED(m_pEngine->SetModeInfo(QUARNEL_MODE_PREVIEW_WITHOUT_VIDEO, 0))) {
            DebugLogA(
                "CQuarnelWrapper::InitPlayback, Error. SetModeInfo (QUARNEL_MODE_PREVIEW_WITHOUT_VIDEO, FALSE) "
                "fail!");
            return false;
        }
    } else if (withoutVideo == 0 && !hasVideo) {
        if (m_pEngine->IsOpen())
            m_pEngine->Close();
        if (FAILED(m_pEngine->SetModeInfo(QUARNEL_MODE_PREVIEW_WITHOUT_VIDEO, 1))) {
            DebugLogA(
                "CQuarnelWrapper::InitPlayback, Error. SetModeInfo (QUARNEL_MODE_PREVIEW_WITHOUT_VIDEO, TRUE) "
                "fail!");
            return false;
        }
    }
    return true;
}

void CQuarnelWrapper::InitPlayback(IAudioKernel* source, int64_t lastFrame, const PlaybackVideo& video, uint32_t mode) {
    SetUpPlayback(source, lastFrame, video, mode);
    // After SetUpPlayback has returned and released the transport lock, since the report may call
    // the host.
    Report360Availability();
}

void CQuarnelWrapper::SetUpPlayback(IAudioKernel* source, int64_t lastFrame, const PlaybackVideo& video,
                                    uint32_t mode) {
    const TransportCall call(*this);
    if (call.Skip() || m_bShutDown)
        return;
    m_nMode = mode;
    // Runs before the source is checked, so a call with a null source still closes the old
    // playback.
    ClosePlayback(video.file);
    if (source == nullptr)
        return;
    m_pEngine->SetPullSource(source);
    // Compared with the size of the previous set-up, before that is overwritten.
    const bool sizeChanged = video.width != m_nVideoWidth || video.height != m_nVideoHeight;
    m_nVideoWidth = video.width;
    m_nVideoHeight = video.height;
    const bool hasVideo = FileExists(video.file);
    if (hasVideo && sizeChanged) {
        MediaEngineSettings& settings = m_pEngine->Settings();
        // A height of 0 gives a ratio of 0 and therefore the 16 to 9 output. 3840 x 1920 gives
        // exactly 2 and an output of 1280 x 640, while 1920 x 1080 gives 1280 x 720.
        const double ratio = video.height != 0 ? static_cast<double>(video.width) / video.height : 0.0;
        const bool twoToOne = std::abs(ratio - 2.0) <= kAspectTolerance;
        settings.outputWidth = 1280;
        settings.outputHeight = twoToOne ? 640 : 720;
        settings.aspectX = twoToOne ? 2 : 16;
        settings.aspectY = twoToOne ? 1 : 9;
    }
    if (hasVideo)
        Follow360Mark(video.is360 != 0, sizeChanged);
    const int64_t duration = SampleToTime(lastFrame, GetSampleRate());
    // Set before LoadVideoTitle, which looks for an open audio title when it chooses the title
    // mode.
    if (mode == 0) {
        MediaTitle title;
        title.stop = duration;
        title.displayLength = duration;
        m_pEngine->SetTitle(kAudioTitle, title);
    }
    if (hasVideo)
        LoadVideoTitle(video, duration);
    else
        m_llVideoLength = 0;
    if (!SelectVideoMode(hasVideo))
        return;
    // During a preview switch the engine is neither closed nor opened here. Otherwise an open
    // engine is closed and opened again, unless its codec preview is not ready.
    if (!m_bPreviewSwitching) {
        if (m_pEngine->IsOpen()) {
            if (!m_pEngine->IsCodecPreviewReady())
                return;
            m_pEngine->Close();
        }
        m_pEngine->Open();
    }
}

// Moves the end of the open titles to `end`. True means that the engine refused a title; a call
// that is skipped, or that finds nothing to change, returns false.
bool CQuarnelWrapper::SetupStreams(int64_t end, bool force) {
    const TransportCall call(*this);
    if (call.Skip())
        return false;
    bool failed = false;
    if (std::optional<MediaTitle> audio = m_pEngine->GetTitle(kAudioTitle); audio && audio->stop != end) {
        audio->start = 0;
        audio->stop = end;
        failed |= FAILED(m_pEngine->SetTitle(kAudioTitle, *audio));
    }
    if (std::optional<MediaTitle> video = m_pEngine->GetTitle(kVideoTitle)) {
        // With `force` the video covers the same range as the sound, from 0 to `end`. Otherwise it
        // keeps its own start and length.
        if (force) {
            if (video->stop != end) {
                video->start = 0;
                video->stop = end;
                failed |= FAILED(m_pEngine->SetTitle(kVideoTitle, *video));
            }
        } else {
            int64_t limit = m_llVideoLength;
            // The same limit as in LoadVideoTitle. With a start of 200, a length of 999 and an end
            // of 500, the video runs from 200 to 699.
            if (limit >= end)
                limit = end - 1;
            if (video->stop != limit) {
                video->start = m_llVideoStart;
                video->stop = m_llVideoStart + limit;
                video->displayLength = end;
                failed |= FAILED(m_pEngine->SetTitle(kVideoTitle, *video));
            }
        }
    }
    return failed;
}

// Lets go of a file, but only if it is the current one; any other name changes nothing.
void CQuarnelWrapper::ReleaseMedia(const std::wstring& file) {
    {
        const TransportCall call(*this);
        if (call.Skip() || file != m_strMediaFile)
            return;
        Stop();
        // Both titles are closed here because Stop leaves the video title open, and does nothing
        // at all while a switch defers it.
        m_pEngine->CloseTitle(kAudioTitle);
        m_pEngine->CloseTitle(kVideoTitle);
        // With no current file, ExportVideo refuses to run and the next non-empty name counts as a
        // change.
        m_strMediaFile.clear();
    }
    Report360Availability();
}

bool CQuarnelWrapper::SetHardwareDecode(bool enable) {
    DebugLogA("CQuarnelWrapper::SetHardwareDecode enable=%d", enable ? 1 : 0);
    if (const HRESULT hr = m_pEngine->SetModeInfo(QUARNEL_MODE_ENABLE_HWDECODER, enable ? 1 : 0); FAILED(hr))
        DebugLogA(
            "[Assert] m_pIQuarnelInfo->SetModeInfo(QUARNEL_MODE_ENABLE_HWDECODER, (LPVOID)&enableHardwareDecode) "
            ", Error! hr=%x\n",
            hr);
    return true;
}

// Records the request, and returns true, only while the preview is on and switching. Later
// requests replace earlier ones: a pause followed by a stop leaves the stop.
bool CQuarnelWrapper::IsDeferred(TransportRequest request) {
    if (!m_bCodecPreview || !m_bPreviewSwitching)
        return false;
    m_nPendingRequest = request;
    return true;
}

// Never deferred, unlike Pause and Stop: it drops any recorded request and the switch mark, then
// runs the engine. The state becomes Playing only if the engine accepts.
void CQuarnelWrapper::Play() {
    const TransportCall call(*this);
    if (call.Skip() || m_bShutDown)
        return;
    m_nPendingRequest = TransportRequest::None;
    m_bPreviewSwitching = false;
    if (SUCCEEDED(m_pEngine->Run()))
        m_nPlayState = PlayState::Playing;
}

void CQuarnelWrapper::Pause() {
    const TransportCall call(*this);
    // The stopped state is tested before IsDeferred, so a pause that has nothing to pause is not
    // recorded.
    if (call.Skip() || m_nPlayState == PlayState::Stopped || IsDeferred(TransportRequest::Pause))
        return;
    m_nPendingRequest = TransportRequest::None;
    // The position is read before the engine pauses, and GetPosition returns this stored value for
    // as long as the pause lasts.
    m_llPosition = m_pEngine->GetPosition();
    m_nPlayState = PlayState::Paused;
    m_pEngine->Pause();
}

void CQuarnelWrapper::Stop() {
    const TransportCall call(*this);
    if (call.Skip() || IsDeferred(TransportRequest::Stop))
        return;
    m_nPendingRequest = TransportRequest::None;
    m_nPlayState = PlayState::Stopped;
    m_pEngine->Stop();
    m_pEngine->CloseTitle(kAudioTitle);
    // With a video title open, the engine stays open after the stop; without one it is closed.
    const bool videoOpen = m_pEngine->GetTitle(kVideoTitle).has_value();
    if (m_pEngine->IsOpen() && !videoOpen)
        m_pEngine->Close();
}

void CQuarnelWrapper::Seek(int64_t position) {
    const TransportCall call(*this);
    if (call.Skip())
        return;
    if (m_bCodecPreview && m_bPreviewSwitching) {
        // During a switch the position is only noted, without the limit below, and the engine is
        // not moved.
        m_llRequestedPosition = position;
        return;
    }
    // A position past the end of the sound is moved to that end: with a stop of 1000, a seek to
    // 1200 goes to 1000.
    if (const std::optional<MediaTitle> audio = m_pEngine->GetTitle(kAudioTitle); audio && position > audio->stop)
        position = audio->stop;
    m_llRequestedPosition = position;
    // Also stored as the current position, because GetPosition does not ask the engine during a
    // pause.
    m_llPosition = position;
    m_pEngine->Seek(position);
}

int64_t CQuarnelWrapper::GetPosition() const {
    if (m_nPlayState == PlayState::Paused)
        return m_llPosition;
    const int64_t position = m_pEngine->GetPosition();
    m_llPosition = position;
    return position;
}

void CQuarnelWrapper::InitSource(IAudioKernel* source, int64_t duration, const wchar_t* videoFile) {
    SetUpSource(source, duration, videoFile);
    Report360Availability();
}

// Sets the titles that an export works from. The engine is closed first and, unlike in
// SetUpPlayback, not opened again here.
void CQuarnelWrapper::SetUpSource(IAudioKernel* source, int64_t duration, const wchar_t* videoFile) {
    const TransportCall call(*this);
    if (call.Skip() || m_bShutDown)
        return;
    m_pEngine->Close();
    const std::wstring file(TextOrEmpty(videoFile));
    const bool fileChanged = ClosePlayback(file);
    if (source == nullptr)
        return;
    m_pEngine->SetPullSource(source);
    MediaTitle audio;
    audio.stop = duration;
    audio.displayLength = duration;
    m_pEngine->SetTitle(kAudioTitle, audio);
    if (FileExists(file)) {
        m_pEngine->SetModeInfo(QUARNEL_MODE_HAS_MEDIA_FILE, 1);
        m_pEngine->Settings().titleMode = kTitleModeSingle;
        // For an unchanged file the open title is taken over, so that fields not set below, such
        // as its rotation, survive. A new file starts from an empty title.
        MediaTitle video = (!fileChanged ? m_pEngine->GetTitle(kVideoTitle) : std::nullopt).value_or(MediaTitle{});
        video.file = file;
        video.start = 0;
        video.stop = duration;
        video.displayLength = duration;
        m_pEngine->SetTitle(kVideoTitle, video);
    }
}

// Derives the audio format of an export from its setting; false for a null format or a missing
// audio block. Codes not listed leave the rate or the width at 0, and PrepareCodecPreview fills in
// a missing width afterwards.
bool CQuarnelWrapper::PrepareCodecPreviewFormat(WAVEFORMATEXTENSIBLE* format, const ExportSetting& setting) {
    if (format == nullptr || setting.audioBlock == nullptr)
        return false;
    const ExportAudioBlock& block = *setting.audioBlock;
    WAVEFORMATEX& out = format->Format;
    *format = {};
    out.nChannels = static_cast<uint16_t>(block.channels);
    // Up to five channels use the plain float tag; from six on, the extensible format with a
    // speaker mask is needed.
    if (block.channels < 6) {
        out.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
    } else {
        out.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        out.cbSize = 22;
        format->SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
        format->dwChannelMask = block.channels == 6 ? 0x3F : block.channels == 8 ? 0xFF : 0;
    }
    switch (block.rateCode) {
        case EXPORT_RATE_48000:
            out.nSamplesPerSec = 48'000;
            break;
        case EXPORT_RATE_44100:
            out.nSamplesPerSec = 44'100;
            break;
        case EXPORT_RATE_96000:
            out.nSamplesPerSec = 96'000;
            break;
        case EXPORT_RATE_88200:
        case EXPORT_RATE_176400:
        case EXPORT_RATE_192000:
            // For these three the code itself is used as the rate.
            out.nSamplesPerSec = block.rateCode;
            break;
        default:
            break;
    }
    switch (block.bitsCode) {
        case EXPORT_BITS_16:
            out.wBitsPerSample = 16;
            break;
        case EXPORT_BITS_20:
            out.wBitsPerSample = 20;
            break;
        case EXPORT_BITS_24:
            out.wBitsPerSample = 24;
            break;
        case EXPORT_BITS_32:
            out.wBitsPerSample = 32;
            break;
        default:
            break;
    }
    format->wValidBitsPerSample = out.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? out.wBitsPerSample : 0;
    // Two channels of 32 bits at 48000 Hz give blocks of 8 bytes and 384000 bytes a second.
    out.nBlockAlign = static_cast<uint16_t>(out.wBitsPerSample * out.nChannels / 8);
    out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
    // MP3 is described by its bit rate, so the sample values worked out above are replaced: 128000
    // bits a second become 16000 bytes a second. The extensible fields are cleared, as the tag no
    // longer uses them.
    if (setting.profileType == EXPORT_PROFILE_MP3) {
        out.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
        out.cbSize = 0;
        out.nAvgBytesPerSec = setting.audioBitRate / 8;
        out.nBlockAlign = 1;
        out.wBitsPerSample = 0;
        format->wValidBitsPerSample = 0;
        format->dwChannelMask = 0;
        format->SubFormat = {};
    }
    return true;
}

bool CQuarnelWrapper::StartExport(int32_t run, int64_t start, int64_t end) {
    {
        // Before the run: a run that fails at once reports its error before RunExport returns.
        const std::lock_guard guard(m_stateLock);
        m_nEngineResult = kNoResult;
        // Each run has its own entry, in the order of starting. Messages work on the front one, so
        // the result of an earlier export is not mixed up with that of a later one.
        m_exportResults.push_back(kNoResult);
    }
    if (SUCCEEDED(m_pEngine->RunExport(run, start, end)))
        return true;
    const std::lock_guard guard(m_stateLock);
    // A run that did not start sends no completion, so its entry, the newest, is taken back. Left
    // in place, it would be paired with a later export.
    m_exportResults.pop_back();
    return false;
}

// Sets the profile of an audio export and starts it. True means that the run has begun; its result
// comes later through the message callback.
bool CQuarnelWrapper::PrepareCodecPreview(const ExportSetting& setting) {
    const TransportCall call(*this);
    if (call.Skip() || m_bShutDown)
        return false;
    EncodeProfile profile;
    if (!ProfileMng::LoadProfile(profile, setting) || setting.outputPath == nullptr)
        return false;
    profile.outputPath = setting.outputPath;
    WAVEFORMATEXTENSIBLE format;
    if (!PrepareCodecPreviewFormat(&format, setting))
        return false;
    // An export that names no width is written at the stream's, which a float stream does not carry.
    if (WAVEFORMATEX& out = format.Format; out.wBitsPerSample == 0 && out.wFormatTag != WAVE_FORMAT_MPEGLAYER3) {
        {
            const std::lock_guard guard(m_stateLock);
            // With a file width of 24 bits, two channels at 48000 Hz give blocks of 6 bytes and
            // 288000 bytes a second. The sizes are worked out again below because they were 0
            // without a width.
            out.wBitsPerSample = static_cast<uint16_t>(m_nFileBits);
        }
        format.wValidBitsPerSample = out.wFormatTag == WAVE_FORMAT_EXTENSIBLE ? out.wBitsPerSample : 0;
        out.nBlockAlign = static_cast<uint16_t>(out.wBitsPerSample * out.nChannels / 8);
        out.nAvgBytesPerSec = out.nSamplesPerSec * out.nBlockAlign;
    }
    profile.audioFormat = format;
    if (FAILED(m_pEngine->SetProfile(profile)))
        return false;
    ProfileMng::FreeProfile(profile);
    if (setting.flags & EXPORT_FLAG_CODEC_PREVIEW)
        m_pEngine->SetModeInfo(QUARNEL_MODE_CODEC_PREVIEW, 1);
    int64_t start = 0;
    int64_t end = 0;
    // A range is passed on only if both ends are given and differ. A start and end of 500 each, or
    // one negative value, give 0 and 0.
    if (setting.startTime >= 0 && setting.endTime >= 0 && setting.startTime != setting.endTime) {
        start = setting.startTime;
        end = setting.endTime;
    }
    return StartExport(kAudioExportRun, start, end);
}

// Asks the engine about a profile without starting a run. Zero means no, also for a setting that
// gives no profile, so the result must not be tested with SUCCEEDED. The engine's current profile
// is replaced by the one asked about.
HRESULT CQuarnelWrapper::CanExportProfile(const ExportSetting& setting) {
    const TransportCall call(*this);
    EncodeProfile profile;
    if (!ProfileMng::LoadProfile(profile, setting))
        return 0;
    int32_t result = 0;
    if (SUCCEEDED(m_pEngine->SetProfile(profile)) && SUCCEEDED(m_pEngine->SetModeInfo(QUARNEL_MODE_PROFILE_QUERY, 0)))
        result = m_pEngine->PrepareExport(profile);
    ProfileMng::FreeProfile(profile);
    return result;
}

float CQuarnelWrapper::GetEngineProgress() const {
    return m_pEngine->GetProgress();
}

// Works even for an end-of-play handler that has been overtaken, since Skip is not asked here.
void CQuarnelWrapper::HaltEngine() {
    const TransportCall call(*this);
    {
        // The state lock is released before Halt, because the handler of the engine's messages
        // takes it too.
        const std::lock_guard guard(m_stateLock);
        m_nEngineResult = static_cast<int32_t>(kHaltedResult);
    }
    // The engine tells whether the halt came before the file was whole, in the order of its messages.
    m_pEngine->Halt();
    m_pEngine->CloseTitle(kAudioTitle);
}

// Needs both the switch and a profile; the log tells which of them is missing.
bool CQuarnelWrapper::CanCodecPreview() const {
    if (m_bCodecPreview && HasPreviewProfile())
        return true;
    if (!m_bCodecPreview)
        DebugLogA("[CQuarnelWrapper][CanCodecPreview] Not Enable Codec Preview\n");
    else
        DebugLogA("[CQuarnelWrapper][CanCodecPreview] No Config Codec Preview\n");
    return false;
}

bool CQuarnelWrapper::HasPreviewProfile() const {
    const std::lock_guard guard(m_stateLock);
    return m_pProfilefile != nullptr;
}

bool CQuarnelWrapper::IsCodecPreviewReady() const {
    return m_pEngine->IsCodecPreviewReady();
}

// Waits until the preview is free, then claims it. The claim is a flag, not a held mutex, so that
// the engine's callback can release it from another thread. It does not nest: a second call before
// the release waits, even on the same thread.
void CQuarnelWrapper::LockCodecPreview() {
    std::unique_lock lock(m_stateLock);
    m_previewReleased.wait(lock, [this] { return !m_bPreviewLocked; });
    m_bPreviewLocked = true;
}

void CQuarnelWrapper::UnlockCodecPreview() {
    {
        const std::lock_guard guard(m_stateLock);
        m_bPreviewLocked = false;
    }
    // Woken after the state lock is released, so a waiting thread can take it at once. Unlocking a
    // free preview changes nothing.
    m_previewReleased.notify_all();
}

void CQuarnelWrapper::SetOutputDevice(const std::wstring& id) {
    const TransportCall call(*this);
    std::wstring name = id;
    // Keeps only the last part of a two-part id, braces included: {a}.{b} becomes {b}. An id
    // without that separator is used whole.
    if (const size_t found = id.find(L"}.{"); found != std::wstring::npos)
        name = id.substr(found + 2);
    for (const std::wstring& device : m_pEngine->GetOutputDevices()) {
        if (EqualsNoCase(device, name)) {
            // The engine's own spelling is stored, because FindAudioRendererByDSGuid compares
            // exactly while this search ignores case. An unknown device leaves the current choice
            // as it is.
            m_strRequestedDevice = device;
            FindAudioRendererByDSGuid();
            return;
        }
    }
}

bool CQuarnelWrapper::ResetAudioRenderer() {
    const TransportCall call(*this);
    m_strRequestedDevice.clear();
    FindAudioRendererByDSGuid();
    return true;
}

// Brings the engine in line with the requested device. If that device is not in the list, a
// renderer set earlier is dropped but the request is kept, so a later call can pick the device up
// again.
void CQuarnelWrapper::FindAudioRendererByDSGuid() {
    if (!m_strRequestedDevice.empty()) {
        for (const std::wstring& device : m_pEngine->GetOutputDevices()) {
            if (device == m_strRequestedDevice) {
                // A device that is already in use is not set a second time.
                if (m_strCurrentDevice != m_strRequestedDevice) {
                    m_pEngine->SetAudioRenderer(m_strRequestedDevice);
                    m_strCurrentDevice = m_strRequestedDevice;
                }
                return;
            }
        }
    }
    if (!m_strCurrentDevice.empty()) {
        m_pEngine->SetAudioRenderer(L"");
        m_strCurrentDevice.clear();
    }
}

// Receives the engine's messages. An error or a halt is only noted here; the host hears of it when
// the completion message arrives and OnExportComplete passes on the noted result.
void CQuarnelWrapper::WindowProc(uint32_t message) {
    if (message == WM_SFT_END_OF_PLAY)
        return OnEndOfPlay();
    if (message == WM_SFT_MAKEMOVIECOMPLETE)
        return OnExportComplete();
    if (!IsMediaError(message) && message != WM_SFT_MAKEMOVIE_HALTED)
        return;
    const std::lock_guard guard(m_stateLock);
    m_nEngineResult = static_cast<int32_t>(message);
    // A halt stays in place: an error that follows it does not replace it. An error followed by a
    // halt does become a halt.
    if (!m_exportResults.empty() && m_exportResults.front() != static_cast<int32_t>(kHaltedResult))
        m_exportResults.front() = static_cast<int32_t>(message);
}

// Pauses at the end of the stream and tells the host, whose callback runs without the transport
// lock. If another thread makes a transport call during the callback, the callback's own later
// calls that check Skip do nothing. A Stop by the user is thus not undone by a Play from the
// callback.
void CQuarnelWrapper::OnEndOfPlay() {
    BV_STREAM_CALLBACK callback = nullptr;
    void* context = nullptr;
    {
        const TransportCall call(*this);
        // Checked again under the lock, because the message may have waited while another call
        // changed the playback.
        if (call.Skip() || m_bShutDown || !m_pEngine->IsAtEndOfPlay())
            return;  // stopped, paused or sought since
        Pause();
        const std::lock_guard guard(m_stateLock);
        callback = m_pfnStreamCallback;
        context = m_pCallbackContext;
        // Set before the lock is released, so that the first call from another thread already
        // counts as overtaking. It comes after Pause, which therefore runs as an ordinary call.
        m_endHandlerThread = std::this_thread::get_id();
        m_bEndHandlerOvertaken = false;
    }
    if (callback != nullptr) {
        int32_t filled = 0;
        callback({}, 0, &filled, true, context);
    }
    // The plain lock is used, not a TransportCall, because this step must be done even when the
    // handler has been overtaken.
    const std::lock_guard guard(m_transportLock);
    m_endHandlerThread = {};
    m_bEndHandlerOvertaken = false;
}

// Takes the oldest export's result and reports it. With an error noted for the first of two
// exports, the first completion passes on that error and the second reports success.
void CQuarnelWrapper::OnExportComplete() {
    BV_MESSAGE_CALLBACK callback = nullptr;
    void* context = nullptr;
    int32_t result = 0;
    {
        const std::lock_guard guard(m_stateLock);
        if (!m_exportResults.empty()) {
            result = m_exportResults.front();
            m_exportResults.pop_front();
            if (result == kNoResult)
                result = WM_SFT_MAKEMOVIECOMPLETE;
            m_nEngineResult = result;
        } else {
            // With no export in the queue, the last engine result is used: completion if nothing
            // was noted, otherwise the noted error or halt.
            if (m_nEngineResult == kNoResult)
                m_nEngineResult = WM_SFT_MAKEMOVIECOMPLETE;
            result = m_nEngineResult;
        }
        callback = m_pfnMessageCallback;
        context = m_pCallbackContext;
    }
    // Called after the state lock is released and the entry is gone, so the host may start its
    // next export from here.
    if (callback != nullptr)
        callback(static_cast<uint32_t>(result), context);
}

// Sends the host an event through the state callback; without one the event is dropped.
// Report360Availability uses 1 for a view that has become available and 0 for one that is gone.
void CQuarnelWrapper::OnEngineCallback(uint32_t event) {
    StateCallback state;
    {
        const std::lock_guard guard(m_stateLock);
        state = m_stateCallback;
    }
    if (state.function != nullptr)
        state.function(event, state.context);
}

}  // namespace brevasco
