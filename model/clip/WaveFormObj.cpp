/*
 * Places a waveform on the timeline as a clip, keeps the clip's trims and stretch, and passes most
 * waveform queries and edits straight to the waveform. A clip built from a null or unsuitable
 * source has no waveform, and the forwarding methods then answer with fixed fallback values. The
 * start and four trims are read as one snapshot through a sequence counter and written under
 * m_csClip, while the remixed length is read under m_csRemix. The ratio of the 1X span to the clip
 * span links the two time scales. CTrackObj, at the end, restates a clip's positions in frames of
 * its render rate.
 */
#include "model/clip/WaveFormObj.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cwchar>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "components/dsp/IZVAudFxMgr.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/PlanarRingBuffer.h"
#include "core/SampleTime.h"
#include "model/waveform/WaveForm.h"
#include "platform/Paths.h"

namespace brevasco {
namespace {

// Pairs the shared manager with the mutex that guards it. Both creating an instance and dropping
// the manager go through this lock, so a reset cannot destroy the manager while it is making an
// instance.
struct DSPManagerHolder {
    std::mutex lock;
    std::unique_ptr<IZVAudFxMgr> manager;  // guarded by lock
};

DSPManagerHolder& ManagerHolder() {
    // A function-local static is built on the first call, and the language makes that first call
    // thread-safe.
    static DSPManagerHolder holder;
    return holder;
}

// Finds the waveform behind an interface pointer. A clip is tried first and yields the waveform it
// holds, so a clip can be made from another clip without nesting one in the other. A null source
// fails both casts and gives null, as does any other implementation of the interface.
CWaveForm* AsWaveForm(IWaveForm* source) {
    if (auto* clip = dynamic_cast<CWaveFormObj*>(source))
        return clip->GetWaveForm();
    return dynamic_cast<CWaveForm*>(source);
}

}  // namespace

// Makes one DSP instance through the shared manager. The lock is held for the whole call, so
// instances are created one at a time. The result is never null, because each failure ends in an
// exception.
std::unique_ptr<IDSPInstance> CreateClipDSPInstance(uint32_t dspId) {
    DSPManagerHolder& holder = ManagerHolder();
    const std::lock_guard guard(holder.lock);
    // The manager is made on first use and again after ResetClipDSPManager. If creating it fails,
    // the pointer stays null and the next call tries again.
    if (!holder.manager)
        holder.manager = CreateComponent<IZVAudFxMgr>();
    std::unique_ptr<IDSPInstance> instance;
    // A missing manager, a failed call and a successful call that gave no instance all become the
    // same exception, so callers need no null check but must be ready for the throw.
    if (!holder.manager || FAILED(holder.manager->CoCreateDSPInstance(dspId, instance)) || !instance)
        throw std::bad_alloc();
    return instance;
}

void ResetClipDSPManager() {
    DSPManagerHolder& holder = ManagerHolder();
    const std::lock_guard guard(holder.lock);
    holder.manager.reset();
}

std::unique_ptr<IDSPInstance> CWaveFormObj::MakeInstance(uint32_t dspId) {
    return CreateClipDSPInstance(dspId);
}

// Tells whether a ratio calls for stretching. Ratios within DBL_EPSILON of 1.0 or of 0.0 do not
// count: 0.5 gives true, while 1.0 and 0.0 give false. NaN also gives false, since both
// comparisons fail.
bool IsTimeStretchRate(double ratio) {
    return std::fabs(ratio - 1.0) >= DBL_EPSILON && std::fabs(ratio) >= DBL_EPSILON;
}

// ---- Placement cells ----

namespace {

/// Blocks of cells that stay for the life of the process: a clip may outlive the statics.
class CellBlocks {
public:
    // Hands out raw storage for one cell, with no object built in it. When the free list is empty,
    // a whole block is allocated and threaded onto the list first, so most calls are just a pop
    // from the list.
    void* Take() {
        const std::lock_guard<std::mutex> guard(m_mutex);
        if (!m_free) {
            // Taken in the order of their addresses, so that clips made one after another have neighbouring cells.
            auto block = std::make_unique<Slot[]>(kSlots);
            // Each slot is pushed at the head, so the loop runs from the last slot down to slot 0.
            // Slot 0 ends up on top and the following calls to Take return slots 0, 1, 2 and so
            // on. The decrement sits in the condition because an unsigned index cannot go below 0.
            for (size_t i = kSlots; i-- > 0;) {
                block[i].next = m_free;
                m_free = &block[i];
            }
            m_blocks.push_back(std::move(block));
        }
        Slot* slot = m_free;
        m_free = slot->next;
        return slot;
    }

