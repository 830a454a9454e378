// Switches and values that playback reads block by block.
#include "editing/mix/ArrangementState.h"
#include "editing/mix/TrackState.h"
#include "editing/repair/SpectralState.h"
#include "kernel/Brevasco.h"
#include "kernel/playback/PlaybackState.h"

namespace brevasco {

void CBrevasco::SetPreviewOptionC(bool on) {
    m_play->m_bPreviewOptionC = on;
}

// The value has no range check here, and it counts only while the flag stored by SetProcessFlag is
// set.
void CBrevasco::SetSkipRegions(bool skip) {
    m_play->m_bSkipRegions = skip;
}

void CBrevasco::SetProcessParam(float wet) {
    m_play->m_fProcessParam = wet;
}

void CBrevasco::SetProcessFlag(bool on) {
    m_play->m_bProcessFlag = on;
}

bool CBrevasco::SetPlayRepeat(bool repeat) {
    m_play->m_bPlayRepeat = repeat;
    return true;
}

// Asking can change the answer for good: a master format with fewer than 3 channels clears the
// stored flag. With 2 channels the flag drops to false and stays false when the master later has
// 6, until something sets it again.
bool CBrevasco::IsSurroundEnabled() {
    if (m_arrangement->m_bSurroundEnabled && m_tracks->m_MasterFormat.nChannels < 3)
        m_arrangement->m_bSurroundEnabled = false;
    return m_arrangement->m_bSurroundEnabled;
}

void CBrevasco::SetProjectFlag(bool flag) {
    m_arrangement->m_bProjectFlag = flag;
}

bool CBrevasco::GetProjectFlag() {
    return m_arrangement->m_bProjectFlag;
}

// For a mix, putStart puts a count above 0 in place of the master's, so 6 mixes six channels,
// while 0 or -1 keeps the master's count.
void CBrevasco::SetOutputChannels(int32_t channels, int32_t surroundMode) {
    m_play->m_nOutputChannels = channels;
    m_play->m_nOutputChannelsAux = surroundMode;
}

// Accepts 1, 2 and 3; a rejected level leaves the stored one as it was.
bool CBrevasco::SetSpectralLevel(int32_t level) {
    if (level < 1 || level > 3)
        return false;
    m_spectral->m_nSpectralLevel = level;
    return true;
}

bool CBrevasco::SetSpectralSwitch(int32_t on) {
    if (on != 0 && on != 1)
        return false;
    m_spectral->m_nSpectralSwitch = on;
    return true;
}

bool CBrevasco::SetSpectralAmount(float amount) {
    // Written as a negated range so that NaN is rejected too: each comparison with NaN is false,
    // which a test for below 0 or above 2 would let through.
    if (!(amount >= 0.0f && amount <= 2.0f))
        return false;
    m_spectral->m_fSpectralAmount = amount;
    return true;
}

bool CBrevasco::SetSpectralKind(int32_t kind) {
    m_spectral->m_nSpectralKind = kind;
    return true;
}

int32_t CBrevasco::GetSpectralKind() {
    return m_spectral->m_nSpectralKind;
}

// The result says whether the mode is on, not whether the call worked: mode 0 is stored and
// returns false.
bool CBrevasco::SetSpectralModeA(int32_t mode) {
    m_spectral->m_nSpectralModeA = mode;
    m_spectral->m_bSpectralFirstBlock = mode != 0;
    return mode != 0;
}

int32_t CBrevasco::GetSpectralModeA() {
    return m_spectral->m_nSpectralModeA;
}

// Shares its first-block flag with SetSpectralModeA, so the latest call to either one decides the
// flag.
bool CBrevasco::SetSpectralModeB(int32_t mode) {
    m_spectral->m_nSpectralModeB = mode;
    m_spectral->m_bSpectralFirstBlock = mode != 0;
    return mode != 0;
}

bool CBrevasco::IsPlayingEffect() {
    return m_play->m_bIsPlayingEffect;
}

bool CBrevasco::GetPreviewOptionC() {
    return m_play->m_bPreviewOptionC;
}

float CBrevasco::GetProcessParam() {
    return m_play->m_fProcessParam;
}

bool CBrevasco::GetProcessFlag() {
    return m_play->m_bProcessFlag;
}

// Both ends are frames, stored without a check of their order; -1 in both means that nothing is
// jumped over.
void CBrevasco::SetPlayRegion(int64_t start, int64_t end) {
    m_play->m_llPlayRegionStart = start;
    m_play->m_llPlayRegionEnd = end;
}

}  // namespace brevasco
