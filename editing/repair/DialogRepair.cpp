// Dialogue repair: a re-recorded take is lined up with its guide by the repair component in three passes, and the
// result replaces the take's audio or becomes a new clip on a chosen track.
#include <brevasco/EditTypes.h>
#include <brevasco/commands/EffectCommands.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "components/dialogue/IZVAuDialogRep.h"
#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/PlanarBuffer.h"
#include "core/SampleTime.h"
#include "core/storage/CacheFileWriter.h"
#include "core/storage/VirtualWavList.h"
#include "editing/history/OperationHelper.h"
#include "editing/mix/ClipEditing.h"
#include "editing/mix/TrackState.h"
#include "editing/repair/RepairState.h"
#include "editing/wave/WaveEditorState.h"
#include "effects/run/BlockLoop.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/HostState.h"
#include "model/clip/WaveFormObj.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/mix/MixEditNode.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

constexpr uint32_t kGuidePass = 1;
constexpr uint32_t kDialoguePass = 2;
constexpr uint32_t kOutputPass = 3;

/// The share of the whole repair that each pass reports, in the order 2, 1, 3.
struct ProgressSpan {
    double from;
    double width;
};
constexpr ProgressSpan ProgressOf(uint32_t pass) {
    return pass == kDialoguePass ? ProgressSpan{0, 25}
           : pass == kGuidePass  ? ProgressSpan{25, 25}
                                 : ProgressSpan{50, 50};
}

/// The clip's path with "_aligned", or "_aligned_<n>" from the second result on, before the extension of its file
/// name. A name without an extension stays as it is.
std::wstring AlignedPath(const std::wstring& path, uint32_t counter) {
    const size_t separator = path.rfind(L'/');
    const size_t nameStart = separator == std::wstring::npos ? 0 : separator + 1;
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot < nameStart)
        return path;
    const std::wstring suffix = counter == 0 ? L"_aligned" : L"_aligned_" + std::to_wstring(counter);
    return path.substr(0, dot) + suffix + path.substr(dot);
}

/// The repair instance, published for the cancel command while it lives.
class PublishedRepair {
public:
    PublishedRepair(RepairState& state, IZVAuDialogRep* instance) : m_state(state), m_instance(instance) {
        const std::lock_guard guard(m_state.m_csDialogRepair);
        m_state.m_pDialogRepair = m_instance;
    }
    PublishedRepair(const PublishedRepair&) = delete;
    PublishedRepair& operator=(const PublishedRepair&) = delete;
    ~PublishedRepair() {
        {
            const std::lock_guard guard(m_state.m_csDialogRepair);
            m_state.m_pDialogRepair = nullptr;
        }
        dialogue::ReleaseInstance(m_instance);
    }
    IZVAuDialogRep& operator*() const { return *m_instance; }
    IZVAuDialogRep* operator->() const { return m_instance; }

private:
    RepairState& m_state;
    IZVAuDialogRep* m_instance;
};

/// What pass 3 leaves for the edit: the repaired frames in cache files, and the range of the source they replace.
struct RepairedAudio {
    ChannelCacheWriter files;
    int64_t first = 0;     // of the source
    int64_t replaced = 0;  // frames of the source
    int64_t produced = 0;  // frames of the result
};

/// The frames of the clip's source under its trims: the first and the count.
std::pair<int64_t, int64_t> TrimmedRange(const CWaveFormObj& clip) {
    const int64_t total = clip.GetTotalSample();
    const int64_t first = std::clamp<int64_t>(TimeToSample(clip.GetTrimInTime(), clip.GetSampleRate()), 0, total);
    const int64_t count = std::clamp<int64_t>(clip.GetObjTotalSample(), 0, total - first);
    return {first, count};
}

class DialogRepairRun {
public:
    DialogRepairRun(CBrevasco& kernel, const DialogRepairParam& param, IZVAuDialogRep& repair, CWaveFormObj& guide,
                    CWaveFormObj& dialogue)
        : m_kernel(kernel), m_param(param), m_repair(repair), m_guide(guide), m_dialogue(dialogue) {}

