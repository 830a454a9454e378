/*
 * Renders one block of a track into planar buffers. FillBufferWithKeyFrame takes the lock and lets
 * a BlockRenderer walk the clips in order, filling the block from left to right with silence, clip
 * audio or a transition. A transition is made ahead in steps that suit its instance and waits in
 * the ring of m_transition, which the track's overlaps share, until the block takes it.
 * InitWaveTrackObj has to run first, because it prepares the clips and sets m_nRenderRate, and at
 * rate 0 no overlap is played. Positions and lengths are in frames, while the sizes in bytes count
 * all planes together.
 */
#include <algorithm>
#include <cstring>

#include "components/transition/IZVAuTran.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/PlanarRingBuffer.h"
#include "model/clip/WaveFormObj.h"
#include "model/track/WaveTrack.h"
#include "model/waveform/PlacementEpoch.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

constexpr uint32_t kTransitionType1 = 1;  // plays the earlier clip to the end of the transition's own length
constexpr uint32_t kTransitionType4 = 4;  // sized by the track, not by the component

// The same pointers seen as read-only input; no samples are copied.
std::span<const float* const> AsConst(std::span<float* const> planes) {
    return {const_cast<const float* const*>(planes.data()), planes.size()};
}

}  // namespace

HRESULT CWaveTrack::InitWaveTrackObj(const MixOutputFormat& format, int32_t mode) {
    const AutoLock guard(m_lock);
    // The codes are combined with OR, so one failure is enough to set the sign bit that FAILED
    // tests. Two different failures blend into a value that is neither of them: 0x8007000E and
    // 0x80004005 give 0x8007400F.
    uint32_t result = 0;
    for (CWaveFormObj* clip : m_clips) {
        result |= static_cast<uint32_t>(clip->InitEffectProcess());
        // A clip that is not prepared for this format is always prepared, so that it never gets planes of another
        // count than it renders.
        if (mode == kRebuildRenderStages || !clip->IsPreparedFor(format)) {
            // Running out of memory becomes a code here, so that the clips after this one are
            // still prepared.
            try {
                result |= static_cast<uint32_t>(clip->InitRenderDSPs(format));
            } catch (const std::bad_alloc&) {
                result |= static_cast<uint32_t>(E_OUTOFMEMORY);
            }
        } else {
            clip->ResetStretchPosition();
            clip->ResetAdjustAudioPosition();
        }
    }
    InitWaveTrack(format);
    m_nRenderRate = format.nSampleRate;
    return static_cast<HRESULT>(result);
}

/// The walk over the clips for one block. The track lock is held.
class CWaveTrack::BlockRenderer {
public:
    // `bytes` covers all planes: 3840 bytes for 2 planes are 3840 / 8 = 480 frames. `planes` must
    // not be empty, which the caller checks, or this would divide by 0.
    BlockRenderer(CWaveTrack& track, std::span<float* const> planes, int64_t position, uint32_t bytes, bool reset)
        : m_track(track),
          m_cursors(planes.begin(), planes.end()),
          m_pos(position),
          m_left(bytes / (planes.size() * sizeof(float))),
          m_frameBytes(static_cast<uint32_t>(planes.size() * sizeof(float))),
          m_reset(reset) {}

    int64_t Advanced() const { return m_advanced; }

    void Zero(int64_t frames) {
        for (float*& cursor : m_cursors)
            std::memset(cursor, 0, static_cast<size_t>(frames) * sizeof(float));
        Advance(frames);
    }

    // The cursors, m_pos, m_left and m_advanced move together, so m_pos + m_left remains the end
    // of the block and a cursor less m_advanced is its start.
    void Advance(int64_t frames) {
        for (float*& cursor : m_cursors)
            cursor += frames;
        m_pos += frames;
        m_left -= frames;
        m_advanced += frames;
    }

