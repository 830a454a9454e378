// Transitions: placing a clip so that it overlaps its neighbours, changing an overlap's settings, stretching a clip
// from one edge, and the questions the host asks about overlaps.
#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "components/transition/IZVAuTran.h"
#include "core/Log.h"
#include "core/PlanarBuffer.h"
#include "core/SampleTime.h"
#include "editing/history/MixHistoryState.h"
#include "editing/history/PlacementReplay.h"
#include "editing/mix/ClipEditing.h"
#include "editing/mix/TrackState.h"
#include "editing/placement/PlacementState.h"
#include "kernel/Brevasco.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/MixBuffers.h"
#include "kernel/playback/RenderState.h"
#include "model/clip/WaveFormObjRef.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// Returned by SetZVAuTranConfig when the overlap is shorter or longer than the transition allows.
inline constexpr int32_t kOverlapOutOfRange = 8;
inline constexpr uint32_t kFreeLengthType = 4;
// Returned by RenderClipForAnalysis when the engine's input type or mix buffers cannot be set up,
// or when the format leaves no whole frame to render.
inline constexpr int32_t kProcessingNotReady = 2;  // the one type whose overlap may have any length

// Converts the clip's length to frames at `rate`, so that both clips of an overlap are measured
// alike: 44100 frames at 44100 Hz become 48000 at 48000 Hz. An own rate of 0 would mean dividing
// by zero, so the length is then returned as it is.
int64_t FramesAtRate(const CWaveFormObj& clip, uint32_t rate) {
    const int64_t total = clip.GetObjTotalSample();
    const uint32_t own = clip.GetSampleRate();
    return own == rate || own == 0 ? total : MulDiv64(total, rate, own);
}

/// Configures `transition` for `front` over `end`, where `placed` (one of them) is taken to start at `start`.
int32_t SetZVAuTranConfig(const CWaveFormObj& front, const CWaveFormObj& end, const CWaveFormObj& placed,
                          const AuTranConfig& settings, int64_t start, const TransitionPtr& transition, uint32_t rate) {
    if (!transition)
        return kTransitionIncomplete;
    // The placed clip is recognised by its address, and its planned start replaces its current
    // position. That lets a placement be checked before the clip is moved, or before it is on a
    // track at all.
    const int64_t frontStart = TimeToSample(&front == &placed ? start : front.GetObjPosition(), rate);
    const int64_t endStart = TimeToSample(&end == &placed ? start : end.GetObjPosition(), rate);
    const int64_t frontLength = FramesAtRate(front, rate);
    // With the front clip at frame 0 and 480000 frames long, and the end clip at 432000, the
    // overlap is 48000 and the end offset 432000. Clips that do not meet give zero or a negative
    // number.
    const int64_t overlap = frontStart + frontLength - endStart;
    if (settings.Type != kFreeLengthType) {
        ZVAuTranRange range;
        transition->GetOverlapRange(range);
        if (overlap < range.uMinOverlap || overlap > range.uMaxOverlap) {
            DebugLogA("[ProcessCommand] CBrevasco::SetZVAuTranConfig Fail. Overlap length is out of range");
            return kOverlapOutOfRange;
        }
    }
    ZVAuTranConfig config;
    config.Type = settings.Type;
    config.EndOffset = SaturatingCast<int32_t>(static_cast<double>(endStart - frontStart));
    config.FrontLength = static_cast<uint32_t>(std::clamp<int64_t>(frontLength, 0, UINT32_MAX));
    config.OverlapLength = SaturatingCast<int32_t>(static_cast<double>(overlap));
    config.EndLength = static_cast<uint32_t>(std::clamp<int64_t>(FramesAtRate(end, rate), 0, UINT32_MAX));
    config.EndOverlapLength = config.OverlapLength;
    config.RepeatCount = settings.RepeatCount;
    config.ScratchStrength = settings.ScratchStrength;
    config.CrossFadeType = settings.CrossFadeType;
    // The callers treat 0 as success and pass any other code to the log, whether it comes from
    // here or from the checks above.
    return transition->SetConfig(config);
}

/// The six words that the host chooses; the analysed tempos stay.
void TakeSettings(AuTranConfig& target, const AuTranConfig& given) {
    target.Type = given.Type;
    target.RepeatCount = given.RepeatCount;
    target.ScratchStrength = given.ScratchStrength;
    target.CrossFadeType = given.CrossFadeType;
    target.FirstBPM = given.FirstBPM;
    target.SecondBPM = given.SecondBPM;
}

/// Where the placed clip's new range [s, e) meets the clips of its destination.
struct Neighbours {
    CWaveFormObj* front = nullptr;
    CWaveFormObj* end = nullptr;
    std::vector<CWaveFormObj*> covered;
};

