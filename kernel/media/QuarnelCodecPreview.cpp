// Codec preview: playback through the encoder of an export profile, so that the user hears the encoded result.
#include "components/media/IMediaEngine.h"
#include "core/Log.h"
#include "kernel/media/ProfileMng.h"
#include "kernel/media/QuarnelWrapper.h"

namespace brevasco {
namespace {

// These three states finish a switch. In-use and left are not among them, so requests go on being
// deferred after either one.
bool EndsSwitch(uint32_t state) {
    return state == kCodecPreviewSwitched || state == kCodecPreviewFailed || state == kCodecPreviewEnded;
}

// Wider than EndsSwitch: in-use and left free the preview lock as well, yet leave
// m_bPreviewSwitching as it was.
bool ReleasesLock(uint32_t state) {
    return EndsSwitch(state) || state == kCodecPreviewInUse || state == kCodecPreviewLeft;
}

/// The profile of a codec preview: the setting's, with the audio format that it asks for unless it describes a
/// video.
bool BuildPreviewProfile(const ExportSetting& setting, EncodeProfile& profile) {
    if (!ProfileMng::LoadProfile(profile, setting))
        return false;
    if (setting.outputKind != EXPORT_KIND_AUDIO)
        return true;
    WAVEFORMATEXTENSIBLE format;
    // A failure here empties the profile that LoadProfile has already filled, so false goes with
    // an empty profile on both paths.
    if (!CQuarnelWrapper::PrepareCodecPreviewFormat(&format, setting)) {
        ProfileMng::FreeProfile(profile);
        return false;
    }
    profile.audioFormat = format;
    return true;
}

}  // namespace

void CQuarnelWrapper::CodecPreviewCallback(void* context, uint32_t state) {
    if (context == nullptr)
        DebugLogA("CQuarnelWrapper::CodecPreviewCallback, pCallerThis is NULL \n");
    DebugLogA("CQuarnelWrapper::CodecPreviewCallback, state is %d \n", static_cast<int32_t>(state));
    if (context == nullptr)
        return;
    // The context is the wrapper itself, handed over by the lambda in EnableCodecPreview.
    auto& wrapper = *static_cast<CQuarnelWrapper*>(context);
    // The mark is cleared before the lock is released. A thread waiting in LockCodecPreview sets
    // its own mark once it gets the lock, and clearing afterwards could wipe that new mark.
    if (EndsSwitch(state))
        wrapper.m_bPreviewSwitching = false;
    // The host's answer to this state is the one that carries out what was recorded during the switch.
    if (state == kCodecPreviewInUse && wrapper.m_bPreviewSwitching)
        wrapper.m_bPreviewAnswerDue = true;
    if (ReleasesLock(state))
        wrapper.UnlockCodecPreview();
    StateCallback callback;
    {
        // The callback is copied under the state lock and called after it is released, so the
        // host's function may call methods that take this lock.
        const std::lock_guard guard(wrapper.m_stateLock);
        callback = wrapper.m_previewStateCallback;
    }
    if (callback.function != nullptr)
        callback.function(state, callback.context);
}

// A false argument leaves both flags alone; it does not end a switch that is under way.
void CQuarnelWrapper::MarkPreviewSwitch(bool switching) {
    if (!switching)
        return;
    // The old answer is dropped before the switch is marked. In the other order, an in-use state
    // arriving between the two lines would set an answer that is then lost.
    m_bPreviewAnswerDue = false;
    m_bPreviewSwitching = true;
}

// Reading and clearing are one atomic step, so an answer is handed out once even if two threads
// ask for it.
bool CQuarnelWrapper::TakePreviewAnswer() {
    return m_bPreviewAnswerDue.exchange(false);
}

// Turning the preview off only clears the flag. Turning it on also registers the callback through
// which the engine's states reach the wrapper.
bool CQuarnelWrapper::EnableCodecPreview(bool enable) {
    m_bCodecPreview = enable;
    if (!enable)
        return true;
    m_pEngine->InitCodecPreview([this](uint32_t state) { CodecPreviewCallback(this, state); });
    return true;
}

// Entered with the preview lock held. Each path on which no switch gets going must release it
// here, because no engine state will follow to do so. The three texts are log lines; `before` may
// be null.
bool CQuarnelWrapper::StartPreviewSwitch(const char* missing, const char* before, const char* failed) {
    std::shared_ptr<const EncodeProfile> profile;
    {
        const std::lock_guard guard(m_stateLock);
        // The shared pointer keeps this profile alive through the engine call, even if another
        // thread replaces m_pProfilefile meanwhile.
        profile = m_pProfilefile;
    }
    if (!m_bCodecPreview) {
        // Nothing switches while the preview is off.
        m_bPreviewSwitching = false;
        UnlockCodecPreview();
        return true;
    }
    if (!profile) {
        m_bPreviewSwitching = false;
        UnlockCodecPreview();
        DebugLogA("%s", missing);
        return true;
    }
    if (before != nullptr)
        DebugLogA("%s", before);
    if (FAILED(m_pEngine->AsyncSwitchProfile(*profile))) {
        m_bPreviewSwitching = false;
        UnlockCodecPreview();
        DebugLogA("%s", failed);
    }
    // Otherwise the lock is held until the media engine's answer.
    return true;
}

bool CQuarnelWrapper::SetPreviewProfile(const ExportSetting& setting) {
    // The new profile is made first: a setting that cannot be used changes nothing and leaves the lock free.
    auto profile = std::make_shared<EncodeProfile>();
    if (!BuildPreviewProfile(setting, *profile))
        return false;
    // During a switch the profile is only set aside for LoadTempPreviewProfile. There is one place
    // for it: of three settings that arrive during one switch, the last is kept.
    if (m_bPreviewSwitching) {
        DebugLogA("[CQuarnelWrapper][SetPreviewProfile] Handle Temp");
        const std::lock_guard guard(m_stateLock);
        m_pTempProfile = std::move(profile);
        return true;
    }
    DebugLogA("[CQuarnelWrapper][SetPreviewProfile] Handle current");
    // The lock comes before the new profile is stored, so m_pProfilefile is not replaced here
    // while an earlier switch still holds the lock.
    LockCodecPreview();
    // Only a playback that is running or paused counts as switching and defers requests. When
    // stopped, the lock alone guards the change.
    MarkPreviewSwitch(m_nPlayState != PlayState::Stopped);
    {
        const std::lock_guard guard(m_stateLock);
        m_pProfilefile = std::move(profile);
    }
    return StartPreviewSwitch(
        "CQuarnelWrapper::SetPreviewProfile, SwitchProfile Error. m_pIQuarnelCodecPreview is NULL!", nullptr,
        "CQuarnelWrapper::SetPreviewProfile, AsyncSwitchProfile Error");
}

bool CQuarnelWrapper::LoadTempPreviewProfile() {
    {
        // The state lock is let go before LockCodecPreview, which takes it itself. If a newer
        // profile is set aside during that wait, the newer one is used.
        const std::lock_guard guard(m_stateLock);
        if (!m_pTempProfile)
            return true;
    }
    LockCodecPreview();
    DebugLogA("[CQuarnelWrapper][LoadTempPreviewProfile] do it");
    MarkPreviewSwitch(m_nPlayState != PlayState::Stopped);
    {
        const std::lock_guard guard(m_stateLock);
        m_pProfilefile = std::move(m_pTempProfile);
        m_pTempProfile.reset();
    }
    return StartPreviewSwitch(
        "CQuarnelWrapper::LoadTempPreviewProfile, SwitchProfile Error. m_pIQuarnelCodecPreview is NULL!",
        "[CQuarnelWrapper][LoadTempPreviewProfile] do AsyncSwitchProfile",
        "CQuarnelWrapper::LoadTempPreviewProfile, AsyncSwitchProfile Error");
}

bool CQuarnelWrapper::EnterCodecPreviewMode() {
    DebugLogA("[CQuarnelWrapper][EnterCodecPreviewMode] CodecPreview lock \n");
    LockCodecPreview();
    std::shared_ptr<const EncodeProfile> current;
    {
        const std::lock_guard guard(m_stateLock);
        current = m_pProfilefile;
    }
    if (!current) {
        DebugLogA("CQuarnelWrapper::EnterCodecPreviewMode m_pProfilefile = NULL \n");
        UnlockCodecPreview();
        return false;
    }
    // The shared profile is const, so a copy is changed: the engine gets an audio profile even
    // when the setting describes a video, and the stored one keeps its kind.
    EncodeProfile presented = *current;
    presented.outputKind = EXPORT_KIND_AUDIO;
    if (FAILED(m_pEngine->EnterCodecPreviewMode(presented))) {
        UnlockCodecPreview();
        return false;
    }
    return true;
}

bool CQuarnelWrapper::PlaybackCodecPreview() {
    // Recorded before anything else, so that the wish to play survives a switch already running as
    // well as the one begun below. Play clears it again.
    m_nPendingRequest = TransportRequest::Play;
    if (m_bPreviewSwitching && m_bCodecPreview)
        return true;
    if (m_nPlayState == PlayState::Stopped) {
        LockCodecPreview();
        // Marked before the engine is asked, since its answer may arrive before the call returns.
        MarkPreviewSwitch(true);
        if (FAILED(m_pEngine->AsyncLeaveCodecPreviewMode())) {
            DebugLogA("[CQuarnelWrapper][PlaybackCodecPreview] AsyncLeaveCodecPreviewMode fail and unlock");
            m_bPreviewSwitching = false;
            UnlockCodecPreview();
            return false;
        }
        return true;
    }
    Play();
    return true;
}

void CQuarnelWrapper::PlayOrPreview() {
    if (m_bCodecPreview && HasPreviewProfile())
        PlaybackCodecPreview();
    else
        Play();
}

}  // namespace brevasco