    /// `frames` from the clip's source frame `source`, but none past `last`; what is cut off is silence.
    void Render(CWaveFormObj* clip, int64_t source, int64_t frames, int64_t last) {
        // `last` is itself playable, hence the + 1. From source 100 with `last` 149, a request for
        // 80 frames plays 50 and adds 30 of silence. A source past `last` gives 0 and so silence
        // only.
        const int64_t playable = std::clamp<int64_t>(last - source + 1, 0, frames);
        if (playable > 0) {
            uint32_t got = 0;
            const auto bytes = static_cast<uint32_t>(playable * m_frameBytes);
            const HRESULT hr =
                CTrackObj(clip).FillBuffer(m_cursors, source, bytes, &got, &m_track.m_keyFrameMode, kAllChannels);
            if (FAILED(hr))
                got = 0;
            // The clip reports bytes over all planes. The cap keeps the length of the zeroed tail
            // below from turning negative.
            const int64_t delivered = std::min<int64_t>(got / m_frameBytes, playable);
            // What the clip did not deliver is silence, and the track goes on. Only a clip that fails, as when its
            // audio cannot be read, fails the block.
            if (FAILED(hr) && SUCCEEDED(m_track.m_blockResult))
                m_track.m_blockResult = hr;
            for (float* cursor : m_cursors)
                std::memset(cursor + delivered, 0, static_cast<size_t>(playable - delivered) * sizeof(float));
            Advance(playable);
        }
        if (frames > playable)
            Zero(frames - playable);
    }

    // Moves on by what the transition delivered and tells whether that was everything. The rest is
    // left unwritten, for the next clip or the closing silence to fill.
    bool Transition(OverlapTrackInfo& entry, int64_t offset, int64_t frames) {
        uint32_t out = 0;
        m_track.FillAuTranBuffer(m_cursors, static_cast<uint32_t>(offset), static_cast<uint32_t>(frames * m_frameBytes),
                                 out, entry, m_reset);
        const int64_t delivered = std::min<int64_t>(out / m_frameBytes, frames);
        Advance(delivered);
        return delivered == frames;
    }

    void Walk();

private:
    CWaveTrack& m_track;
    std::vector<float*> m_cursors;
    int64_t m_pos;
    int64_t m_left;
    uint32_t m_frameBytes;
    bool m_reset;
    int64_t m_advanced = 0;
};