// For the range 100 to 200, clips at 100 to 200 and 120 to 150 are covered, 50 to 130 is the front
// neighbour and 170 to 260 the end neighbour. A clip that contains the range, such as 50 to 250,
// goes into none of the three, and so does one that shares an edge with it and reaches beyond the
// other, such as 50 to 200.
Neighbours FindNeighbours(const CWaveTrack& track, const CWaveFormObj* clip, int64_t s, int64_t e) {
    Neighbours found;
    for (CWaveFormObj* other : track.Clips()) {
        // The placed clip may already lie on this track, and a move by a short distance must not
        // find the clip as its own neighbour.
        if (other == clip)
            continue;
        const int64_t a = other->GetObjPosition();
        const int64_t b = a + other->GetObjDuration(true);
        // The clips are expected in order of their start, so nothing after this one can reach into
        // the range.
        if (e <= a)
            break;
        if (b <= s)
            continue;
        if (s <= a && b <= e)
            found.covered.push_back(other);
        else if (a < s && s < b && b < e && !found.front)
            found.front = other;
        else if (s < a && a < e && e < b && !found.end)
            found.end = other;
    }
    return found;
}

/// Detaches overlap `id` of `track` and keeps it in `kept`, so that undo can put it back.
void DetachOverlap(CWaveTrack& track, int32_t id, CGOperationHelper& kept) {
    // The record is read before the overlap is removed, because the track is the source of what
    // undo needs. An id of -1 or one the track does not know changes nothing.
    OverlapRecord overlap;
    if (id == -1 || !track.GetOverlapTrackInfoByID(id, overlap))
        return;
    const auto trackId = static_cast<int32_t>(track.GetTrackID());
    overlap.nTrackId = trackId;
    kept.AddOriOverlapInfo(trackId, id, overlap);
    kept.AddDeletedOveralpID(trackId, id);
    track.RemoveOverlapTrackInfoByID(id, true);
}

/// Puts back what the preview step in force changed on the tracks; without one nothing changes.
void PutBackPreviewStep(CBrevasco& kernel, TransitionPreviewState& state) {
    CWaveFormObj* clip = state.clip.get();
    // The record is applied backwards first, then the order among clips with equal starts is
    // restored, since putting clips back on a track does not by itself settle that order.
    if (state.step) {
        bool result = true;
        ApplyPlacementRecord(kernel, *state.step, true, result);
        RestoreTiedOrder(kernel, state.step->mapTiedBefore);
        // A new clip took the destination's volume into its key frames, a moved clip the new track's.
        if (clip && state.keyFrames && (state.nMode == BV_CLIP_FROM_OPEN_WAVE || state.nMode == BV_CLIP_FROM_TRACK))
            clip->UpdateVolumeKeyFrameList(state.keyFrames.get());
        // The step refitted the master track, and putting it back refitted it again.
        if (state.step->bNodeFlag)
            kernel.NotifyHost(BV_NOTIFY_MASTER_TRACK_CHANGED, 0);
        // Releases the references that RetainMixEditNode took when the step was stored. The
        // pointer is reset too, so that a second call finds no step and does not put it back
        // twice.
        kernel.FreeMixEditNode(state.step.get());
        state.step.reset();
    }
    if (state.bSettingsInForce) {
        // Cleared before the checks, so that a clip that has left the track in the meantime does
        // not leave a pending restore behind.
        state.bSettingsInForce = false;
        CWaveTrack* track = state.nTrackId < 0 ? nullptr : kernel.FindTrack(state.nTrackId);
        if (!clip || !track || !track->Contains(clip))
            return;
        const std::pair<int32_t, const OverlapRecord*> sides[] = {{clip->GetFrontOverlapID(), &state.before.front},
                                                                  {clip->GetEndOverlapID(), &state.before.end}};
        for (const auto& [id, record] : sides) {
            // Settings go back just where the clip still has the overlap it had when the preview
            // began. If the id on that side has changed, the saved settings belong to a different
            // overlap.
            if (id == -1 || record->nOverlapId != id)
                continue;
            track->UpdateOverlapTrackInfoByID(id, record->config);
            // The stored settings alone do not reach what is being played: the transition is given
            // the master rate again and the segment is reset, as in the preview branch of
            // BVProcessEditOverlap.
            track->SetZVAuTranWaveFormat(id, kernel.m_tracks->m_MasterFormat.nSampleRate);
            track->ResetSegmentTransition(id);
            track->ResetSegmentState(id);
        }
    }
}

}  // namespace

// Either output may be null when the host wants just one of the clips. On false neither is
// written.
bool CBrevasco::GetOverlapClips(int32_t trackId, int32_t overlapId, IWaveFormObj** front, IWaveFormObj** end) try {
    CWaveTrack* track = trackId < 0 ? nullptr : FindTrack(trackId);
    OverlapRecord overlap;
    if (!track || !track->GetOverlapTrackInfoByID(overlapId, overlap) || !overlap.Exists())
        return false;
    if (front)
        *front = overlap.pFrontObj;
    if (end)
        *end = overlap.pEndObj;
    return true;
} catch (...) {
    return AfterException(false);
}

// On false the host's settings are left untouched, so they must not be read without checking the
// result.
bool CBrevasco::GetOverlapSettings(int32_t trackId, int32_t overlapId, AuTranConfig* settings) try {
    CWaveTrack* track = trackId < 0 ? nullptr : FindTrack(trackId);
    OverlapRecord overlap;
    if (!settings || !track || !track->GetOverlapTrackInfoByID(overlapId, overlap) || !overlap.Exists())
        return false;
    *settings = overlap.config;
    return true;
} catch (...) {
    return AfterException(false);
}

