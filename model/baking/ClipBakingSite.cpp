/*
 * Lets effect baking read and change the clips of a mix without knowing their class. Every call
 * that takes a clip first turns the interface into a CWaveFormObj, and the ones about sound go on
 * to its waveform; a failed conversion ends in false, zero, an empty result or E_FAIL, or does
 * nothing. Baking can thus copy the channel lists, read and replace the source and then adjust
 * trims, key frames and position. What was done comes back as a step, which is turned into a
 * history node and passed to the recorder given at construction.
 */
#include "model/baking/ClipBakingSite.h"

#include <brevasco/Types.h>

#include "core/storage/VirtualWavList.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// The dynamic cast gives null both for a null clip and for one of another class, without throwing;
// the refusals in this file rest on that.
CWaveFormObj* ClipOf(IWaveFormObj* clip) {
    return dynamic_cast<CWaveFormObj*>(clip);
}

CWaveForm* SourceOf(IWaveFormObj* clip) {
    CWaveFormObj* const model = ClipOf(clip);
    return model ? model->GetWaveForm() : nullptr;
}

// The values are matched by position, so their order has to follow the members of ClipTrimState.
// Swapping two would still compile, as both are frame or time values.
ClipTrimState TrimStateOf(const BakingTrims& trims) {
    return {trims.llTrimIn, trims.llTrimOut, trims.llTrimIn1X, trims.llTrimOut1X, trims.llSourceLength};
}

}  // namespace

// Empties the step: the channel lists are moved into the node, so the caller must not use them
// afterwards.
MixEditNode MakeMixBakingNode(MixBakingStep&& step) {
    MixEditNode node;
    node.nRedoType = step.nRedoType;
    node.nUndoType = step.nUndoType;
    node.nChainFlag = step.bLinked ? MIX_CHAIN_LINKED : MIX_CHAIN_SINGLE;
    node.llKey = step.nTrackId;
    node.dRatio = step.dRatio;
    node.pWaveFormObj = ClipOf(step.pLastClip);
    // The unique_ptr frees the items if filling them throws. Only at the end does release() hand
    // the vector to the node, after which this function no longer cleans it up.
    auto items = std::make_unique<std::vector<EditNodeItem>>();
    items->reserve(step.items.size());
    for (BakedClip& baked : step.items) {
        EditNodeItem& item = items->emplace_back();
        item.nId = baked.nTrackId;
        item.vecOldLists = std::move(baked.vecOldLists);
        item.vecNewLists = std::move(baked.vecNewLists);
        item.llStart = baked.llPosition;
        item.pWaveFormObj = ClipOf(baked.pClip);
        item.before = TrimStateOf(baked.before);
        item.after = TrimStateOf(baked.after);
    }
    node.vecItems = items.release();
    return node;
}

// On false, neither format nor frames has been written.
bool ClipBakingSite::GetSource(IWaveFormObj* clip, WAVEFORMATEX& format, int64_t& frames) {
    const CWaveForm* const wave = SourceOf(clip);
    if (!wave)
        return false;
    format = wave->GetWaveFormat()->Format;
    frames = wave->GetTotalSample();
    return true;
}

int64_t ClipBakingSite::GetSourceDuration(IWaveFormObj* clip) {
    const CWaveForm* const wave = SourceOf(clip);
    return wave ? wave->GetDuration() : 0;
}

// With no source, bytesRead is left as the caller set it, so it counts only when the call
// succeeds.
HRESULT ClipBakingSite::ReadSource(IWaveFormObj* clip, int64_t start, std::span<float* const> planes, uint32_t bytes,
                                   uint32_t* bytesRead) {
    const CWaveForm* const wave = SourceOf(clip);
    if (!wave)
        return E_FAIL;
    return wave->FillBuffer(planes, start, bytes, bytesRead, kAllChannels, kFillPlanes);
}

HRESULT ClipBakingSite::ApplyGainRamps(IWaveFormObj* clip, int64_t start, std::span<const float* const> in,
                                       uint32_t bytes, std::span<float* const> out, uint32_t* outBytes) {
    CWaveFormObj* const model = ClipOf(clip);
    if (!model)
        return E_FAIL;
    return model->RecalcBakingBuffer(start, in, static_cast<int32_t>(bytes), out, outBytes);
}

BakingTrims ClipBakingSite::GetTrims(IWaveFormObj* clip) {
    const CWaveFormObj* const model = ClipOf(clip);
    if (!model)
        return {};
    // The fifth value is not read from the clip; it is given as 0.
    return {model->GetObjTrimInRaw(), model->GetObjTrimOutRaw(), model->GetTrimInTime1X(), model->GetTrimOutTime1X(),
            0};
}

// Gives one new list per channel, in channel order, which is also the count that ReplaceSource
// insists on. No source gives an empty vector.
std::vector<std::shared_ptr<CVirtualWavList>> ClipBakingSite::CopySourceLists(IWaveFormObj* clip) {
    std::vector<std::shared_ptr<CVirtualWavList>> lists;
    const CWaveForm* const wave = SourceOf(clip);
    if (!wave)
        return lists;
    for (int32_t c = 0; c < wave->GetChannelCount(); ++c)
        lists.push_back(std::make_shared<CVirtualWavList>(wave->GetChannelList(static_cast<size_t>(c))));
    return lists;
}

// Everything is checked before the waveform is touched, so a refusal leaves the source as it was.
// For a stereo source and 48000 new frames there must be two lists of 48000 each; a third list, a
// null one or one of 47999 refuses the whole change.
bool ClipBakingSite::ReplaceSource(IWaveFormObj* clip, const std::vector<std::shared_ptr<CVirtualWavList>>& lists,
                                   int64_t oldFrames, int64_t newFrames) {
    CWaveForm* const wave = SourceOf(clip);
    if (!wave || lists.size() != static_cast<size_t>(wave->GetChannelCount()))
        return false;
    for (const auto& list : lists) {
        if (!list || list->GetTotal() != newFrames)
            return false;
    }
    // The range starts at 0 and spans the old length, so the call swaps the whole source for the
    // new lists rather than just removing data.
    return wave->RemoveData(0, oldFrames, newFrames, lists, kAllChannels, true, true);
}

void ClipBakingSite::RescaleKeyFrames(IWaveFormObj* clip, double a, double b) {
    if (CWaveFormObj* const model = ClipOf(clip))
        model->UpdateTrackObjRange(a, b);
}

void ClipBakingSite::RescaleEffectUnits(IWaveFormObj* clip, double a, double b) {
    if (CWaveFormObj* const model = ClipOf(clip))
        model->UpdateTrackObjRangeEx(a, b);
}

bool ClipBakingSite::SetTrimRange(IWaveFormObj* clip, int64_t trimIn, int64_t trimOut) {
    CWaveFormObj* const model = ClipOf(clip);
    return model && model->SetTrimRange(trimIn, trimOut);
}

void ClipBakingSite::SetPosition(IWaveFormObj* clip, int64_t position) {
    if (CWaveFormObj* const model = ClipOf(clip))
        model->SetObjPosition(position);
}

// Without a runner the change runs directly, so it is carried out before this method returns.
void ClipBakingSite::ChangeAtOnce(const std::function<void()>& change) {
    if (m_atOnce)
        m_atOnce(change);
    else
        change();
}

// Without a recorder the step is not even converted, and its lists stay where they are.
void ClipBakingSite::RecordStep(MixBakingStep&& step) {
    if (m_record)
        m_record(MakeMixBakingNode(std::move(step)));
}

}  // namespace brevasco