// The clips must lie in ascending order of start: a gap before one clip is taken as silence
// without a look at the later ones. Each pass fills the block from m_pos on and either ends it or
// leaves the remainder to the next clip.
void CWaveTrack::BlockRenderer::Walk() {
    const uint32_t rate = m_track.m_nRenderRate;
    const uint64_t epoch = PlacementEpoch();
    auto& from = m_track.m_walkFrom;
    const size_t count = m_track.m_clips.size();
    // Nothing has changed since an earlier block found that the first clips had played: they have played here too.
    const bool known = from.epoch == epoch && from.rate == rate && from.clips == count && m_pos >= from.position;
    size_t first = known ? from.index : 0;
    // Recorded anew for this block. An earlier position, as after a jump back, or a changed epoch,
    // rate or clip count makes the next walk begin at clip 0.
    from = {epoch, rate, count, m_pos, first};
    bool played = true;  // by every clip so far
    for (size_t index = first; index < count && m_left > 0; ++index) {
        CWaveFormObj* clip = m_track.m_clips[index];
        if (clip->IsRecord()) {
            // A clip that is being recorded silences the whole block.
            for (float* cursor : m_cursors)
                std::memset(cursor - m_advanced, 0, static_cast<size_t>(m_advanced + m_left) * sizeof(float));
            // The whole block counts as delivered, including what earlier clips had written and
            // what was just zeroed again.
            m_advanced += m_left;
            m_left = 0;
            return;
        }
        const ClipPlacement& place = m_track.PlacementOf(index, rate);
        // `cs` lies on the track, `trimIn` and `avail` in the clip's source. Track frame p plays
        // source frame trimIn + (p - cs), and `avail` is the last one that may play.
        const int64_t cs = place.start;
        const int64_t trimIn = place.trimIn;
        int64_t avail = place.last;

        OverlapTrackInfo* transition = nullptr;
        if (const int32_t id = clip->GetEndOverlapID(); id != -1) {
            transition = m_track.PlayableOverlap(id, static_cast<uint16_t>(m_cursors.size()));
            if (transition && transition->config.Type == kTransitionType1) {
                const CWaveFormObj* later = transition->pEndObj;
                const CTrackObj laterObj(transition->pEndObj);
                const int64_t laterStart = laterObj.GetObjPosition();
                // A type 1 transition can outlast the front clip, so its end is measured from the
                // later clip's start. It stops at the clip that overlaps the later one, or
                // otherwise at the later clip's end. With trimIn and cs 0, the later clip at 1000
                // with 500 frames and a segment of 700, the limit is min(1700, 1500) = 1500.
                avail = trimIn + (laterStart - cs) +
                        m_track.GetSegmentLength(*transition, static_cast<uint16_t>(m_cursors.size()));
                if (const OverlapTrackInfo* next = m_track.FindOverlap(later->GetEndOverlapID()); next && next->pEndObj)
                    avail = std::min(avail, trimIn + (CTrackObj(next->pEndObj).GetObjPosition() - cs));
                else
                    avail = std::min(avail, trimIn + (laterStart + laterObj.GetObjTotalSample() - cs));
            }
        }

        if (m_pos < cs) {
            played = false;
            const int64_t gap = cs - m_pos;
            if (m_left <= gap) {
                Zero(m_left);
                return;
            }
            Zero(gap);
        }
        // avail - trimIn + 1 is the number of frames to play. A clip at 1000 with trimIn 200 and
        // last frame 699 has 500, so it has played from 1500 on.
        if (m_pos >= cs + (avail - trimIn) + 1) {
            // The clip has played; it gives its buffers back until it plays again.
            clip->ReleaseRenderBuffers();
            // The prefix to skip grows only while every clip before has played and none has an
            // overlap. Skipped clips have already given their buffers back, so nothing is lost by
            // not visiting them.
            if (played && !transition && clip->GetEndOverlapID() == -1)
                from.index = index + 1;
            else
                played = false;
            continue;
        }
        played = false;

        clip->UpdateSpatialAudioPosition(m_track.m_spatialPosition);
        clip->UpdateSpatialAudioGain(m_track.m_fSpatialGain);

        const auto [rangeStart, rangeEnd] = clip->GetRenderRange();
        // The range is jumped over, not played. With cs and trimIn 0, range 1000 to 1999, m_pos
        // 800 and 480 frames left, 200 frames come from source 800 and the other 280 from source
        // 2000. If the range begins exactly at the block's end, the first call fills the block.
        if (rangeStart >= 0 && rangeEnd >= 0 && cs + rangeStart >= m_pos && cs + rangeStart <= m_pos + m_left) {
            const int64_t before = cs + rangeStart - m_pos;
            Render(clip, trimIn + (m_pos - cs), before, avail);
            if (m_left > 0)
                Render(clip, trimIn + rangeEnd + 1, m_left, avail);
            return;
        }

        const int64_t off = m_pos - cs;
        const int64_t laterStart = transition ? CTrackObj(transition->pEndObj).GetObjPosition() : 0;
        // The clip reaches beyond the block. A block that ends exactly with the clip goes the
        // other way: with avail 999, offset 520 and 480 frames, 1000 > 999, and the code below
        // still finds all 480.
        if (trimIn + off + m_left <= avail) {
            if (!transition) {
                Render(clip, trimIn + off, m_left, avail);
                return;
            }
            // Before the later clip starts, this one plays alone; from there on the transition
            // supplies both.
            if (m_pos < laterStart) {
                const int64_t k = std::min(m_left, laterStart - m_pos);
                Render(clip, trimIn + off, k, avail);
            }
            // A transition that ends early leaves frames over, and the next clip takes them from
            // the new m_pos.
            if (m_left > 0 && Transition(*transition, m_pos - laterStart, m_left))
                return;
            continue;
        }
        // What the clip still has, its last frame included. The remainder of the block belongs to
        // the clips after it.
        int64_t left = std::min(avail - off - trimIn + 1, m_left);
        if (left <= 0)
            continue;
        if (!transition) {
            Render(clip, trimIn + off, left, avail);
            continue;
        }
        if (m_pos < laterStart) {
            const int64_t k = std::min(left, laterStart - m_pos);
            Render(clip, trimIn + off, k, avail);
            left -= k;
        }
        // The answer is not needed: the loop goes on to the next clip with whatever is left either
        // way.
        if (left > 0)
            Transition(*transition, m_pos - laterStart, left);
    }
    // Past the last clip the track is silent, so the block is filled to its end.
    if (m_left > 0)
        Zero(m_left);
}