// Renders the part of the clip that the transition asks for, block by block, feeds it to the
// analysis and returns the code of GetTempo with the tempo in `value`. The clip's effect state is
// set up anew for this.
int32_t CBrevasco::RenderClipForAnalysis(CWaveFormObj* clip, uint32_t side,
                                         const std::shared_ptr<IZVAuTran>& transition, float& value) {
    if (!clip || !transition)
        return kTransitionIncomplete;
    const MixOutputFormat format = m_tracks->m_MasterFormat;
    const uint32_t frameBytes = format.nChannels * static_cast<uint32_t>(sizeof(float));
    // A format without channels must be refused here, because the frame size is a divisor below.
    // The channel limit protects the fixed array of plane pointers.
    if (FAILED(SetSpeedDSPInputType()) || FAILED(InitMixBuffers(true)) || frameBytes == 0 ||
        format.nChannels > kMaxChannels)
        return kProcessingNotReady;
    // Whole frames of one mix block, in buffers of our own: playback may be using the engine's.
    const uint32_t block =
        std::min<uint32_t>(static_cast<uint32_t>(std::max(m_render->m_MixSetup.mix.nInputBytes, 0)),
                           static_cast<uint32_t>(MixBuffers::kFrames[MixBuffers::kMixInput]) * frameBytes) /
        frameBytes * frameBytes;
    // The block is rounded down to whole frames. With two channels a frame has 8 bytes, so 4100
    // bytes become 4096, and fewer than 8 become 0, with which the loop could not advance.
    if (block == 0)
        return kProcessingNotReady;
    uint32_t offset = 0;
    uint32_t frames = 0;
    transition->GetAnalysisRange(side, offset, frames);
    // The range is asked for first and the analysis opened next, before any audio arrives. The
    // clip's effects and DSPs are then prepared for the master format, in which the blocks are
    // handed over.
    transition->BeginAnalysis(side);
    clip->InitEffectProcess();
    clip->InitRenderDSPs(format);

    PlanarBuffer buffers(format.nChannels, block / frameBytes);
    std::array<const float*, kMaxChannels> read{};
    const std::span<float* const> planes = buffers.Planes();
    std::copy(planes.begin(), planes.end(), read.begin());
    // Positions count frames while `remaining` counts bytes. The start is the clip's trim-in plus
    // the offset the transition wants, so audio trimmed away at the front is not analysed.
    int64_t position = CTrackObj(clip).GetTrimInPosition() + offset;
    // Widened before multiplying: with 8-byte frames, a 32-bit product would wrap from 536870912
    // frames on.
    uint64_t remaining = uint64_t{frames} * frameBytes;
    int idle = 0;
    while (remaining > 0) {
        const auto wanted = static_cast<uint32_t>(std::min<uint64_t>(remaining, block));
        uint32_t got = 0;
        // A failed read counts as an empty one, so it is tried again under the same limit as a
        // clip that gives nothing.
        if (FAILED(clip->FillBuffer(planes, position, wanted, &got, nullptr, kAllChannels)))
            got = 0;
        // Bounding the count by what was asked for keeps `remaining` from dropping below zero, and
        // rounding to whole frames keeps `position` in step with it.
        got = std::min(got, wanted) / frameBytes * frameBytes;
        if (got == 0) {
            // A clip that gives nothing five times running has nothing more to give.
            if (++idle == 5)
                break;
            continue;
        }
        // Only empty reads in a row count towards the limit. If it is reached, the tempo is still
        // asked for, based on what was analysed so far.
        idle = 0;
        transition->Analyze(std::span<const float* const>(read.data(), format.nChannels), got);
        remaining -= got;
        position += got / frameBytes;
    }
    return transition->GetTempo(side, value);
}