    /// Runs the pass that the component was told; false after a failure or a cancel. Pass 3 reads `source` and keeps
    /// what it made in `out`.
    bool DialogRepairPass(CWaveFormObj* source = nullptr, RepairedAudio* out = nullptr) {
        uint32_t pass = 0;
        if (!m_repair.GetParam(IZVAuDialogRep::kPass, &pass) || pass < kGuidePass || pass > kOutputPass)
            return false;
        CWaveFormObj& clip = pass == kGuidePass ? m_guide : pass == kDialoguePass ? m_dialogue : *source;
        const auto channels = static_cast<uint32_t>(clip.GetChannelCount());
        // Each pass runs at the rate of the clip that it reads.
        const uint32_t rate = clip.GetSampleRate();
        uint32_t block = 0;
        if (!m_repair.PreparePass(channels, rate) || !m_repair.GetBlockFrames(&block) || block == 0)
            return false;
        if (pass == kGuidePass && !m_repair.SetParam(IZVAuDialogRep::kGuideSilence, &m_param.nGuideValue))
            return false;
        if (pass == kDialoguePass && !m_repair.SetParam(IZVAuDialogRep::kDialogueSilence, &m_param.nDialogueValue))
            return false;
        const bool writing = pass == kOutputPass;
        if (writing && !out)
            return false;

        const auto [first, count] = TrimmedRange(clip);
        if (writing) {
            out->files = ChannelCacheWriter(m_kernel.TempFolder(), channels, CacheFileKind::Plain);
            if (FAILED(out->files.GetStatus()))
                return false;
            out->first = first;
            out->replaced = count;
            out->produced = 0;
        }

        BlockLoopSettings run;
        run.channels = channels;
        run.first = first;
        run.count = count;
        run.blockFrames = block;
        run.longLastBlock = true;
        run.cancel = &m_kernel.m_host->m_bCancel;
        const ProgressSpan span = ProgressOf(pass);
        run.onProgress = [&](double share) {
            m_kernel.ReportProgress(std::min(99, static_cast<int32_t>(span.from + share * span.width)));
        };
        const auto read = [&](int64_t start, std::span<float* const> planes, uint32_t frames) -> HRESULT {
            for (uint32_t c = 0; c < channels; ++c) {
                int64_t bytes = 0;
                clip.GetSamples(start, frames, planes[c], &bytes, static_cast<int32_t>(c), false);
                if (bytes != int64_t{frames} * kBytesPerSample)
                    return E_FAIL;
            }
            return S_OK;
        };
        // The component announces how much each block gives, which can be more than the loop's output room: the
        // output goes to the files from here, and the loop writes nothing.
        PlanarBuffer made;
        const auto process = [&](int64_t, std::span<const float* const> in, uint32_t frames, std::span<float* const>,
                                 uint32_t& outFrames) -> HRESULT {
            outFrames = 0;
            uint32_t produced = 0;
            if (!m_repair.Feed(in.data(), frames, &produced))
                return E_FAIL;
            if (!writing || produced == 0)
                return S_OK;
            if (made.Frames() < produced)
                made.Resize(channels, produced);
            made.Zero(0, produced);
            uint32_t fetched = 0;
            if (!m_repair.Fetch(made.Planes().data(), &fetched))
                return E_FAIL;
            fetched = std::min(fetched, produced);
            if (const HRESULT hr = out->files.Write(std::as_const(made).Planes(), fetched); FAILED(hr))
                return hr;
            out->produced += fetched;
            return S_OK;
        };
        const auto write = [](std::span<const float* const>, uint32_t) { return S_OK; };
        if (FAILED(RunBlockLoop(run, read, process, write)) || !m_repair.EndPass())
            return false;
        if (writing && (FAILED(out->files.Close()) || out->files.GetSampleCount() != out->produced))
            return false;
        return true;
    }

private:
    CBrevasco& m_kernel;
    const DialogRepairParam& m_param;
    IZVAuDialogRep& m_repair;
    CWaveFormObj& m_guide;
    CWaveFormObj& m_dialogue;
};

/// The new lists of the repaired audio, one per channel of `wave`.
bool TakeLists(RepairedAudio& audio, const CWaveForm& wave, WavListVector& lists) {
    std::vector<CVirtualWavData> segments;
    if (FAILED(audio.files.Finish(segments)) || segments.size() != static_cast<size_t>(wave.GetChannelCount()))
        return false;
    for (size_t c = 0; c < segments.size(); ++c)
        lists.push_back(std::make_shared<CVirtualWavList>(
            static_cast<uint32_t>(c), wave.GetChannelType(static_cast<int32_t>(c)), std::move(segments[c])));
    return true;
}