const CWaveTrack::ClipPlacement& CWaveTrack::PlacementOf(size_t index, uint32_t rate) {
    // A small cache in which clips whose indices differ by a multiple of its size share a slot.
    // The comparison below notices a foreign or outdated entry and works it out again. The
    // reference lasts until another clip takes the slot, so Walk copies the values at once.
    ClipPlacement& place = m_placements[index % m_placements.size()];
    const CWaveFormObj* clip = m_clips[index];
    const uint64_t version = clip->PlacementVersion();
    const int64_t sourceTotal = clip->GetWaveForm() ? clip->GetWaveForm()->GetTotalSample() : 0;
    if (place.clip != clip || place.version != version || place.rate != rate || place.sourceTotal != sourceTotal) {
        const CTrackObj obj(const_cast<CWaveFormObj*>(clip));
        place = {clip,
                 version,
                 rate,
                 sourceTotal,
                 obj.GetObjPosition(),
                 obj.GetTrimInPosition(),
                 obj.GetLastFramePosition()};
    }
    return place;
}

HRESULT CWaveTrack::FillBufferWithKeyFrame(std::span<float* const> planes, int64_t position, uint32_t bytes,
                                           uint32_t& bytesOut, bool resetTransitions) {
    const AutoLock guard(m_lock);
    // A marked track succeeds without touching the planes or `bytesOut`, so the caller sees that
    // it produced nothing.
    if (IsIDMarked())
        return S_OK;
    if (planes.empty())
        return E_UNEXPECTED;
    const size_t perPlane = bytes / planes.size();
    // Silence counts as delivered. The clips are not asked at all, so a muted track cannot fail on
    // unreadable audio.
    if (m_bMute || m_clips.empty()) {
        for (float* plane : planes)
            std::memset(plane, 0, perPlane);
        bytesOut = bytes;
        return S_OK;
    }
    // Render keeps the first failure here while the walk still fills the block, so it has to be
    // cleared for each block.
    m_blockResult = S_OK;
    BlockRenderer renderer(*this, planes, position, bytes, resetTransitions);
    renderer.Walk();
    bytesOut += static_cast<uint32_t>(renderer.Advanced() * static_cast<int64_t>(planes.size() * sizeof(float)));
    return m_blockResult;
}

OverlapTrackInfo* CWaveTrack::PlayableOverlap(int32_t id, uint16_t channels) {
    OverlapTrackInfo* entry = FindOverlap(id);
    if (!entry || !entry->spTransition || !entry->pFrontObj || !entry->pEndObj || m_nRenderRate == 0)
        return nullptr;
    // The clips may have moved since the run began; an overlap that has come apart plays no transition.
    const ZVAuTranConfig config =
        MakeSegmentConfig(*entry->pFrontObj, *entry->pEndObj, entry->config.Setting(), m_nRenderRate);
    (void)channels;
    return config.OverlapLength > 0 ? entry : nullptr;
}

uint32_t CWaveTrack::GetSegmentLength(OverlapTrackInfo& entry, uint16_t channels) {
    // From 6 channels on the instance is not asked, and the segment is the overlap itself.
    if (channels > 5)
        return static_cast<uint32_t>(std::max(entry.nOverlapLength, 0));
    // The instance is started once before its length is read. The progress it reports goes to a
    // scratch variable, so the entry's own stays. RestartTransition sets the flag too, which keeps
    // this from rewinding a transition that is running.
    if (!entry.bSegmentLengthKnown) {
        entry.bSegmentLengthKnown = true;
        uint32_t scratch = 0;
        entry.spTransition->Start(0, scratch, static_cast<float>(entry.config.FirstBPM),
                                  static_cast<float>(entry.config.SecondBPM));
    }
    uint32_t frames = 0;
    entry.spTransition->GetSegmentLength(frames);
    return frames;
}