// Measures the tempos of a clip and its neighbour as if the clip were already placed at `llStart`.
// No track is changed: the transition is temporary, and a clip made for the analysis is not added
// to a track. The outputs are written once both sides have succeeded.
bool CBrevasco::AnalyzeTransitionClip(const TransitionAnalysisParam* param, uint32_t* frontBPM, uint32_t* endBPM) try {
    if (!param || !frontBPM || !endBPM)
        return false;
    CWaveTrack* target = param->nDstTrackID < 0 ? nullptr : FindTrack(param->nDstTrackID);
    if (!target)
        return false;
    // Owns a clip created for this call and frees it on every return. In the default mode it stays
    // empty and `clip` points to a clip that belongs to someone else.
    NewClip made;
    CWaveFormObj* clip = nullptr;
    switch (param->nMode) {
        case BV_CLIP_FROM_OPEN_WAVE:
            made = MakeClipOfWaveForm(*this, param->nWaveIndex, param->nDstTrackID);
            if (made)
                made->SetOnTrack(true);
            clip = made.get();
            break;
        case BV_CLIP_FROM_CLIPBOARD:
            if (CWaveFormObj* clipboard = m_tracks->m_pClipClipboard.get())
                made.reset(clipboard->Clone());
            clip = made.get();
            break;
        default:
            clip = AsClip(param->pWaveFormObj);
            if (param->nSrcTrackID < 0 || !FindTrack(param->nSrcTrackID))
                return false;
            break;
    }
    CWaveFormObj* neighbour = AsClip(param->pNeighbor);
    if (!clip || !neighbour || neighbour == clip)
        return false;
    // The clip that starts earlier is the front one, and on equal starts the neighbour is. A clip
    // at 500 beside a neighbour at 300 or 500 is the end clip, beside one at 800 the front clip.
    const bool neighbourFirst = param->llStart >= neighbour->GetObjPosition();
    CWaveFormObj* front = neighbourFirst ? neighbour : clip;
    CWaveFormObj* back = neighbourFirst ? clip : neighbour;

    const MixOutputFormat master = m_tracks->m_MasterFormat;
    const TransitionPtr transition(CreateZVAuTranInstance());
    int32_t code = target->SetZVAuTranWaveFormat(transition, master.nSampleRate, master.nChannels);
    if (code != 0) {
        DebugLogA("[ProcessCommand] AnalyzeTransitionClip::SetZVAuTranWaveFormat Fail. ErrorCode=%d", code);
        return false;
    }
    // Fixed settings for measuring, independent of what the host will choose. The type is not the
    // free-length one, so an overlap outside the transition's range ends the analysis with false.
    AuTranConfig settings;
    settings.Type = 2;
    settings.RepeatCount = 3;
    settings.ScratchStrength = 1.0f;
    settings.CrossFadeType = 2;
    code = SetZVAuTranConfig(*front, *back, *clip, settings, param->llStart, transition, master.nSampleRate);
    if (code != 0) {
        DebugLogA("[ProcessCommand] AnalyzeTransitionClip Fail. ErrorCode=%d", code);
        return false;
    }
    float values[2] = {};
    // Both sides share one transition object, and a failure on either side discards the whole
    // result.
    for (const uint32_t side : {IZVAuTran::kFrontSide, IZVAuTran::kBackSide}) {
        code = RenderClipForAnalysis(side == IZVAuTran::kFrontSide ? front : back, side, transition, values[side]);
        if (code != 0) {
            DebugLogA("[ProcessCommand] AnalyzeTransitionClip Fail. ErrorCode=%d", code);
            return false;
        }
    }
    *frontBPM = SaturatingCast<uint32_t>(static_cast<double>(values[0]));
    *endBPM = SaturatingCast<uint32_t>(static_cast<double>(values[1]));
    return true;
} catch (...) {
    return AfterException(false);
}

// Collects what is needed to put the tracks back and hands it over as the last act. If the clip
// cannot be made, no preview exists afterwards, because the previous one has already been ended.
bool CBrevasco::BeginTransitionPreview(int32_t mode, int32_t waveIndex, int32_t trackId, int32_t previewTrackId,
                                       IWaveFormObj* given, bool overlapsOnly) try {
    // A step of the previous preview that is still in force would stay on the tracks without a record.
    EndTransitionPreview(true);
    auto state = std::make_unique<TransitionPreviewState>();
    state->nMode = mode;
    state->nWaveIndex = waveIndex;
    state->nTrackId = trackId;
    state->nPreviewTrackId = previewTrackId;
    state->bOverlapsOnly = overlapsOnly;
    const auto readOverlaps = [&](CWaveFormObj* clip) {
        state->clip = WaveFormObjRef(clip);
        // A track that does not exist leaves the pair at its defaults.
        if (CWaveTrack* track = trackId < 0 ? nullptr : FindTrack(trackId))
            track->GetOverlapTrackInfoByObj(clip, state->before.front, state->before.end);
    };
    // This flag takes precedence over the mode: a preview of settings needs the clip's current
    // overlaps and nothing else.
    if (overlapsOnly) {
        readOverlaps(AsClip(given));
    } else if (mode == BV_CLIP_FROM_TRACK) {
        CWaveFormObj* clip = AsClip(given);
        readOverlaps(clip);
        if (clip) {
            state->llStartBefore = clip->GetObjPosition();
            // A copy, because a preview step changes the clip's own list when the clip takes on
            // another track's volume.
            if (const VolumeKeyFrames* frames = clip->GetObjKeyFrames())
                state->keyFrames = std::make_unique<VolumeKeyFrames>(*frames);
        }
    } else if (mode == BV_CLIP_FROM_CLIPBOARD) {
        // With an empty clipboard the preview begins without a clip and the call still returns
        // true. BVProcessMoveAddWaveObj4Transition then refuses the preview steps.
        if (CWaveFormObj* clipboard = m_tracks->m_pClipClipboard.get())
            state->clip = WaveFormObjRef(clipboard->Clone());
        state->bClipMade = true;
    } else if (mode == BV_CLIP_FROM_OPEN_WAVE) {
        NewClip made = MakeClipOfWaveForm(*this, waveIndex, waveIndex);
        if (!made)
            return false;
        made->SetOnTrack(true);
        if (const VolumeKeyFrames* frames = made->GetObjKeyFrames())
            state->keyFrames = std::make_unique<VolumeKeyFrames>(*frames);
        state->clip = WaveFormObjRef(made.release());
        state->bClipMade = true;
    }
    m_placement->m_preview = std::move(state);
    return true;
} catch (...) {
    return AfterException(false);
}