    // Puts a slot back at the head of the list, so the cell given last is the next one taken. The
    // pointer must come from Take and its object must already be destroyed, because the link is
    // written over the same bytes.
    void Give(void* cell) {
        const std::lock_guard<std::mutex> guard(m_mutex);
        auto* slot = static_cast<Slot*>(cell);
        slot->next = m_free;
        m_free = slot;
    }

private:
    // Cells per allocation: with 4096 cells in use and none returned, the 4097th Take allocates a
    // second block.
    static constexpr size_t kSlots = 4096;
    // A slot holds either the link of the free list or the cell itself, never both at once, so the
    // list needs no memory of its own.
    union Slot {
        Slot* next;
        alignas(PlacementCell) std::byte bytes[sizeof(PlacementCell)];
    };
    std::mutex m_mutex;
    // Head of the list of unused slots across all blocks; null means that the next Take must
    // allocate. Guarded by m_mutex, like m_blocks.
    Slot* m_free = nullptr;
    std::vector<std::unique_ptr<Slot[]>> m_blocks;
};

CellBlocks& Cells() {
    // The object is created with new and not deleted, so no destructor runs for it at exit and
    // PlacementCell::Free still works for a clip destroyed that late.
    static auto* const blocks = new CellBlocks;
    return *blocks;
}

}  // namespace

// Builds the cell in place in a slot from the pool. It must be ended with Free and not with
// delete, since the slot is part of a larger block.
PlacementCell* PlacementCell::Make() {
    return new (Cells().Take()) PlacementCell;
}

void PlacementCell::Free(PlacementCell* cell) {
    if (!cell)
        return;
    // The destructor has to run before Give, which reuses the cell's bytes for the list link.
    cell->~PlacementCell();
    Cells().Give(cell);
}

// Builds the clip from a waveform or from another clip's waveform. With copy set the clip gets its
// own duplicate, otherwise it shares the source's waveform. If no waveform results, the
// constructor returns early and leaves the trims, formats and spatial state at their defaults. A
// failure to create the converter instance leaves the constructor as an exception.
CWaveFormObj::CWaveFormObj(IWaveForm* source, uint32_t trackId, bool record, bool copyKeyFrames, bool copy)
    : m_nTrackId(trackId), m_bRecord(record) {
    CWaveForm* waveform = AsWaveForm(source);
    if (!waveform)
        return;
    if (copy) {
        // A source that cannot be copied leaves the clip without a waveform, never with a blank one.
        m_pWaveForm = WaveFormRef::MakeCopy(waveform, copyKeyFrames);
    } else {
        m_pWaveForm = WaveFormRef::Adopt(waveform);
    }
    if (!m_pWaveForm)
        return;

    // The clip and 1X trim-outs both start at the full duration, so the new clip plays
    // unstretched. Relaxed stores are enough here because no other thread can see the clip while
    // it is being constructed.
    const int64_t duration = m_pWaveForm->GetDuration();
    m_trims.out.store(duration, std::memory_order_relaxed);
    m_trims.out1X.store(duration, std::memory_order_relaxed);
    const int32_t channels = m_pWaveForm->GetChannelCount();
    m_channelLists = MakeWavLists(channels);
    // The render format starts out equal to the source's channel count and rate. CTrackObj takes
    // its rate from this format, so the two rates can differ once the render format is changed.
    m_RenderFormat.nChannels = static_cast<uint16_t>(channels);
    m_RenderFormat.nSampleRate = m_pWaveForm->GetSampleRate();
    m_RenderFormat.nSurroundMode = kNoSurround;
    m_RenderFormat.bSpatial = false;

    // The converter is needed just for this query: it is given the source format, fills
    // m_SourceBlockInfo and is destroyed when the constructor ends. The input type must be set
    // before the capability is asked for.
    std::unique_ptr<IDSPInstance> converter = MakeInstance(DSP_ID_CONVERTER);
    converter->SetInputType(m_pWaveForm->GetWaveFormat()->Format);
    converter->QueryCapability(m_SourceBlockInfo);
    m_spatial.Create(channels, channels, m_pWaveForm->GetSampleRate());
}

CWaveFormObj::~CWaveFormObj() {
    m_spatial.Destroy();
    for (auto& list : m_channelLists) {
        if (list)
            list->ReleaseData();
    }
    // The waveforms give up their references through their holders; another holder may keep one alive.
}

int32_t CWaveFormObj::AddRef() {
    return m_nRef.fetch_add(1) + 1;
}

// Lowers the count but stops at 0, where a plain subtraction would go to -1. A failed exchange
// reloads count, so the loop tests the fresh value again. The result is the new count, and a call
// at 0 returns 0. Reaching 0 does not delete the clip here.
int32_t CWaveFormObj::Release() {
    int32_t count = m_nRef.load();
    while (count > 0 && !m_nRef.compare_exchange_weak(count, count - 1)) {
    }
    return count > 0 ? count - 1 : 0;
}

// ---- Place and trims ----

CWaveFormObj::Trims CWaveFormObj::ReadTrims() const {
    // Reads the start and the four trims as one consistent set without taking m_csClip. An odd
    // sequence means a write is under way, and a sequence that changed during the reading means
    // the values may be mixed; both cases try again. For example, a reader that saw 4 and then
    // finds 5 or 6 discards what it read. The counter lives in the cell but covers the fields in
    // m_trims too.
    for (;;) {
        const uint32_t before = m_cell->sequence.load(std::memory_order_acquire);
        if ((before & 1) == 0) {
            // Acquiring loads keep the second reading of the sequence after them, without a fence.
            const Trims trims{m_cell->start.load(std::memory_order_acquire), m_trims.in.load(std::memory_order_acquire),
                              m_trims.out.load(std::memory_order_acquire), m_trims.in1X.load(std::memory_order_acquire),
                              m_trims.out1X.load(std::memory_order_acquire)};
            if (m_cell->sequence.load(std::memory_order_relaxed) == before)
                return trims;
        }
        std::this_thread::yield();
    }
}

// Publishes a new set of values to ReadTrims. The caller must hold m_csClip: the counter is read
// and then stored in separate steps, so two writers at once would break its parity. The sequence
// goes from even to odd before the first field and to the next even number after the last, for
// example 4, 5, 6. Wrapping past the 32-bit limit keeps the parity.
void CWaveFormObj::WriteTrims(const Trims& trims) {
    const uint32_t sequence = m_cell->sequence.load(std::memory_order_relaxed);
    m_cell->sequence.store(sequence + 1, std::memory_order_relaxed);
    // Releasing stores keep the odd sequence before them, without a fence.
    m_cell->start.store(trims.start, std::memory_order_release);
    m_trims.in.store(trims.in, std::memory_order_release);
    m_trims.out.store(trims.out, std::memory_order_release);
    m_trims.in1X.store(trims.in1X, std::memory_order_release);
    m_trims.out1X.store(trims.out1X, std::memory_order_release);
    m_cell->sequence.store(sequence + 2, std::memory_order_release);
}

// Gives the 1X span divided by the clip span. A source span of 500 that fills 1000 on the clip
// gives 0.5, so values below 1 mean a lengthened clip. Dividing a clip time by the ratio's
// inverse, that is multiplying by the ratio, leads to source time.
double CWaveFormObj::RatioOf(const Trims& trims) {
    const int64_t clip = trims.out - trims.in;
    const int64_t normal = trims.out1X - trims.in1X;
    // An empty span on either scale counts as unstretched. This also means that the result is
    // never 0, so callers can divide by it.
    if (clip == 0 || normal == 0)
        return 1.0;
    return static_cast<double>(normal) / static_cast<double>(clip);
}

// Writes a full set of trims and, on request, passes the resulting ratio to the waveform. The lock
// covers just the write, so Touch and the waveform's method run without m_csClip held.
void CWaveFormObj::StoreTrims(const Trims& trims, bool tellWaveForm) {
    {
        const AutoLock guard(m_csClip);
        WriteTrims(trims);
    }
    Touch();
    if (tellWaveForm && m_pWaveForm)
        m_pWaveForm->SetAdjustLengthRatio(RatioOf(trims));
}

int64_t CWaveFormObj::GetObjPosition() const {
    return ReadTrims().start;
}

void CWaveFormObj::SetObjPosition(int64_t start) {
    Trims trims = ReadTrims();
    trims.start = start;
    StoreTrims(trims, false);
}

// Shifts the start by delta. Reading, adding and writing all happen under one lock, so two moves
// at the same time both count: 100 moved by 10 and by 5 ends at 115.
void CWaveFormObj::MoveObjPosition(int64_t delta) {
    {
        const AutoLock guard(m_csClip);
        Trims trims = ReadTrims();
        trims.start += delta;
        WriteTrims(trims);
    }
    Touch();
}

void CWaveFormObj::SetTrimInTime(int64_t time) {
    Trims trims = ReadTrims();
    trims.in = time;
    StoreTrims(trims, true);
}

// Changing one scale alone changes the stretch. With both spans at 0 to 1000, a trim-out of 2000
// makes the ratio 1000 / 2000 = 0.5, which StoreTrims then hands to the waveform.
void CWaveFormObj::SetTrimOutTime(int64_t time) {
    Trims trims = ReadTrims();
    trims.out = time;
    StoreTrims(trims, true);
}

void CWaveFormObj::SetTrimInTime1X(int64_t time) {
    Trims trims = ReadTrims();
    trims.in1X = time;
    StoreTrims(trims, true);
}

void CWaveFormObj::SetTrimOutTime1X(int64_t time) {
    Trims trims = ReadTrims();
    trims.out1X = time;
    StoreTrims(trims, true);
}

// Sets a new clip range while keeping the stretch, so the waveform need not be told of a ratio.
// With a clip span of 0 to 1000, a 1X span of 0 to 500 and a start of 50, the range 200 to 600
// moves the start to 250 and sets the 1X trims from 100.5 and 300.5 before the cast.
bool CWaveFormObj::SetTrimRange(int64_t trimIn, int64_t trimOut) {
    if (!m_pWaveForm)
        return false;
    Trims trims = ReadTrims();
    const double ratio = RatioOf(trims);
    if (ratio == 0.0)
        return false;
    // The start moves by as much as the trim-in, so the audio that remains keeps its place on the
    // timeline. This must use the old trim-in, so it comes before the assignment below.
    trims.start += trimIn - trims.in;
    trims.in = trimIn;
    trims.out = trimOut;
    trims.in1X = SaturatingCast<int64_t>(static_cast<double>(trimIn) * ratio + 0.5);
    trims.out1X = SaturatingCast<int64_t>(static_cast<double>(trimOut) * ratio + 0.5);
    StoreTrims(trims, false);
    return true;
}

// Gives both scales the same trims. After the four setters the ratio is 1.0, and the last of them
// passes that to the waveform. SetTrimRange then finds the trim-in already in place, so it adds 0
// to the start; called first, it would move the clip.
void CWaveFormObj::SetTrimsFrom(ClipTrims trims) {
    SetTrimInTime(trims.in);
    SetTrimInTime1X(trims.in);
    SetTrimOutTime(trims.out);
    SetTrimOutTime1X(trims.out);
    SetTrimRange(trims.in, trims.out);
}

// The stored trim-out, without the limit that GetTrimOutTime applies.
int64_t CWaveFormObj::GetObjTrimOutRaw() const {
    return ReadTrims().out;
}

int64_t CWaveFormObj::GetObjTrimInRaw() const {
    return ReadTrims().in;
}

double CWaveFormObj::GetStretchRatio() const {
    return RatioOf(ReadTrims());
}

// Makes the 1X trims equal to the clip's, which brings the ratio to 1.0. The waveform is not told,
// so it keeps the ratio it was last given.
void CWaveFormObj::SyncTrimTime1X() {
    Trims trims = ReadTrims();
    trims.in1X = trims.in;
    trims.out1X = trims.out;
    StoreTrims(trims, false);
}

int64_t CWaveFormObj::GetTrimInTime() const {
    if (!m_pWaveForm)
        return 0;
    const Trims trims = ReadTrims();
    // The source duration is on the 1X scale, so it is divided by the ratio to get the limit on
    // the clip's scale: 1000 at a ratio of 0.5 allows a trim-in of up to 2000.
    const double bound = static_cast<double>(m_pWaveForm->GetDuration()) / RatioOf(trims);
    return static_cast<double>(trims.in) < bound ? trims.in : SaturatingCast<int64_t>(bound);
}

int64_t CWaveFormObj::GetTrimOutTime() const {
    if (!m_pWaveForm)
        return 0;
    const Trims trims = ReadTrims();
    // The limit comes from the clip's own GetDuration, which gives the remixed length while there
    // are remix regions.
    const double bound = static_cast<double>(GetDuration()) / RatioOf(trims);
    return static_cast<double>(trims.out) < bound ? trims.out : SaturatingCast<int64_t>(bound);
}

int64_t CWaveFormObj::GetTrimInTime1X() const {
    return ReadTrims().in1X;
}

int64_t CWaveFormObj::GetTrimOutTime1X() const {
    return ReadTrims().out1X;
}

// Returns the trimmed length on the clip's scale or on the 1X scale. It is 0 when the source is
// empty or ends before the trim-in. Without a waveform there is no source to check against, and
// the span is returned as stored.
int64_t CWaveFormObj::GetObjDuration(bool onClipScale) const {
    const Trims trims = ReadTrims();
    if (m_pWaveForm) {
        // The lambda holds m_csRemix just long enough to see the regions and their total together.
        // -1 marks a clip without regions, so that a remix of 0 samples still counts as a remix.
        const int64_t remixed = [&] {
            const AutoLock guard(m_csRemix);
            return m_regions.empty() ? -1 : m_llRemixedTotalSamples;
        }();
        const int64_t duration =
            remixed < 0 ? m_pWaveForm->GetDuration() : SampleToTime(remixed, m_pWaveForm->GetSampleRate());
        if (duration == 0)
            return 0;
        // Multiplying by the ratio takes the trim-in to the 1X scale, where it can be compared
        // with the source duration. A trim-in of 3000 at 0.5 is 1500, past the end of a source of
        // 1000.
        if (static_cast<double>(trims.in) * RatioOf(trims) > static_cast<double>(duration))
            return 0;
    }
    return onClipScale ? trims.out - trims.in : trims.out1X - trims.in1X;
}

std::pair<int64_t, int64_t> CWaveFormObj::GetObjSpanBound() const {
    // The duration is the trims' span, or 0 where the source does not reach the trim-in.
    const Trims trims = ReadTrims();
    return {trims.start, trims.start + std::max<int64_t>(trims.out - trims.in, 0)};
}

int64_t CWaveFormObj::GetObjTotalSample() const {
    if (!m_pWaveForm)
        return 0;
    const double ratio = GetStretchRatio();
    if (ratio == 0.0)
        return 0;
    // The frames are counted on the 1X scale, capped at what the waveform has, and then divided by
    // the ratio: 48000 source frames at 0.5 become 96000 on the clip.
    int64_t frames = TimeToSample(GetObjDuration(false), m_pWaveForm->GetSampleRate());
    frames = std::min(frames, m_pWaveForm->GetTotalSample());
    return SaturatingCast<int64_t>(static_cast<double>(frames) / ratio);
}

int64_t CWaveFormObj::GetTrimInPosition() const {
    if (!m_pWaveForm)
        return 0;
    // One snapshot supplies both the trim and the ratio, so a change made meanwhile cannot mix an
    // old trim with a new ratio. The result is in frames at the waveform's own sample rate, not
    // the render rate.
    const Trims trims = ReadTrims();
    const double ratio = RatioOf(trims);
    const int64_t position = TimeToSample(trims.in, m_pWaveForm->GetSampleRate());
    const double bound = static_cast<double>(GetTotalSample()) / ratio;
    return static_cast<double>(position) < bound ? position : SaturatingCast<int64_t>(bound);
}

int64_t CWaveFormObj::GetTrimOutPosition() const {
    if (!m_pWaveForm)
        return 0;
    const Trims trims = ReadTrims();
    const double ratio = RatioOf(trims);
    const int64_t position = TimeToSample(trims.out, m_pWaveForm->GetSampleRate());
    const double bound = static_cast<double>(GetTotalSample()) / ratio;
    return static_cast<double>(position) < bound ? position : SaturatingCast<int64_t>(bound);
}

// Compares start, trim-in and trim-out. The 1X trims are left out, so two clips with a different
// stretch can still have the same placement.
bool CWaveFormObj::IsSamePlacement(const CWaveFormObj* other) const {
    if (!other)
        return false;
    const Trims mine = ReadTrims();
    const Trims theirs = other->ReadTrims();
    return mine.start == theirs.start && mine.in == theirs.in && mine.out == theirs.out;
}

void CWaveFormObj::SetIdleMode(bool idle) {
    const AutoLock guard(m_csClip);
    m_bIdle = idle;
}

bool CWaveFormObj::IsIdleMode() const {
    const AutoLock guard(m_csClip);
    return m_bIdle;
}

void CWaveFormObj::SetInfoBlock(const int64_t values[5], int32_t which) {
    if (!m_pWaveForm || !values)
        return;
    // Any non-zero value picks the fade-in region and 0 picks the fade-out region. The five values
    // must come in the order used below.
    FileRegion& region = m_pWaveForm->GetFileRegions()[which != 0 ? FILE_REGION_FADE_IN : FILE_REGION_FADE_OUT];
    region.llHostValue = values[0];
    region.llStart = values[1];
    region.llEnd = values[2];
    region.llGains = values[3];
    region.llCurve = values[4];
}

// Replaces the waveform's whole region list with this one range and also keeps the range in the
// clip.
void CWaveFormObj::SetObjRange(int64_t start, int64_t end) {
    if (!m_pWaveForm)
        return;
    const std::vector<SampleRange> range{{start, end}};
    m_pWaveForm->SetRegionList(&range);
    m_llRangeStart = start;
    m_llRangeEnd = end;
    Touch();
}

void CWaveFormObj::GetObjRange(int64_t* start, int64_t* end) const {
    if (!start || !end)
        return;
    *start = -1;
    *end = -1;
    if (!m_pWaveForm)
        return;
    // The answer comes from the waveform's list and not from the range kept in the clip, so it
    // follows later changes to the list. Both outputs stay -1 unless there is exactly one region.
    const std::vector<SampleRange> regions = m_pWaveForm->GetRegionList();
    if (regions.size() == 1) {
        *start = regions[0].first;
        *end = regions[0].last;
    }
}

// Stores the clip's own offset; it reaches m_spatial at the next UpdateSpatialAudioPosition, which
// adds the track's position.
void CWaveFormObj::SetSpatialAudioPosition(const zorvane::SpatialAudioPosition* position) {
    if (position)
        m_spatialPosition = *position;
}

void CWaveFormObj::UpdateSpatialAudioPosition(const zorvane::SpatialAudioPosition& track) {
    // Adding as unsigned makes an overflow wrap around, where signed overflow would be undefined
    // behaviour.
    const auto add = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    m_spatial.SetPosition(
        {add(m_spatialPosition.x, track.x), add(m_spatialPosition.y, track.y), add(m_spatialPosition.z, track.z)});
}

void CWaveFormObj::UpdateSpatialAudioGain(float track) {
    m_spatial.SetParam(track + m_fSpatialGain);
}

// Creates the spatial state anew, from the source's channel count to that of the current render
// format. The constructor used the source's count for both.
bool CWaveFormObj::ClearUpSpatialAudio() {
    if (!m_pWaveForm)
        return false;
    return m_spatial.Create(m_pWaveForm->GetChannelCount(), m_RenderFormat.nChannels, m_pWaveForm->GetSampleRate());
}

// ---- Effect chain ----

void CWaveFormObj::GetCurrentEffectListHistory(EffectList* snapshot) const {
    if (m_pWaveForm)
        m_pWaveForm->GetCurrentEffectListHistory(snapshot);
}

void CWaveFormObj::SetCurrentEffectListHistory(const EffectList* snapshot) {
    if (m_pWaveForm)
        m_pWaveForm->SetCurrentEffectListHistory(snapshot);
}

bool CWaveFormObj::StoreEffectList() {
    if (!m_pWaveForm)
        return false;
    // The flag is set before the waveform is asked, so it stays set even if storing fails.
    m_bRemixStateStored = true;
    return m_pWaveForm->StoreEffectList();
}

bool CWaveFormObj::ClearStoredEffectList() {
    return m_pWaveForm && m_pWaveForm->ClearStoredEffectList();
}

// Returns a pointer to the waveform's list and not a copy, so it must not be used after the
// waveform is gone.
const EffectList* CWaveFormObj::GetSplitList() const {
    return m_pWaveForm ? &m_pWaveForm->GetStoredEffectList() : nullptr;
}

HRESULT CWaveFormObj::UpdateWaveFormEffectByChannel(uint32_t channels) {
    return m_pWaveForm ? m_pWaveForm->UpdateEffectByChannel(channels, true) : E_FAIL;
}

HRESULT CWaveFormObj::ReconfigEffects() {
    const HRESULT hr = m_pWaveForm ? m_pWaveForm->ReconfigEffects(true) : E_FAIL;
    DebugLogA("[CWaveFormObj] ReconfigEffects (hr=0x%08X)", static_cast<uint32_t>(hr));
    return hr;
}

uint16_t CWaveFormObj::GetEffectOutputChannel() const {
    if (!m_pWaveForm)
        return 0;
    WAVEFORMATEXTENSIBLE format;
    if (FAILED(m_pWaveForm->GetEffectOutputFormat(&format))) {
        DebugLogA(
            "[CWaveFormObj] GetEffectOutputChannel, cannot get effect list output format, use source format "
            "instead.");
        return m_pWaveForm->GetWaveFormat()->Format.nChannels;
    }
    return format.Format.nChannels;
}

bool CWaveFormObj::PurgeWaveEditHistory() {
    if (!m_pWaveForm)
        return false;
    // A held subtype is put back into the media info once and then dropped, so a second purge
    // leaves the media info alone. Without a waveform the method returns earlier and the held
    // value remains.
    if (m_heldVideoSubType) {
        m_pWaveForm->GetMediaInfo()->nVideoSubType = *m_heldVideoSubType;
        m_heldVideoSubType.reset();
    }
    m_pWaveForm->ClearEditHistory();
    return true;
}

// Chooses the retimed regions when the remix is rendered and its DSP is applied, otherwise the
// plain ones. The result is never null and points at the clip's own vector, which is read without
// a lock here.
const std::vector<RemixRegion>* CWaveFormObj::GetRemixRegions() const {
    return GetWorkMode() == REMIX_WORK_MODE_RENDERED && GetApplyDSP() ? &m_retimed : &m_regions;
}

void CWaveFormObj::GetObjFileName(wchar_t* name) const {
    if (!name || !m_pWaveForm)
        return;
    const std::wstring path = m_pWaveForm->GetFilePath();
    const std::wstring file = FileNameOf(path);
    // The buffer must have room for MAX_PATH characters. A longer name is cut to leave a place for
    // the terminator. Without a waveform the buffer is left untouched.
    const size_t count = std::min(file.size(), MAX_PATH - 1);
    std::wmemcpy(name, file.data(), count);
    name[count] = L'\0';
}

// Compares identity and not content. A clip passed here is not unwrapped as it is in the
// constructor, and null gives false even when this clip has no waveform.
bool CWaveFormObj::IsSameWaveForm(const IWaveForm* waveform) const {
    return waveform != nullptr && waveform == static_cast<const IWaveForm*>(m_pWaveForm.get());
}

HRESULT CWaveFormObj::ProcessData(int64_t start, std::span<float* const> input, uint32_t inputBytes,
                                  std::span<float* const> output, uint32_t* outputBytes, bool includeEffectModeTracks,
                                  float pannerValue) {
    // The remix lock is held while the waveform processes the whole block, so GetDuration and
    // GetTotalSample on another thread wait until it is done.
    const AutoLock guard(m_csRemix);
    if (!m_pWaveForm)
        return E_FAIL;
    return m_pWaveForm->ProcessData(start, input, inputBytes, output, outputBytes, includeEffectModeTracks,
                                    pannerValue);
}

// ---- The waveform's methods, answered for its clip ----

std::wstring CWaveFormObj::GetFilePath() const {
    return m_pWaveForm ? m_pWaveForm->GetFilePath() : std::wstring();
}

HRESULT CWaveFormObj::SetFilePath(std::wstring path) {
    return m_pWaveForm ? m_pWaveForm->SetFilePath(std::move(path)) : S_OK;
}

int64_t CWaveFormObj::GetDuration() const {
    if (!m_pWaveForm)
        return 0;
    // The lock keeps the region list and the remixed total in step, so the total is used just when
    // there are regions to go with it.
    const AutoLock guard(m_csRemix);
    if (!m_regions.empty())
        return SampleToTime(m_llRemixedTotalSamples, m_pWaveForm->GetSampleRate());
    return m_pWaveForm->GetDuration();
}

int64_t CWaveFormObj::GetTotalSample() const {
    if (!m_pWaveForm)
        return 0;
    const AutoLock guard(m_csRemix);
    return m_regions.empty() ? m_pWaveForm->GetTotalSample() : m_llRemixedTotalSamples;
}

// Expands to a complete return statement without its semicolon. The fallback is evaluated when
// there is no waveform. A fallback with a comma outside parentheses would be split into a further
// macro argument.
#define BV_CLIP_PASS(call, fallback) return m_pWaveForm ? m_pWaveForm->call : fallback

uint32_t CWaveFormObj::GetSampleRate() const {
    BV_CLIP_PASS(GetSampleRate(), 0);
}
uint32_t CWaveFormObj::GetBPS() const {
    BV_CLIP_PASS(GetBPS(), 0);
}
uint32_t CWaveFormObj::GetFloatBPS() const {
    BV_CLIP_PASS(GetFloatBPS(), 0);
}
int32_t CWaveFormObj::GetChannelCount() const {
    BV_CLIP_PASS(GetChannelCount(), 0);
}
int64_t CWaveFormObj::GetOriginalTotalSample() const {
    BV_CLIP_PASS(GetOriginalTotalSample(), 0);
}
uint32_t CWaveFormObj::GetOriginalBPS() const {
    BV_CLIP_PASS(GetOriginalBPS(), 0);
}
uint32_t CWaveFormObj::GetOriginalSampleRate() const {
    BV_CLIP_PASS(GetOriginalSampleRate(), 0);
}
uint32_t CWaveFormObj::GetOriginalChannel() const {
    BV_CLIP_PASS(GetOriginalChannel(), 0);
}
uint32_t CWaveFormObj::GetOriginalChannelMask() const {
    BV_CLIP_PASS(GetOriginalChannelMask(), 3);
}
uint32_t CWaveFormObj::GetChannelMask() const {
    BV_CLIP_PASS(GetChannelMask(), 3);
}
uint32_t CWaveFormObj::GetAudioSubType() const {
    BV_CLIP_PASS(GetAudioSubType(), UINT32_MAX);
}
uint32_t CWaveFormObj::GetBlockAlign() const {
    BV_CLIP_PASS(GetBlockAlign(), 0);
}
bool CWaveFormObj::GetUndoCommandID(uint32_t* commandId) const {
    BV_CLIP_PASS(GetUndoCommandID(commandId), false);
}
bool CWaveFormObj::GetRedoCommandID(uint32_t* commandId) const {
    BV_CLIP_PASS(GetRedoCommandID(commandId), false);
}
bool CWaveFormObj::IsDirty() const {
    BV_CLIP_PASS(IsDirty(), false);
}
void CWaveFormObj::SetDirty(bool dirty) {
    if (m_pWaveForm)
        m_pWaveForm->SetDirty(dirty);
}
std::vector<WaveBookmark>* CWaveFormObj::GetBookmarkList() {
    BV_CLIP_PASS(GetBookmarkList(), nullptr);
}
bool CWaveFormObj::AddBookmark(WaveBookmark* bookmark) {
    if (!m_pWaveForm || !bookmark)
        return false;
    // The waveform works on a copy, so the caller's bookmark stays as it was whatever the call
    // does to its argument.
    WaveBookmark copy = *bookmark;
    return m_pWaveForm->AddBookmark(&copy);
}
bool CWaveFormObj::DeleteBookmark(int32_t index) {
    BV_CLIP_PASS(DeleteBookmark(index), false);
}
WaveViewRange* CWaveFormObj::GetViewRange() {
    BV_CLIP_PASS(GetViewRange(), nullptr);
}
WaveFormTagInfo* CWaveFormObj::GetTagInfo() {
    BV_CLIP_PASS(GetTagInfo(), nullptr);
}
WaveFormMediaInfo* CWaveFormObj::GetMediaInfo() {
    BV_CLIP_PASS(GetMediaInfo(), nullptr);
}
uint32_t CWaveFormObj::GetChannelType(int32_t channel) const {
    BV_CLIP_PASS(GetChannelType(channel), 1);
}
int32_t CWaveFormObj::GetTrackIndexByDSPID(uint32_t dspId) const {
    BV_CLIP_PASS(GetTrackIndexByDSPID(dspId), -1);
}
bool CWaveFormObj::AddDSPTrack(uint32_t dspId, bool effectMode, int32_t position) {
    BV_CLIP_PASS(AddDSPTrack(dspId, effectMode, position), false);
}
uint32_t CWaveFormObj::GetTrackDSPID(uint32_t track) const {
    BV_CLIP_PASS(GetTrackDSPID(track), 0);
}
bool CWaveFormObj::AddVSTTrack(const std::wstring& plugInPath, bool effectMode, int32_t position) {
    BV_CLIP_PASS(AddVSTTrack(plugInPath, effectMode, position), false);
}
bool CWaveFormObj::GetTrackPlugInPath(uint32_t track, wchar_t* path) const {
    BV_CLIP_PASS(GetTrackPlugInPath(track, path), false);
}
bool CWaveFormObj::ClearTrackUnits(uint32_t track) {
    BV_CLIP_PASS(ClearTrackUnits(track), false);
}
bool CWaveFormObj::RemoveTrack(uint32_t track, bool retire) {
    BV_CLIP_PASS(RemoveTrack(track, retire), false);
}
uint32_t CWaveFormObj::GetTrackCount() const {
    BV_CLIP_PASS(GetTrackCount(), 0);
}
int32_t CWaveFormObj::GetFirstEffectModeTrack() const {
    BV_CLIP_PASS(GetFirstEffectModeTrack(), 0);
}
uint32_t CWaveFormObj::GetTrackType(uint32_t track) const {
    BV_CLIP_PASS(GetTrackType(track), 4);
}
bool CWaveFormObj::AddDSPUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end, uint32_t paramCount,
                              const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                              uint32_t channelMask) {
    BV_CLIP_PASS(AddDSPUnit(track, unit, start, end, paramCount, params, custom, channelMask), false);
}
bool CWaveFormObj::GetDSPUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, uint32_t* paramCount,
                              std::vector<EffectParamItem>* params, EffectCustomSetting* custom,
                              uint32_t* channelMask) const {
    BV_CLIP_PASS(GetDSPUnit(track, unit, start, end, paramCount, params, custom, channelMask), false);
}
bool CWaveFormObj::SetDSPUnitSetting(uint32_t track, uint32_t unit, uint32_t paramCount,
                                     const std::vector<EffectParamItem>& params, const EffectCustomSetting& custom,
                                     uint32_t channelMask) {
    BV_CLIP_PASS(SetDSPUnitSetting(track, unit, paramCount, params, custom, channelMask), false);
}
bool CWaveFormObj::AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end,
                              const std::vector<float>& params, const EffectCustomSetting& custom,
                              uint32_t channelMask) {
    BV_CLIP_PASS(AddVSTUnit(track, unit, start, end, params, custom, channelMask), false);
}
bool CWaveFormObj::GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                              EffectCustomSetting* custom, uint32_t* channelMask) const {
    BV_CLIP_PASS(GetVSTUnit(track, unit, start, end, params, custom, channelMask), false);
}
bool CWaveFormObj::SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                                     const EffectCustomSetting& custom, uint32_t channelMask) {
    BV_CLIP_PASS(SetVSTUnitSetting(track, unit, params, custom, channelMask), false);
}
bool CWaveFormObj::RemoveUnit(uint32_t track, uint32_t unit) {
    BV_CLIP_PASS(RemoveUnit(track, unit), false);
}
bool CWaveFormObj::SetUnitRange(uint32_t track, uint32_t unit, int64_t start, int64_t end) {
    BV_CLIP_PASS(SetUnitRange(track, unit, start, end), false);
}
uint32_t CWaveFormObj::GetUnitCount(uint32_t track) const {
    BV_CLIP_PASS(GetUnitCount(track), 0);
}
bool CWaveFormObj::SetUnitValid(uint32_t track, uint32_t unit, uint32_t valid) {
    BV_CLIP_PASS(SetUnitValid(track, unit, valid), false);
}
// 1.0 is also what RatioOf gives for an empty span, so a clip without a waveform reads as
// unstretched.
double CWaveFormObj::GetAdjustLengthRatio() const {
    BV_CLIP_PASS(GetAdjustLengthRatio(), 1.0);
}
bool CWaveFormObj::SetTrackEnabled(uint32_t track, uint32_t enabled) {
    BV_CLIP_PASS(SetTrackEnabled(track, enabled), false);
}
bool CWaveFormObj::GetUnitValid(uint32_t track, uint32_t unit, uint32_t* valid) const {
    BV_CLIP_PASS(GetUnitValid(track, unit, valid), false);
}
bool CWaveFormObj::GetTrackEnabled(uint32_t track, uint32_t* enabled) const {
    BV_CLIP_PASS(GetTrackEnabled(track, enabled), false);
}
bool CWaveFormObj::GetTrackEffectMode(uint32_t track, bool* effectMode) const {
    BV_CLIP_PASS(GetTrackEffectMode(track, effectMode), false);
}
bool CWaveFormObj::HasSpecialHandlingTrack() const {
    BV_CLIP_PASS(HasSpecialHandlingTrack(), false);
}
void CWaveFormObj::SetRegionList(const std::vector<SampleRange>* regions) {
    if (m_pWaveForm)
        m_pWaveForm->SetRegionList(regions);
}
std::vector<SampleRange> CWaveFormObj::GetRegionList() const {
    BV_CLIP_PASS(GetRegionList(), std::vector<SampleRange>());
}
void CWaveFormObj::ClearRegionList() {
    if (m_pWaveForm)
        m_pWaveForm->ClearRegionList();
}
void CWaveFormObj::SetUserValue(int32_t value) {
    if (m_pWaveForm)
        m_pWaveForm->SetUserValue(value);
}
int32_t CWaveFormObj::GetUserValue() const {
    BV_CLIP_PASS(GetUserValue(), -1);
}
bool CWaveFormObj::HasUserValue() const {
    BV_CLIP_PASS(HasUserValue(), false);
}
bool CWaveFormObj::FindChannelByType(uint32_t type, int32_t* index) const {
    BV_CLIP_PASS(FindChannelByType(type, index), false);
}
const WAVEFORMATEXTENSIBLE* CWaveFormObj::GetWaveFormat() const {
    BV_CLIP_PASS(GetWaveFormat(), nullptr);
}
HRESULT CWaveFormObj::CheckRangeOverlap(bool* overlaps, int64_t start, int64_t end,
                                        const std::vector<SampleRange>& ranges) const {
    BV_CLIP_PASS(CheckRangeOverlap(overlaps, start, end, ranges), E_FAIL);
}
FileRegion* CWaveFormObj::GetFileRegions() {
    BV_CLIP_PASS(GetFileRegions(), nullptr);
}
bool CWaveFormObj::GetTrackChannelConflict(uint32_t track, uint32_t* conflict) const {
    BV_CLIP_PASS(GetTrackChannelConflict(track, conflict), false);
}
bool CWaveFormObj::GetMediaSpatialAudioFlag() const {
    BV_CLIP_PASS(GetMediaSpatialAudioFlag(), false);
}

