// The audio disc that the host prepares: its options and its tracks in disc order.
#include <brevasco/commands/EffectCommands.h>

#include <algorithm>

#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "model/waveform/WaveForm.h"
#include "project/ProjectState.h"

namespace brevasco {
namespace {

// The entry at `index`, or null outside the list.
const WaveFormRef* BurnEntryAt(const BurnListInfo* burn, int32_t index) {
    if (!burn || index < 0 || static_cast<size_t>(index) >= burn->files.size())
        return nullptr;
    return &burn->files[static_cast<size_t>(index)];
}

}  // namespace

bool CBrevasco::GetBurnListInfo(bool* normalize, bool* hasGap, uint32_t* gapTime) {
    const BurnListInfo* burn = m_project->m_pBurnList.get();
    if (!burn)
        return false;
    if (normalize)
        *normalize = burn->AudioNormalize;
    if (hasGap)
        *hasGap = burn->AudioHasGap;
    if (gapTime)
        *gapTime = burn->AudioGapTime;
    return true;
}

uint32_t CBrevasco::GetBurnFileCount() {
    const BurnListInfo* burn = m_project->m_pBurnList.get();
    return burn ? static_cast<uint32_t>(burn->files.size()) : 0;
}

IWaveForm* CBrevasco::GetBurnFile(int32_t index) {
    const WaveFormRef* entry = BurnEntryAt(m_project->m_pBurnList.get(), index);
    return entry ? entry->get() : nullptr;
}

bool CBrevasco::GetBurnFileName(int32_t index, wchar_t* path) try {
    const WaveFormRef* entry = BurnEntryAt(m_project->m_pBurnList.get(), index);
    if (!entry || !*entry || !path)
        return false;
    const std::wstring name = (*entry)->GetFilePath();
    // Cut so that the buffer stays terminated; the rest of it is zeros.
    const size_t length = std::min<size_t>(name.size(), MAX_PATH - 1);
    std::fill(path, path + MAX_PATH, L'\0');
    std::copy_n(name.begin(), length, path);
    return true;
} catch (...) {
    return AfterException(false);
}

bool CBrevasco::SetBurnList(bool normalize, bool hasGap, uint32_t gapTime, const std::vector<BurnEntry*>* entries) try {
    auto burn = std::make_unique<BurnListInfo>();
    burn->AudioNormalize = normalize;
    burn->AudioHasGap = hasGap;
    burn->AudioGapTime = gapTime;
    if (entries) {
        burn->files.reserve(entries->size());
        // Each entry holds its waveform, so closing it in the wave editor leaves the disc's track alive.
        for (const BurnEntry* entry : *entries)
            burn->files.emplace_back(entry ? dynamic_cast<CWaveForm*>(entry->pWaveForm) : nullptr);
    }
    m_project->m_pBurnList = std::move(burn);
    return true;
} catch (...) {
    return AfterException(false);
}

}  // namespace brevasco