// The result is true when no preview exists and there is nothing to restore, and false after a
// preview was put back or an exception was caught.
bool CBrevasco::RestoreTransitionPreview(bool endPreview) try {
    if (!m_placement->m_preview) {
        DebugLogA("Do not need restore transition preview!!!!!!!");
        return true;
    }
    // Unless the preview is to end, its state stays, so that the host can try another step from
    // the same starting point.
    PutBackPreviewStep(*this, *m_placement->m_preview);
    if (endPreview)
        EndTransitionPreview(false);
    return false;
} catch (...) {
    return AfterException(false);
}

// Without `restore` a step in force stays on the tracks and just its record is freed. Callers pass
// false when the step has already been put back.
void CBrevasco::EndTransitionPreview(bool restore) {
    std::unique_ptr<TransitionPreviewState>& state = m_placement->m_preview;
    if (!state)
        return;
    if (restore)
        PutBackPreviewStep(*this, *state);
    if (state->step)
        FreeMixEditNode(state->step.get());
    // The state's reference was the last one on a clip that the preview made and no commit placed.
    state.reset();
}

// No reference is handed out: the pointer rests on the one the preview state holds, and it is null
// when no preview runs or the preview has no clip.
IWaveFormObj* CBrevasco::GetTransitionPreviewClip() {
    const TransitionPreviewState* state = m_placement->m_preview.get();
    return state ? state->clip.get() : nullptr;
}

