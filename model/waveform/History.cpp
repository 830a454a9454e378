#include <brevasco/Commands.h>
#include <brevasco/EditTypes.h>
#include <brevasco/Notifications.h>

#include <optional>

#include "model/waveform/WaveForm.h"

namespace brevasco {

namespace {

// Menu ids that the host knows for these steps, although no command has them.
constexpr uint32_t kReplaceRangeMenuId = 20;
constexpr uint32_t kVolumeKeyMenuId = 7;
constexpr uint32_t kBalanceKeyMenuId = 10;
constexpr uint32_t kConvertMenuId = 117;

/// The command whose menu entry names a step, for the steps that have one.
std::optional<uint32_t> CommandOfStep(uint32_t redoType) {
    switch (redoType) {
        case BV_EDIT_CUT:
            return BV_CMD_WAVE_CUT;
        case BV_EDIT_INSERT:
            return BV_CMD_WAVE_PASTE;
        case BV_EDIT_CROP_BOTH_ENDS:
        case BV_EDIT_CROP_ONE_END:
            return BV_CMD_WAVE_CROP;
        case BV_EDIT_REPLACE_RANGE:
            return kReplaceRangeMenuId;
        case BV_EDIT_APPLY_DSP_RANGE:
        case BV_EDIT_APPLY_DSP:
            return BV_CMD_APPLY_DSP;
        case BV_EDIT_WAVE_VOLUME_KEY_ADD:
            return kVolumeKeyMenuId;
        case BV_EDIT_WAVE_BALANCE_KEY_ADD:
            return kBalanceKeyMenuId;
        case BV_EDIT_DELETE:
            return BV_CMD_WAVE_DELETE;
        case BV_EDIT_CONVERT:
            return kConvertMenuId;
        default:
            return std::nullopt;
    }
}

}  // namespace

void CWaveForm::AddEditNode(WaveEditNode&& step) {
    WaveIdList ids;
    // The steps that were undone can no longer be redone; the last goes first.
    while (!m_history.empty() && static_cast<int32_t>(m_history.size()) - 1 > m_editIndex) {
        if (m_history.back().nCacheId >= 0)
            ids.push_back(static_cast<uint32_t>(m_history.back().nCacheId));
        m_history.pop_back();
    }
    while (m_history.size() > BV_WAVE_HISTORY_LIMIT) {
        m_history.pop_front();
        // The oldest step can no longer be undone, so the audio differs from the saved file whatever the index says.
        m_dirty = true;
    }
    m_history.push_back(std::move(step));
    m_editIndex = static_cast<int32_t>(m_history.size()) - 1;
    if (m_notify != nullptr)
        m_notify(BV_NOTIFY_WAVE_HISTORY_CHANGED, m_notifyContext, 0);
    ReportDiscardedIds(std::move(ids));
}

void CWaveForm::ReleaseEditNodeCaches(int32_t index) {
    if (index < 0 || index >= GetEditNodeCount())
        return;
    const int32_t id = m_history[index].nCacheId;
    m_history.erase(m_history.begin() + index);
    // The index stays on the step that was last applied.
    if (index <= m_editIndex)
        --m_editIndex;
    if (id >= 0)
        ReportDiscardedIds({static_cast<uint32_t>(id)});
}

void CWaveForm::ClearEditHistory() {
    m_history.clear();
    m_editIndex = -1;
}

WaveEditNode* CWaveForm::GetEditNode(int32_t index) {
    return index >= 0 && index < GetEditNodeCount() ? &m_history[index] : nullptr;
}

bool CWaveForm::SetEditNodeIndex(int32_t index) {
    if (index < -1 || index >= GetEditNodeCount())
        return false;
    m_editIndex = index;
    return true;
}

bool CWaveForm::GetUndoCommandID(uint32_t* commandId) const {
    if (m_editIndex < 0 || m_editIndex >= GetEditNodeCount())
        return false;
    if (const auto command = CommandOfStep(m_history[m_editIndex].nRedoType); command && commandId != nullptr)
        *commandId = *command;
    return true;
}

bool CWaveForm::GetRedoCommandID(uint32_t* commandId) const {
    if (m_history.empty() || m_editIndex >= GetEditNodeCount() - 1)
        return false;
    if (const auto command = CommandOfStep(m_history[m_editIndex + 1].nRedoType); command && commandId != nullptr)
        *commandId = *command;
    return true;
}

}  // namespace brevasco