int32_t CWaveTrack::RestartTransition(OverlapTrackInfo& entry, uint32_t startOffset, uint16_t channels, bool reset) {
    // The instance may be shared with a copy of the track, so it gets its format and segment again.
    SetZVAuTranWaveFormat(entry.spTransition, m_nRenderRate, channels);
    // Must come before the offset is worked out and the instance started, since it refreshes
    // nOverlapLength.
    SetZVAuTranWaveFormat(entry, m_nRenderRate);
    entry.nProgress = 0;
    entry.bStarted = true;
    entry.bLastReset = reset;
    entry.bSegmentLengthKnown = true;
    entry.nRate = m_nRenderRate;
    uint32_t offset = startOffset;
    if (entry.config.Type == kTransitionType1) {
        uint32_t segment = 0;
        entry.spTransition->GetSegmentLength(segment);
        // For type 1 the caller counts along the segment, but the instance starts at a place in
        // the overlap. With an overlap of 1000 frames and a segment of 4000, offset 2000 becomes
        // 1000 * 2000 / 4000 = 500.
        if (segment > 0)
            offset = static_cast<uint32_t>(MulDiv64(entry.nOverlapLength, startOffset, segment));
    }
    return entry.spTransition->Start(offset, entry.nProgress, static_cast<float>(entry.config.FirstBPM),
                                     static_cast<float>(entry.config.SecondBPM));
}