// Works in two halves. First the clip, its neighbours and both transitions are determined, and any
// failure returns false; then the tracks are changed and the step is recorded. An earlier preview
// step may have been put back by the time false is returned, so the tracks then stand as before
// the preview.
bool CBrevasco::BVProcessMoveAddWaveObj4Transition(TransitionMoveInfo& info) {
    // The mix starts at 0: the clip is not placed before it.
    if (info.nDstTrackID < 0 || info.llStart < 0)
        return false;
    CWaveTrack* destination = FindTrack(info.nDstTrackID);
    TransitionPreviewState* preview = m_placement->m_preview.get();
    // A preview step needs the state of BeginTransitionPreview for a placement.
    if (!destination || (info.bPreview && (!preview || preview->bOverlapsOnly)))
        return false;
    const MixOutputFormat master = m_tracks->m_MasterFormat;
    // The clip that the preview made serves its steps and its commit.
    CWaveFormObj* previewClip =
        preview && !preview->bOverlapsOnly && preview->nMode == info.nMode ? preview->clip.get() : nullptr;
    // A preview step must match the preview that was begun, in its mode and, for a clip from a
    // track, in the clip itself. The saved state would otherwise describe a different clip. A
    // commit needs no preview at all.
    if (info.bPreview && (!previewClip || (info.nMode == BV_CLIP_FROM_TRACK && previewClip != info.pWaveFormObj)))
        return false;
    // Each step starts from the tracks as they were before the preview.
    if (preview)
        PutBackPreviewStep(*this, *preview);

    // The clip, found or made without changing anything.
    std::optional<ClipToPlace> placed;
    switch (info.nMode) {
        case BV_CLIP_FROM_OPEN_WAVE:
            if (previewClip) {
                // The clip made for the preview is used again, and `made` is not set, because the
                // preview state holds it. Making a new one per step would leave the host with a
                // clip that is not the one on the track.
                placed.emplace();
                placed->clip = previewClip;
            } else {
                placed = PrepareClipToPlace(*this, nullptr, info.nWaveIndex, info.nDstTrackID);
            }
            break;
        case BV_CLIP_FROM_CLIPBOARD:
            if (previewClip) {
                placed.emplace();
                placed->kind = ClipToPlace::Kind::Pasted;
                placed->clip = previewClip;
                placed->nSourceTrackId = static_cast<int32_t>(previewClip->GetTrackID());
            } else if (CWaveFormObj* clipboard = m_tracks->m_pClipClipboard.get()) {
                placed = PrepareClipToPlace(*this, clipboard, 0, info.nDstTrackID);
            }
            break;
        case BV_CLIP_FROM_TRACK:
            if (info.pWaveFormObj && info.pWaveFormObj != m_tracks->m_pClipClipboard.get())
                placed = PrepareClipToPlace(*this, info.pWaveFormObj, 0, info.nDstTrackID);
            // The host's idea of the source must agree with the track the clip is really on, since
            // the source id goes into the record as the track undo returns to.
            if (placed && placed->nSourceTrackId != info.nSrcTrackID)
                placed.reset();
            break;
        default:
            break;
    }
    if (!placed)
        return false;
    CWaveFormObj& clip = *placed->clip;
    const bool moved = placed->kind == ClipToPlace::Kind::Moved;

    auto before = std::make_unique<OverlapInfoPair>();
    if (moved)
        placed->source->GetOverlapTrackInfoByObj(&clip, before->front, before->end);
    // Read before the clip is placed, as its position changes with AddTrackObj.
    const int64_t oldStart = clip.GetObjPosition();
    const int64_t s = info.llStart;
    const int64_t e = s + clip.GetObjDuration(true);
    const Neighbours neighbours = FindNeighbours(*destination, &clip, s, e);

    // Both transitions are set up before anything on the tracks changes.
    auto after = std::make_unique<OverlapInfoPair>();
    const auto prepare = [&](OverlapRecord& record, const AuTranConfig& given, CWaveFormObj* neighbour, bool atFront,
                             const OverlapRecord& old) {
        TakeSettings(record.config, given);
        // Without a neighbour, or with type 0, this side gets no transition. Its record keeps the
        // chosen settings but names no clips, and is not stored on the track later.
        if (!neighbour || given.Type == 0)
            return true;
        record.nTrackId = info.nDstTrackID;
        record.pFrontObj = atFront ? neighbour : &clip;
        record.pEndObj = atFront ? &clip : neighbour;
        // When the clip still overlaps the same neighbour on the same side, the overlap is
        // continued under its old id with the same transition object. A different neighbour gets a
        // new one.
        const bool reused = old.Exists() && (atFront ? old.pFrontObj : old.pEndObj) == neighbour;
        record.nOverlapId = reused ? old.nOverlapId : -2;  // a new id is given when it is stored
        record.spTransition = reused ? old.spTransition : TransitionPtr(CreateZVAuTranInstance());
        int32_t code = destination->SetZVAuTranWaveFormat(record.spTransition, master.nSampleRate, master.nChannels);
        if (code != 0) {
            DebugLogA("[ProcessCommand] BVProcessMoveAddWaveObj4Transition::SetZVAuTranWaveFormat Fail. ErrorCode=%d",
                      code);
            return false;
        }
        code = SetZVAuTranConfig(*record.pFrontObj, *record.pEndObj, clip, record.config, s, record.spTransition,
                                 master.nSampleRate);
        if (code != 0) {
            if (atFront)
                DebugLogA("[ProcessCommand] BVProcessMoveAddWaveObj4Transition::SetZVAuTranConfig Fail. ErrorCode=%d",
                          code);
            else
                DebugLogA("[ProcessCommand] BVProcessMoveAddWaveObj4Transition Fail. ErrorCode=%d", code);
            return false;
        }
        // The tempos come from an analysis the host ran beforehand. They are taken over after the
        // transition was configured and go into the stored settings, except for the free-length
        // type.
        if (info.bAnalyzed && given.Type != kFreeLengthType) {
            record.config.AnalyzedFirstBPM = info.nAnalyzedFirstBPM;
            record.config.AnalyzedSecondBPM = info.nAnalyzedSecondBPM;
        }
        return true;
    };
    if (!prepare(after->front, info.front, neighbours.front, true, before->front) ||
        !prepare(after->end, info.end, neighbours.end, false, before->end))
        return false;

    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_MOVE_ADD_WAVE_OBJ_4_TRANSITION;
    // Taken before the first clip leaves a track, since undo needs the order as it was then.
    node.mapTiedBefore = TiedClipsOfTracks(*this);
    std::optional<VideoTrackSwap> video;
    // Created for a commit only. The preview branch below returns before `video` is used, so the
    // optional is filled wherever it is read.
    if (!info.bPreview)
        video.emplace(*this, info.video, clip.GetWaveForm(), node);
    // Overlaps that would name a clip off the track, or that a new transition replaces, leave with a record.
    auto detached = std::make_shared<CGOperationHelper>();
    {
        for (CWaveFormObj* covered : neighbours.covered) {
            DetachOverlap(*destination, covered->GetFrontOverlapID(), *detached);
            DetachOverlap(*destination, covered->GetEndOverlapID(), *detached);
        }
        // An id of -2 is set only when there is a neighbour, so the pointer is valid here. The
        // neighbour's old overlap on that side has to go before the new one takes its place.
        if (after->front.nOverlapId == -2)
            DetachOverlap(*destination, neighbours.front->GetEndOverlapID(), *detached);
        if (after->end.nOverlapId == -2)
            DetachOverlap(*destination, neighbours.end->GetFrontOverlapID(), *detached);
        // This follows the detaching above, which still needs the clips on the track. The removed
        // clips go into the record so that undo can bring them back.
        for (CWaveFormObj* covered : neighbours.covered) {
            destination->DeleteTrackObj(covered, false, 0);
            covered->SetOnTrack(false);
            node.vecWaveFormObj1.push_back(covered);
        }
    }
    auto states = std::make_unique<std::vector<KeyFrameUpdateInfo>>();
    LeaveForTrack(*this, *placed, *destination, node, *states, false);
    // A new clip comes from no track, so its state before the step is written as track -1 at full
    // volume.
    if (placed->kind == ClipToPlace::Kind::New && !states->empty()) {
        states->front().before.nTrackId = -1;
        states->front().before.fVolume = 1.0f;
    }
    {
        destination->AddTrackObj(&clip, s);
        clip.SetOnTrack(true);
        // The track has the clip now, so the temporary owner lets go of it. Doing this before
        // AddTrackObj would lose the clip if adding it threw an exception.
        placed->made.release();
        // This must follow AddTrackObj, because an overlap names two clips of the track. New
        // overlaps receive their id here, which also completes the record that goes into `after`;
        // continued ones are stored again under the id they had.
        for (OverlapRecord* record : {&after->front, &after->end}) {
            if (record->nOverlapId == -2)
                record->nOverlapId = destination->AddOverlapTrackInfo(record->pFrontObj, record->pEndObj,
                                                                      record->config, record->spTransition);
            else if (record->Exists())
                destination->AddOverlapTrackInfo(record->nOverlapId, record->pFrontObj, record->pEndObj, record->config,
                                                 record->spTransition);
        }
        destination->UpdateTrackLength();
    }
    detached->Finalize();
    // A key of -1 says that the clip did not come from a track.
    node.llKey = moved ? info.nSrcTrackID : -1;
    node.llValue1 = info.nDstTrackID;
    node.llValue2 = s;
    node.llValue3 = oldStart;
    node.pWaveFormObj = &clip;
    node.pVolumeStates = states.release();
    // LeaveForTrack may already have put the earlier overlaps into the node. The pair read above
    // is used only when it has not, and is otherwise freed with its owner.
    if (!node.pOverlapPairBefore)
        node.pOverlapPairBefore = before.release();
    node.pOverlapPairAfter = after.release();
    node.spOperationHelper = std::move(detached);
    SaveMasterStateToEditNode(node);
    if (info.bPreview) {
        // The host hears the step; the state keeps it so that slot 165 or the next step can put it back.
        preview->step = std::make_unique<MixEditNode>(std::move(node));
        // The step is not in the history, so it takes its own references on the clips it names.
        // FreeMixEditNode gives them back when the step is put back or the preview ends.
        RetainMixEditNode(preview->step.get());
        return true;
    }
    // The last preview step was put back before this placement began, so there is nothing to
    // restore. The clip itself is on the track by now and no longer depends on the preview's
    // reference.
    EndTransitionPreview(false);
    AddMixEditNode(std::move(node));
    // The video change runs after the step is in the history, and the track update goes out last,
    // from the stored entry, since `node` has been moved away.
    video->Apply(*this);
    NotifyTrackUpdate(*m_history->m_MixEditNodes[static_cast<size_t>(m_history->m_nMixEditIndex)], false);
    return true;
}