/// Replaces the repaired range of the source by the new lists, with the envelopes and effect units stretched as the
/// audio was. False, with nothing changed, when the waveform refuses.
bool ReplaceRepairedRange(CWaveForm& wave, const RepairedAudio& audio, const WavListVector& lists,
                          EffectList* effectsBefore, EffectList* effectsAfter) {
    if (!wave.RemoveData(audio.first, audio.replaced, audio.produced, lists, kAllChannels, true, true))
        return false;
    wave.OffsetKeyFrame(kFollowStretch, audio.first, audio.replaced, nullptr, audio.produced);
    wave.OffsetBalanceFrame(kFollowStretch, audio.first, audio.replaced, nullptr, audio.produced);
    wave.UpdateEffectUnits(kFollowStretch, audio.first, audio.replaced, effectsBefore, effectsAfter, kAllChannels,
                           audio.produced);
    return true;
}

/// Deletes `count` frames from `start`, with what lies on them.
void DeleteFrames(CWaveForm& wave, int64_t start, int64_t count) {
    if (count <= 0)
        return;
    wave.CutWaveData(start, start + count - 1, {}, kAllChannels);
    wave.OffsetKeyFrame(kFollowDelete, start, start + count - 1, nullptr, -1);
    wave.OffsetBalanceFrame(kFollowDelete, start, start + count - 1, nullptr, -1);
    wave.UpdateEffectUnits(kFollowDelete, start, start + count - 1, nullptr, nullptr, kAllChannels, 0);
}

ClipTrimState TrimsOf(const CWaveFormObj& clip) {
    return {clip.GetObjTrimInRaw(), clip.GetObjTrimOutRaw(), clip.GetTrimInTime1X(), clip.GetTrimOutTime1X(),
            clip.GetWaveForm() ? clip.GetWaveForm()->GetTotalSample() : 0};
}

}  // namespace

