/*
 * Manages the clip's current effect under m_csDSP: it makes and replaces the instance, counts its
 * users, and passes parameters and profile bytes to and from it. The bytes travel through
 * m_profile: LoadEffectProfile fills it from a file and SetCurrentDSPParam hands it to the effect,
 * while GetEffectProfile refills it from the effect and SaveEffectProfile writes it out. Each
 * AddRefCurrentDSP needs a matching ReleaseCurrentDSP, because one count covers the current
 * instance and the retired ones together.
 */
#include <cstring>
#include <limits>
#include <string>

#include "components/dsp/DspParams.h"
#include "core/Log.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"
#include "platform/File.h"
#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace brevasco {
namespace {

/// The size that the instance reports for its profile, or -1.
int32_t ReportedProfileSize(IDSPInstance& dsp, uint32_t* dataIndex) {
    uint32_t count = 0;
    if (FAILED(dsp.GetParamNumber(count)))
        return -1;
    // Parameters are found by their attribute, not by a fixed index. The data index is written
    // only when such a parameter turns up, so the caller presets it to UINT32_MAX to tell.
    uint32_t sizeIndex = UINT32_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        DSPParamInfo info;
        if (FAILED(dsp.GetParamInfo(i, info)))
            continue;
        if (info.ATTRID == DSP_PARAM_PROFILE_SIZE)
            sizeIndex = i;
        else if (info.ATTRID == DSP_PARAM_PROFILE_DATA && dataIndex)
            *dataIndex = i;
    }
    int32_t size = -1;
    if (sizeIndex == UINT32_MAX || FAILED(dsp.GetParamValue(sizeIndex, &size)))
        return -1;
    // The size is passed on as reported, so zero or a negative value is possible and callers test
    // for at least 1.
    return size;
}

}  // namespace

// The clip itself counts as one user. With a training pass also holding the instance the count is
// 2: replacing drops it to 1, the old instance moves to m_retiredDSPs, and the new one brings it
// back to 2.
void CWaveFormObj::CreateCurrentDSP(uint32_t dspId) {
    const AutoLock guard(m_csDSP);
    if (m_pAdjustAudio) {
        // This has to run before m_nCurrentDSPID is cleared below, since the id decides how the
        // old effect is left.
        if (GetCurrentDSPID() == DSP_ID_REMIX)
            LeaveRemix();
        else
            m_pAdjustAudio->Reset();
        // A training pass may still hold the instance; then it lives until the last use is given back.
        m_nDSPUsers = std::max(m_nDSPUsers - 1, 0);
        if (m_nDSPUsers > 0)
            m_retiredDSPs.push_back(std::move(m_pAdjustAudio));
        else
            m_retiredDSPs.clear();
        m_pAdjustAudio.reset();
    }
    // Cleared before the new instance is made, so that a failed allocation leaves the clip with no
    // effect rather than with the old id.
    m_nCurrentDSPID = DSP_ID_NONE;
    if (dspId == DSP_ID_NONE)
        return;
    try {
        m_pAdjustAudio = MakeInstance(dspId);
    } catch (const std::bad_alloc&) {
        DebugLogA("[CWaveFormObj] CreateCurrentDSP, cannot make the effect (id=%u)", dspId);
        return;
    }
    ++m_nDSPUsers;
    m_nCurrentDSPID = dspId;
}

IDSPInstance* CWaveFormObj::AddRefCurrentDSP() {
    const AutoLock guard(m_csDSP);
    if (!m_pAdjustAudio)
        return nullptr;
    // The count goes up under the same lock that guards replacement, so the returned pointer stays
    // valid until the caller gives its use back.
    ++m_nDSPUsers;
    return m_pAdjustAudio.get();
}

int32_t CWaveFormObj::ReleaseCurrentDSP() {
    const AutoLock guard(m_csDSP);
    m_nDSPUsers = std::max(m_nDSPUsers - 1, 0);
    // Only at zero can no one hold a retired instance any more, because the count does not tell
    // which instance a user has.
    if (m_nDSPUsers == 0) {
        m_pAdjustAudio.reset();
        m_retiredDSPs.clear();
    }
    return m_nDSPUsers;
}

void CWaveFormObj::SetCurrentDSPFormat() {
    const AutoLock guard(m_csDSP);
    if (m_pAdjustAudio && m_pWaveForm)
        m_pAdjustAudio->SetInputType(m_pWaveForm->GetWaveFormat()->Format);
}