// Changes the settings of an existing overlap without moving any clip. As a preview the change
// takes effect at once and can be put back; as a commit it becomes a history entry.
bool CBrevasco::BVProcessEditOverlap(const OverlapEditInfo& info) {
    // Each step starts from the tracks as they were before the preview.
    if (m_placement->m_preview)
        PutBackPreviewStep(*this, *m_placement->m_preview);
    CWaveTrack* track = info.nTrackID < 0 ? nullptr : FindTrack(info.nTrackID);
    CWaveFormObj* clip = AsClip(info.pWaveFormObj);
    if (!track || !clip || !track->Contains(clip))
        return false;
    const int32_t x = info.bEndSide ? clip->GetEndOverlapID() : clip->GetFrontOverlapID();
    if (x == -1)
        return false;
    // The other side is included only for the free-length type; for other types the flag has no
    // effect.
    const bool both = info.bBothSides && info.settings.Type == kFreeLengthType;
    const int32_t y = info.bEndSide ? clip->GetFrontOverlapID() : clip->GetEndOverlapID();
    // Both sides need the other overlap; without it nothing changes.
    if (both && y == -1)
        return false;

    auto before = std::make_unique<OverlapInfoPair>();
    track->GetOverlapTrackInfoByObj(clip, before->front, before->end);
    // Starts as a copy of the state before, so a side that is not edited appears in the record
    // unchanged. TakeSettings also leaves the analysed tempos in place.
    auto after = std::make_unique<OverlapInfoPair>(*before);
    OverlapRecord& chosen = info.bEndSide ? after->end : after->front;
    OverlapRecord& other = info.bEndSide ? after->front : after->end;
    TakeSettings(chosen.config, info.settings);
    track->UpdateOverlapTrackInfoByID(x, chosen.config);
    if (both) {
        TakeSettings(other.config, info.settings);
        track->UpdateOverlapTrackInfoByID(y, other.config);
    }

    if (info.bPreview) {
        TransitionPreviewState* preview = m_placement->m_preview.get();
        // The flag lets PutBackPreviewStep restore the settings, and is set only if the running
        // preview holds the earlier overlaps of this very clip.
        if (preview && preview->bOverlapsOnly && preview->clip.get() == clip)
            preview->bSettingsInForce = true;
        // The host hears the change at once; nothing is recorded.
        for (const int32_t id : {x, both ? y : -1}) {
            // The second entry is -1 when one side is edited, so the loop then serves a single
            // overlap.
            if (id == -1)
                continue;
            track->SetZVAuTranWaveFormat(id, m_tracks->m_MasterFormat.nSampleRate);
            track->ResetSegmentTransition(id);
            track->ResetSegmentState(id);
        }
        return true;
    }
    EndTransitionPreview(false);
    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_EDIT_OVERLAP;
    node.llKey = info.nTrackID;
    node.llValue1 = x;
    node.llValue2 = info.bEndSide ? 1 : 0;
    node.pWaveFormObj = clip;
    node.pOverlapPairBefore = before.release();
    node.pOverlapPairAfter = after.release();
    AddMixEditNode(std::move(node));
    NotifyTrackUpdate(*m_history->m_MixEditNodes[static_cast<size_t>(m_history->m_nMixEditIndex)], false);
    return true;
}