HRESULT CBrevasco::LoadAuDialogRep(const DialogRepairParam* param) try {
    if (!param)
        return E_UNEXPECTED;
    const AutoLock region(m_dsp->m_csDSPRegion);
    StartProgress();
    m_host->m_bCancel = false;
    struct ClearCancel {
        HostState& host;
        ~ClearCancel() { host.m_bCancel = false; }
    } clearCancel{*m_host};

    // Everything that can be checked is checked before the component is made.
    CWaveFormObj* guide = AsClip(param->pGuide);
    CWaveFormObj* dialogue = AsClip(param->pDialogue);
    if (!guide || !dialogue || !guide->GetWaveForm() || !dialogue->GetWaveForm())
        return E_FAIL;
    for (const CWaveFormObj* clip : {guide, dialogue})
        if (!IsUsableFormat(clip->GetChannelCount(), clip->GetSampleRate()))
            return E_FAIL;
    CWaveTrack* home = FindTrack(dialogue->GetTrackID());
    if (!home || !home->Contains(dialogue))
        return E_FAIL;
    // The repair replaces frames of the source under the trims, which only an unstretched, unremixed clip plays as
    // they lie. The guide is read under its trims too, so a stretched one would give the timing of its source and not
    // the one that is heard.
    if (dialogue->GetStretchRatio() != 1.0 || dialogue->GetTotalSample() != dialogue->GetWaveForm()->GetTotalSample() ||
        guide->GetStretchRatio() != 1.0)
        return E_FAIL;
    const bool intoNewClip = param->nTargetTrackID >= 0;
    CWaveTrack* target = intoNewClip ? FindTrack(param->nTargetTrackID) : home;
    if (!target)
        return E_FAIL;

    IZVAuDialogRep* made = dialogue::CreateInstance();
    if (!made) {
        DebugLogA("CBrevasco::LoadAuDialogRep, Error. The dialogue repair component is missing.");
        return E_FAIL;
    }
    const PublishedRepair repair(*m_repair, made);
    repair->Clear();
    DialogRepairRun run(*this, *param, *repair, *guide, *dialogue);
    const auto setPass = [&](uint32_t pass) { return repair->SetParam(IZVAuDialogRep::kPass, &pass) != 0; };
    const auto cancelled = [&] { return m_host->m_bCancel.load(); };
    const uint32_t option = param->bOption ? 1 : 0;
    if (!repair->SetParam(IZVAuDialogRep::kMatchLevel, &option) || cancelled())
        return E_FAIL;
    if (!setPass(kDialoguePass) || !run.DialogRepairPass() || cancelled())
        return E_FAIL;
    if (!setPass(kGuidePass) || !run.DialogRepairPass() || cancelled())
        return E_FAIL;
    if (!repair->Align() || cancelled())
        return E_FAIL;

    // A new clip plays a copy of the take's source with its trims; it joins its track only once it holds the result.
    // It goes before the files of the result do.
    RepairedAudio audio;
    NewClip fresh;
    CWaveFormObj* clip = dialogue;
    if (intoNewClip) {
        fresh = std::make_unique<CWaveFormObj>(dialogue->GetWaveForm(), static_cast<uint32_t>(param->nTargetTrackID),
                                               false, true, true);
        if (!fresh->GetWaveForm())
            return E_FAIL;
        fresh->SetTrimInTime(dialogue->GetObjTrimInRaw());
        fresh->SetTrimOutTime(dialogue->GetObjTrimOutRaw());
        fresh->SetTrimInTime1X(dialogue->GetTrimInTime1X());
        fresh->SetTrimOutTime1X(dialogue->GetTrimOutTime1X());
        fresh->SetFilePath(AlignedPath(dialogue->GetFilePath(), m_repair->m_nAlignCounter));
        UpdateWaveObjKeyFrameForTrackChange(static_cast<int32_t>(dialogue->GetTrackID()), param->nTargetTrackID,
                                            fresh.get(), nullptr);
        clip = fresh.get();
    }
    if (!setPass(kOutputPass) || !run.DialogRepairPass(clip, &audio) || cancelled())
        return E_FAIL;
    if (audio.produced <= 0) {
        DebugLogA("CBrevasco::LoadAuDialogRep, Error. The repair gave no audio.");
        return E_FAIL;
    }

    CWaveForm& wave = *clip->GetWaveForm();
    const uint32_t rate = wave.GetSampleRate();
    WavListVector newLists;
    if (!TakeLists(audio, wave, newLists))
        return E_FAIL;
    const int64_t position = dialogue->GetObjPosition();
    const int64_t trimOutShift = SampleToTime(audio.produced - audio.replaced, rate);

    MixEditNode node;
    if (!intoNewClip) {
        EditNodeItem item;
        item.nId = clip->GetTrackID();
        item.pWaveFormObj = clip;
        item.llStart = position;
        item.llLength = audio.replaced;
        item.llNewLength = audio.produced;
        item.before = TrimsOf(*clip);
        for (int32_t c = 0; c < wave.GetChannelCount(); ++c) {
            auto old = std::make_shared<CVirtualWavList>(static_cast<uint32_t>(c), wave.GetChannelType(c));
            if (!wave.GetChannelList(static_cast<size_t>(c)).CopyRangeTo(audio.first, audio.replaced, old.get()))
                return E_FAIL;
            item.vecOldLists.push_back(std::move(old));
        }
        item.vecNewLists = newLists;
        auto effectsBefore = std::make_unique<EffectList>();
        auto effectsAfter = std::make_unique<EffectList>();
        // The envelopes are kept on both sides: stretching them back would not give the same frames.
        auto volumeBefore = std::make_unique<VolumeKeyFrames>();
        auto balanceBefore = std::make_unique<BalanceFrames>();
        auto volumeAfter = std::make_unique<VolumeKeyFrames>();
        auto balanceAfter = std::make_unique<BalanceFrames>();
        const int64_t durationBefore = clip->GetObjDuration(true);
        {
            const MixLock lock = LockMix();
            wave.CopyKeyFrame(volumeBefore.get());
            wave.CopyBalanceFrame(balanceBefore.get());
            if (!ReplaceRepairedRange(wave, audio, newLists, effectsBefore.get(), effectsAfter.get())) {
                DebugLogA("CBrevasco::LoadAuDialogRep, Error. RemoveData() fail");
                return E_FAIL;
            }
            wave.MoveLastKeyFramesToEnd();
            wave.CopyKeyFrame(volumeAfter.get());
            wave.CopyBalanceFrame(balanceAfter.get());
            const int64_t trimOut = std::min(item.before.llTrimOut + trimOutShift, wave.GetDuration());
            clip->SetTrimRange(item.before.llTrimIn, trimOut);
        }
        item.after = TrimsOf(*clip);
        // A longer take pushes the clips that it now reaches, and those after them, to the right.
        const int64_t growth = clip->GetObjDuration(true) - durationBefore;
        if (growth > 0) {
            const int64_t end = position + clip->GetObjDuration(true);
            bool pushing = false;
            for (CWaveFormObj* later : target->Clips()) {
                if (later == clip || later->GetObjPosition() <= position)
                    continue;
                pushing = pushing || end > later->GetObjPosition();
                if (!pushing)
                    continue;
                const int64_t start = later->GetObjPosition();
                later->SetObjPosition(start + growth);
                node.vecPlaceInfo.push_back(NewOwned<PlaceInfo>(PlaceInfo{
                    later, static_cast<int32_t>(item.nId), static_cast<int32_t>(item.nId), start + growth, start}));
            }
        }
        target->UpdateTrackLength();

        node.nRedoType = node.nUndoType = BV_EDIT_DIALOG_REPAIR;
        node.llKey = clip->GetTrackID();
        node.pWaveFormObj = clip;
        node.llValue1 = audio.first;
        node.llValue2 = audio.replaced;
        node.llValue3 = audio.produced;
        node.pEffectTracksBefore = effectsBefore.release();
        node.pEffectTracksAfter = effectsAfter.release();
        node.pVolumeKeysBefore = volumeBefore.release();
        node.pBalanceKeysBefore = balanceBefore.release();
        node.pVolumeKeysAfter = volumeAfter.release();
        node.pBalanceKeysAfter = balanceAfter.release();
        node.vecItems = NewOwned<std::vector<EditNodeItem>>(1, std::move(item));
    } else {
        // The copy keeps only the repaired audio, which the new clip plays whole.
        if (!ReplaceRepairedRange(wave, audio, newLists, nullptr, nullptr)) {
            DebugLogA("CBrevasco::LoadAuDialogRep, Error. RemoveData() fail");
            return E_FAIL;
        }
        DeleteFrames(wave, audio.first + audio.produced, wave.GetTotalSample() - audio.first - audio.produced);
        DeleteFrames(wave, 0, audio.first);
        wave.MoveLastKeyFramesToEnd();
        clip->SetTrimRange(0, wave.GetDuration());
        bool shifted = false;
        int64_t shift = 0;
        if (!target->AddTrackObjEx(clip, position, &shifted, &shift))
            return E_FAIL;
        fresh.release();  // the track holds it now
        clip->SetOnTrack(true);
        target->UpdateTrackLength();
        m_tracks->m_pLastClip = WaveFormObjRef(clip);
        ++m_repair->m_nAlignCounter;

        node.nRedoType = BV_EDIT_ADD_PROCESSED_WAVE_OBJS;
        node.nUndoType = BV_EDIT_REMOVE_PROCESSED_WAVE_OBJS;
        node.llKey = param->nTargetTrackID;
        node.pWaveFormObj = clip;
        node.llValue1 = position;
        node.llValue2 = shifted ? 1 : 0;
        node.llValue3 = shift;
        KeyFrameUpdateInfo state;
        state.before.nTrackId = state.after.nTrackId = param->nTargetTrackID;
        state.before.fVolume = state.after.fVolume = target->GetVolume();
        node.pVolumeStates = NewOwned<std::vector<KeyFrameUpdateInfo>>();
        node.pVolumeStates->push_back(std::move(state));
        if (WaveFormRef open = WaveFormRef::MakeCopy(&wave, true)) {
            open->SetNotifyCallback(&CBrevasco::ForwardHostNotification, this);
            m_waves->m_OpenWaveForms.insert(m_waves->m_OpenWaveForms.begin(), std::move(open));
        }
    }
    CommitCacheFiles(audio.files);
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

void CBrevasco::CancelDialogRepair() {
    const std::lock_guard guard(m_repair->m_csDialogRepair);
    if (m_repair->m_pDialogRepair)
        m_repair->m_pDialogRepair->Cancel();
}

}  // namespace brevasco