bool CWaveFormObj::SetCurrentDSPParam(uint32_t index, const DSPParamValue* value, uint32_t type) {
    if (!value)
        return false;
    const AutoLock guard(m_csDSP);
    HRESULT hr = E_FAIL;
    // Stays null for an unknown type or an unusable profile; then the effect is not called and the
    // result is false.
    const void* pointer = nullptr;
    switch (type) {
        case PARAM_DT_BOOL:
            pointer = &value->bValue;
            break;
        case PARAM_DT_FLOAT:
            pointer = &value->fValue;
            break;
        case PARAM_DT_INT:
            pointer = &value->nValue;
            break;
        case PARAM_DT_UINT:
            pointer = &value->uValue;
            break;
        case PARAM_DT_UINT64:
            pointer = &value->ullValue;
            break;
        case PARAM_DT_PROFILE:
            // The effect reads as many bytes as it says a profile has; a shorter one must not reach it.
            if (!m_profile.empty() && m_pAdjustAudio) {
                // A profile larger than the reported size is accepted: with 100 bytes wanted, 120
                // held will do and 80 will not.
                const int32_t wanted = ReportedProfileSize(*m_pAdjustAudio, nullptr);
                if (wanted >= 1 && static_cast<size_t>(wanted) <= m_profile.size())
                    pointer = m_profile.data();
            }
            break;
        case PARAM_DT_RECORD:
            pointer = value->data;
            break;
        default:
            break;
    }
    if (pointer && m_pAdjustAudio)
        hr = m_pAdjustAudio->SetParamValue(index, pointer);

    // Changing a remix parameter makes the clip's present result outdated. After training only a
    // new target length starts the remixed state, and the state before it is stored first. After
    // rendering any parameter does, and the envelopes and effect list are stored only while the
    // effect is applied.
    if (GetCurrentDSPID() == DSP_ID_REMIX) {
        const uint32_t mode = GetWorkMode();
        if (mode == REMIX_WORK_MODE_TRAINED && index == dsp_param::kRemixTarget) {
            StoreKeyFrame(kSnapshotCopy);
            StoreBalanceFrame(kSnapshotCopy);
            StoreEffectList();
            StoreWaveForm();
            SetWorkMode(REMIX_WORK_MODE_REMIXED);
        } else if (mode == REMIX_WORK_MODE_RENDERED) {
            if (GetApplyDSP()) {
                StoreKeyFrame(kSnapshotCopy);
                StoreBalanceFrame(kSnapshotCopy);
                StoreEffectList();
            }
            SetWorkMode(REMIX_WORK_MODE_REMIXED);
        }
    }
    return SUCCEEDED(hr);
}

bool CWaveFormObj::LoadEffectProfile(const wchar_t* path) {
    if (!path)
        return false;
    const std::wstring name(path);
    if (!PathExists(name)) {
        DebugLogA("[CWaveFormObj] %s, Warning. File path (%s) dose not exist.", "CWaveFormObj::LoadEffectProfile",
                  name);
        return false;
    }
    if (!IsRegularFile(name))
        return false;
    std::string content;
    if (FAILED(ReadWholeFile(name, content)))
        return false;
    // The upper limit matches the int32_t in which an effect reports its profile size.
    if (content.empty() || content.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        DebugLogA("[CWaveFormObj] %s, Warning. File size (%d bytes) is abnormal.", "CWaveFormObj::LoadEffectProfile",
                  static_cast<int64_t>(content.size()));
        return false;
    }
    // The lock is taken only after the file has been read, so slow storage does not hold up
    // rendering. The bytes reach the effect later, through SetCurrentDSPParam with
    // PARAM_DT_PROFILE.
    const AutoLock guard(m_csDSP);
    m_profile.assign(content.begin(), content.end());
    return true;
}

bool CWaveFormObj::SaveEffectProfile(const wchar_t* path) {
    if (!path)
        return false;
    std::string content;
    {
        // The bytes are copied under the lock and written without it.
        const AutoLock guard(m_csDSP);
        if (m_profile.empty())
            return false;
        content.assign(m_profile.begin(), m_profile.end());
    }
    const std::wstring name(path);
    if (PathExists(name))
        DebugLogA("[PyBrevasco] %s, Warning. File path (%s) has exist.", "CWaveFormObj::SaveEffectProfile", name);
    // Written beside the old file and renamed over it, so that a failure keeps the old one.
    return SUCCEEDED(WriteWholeFile(name, content));
}

// The pointer returned leads into m_profile and holds only until the profile is next loaded or
// fetched; the lock is no longer held by then.
const uint8_t* CWaveFormObj::GetEffectProfile() {
    const AutoLock guard(m_csDSP);
    if (!m_pAdjustAudio || GetCurrentDSPID() != DSP_ID_EFFECT_PROFILE)
        return nullptr;
    // Emptied first, so that a failed fetch does not leave an older profile for SaveEffectProfile
    // to write.
    m_profile.clear();
    uint32_t dataIndex = UINT32_MAX;
    const int32_t size = ReportedProfileSize(*m_pAdjustAudio, &dataIndex);
    if (size < 1 || dataIndex == UINT32_MAX)
        return nullptr;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (FAILED(m_pAdjustAudio->GetParamValue(dataIndex, bytes.data())))
        return nullptr;
    m_profile = std::move(bytes);
    return m_profile.data();
}

}  // namespace brevasco