#undef BV_CLIP_PASS

// ---- CTrackObj ----

uint32_t CTrackObj::Rate() const {
    return m_pClip->GetRenderFormat().nSampleRate;
}

int64_t CTrackObj::GetObjPosition() const {
    return TimeToSample(m_pClip->GetObjPosition(), Rate());
}

int64_t CTrackObj::GetObjTotalSample() const {
    const int64_t total = m_pClip->GetObjTotalSample();
    // The clip counts in the waveform's rate, so the total is scaled when the rates differ: 44100
    // frames at 44100 become 48000 at a render rate of 48000.
    const uint32_t own = m_pClip->GetSampleRate();
    return own == Rate() ? total : MulDiv64(total, Rate(), own);
}

int64_t CTrackObj::GetTrimInPosition() const {
    return TimeToSample(m_pClip->GetTrimInTime(), Rate());
}

// Finds the last frame that plays, as the smaller of the frame before the trim-out and the last
// frame the stretched source has. With 48000 source frames at the render rate, a ratio of 0.5 and
// a trim-out at frame 100000, the candidates are 99999 and 48000 / 0.5 - 1 = 95999, so 95999 is
// returned.
int64_t CTrackObj::GetLastFramePosition() const {
    // The trim-out is the end of the clip, the first frame that it does not play.
    const int64_t position = TimeToSample(m_pClip->GetTrimOutTime(), Rate()) - 1;
    const uint32_t own = m_pClip->GetSampleRate();
    const int64_t total = own == Rate() ? m_pClip->GetTotalSample() : MulDiv64(m_pClip->GetTotalSample(), Rate(), own);
    const double last = static_cast<double>(total) / m_pClip->GetStretchRatio() - 1.0;
    return last < static_cast<double>(position) ? SaturatingCast<int64_t>(last) : position;
}

HRESULT CTrackObj::FillBuffer(std::span<float* const> planes, int64_t position, uint32_t bytes, uint32_t* bytesOut,
                              const MasterKeyFrameMode* mode, uint32_t selector) const {
    // A missing clip is reported as E_FAIL; otherwise the clip's own FillBuffer does the work and
    // sets bytesOut.
    if (!m_pClip)
        return E_FAIL;
    return m_pClip->FillBuffer(planes, position, bytes, bytesOut, mode, selector);
}

}  // namespace brevasco