int32_t CWaveTrack::FillAuTranBuffer(std::span<float* const> planes, uint32_t startOffset, uint32_t bytesWanted,
                                     uint32_t& bytesOut, OverlapTrackInfo& entry, bool reset) {
    if (!entry.pFrontObj || !entry.pEndObj || !entry.spTransition)
        return kTransitionIncomplete;
    const auto channels = static_cast<uint16_t>(planes.size());
    const uint32_t frameBytes = channels * sizeof(float);
    const uint32_t asked = bytesWanted / frameBytes;
    bytesOut = 0;
    int32_t code = 0;

    // The instance and the ring only run forwards, so any break in the sequence starts them again:
    // a first call, an offset that does not continue the last one, or buffers last used by another
    // overlap. A reset restarts on every call, and so does the first call after one.
    const bool restart = !entry.bStarted || entry.bLastReset != reset || reset ||
                         static_cast<int64_t>(startOffset) != entry.llNextOffset || m_transition.pUser != &entry;
    if (restart)
        code = RestartTransition(entry, startOffset, channels, reset);

    uint32_t inSize = 0;
    uint32_t outSize = 0;
    uint32_t renderSize = 0;
    if (entry.config.Type == kTransitionType4 || channels >= 6) {
        // A tenth of a second, at 48000 Hz 4800 frames. The input buffers are made this large even
        // if the first block is small, because they are sized only at a restart and a later block
        // may take bigger steps.
        renderSize = m_nRenderRate / 10 * frameBytes;
        outSize = bytesWanted;
        inSize = std::min(bytesWanted, renderSize);
    } else {
        if (const int32_t sized = entry.spTransition->QueryBufferSize(inSize, outSize); sized != 0) {
            DebugLogA("[WaveTrack] FillAuTranBuffer::QueryBufferSize Fail. ErrorCode=%d", sized);
            return sized;
        }
        if (restart && inSize > outSize)
            DebugLogA("[WaveTrack] FillAuTranBuffer::QueryBufferSize ==> uInBufSize=%u > uOutBufSize=%u", inSize,
                      outSize);
        renderSize = inSize;
    }
    // Whole frames only, so that no step splits a frame between planes. The output step is at
    // least as large as the input step.
    inSize = inSize / frameBytes * frameBytes;
    outSize = std::max(outSize / frameBytes * frameBytes, inSize);
    // A step of 0 would not move nProgress, and the loop below might not end.
    if (inSize == 0)
        return kTransitionNoBuffers;

    TransitionBuffers& buffers = m_transition;
    if (restart) {
        const size_t frames = renderSize / frameBytes;
        buffers.front.Resize(channels, frames);
        buffers.end.Resize(channels, frames);
        // Room for what is wanted and one step more, whatever the two sizes are.
        const uint64_t ring = std::max<uint64_t>(2ull * outSize, uint64_t{bytesWanted} + outSize);
        // Readable plus writable is the full capacity. A ring that fits is emptied, because what
        // it holds belongs to the run that has just been broken off.
        if (buffers.ring && buffers.ring->GetChannelCount() == channels &&
            buffers.ring->GetWritableSize() + buffers.ring->GetReadableSize() >= ring)
            buffers.ring->Reset();
        else
            buffers.ring = std::make_unique<CPlanarRingBuffer>(ring / channels, channels);
        // From now on another overlap's call finds a different user and restarts, rather than
        // reading this one's samples.
        buffers.pUser = &entry;
    }
    if (buffers.front.Empty() || buffers.end.Empty() || !buffers.ring)
        return kTransitionNoBuffers;
    // A later block may ask for more than the one that started the transition; the ring grows with what it holds.
    if (const uint64_t needed = uint64_t{bytesWanted} + outSize;
        buffers.ring->GetWritableSize() + buffers.ring->GetReadableSize() < needed) {
        const auto held = static_cast<uint32_t>(buffers.ring->GetReadableSize());
        auto larger = std::make_unique<CPlanarRingBuffer>(needed / channels, channels);
        if (held > 0) {
            PlanarBuffer moved(channels, held / sizeof(float) / channels);
            buffers.ring->Read(moved.Planes(), held);
            larger->Write(AsConst(moved.Planes()), held);
        }
        buffers.ring = std::move(larger);
    }
    buffers.mixed.Ensure(channels, outSize / frameBytes);

    const auto overlap = static_cast<uint32_t>(std::max(entry.nOverlapLength, 0));
    const int64_t frontIn = CTrackObj(entry.pFrontObj).GetTrimInPosition();
    const int64_t endIn = CTrackObj(entry.pEndObj).GetTrimInPosition();
    // Each pass feeds one step of both clips to the instance and stores what comes out, until the
    // block can be served. What is left over waits for the next call.
    while (buffers.ring->GetReadableSize() < bytesWanted) {
        // The overlap is used up, so the caller gets what the ring still holds, which may be less
        // than it asked for.
        if (entry.nProgress >= overlap) {
            bytesWanted = static_cast<uint32_t>(buffers.ring->GetReadableSize());
            break;
        }
        // The last step is cut at the overlap's end: with 1000 frames, 900 done and steps of 480,
        // it takes 100.
        const uint32_t step = std::min<uint64_t>(inSize, uint64_t{overlap - entry.nProgress} * frameBytes);
        for (CWaveFormObj* clip : {entry.pFrontObj, entry.pEndObj}) {
            clip->UpdateSpatialAudioPosition(m_spatialPosition);
            clip->UpdateSpatialAudioGain(m_fSpatialGain);
        }
        // Whatever a clip fails to deliver enters the transition as silence, not as samples of the
        // step before.
        buffers.front.Zero();
        buffers.end.Zero();
        uint32_t got = 0;
        // The same moment in both clips: the front clip is nFrontOffset further in than the end
        // clip. With trims of 200 and 0, nFrontOffset 36000 and progress 480, they are read at
        // 36680 and 480.
        entry.pFrontObj->FillBuffer(buffers.front.Planes(), frontIn + entry.nFrontOffset + entry.nProgress, step, &got,
                                    &m_keyFrameMode, kAllChannels);
        got = 0;
        entry.pEndObj->FillBuffer(buffers.end.Planes(), endIn + entry.nProgress, step, &got, &m_keyFrameMode,
                                  kAllChannels);
        uint32_t made = 0;
        code = entry.spTransition->Process(AsConst(buffers.front.Planes()), AsConst(buffers.end.Planes()), step,
                                           buffers.mixed.Planes(), made);
        // Progress counts the input. The output of a step may differ in length, and the ring evens
        // that out.
        entry.nProgress += step / frameBytes;
        // Stops further steps, while the output of this last one is still stored below.
        if (code == IZVAuTran::kEnded)
            entry.nProgress = overlap;
        made = std::min(made / frameBytes * frameBytes, static_cast<uint32_t>(buffers.mixed.TotalBytes()));
        if (made > 0 && !buffers.ring->Write(AsConst(buffers.mixed.Planes()), made)) {
            // The step did not fit into the ring, so the call ends with what is already there.
            bytesWanted = static_cast<uint32_t>(buffers.ring->GetReadableSize());
            break;
        }
    }
    bytesWanted = bytesWanted / frameBytes * frameBytes;
    if (bytesWanted > 0)
        buffers.ring->Read(planes, bytesWanted);
    bytesOut = bytesWanted;
    // The next block continues where this one was asked to end, also when the transition has ended before.
    entry.llNextOffset = static_cast<int64_t>(startOffset) + asked;
    return code;
}

}  // namespace brevasco
