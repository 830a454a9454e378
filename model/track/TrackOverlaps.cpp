/*
 * Keeps a track's overlaps in a map by id and prepares their transition instances for rendering.
 * An overlap is recorded in two places, the map entry and the ids held by its two clips, and the
 * add and remove methods keep both in step. Edits work on OverlapRecord copies, while rendering
 * uses the entries themselves and the progress stored in them. InitWaveTrack must run before a
 * render, since it gives each instance its format and segment. Methods call one another with
 * m_lock already held, so the lock has to be re-entrant.
 */
#include <algorithm>

#include "components/transition/IZVAuTran.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "model/clip/WaveFormObj.h"
#include "model/track/WaveTrack.h"

namespace brevasco {
namespace {

// The clip's length converted from its own rate: 44100 frames at 44100 Hz become 48000 at 48000
// Hz. A clip with rate 0 keeps its count, which also avoids a division by 0.
int64_t FramesAt(const CWaveFormObj& clip, uint32_t rate) {
    const int64_t total = clip.GetObjTotalSample();
    const uint32_t own = clip.GetSampleRate();
    return own == rate || own == 0 ? total : MulDiv64(total, rate, own);
}

// Interleaved 32-bit float as the format describes it. With 6 or 8 channels the extensible form is
// announced, and 22 is the number of bytes it adds to the plain header; the mask then has one bit
// per channel.
WAVEFORMATEXTENSIBLE TransitionFormat(uint32_t rate, uint16_t channels) {
    WAVEFORMATEXTENSIBLE format;
    const bool extensible = channels == 6 || channels == 8;
    format.Format.wFormatTag = extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_IEEE_FLOAT;
    format.Format.nChannels = channels;
    format.Format.nSamplesPerSec = rate;
    format.Format.wBitsPerSample = 32;
    format.Format.nBlockAlign = static_cast<uint16_t>(channels * sizeof(float));
    format.Format.nAvgBytesPerSec = format.Format.nBlockAlign * rate;
    format.Format.cbSize = extensible ? 22 : 0;
    format.wValidBitsPerSample = 32;
    format.dwChannelMask = channels == 6 ? 0x3F : channels == 8 ? 0xFF : 3;
    format.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    return format;
}

}  // namespace

// With a front clip of 48000 frames at 0 and an end clip at 36000, EndOffset is 36000 and
// OverlapLength 48000 - 36000 = 12000. If the end clip moves to 50000 the overlap becomes -2000,
// which callers read as no overlap. The casts saturate, so clips very far apart cannot wrap round
// to a plausible length.
ZVAuTranConfig MakeSegmentConfig(const CWaveFormObj& front, const CWaveFormObj& end, const TransitionSetting& setting,
                                 uint32_t rate) {
    const int64_t frontStart = TimeToSample(front.GetObjPosition(), rate);
    const int64_t endStart = TimeToSample(end.GetObjPosition(), rate);
    const int64_t frontTotal = FramesAt(front, rate);
    ZVAuTranConfig config;
    config.Type = setting.Type;
    config.EndOffset = SaturatingCast<int32_t>(static_cast<double>(endStart - frontStart));
    config.FrontLength = static_cast<uint32_t>(std::clamp<int64_t>(frontTotal, 0, UINT32_MAX));
    config.OverlapLength = SaturatingCast<int32_t>(static_cast<double>(frontStart - endStart + frontTotal));
    config.EndLength = static_cast<uint32_t>(std::clamp<int64_t>(FramesAt(end, rate), 0, UINT32_MAX));
    config.EndOverlapLength = config.OverlapLength;
    config.RepeatCount = setting.RepeatCount;
    config.ScratchStrength = setting.ScratchStrength;
    config.CrossFadeType = setting.CrossFadeType;
    return config;
}

// The id -1 stands for no overlap. The pointer leads into the map, so callers hold m_lock while
// they use it and drop it once the entry is erased.
OverlapTrackInfo* CWaveTrack::FindOverlap(int32_t id) {
    if (id == -1)
        return nullptr;
    const auto at = m_overlaps.find(id);
    return at == m_overlaps.end() ? nullptr : &at->second;
}

OverlapRecord CWaveTrack::RecordOf(int32_t id, const OverlapTrackInfo& entry) const {
    OverlapRecord record;
    record.nTrackId = static_cast<int32_t>(m_nId.load());
    record.nOverlapId = id;
    record.pFrontObj = entry.pFrontObj;
    record.pEndObj = entry.pEndObj;
    record.spTransition = entry.spTransition;
    record.config = entry.config;
    return record;
}

// The overlap lies at the end of `front` and at the front of `end`, hence the crossed setters.
// Raising the largest id keeps the other overload from handing out this one again. An entry
// already under the id is replaced, and its rendering state starts afresh.
void CWaveTrack::AddOverlapTrackInfo(int32_t id, CWaveFormObj* front, CWaveFormObj* end, const AuTranConfig& config,
                                     TransitionPtr transition) {
    if (!front || !end || id < 0)
        return;
    const AutoLock guard(m_lock);
    m_nLargestOverlapId = std::max(m_nLargestOverlapId, id);
    front->SetEndOverlapID(id);
    end->SetFrontOverlapID(id);
    OverlapTrackInfo entry;
    entry.pFrontObj = front;
    entry.pEndObj = end;
    entry.spTransition = std::move(transition);
    entry.config = config;
    m_overlaps[id] = std::move(entry);
}

int32_t CWaveTrack::AddOverlapTrackInfo(CWaveFormObj* front, CWaveFormObj* end, const AuTranConfig& config,
                                        TransitionPtr transition) {
    if (!front || !end)
        return -1;
    const AutoLock guard(m_lock);
    const int32_t id = m_nLargestOverlapId + 1;
    AddOverlapTrackInfo(id, front, end, config, std::move(transition));
    return id;
}

// Replaces the entry but leaves the ids in the clips as they are. The new entry has bStarted
// false, so the next block that plays it restarts the transition.
void CWaveTrack::UpdateOverlapInfo(int32_t id, CWaveFormObj* front, CWaveFormObj* end, const AuTranConfig& config,
                                   TransitionPtr transition) {
    if (!front || !end || id < 0)
        return;
    const AutoLock guard(m_lock);
    OverlapTrackInfo entry;
    entry.pFrontObj = front;
    entry.pEndObj = end;
    entry.spTransition = std::move(transition);
    entry.config = config;
    m_overlaps[id] = std::move(entry);
}

// The rendering state is kept. The segment settings reach the instance when SetZVAuTranWaveFormat
// next runs for the entry, as at a restart.
bool CWaveTrack::UpdateOverlapTrackInfoByID(int32_t id, const AuTranConfig& config) {
    const AutoLock guard(m_lock);
    OverlapTrackInfo* entry = FindOverlap(id);
    if (!entry)
        return false;
    entry->config = config;
    return true;
}

bool CWaveTrack::UpdateOverlapTrackInfoByID(int32_t id, CWaveFormObj* front, CWaveFormObj* end) {
    const AutoLock guard(m_lock);
    OverlapTrackInfo* entry = FindOverlap(id);
    if (!entry)
        return false;
    if (front)
        entry->pFrontObj = front;
    if (end)
        entry->pEndObj = end;
    return true;
}

bool CWaveTrack::GetOverlapTrackInfoByID(int32_t id, OverlapRecord& record) const {
    const AutoLock guard(m_lock);
    const auto at = id == -1 ? m_overlaps.end() : m_overlaps.find(id);
    if (at == m_overlaps.end())
        return false;
    record = RecordOf(id, at->second);
    return true;
}

// True says only that a clip was given. A side without an overlap leaves its record as the caller
// passed it, so pass fresh records and test them with Exists().
bool CWaveTrack::GetOverlapTrackInfoByObj(const CWaveFormObj* clip, OverlapRecord& front, OverlapRecord& end) const {
    if (!clip)
        return false;
    GetOverlapTrackInfoByID(clip->GetFrontOverlapID(), front);
    GetOverlapTrackInfoByID(clip->GetEndOverlapID(), end);
    return true;
}

std::vector<OverlapRecord> CWaveTrack::Overlaps() const {
    const AutoLock guard(m_lock);
    std::vector<OverlapRecord> records;
    for (const auto& [id, entry] : m_overlaps)
        records.push_back(RecordOf(id, entry));
    return records;
}

TransitionPtr CWaveTrack::GetOverlapInfo(int32_t id) const {
    const AutoLock guard(m_lock);
    const auto at = id == -1 ? m_overlaps.end() : m_overlaps.find(id);
    return at == m_overlaps.end() ? TransitionPtr() : at->second.spTransition;
}

void CWaveTrack::RemoveOverlapTrackInfoByID(int32_t id, bool clearClipIds) {
    const AutoLock guard(m_lock);
    OverlapTrackInfo* entry = FindOverlap(id);
    if (!entry)
        return;
    // A clip may have joined another overlap since; only the ids that name this one are cleared.
    if (clearClipIds) {
        if (entry->pFrontObj && entry->pFrontObj->GetEndOverlapID() == id)
            entry->pFrontObj->SetEndOverlapID(-1);
        if (entry->pEndObj && entry->pEndObj->GetFrontOverlapID() == id)
            entry->pEndObj->SetFrontOverlapID(-1);
    }
    // The user is known by its address alone, which a later entry could receive again, so it must
    // not outlast this entry.
    if (m_transition.pUser == entry)
        m_transition.pUser = nullptr;
    m_overlaps.erase(id);
}

void CWaveTrack::RemoveTrackObjOverlap(CWaveFormObj* clip) {
    if (!clip)
        return;
    const AutoLock guard(m_lock);
    // Removing the front overlap clears only ids that name it, so the clip's end id is still valid
    // for the second call. A side with -1 is skipped by FindOverlap.
    RemoveOverlapTrackInfoByID(clip->GetFrontOverlapID(), true);
    RemoveOverlapTrackInfoByID(clip->GetEndOverlapID(), true);
}

bool CWaveTrack::ResetSegmentState(int32_t id) {
    const AutoLock guard(m_lock);
    OverlapTrackInfo* entry = FindOverlap(id);
    if (!entry)
        return false;
    // GetSegmentLength will start the instance again before it asks for the length.
    entry->bSegmentLengthKnown = false;
    return true;
}

bool CWaveTrack::ResetSegmentTransition(int32_t id) {
    const AutoLock guard(m_lock);
    OverlapTrackInfo* entry = FindOverlap(id);
    if (!entry)
        return false;
    // The next FillAuTranBuffer for this entry restarts the instance at the offset it is given.
    entry->bStarted = false;
    return true;
}

int32_t CWaveTrack::SetZVAuTranWaveFormat(const TransitionPtr& transition, uint32_t rate, uint16_t channels) {
    const AutoLock guard(m_lock);
    if (!transition)
        return kTransitionIncomplete;
    return transition->SetWaveFormat(TransitionFormat(rate, channels));
}

int32_t CWaveTrack::SetZVAuTranWaveFormat(int32_t id, uint32_t rate) {
    const AutoLock guard(m_lock);
    OverlapTrackInfo* entry = FindOverlap(id);
    return entry ? SetZVAuTranWaveFormat(*entry, rate) : kTransitionIncomplete;
}

// Measures the clips as they lie now and stores the overlap's length and offset in the entry,
// where rendering reads them, before the instance gets the same numbers. Call it again after a
// clip has moved.
int32_t CWaveTrack::SetZVAuTranWaveFormat(OverlapTrackInfo& entry, uint32_t rate) {
    if (!entry.pFrontObj || !entry.pEndObj || !entry.spTransition)
        return kTransitionIncomplete;
    const ZVAuTranConfig config = MakeSegmentConfig(*entry.pFrontObj, *entry.pEndObj, entry.config.Setting(), rate);
    entry.nOverlapLength = config.OverlapLength;
    entry.nFrontOffset = config.EndOffset;
    return entry.spTransition->SetConfig(config);
}

bool CWaveTrack::InitWaveTrack(const MixOutputFormat& format) {
    const AutoLock guard(m_lock);
    bool result = true;
    m_nRenderRate = format.nSampleRate;
    m_transition.pUser = nullptr;
    for (auto& [id, entry] : m_overlaps) {
        // One overlap without an instance makes the answer false, but the others are still
        // prepared.
        if (!entry.spTransition) {
            result = false;
            continue;
        }
        entry.bStarted = false;
        entry.bLastReset = false;
        entry.bSegmentLengthKnown = false;
        entry.nProgress = 0;
        entry.nRate = format.nSampleRate;
        // Both calls are made, in this order, before the loop looks at either code, so the segment
        // is set even if the format is refused.
        for (const int32_t code : {SetZVAuTranWaveFormat(entry.spTransition, format.nSampleRate, format.nChannels),
                                   SetZVAuTranWaveFormat(entry, format.nSampleRate)}) {
            if (code != 0) {
                result = false;
                DebugLogA("[WaveTrack] InitWaveTrack::SetZVAuTranWaveFormat Fail. ErrorCode=%d", code);
            }
        }
    }
    return result;
}

}  // namespace brevasco