// Stretches the clip to fill [llStart, llEnd) by rescaling its trims, and removes the overlap at
// the dragged edge if the clips no longer meet there. The test for an empty range also keeps the
// division below from dividing by zero.
bool CBrevasco::BVProcessRemoveTransition(const WaveObjEdgeStretchInfo& info) {
    CWaveFormObj* clip = AsClip(info.pWaveFormObj);
    if (!clip || info.llEnd <= info.llStart || info.llStart < 0 ||
        (info.nEdge != BV_EDGE_FRONT && info.nEdge != BV_EDGE_END))
        return false;
    CWaveTrack* track = info.nTrackID < 0 ? nullptr : FindTrack(info.nTrackID);
    if (!track || !track->Contains(clip))
        return false;
    const double ratio = clip->GetStretchRatio();
    // `d` is the ratio needed for the new length. At a ratio of 1, a clip with trims 200 and 1200
    // has a duration of 1000; squeezed into 500 it gets `d` = 2 and trims 100 and 600, which span
    // exactly 500.
    const double d = static_cast<double>(clip->GetObjDuration(false)) / static_cast<double>(info.llEnd - info.llStart);
    const auto trimIn = SaturatingCast<int64_t>(static_cast<double>(clip->GetTrimInTime()) * ratio / d);
    const auto trimOut = SaturatingCast<int64_t>(static_cast<double>(clip->GetTrimOutTime()) * ratio / d);
    // Very strong compression can round both trims to the same value. The clip would then have no
    // length, so the call is refused before anything changes.
    if (trimOut <= trimIn)
        return false;

    MixEditNode node;
    node.nRedoType = node.nUndoType = BV_EDIT_REMOVE_TRANSITION;
    // The clip's start moves; undo puts it back among the clips that share that start where it was.
    node.mapTiedBefore = TiedClipsOfTracks(*this);
    node.llKey = info.nTrackID;
    node.llValue1 = clip->GetObjPosition();
    // The trims as the clip holds them, so that undo gives them back exactly; a stretched clip reports them bounded.
    node.llValue2 = clip->GetObjTrimInRaw();
    node.llValue3 = clip->GetObjTrimOutRaw();
    node.llValue4 = info.llStart;
    node.llValue5 = trimIn;
    node.llValue6 = trimOut;
    node.pWaveFormObj = clip;
    // The old start and trims are in the node by now; from this line on they cannot be read from
    // the clip any more.
    clip->SetObjPosition(info.llStart);
    clip->SetTrimInTime(trimIn);
    clip->SetTrimOutTime(trimOut);
    // The key frames follow the new speed; the record keeps both lists, so that undo loses nothing to rounding.
    CWaveForm* wave = clip->GetWaveForm();
    if (wave) {
        node.pVolumeKeysBefore = NewOwned<VolumeKeyFrames>(wave->GetEnvelopes().volume.Copy());
        node.pBalanceKeysBefore = NewOwned<BalanceFrames>(wave->GetEnvelopes().balance.Copy());
    }
    // `ratio` was read before the trims changed, the second argument is read after. The key frames
    // need both to be moved from the old speed to the new one, and the copies before and after
    // must enclose this call.
    clip->UpdateTrackObjRange(ratio, clip->GetStretchRatio());
    if (wave) {
        node.pVolumeKeysAfter = NewOwned<VolumeKeyFrames>(wave->GetEnvelopes().volume.Copy());
        node.pBalanceKeysAfter = NewOwned<BalanceFrames>(wave->GetEnvelopes().balance.Copy());
    }
    track->UpdateTrackLength();

    OverlapInfoPair pair;
    track->GetOverlapTrackInfoByObj(clip, pair.front, pair.end);
    const bool front = info.nEdge == BV_EDGE_FRONT;
    const OverlapRecord& edge = front ? pair.front : pair.end;
    // Checked with the new position and trims. Suppose the front clip ends at 500: an end clip now
    // starting at 500 or later has lost the overlap, while one at 480 keeps it. Just the dragged
    // edge is looked at.
    if (edge.Exists() && edge.pFrontObj && edge.pEndObj && edge.pEndObj->GetObjPosition() >= EndOf(*edge.pFrontObj)) {
        // The record names the clip on the other side of the removed overlap and keeps the pair as
        // it was. Both must be stored before the track drops the overlap, and the flag tells that
        // one was removed.
        node.pWaveFormObj2 = front ? edge.pFrontObj : edge.pEndObj;
        node.pOverlapPairBefore = NewOwned<OverlapInfoPair>(pair);
        track->RemoveOverlapTrackInfoByID(edge.nOverlapId, true);
        node.llOverlapFlag = 1;
    }
    SaveMasterStateToEditNode(node);
    AddMixEditNode(std::move(node));
    return true;
}

}  // namespace brevasco
