/*
 * Sets up, copies and destroys a reference-counted waveform, and keeps its total, duration, view
 * and envelopes in step. Init stores the format, SetLength derives the duration from its sample
 * rate, and ResetView and ResetKeyFrames read the results, so they run in that order. CopyWaveForm
 * takes the same state from another waveform and then adds lists, cache paths and, on request,
 * envelopes and chain. Two global counters record length and placement changes for readers that
 * compare values, and WaveFormRef ties the object's lifetime to its handles.
 */
#include "model/waveform/WaveForm.h"

#include <brevasco/Notifications.h>

#include <algorithm>

#include "core/AudioFormat.h"
#include "core/SampleTime.h"
#include "model/waveform/PlacementEpoch.h"
#include "model/waveform/WaveFormRef.h"

namespace brevasco {

namespace {

/// Copies a tag up to its terminator, always terminating within the field.
void CopyTag(wchar_t (&to)[WaveFormTagInfo::kLength], const wchar_t (&from)[WaveFormTagInfo::kLength]) {
    size_t i = 0;
    for (; i + 1 < WaveFormTagInfo::kLength && from[i] != L'\0'; ++i)
        to[i] = from[i];
    // Clears the whole rest of the field, so nothing of a longer earlier tag stays behind the
    // terminator. The loop stops one short of the end: a field of 4 filled with 4 letters keeps 3
    // and a null.
    std::fill(to + i, to + WaveFormTagInfo::kLength, L'\0');
}

void CopyTags(WaveFormTagInfo& to, const WaveFormTagInfo& from) {
    CopyTag(to.title, from.title);
    CopyTag(to.artist, from.artist);
    CopyTag(to.album, from.album);
    CopyTag(to.genre, from.genre);
    CopyTag(to.writer, from.writer);
    CopyTag(to.composer, from.composer);
    CopyTag(to.arranger, from.arranger);
}

}  // namespace

CWaveForm::CWaveForm() : EffectChainOwner(EffectChain::Owner::WaveForm) {
    for (uint32_t i = 0; i < kMaxChannels; ++i)
        m_lists[i] = CVirtualWavList(i, 1u << i);
}

// Steps still in the history take their cache ids with them, so the host hears of them here. A
// negative id means that the step has none; skipping it also keeps the cast to unsigned from
// producing a huge id.
CWaveForm::~CWaveForm() {
    WaveIdList ids;
    for (const WaveEditNode& step : m_history) {
        if (step.nCacheId >= 0)
            ids.push_back(static_cast<uint32_t>(step.nCacheId));
    }
    ReportDiscardedIds(std::move(ids));
}

int32_t CWaveForm::AddRef() {
    return m_references.fetch_add(1) + 1;
}

// Decides on the value that fetch_sub returned, not on a second read, so of several threads
// releasing at once just one sees 0 and deletes.
int32_t CWaveForm::Release() {
    const int32_t count = m_references.fetch_sub(1) - 1;
    if (count > 0)
        return count;
    if (count < 0) {
        // Released more often than referenced: the object is the caller's mistake, not ours to delete again.
        m_references = 0;
        return 0;
    }
    delete this;
    return 0;
}

bool CWaveForm::Init(const WaveFormFormat& format, const WaveFormTagInfo* tags, const WaveFormMediaInfo* mediaInfo,
                     const SpatialAudioInfo* spatialInfo) {
    if (format.channels < 0 || format.channels > kMaxChannels)
        return false;
    if (mediaInfo != nullptr)
        m_mediaInfo = *mediaInfo;
    m_format = format;
    m_duration = format.duration;
    NoteLengthChange();
    m_sourceTags = {};
    if (spatialInfo != nullptr)
        m_spatialInfo = *spatialInfo;
    if (tags != nullptr) {
        CopyTags(m_tags, *tags);
        CopyTags(m_sourceTags, *tags);
    }
    // The chain is created from this record, so it has to be built first.
    m_waveFormat = MakeChainFormat(static_cast<uint32_t>(format.channels), format.sampleRate, format.channelMask);
    // The chain is kept whatever it reports: one that cannot run with this format passes the audio through.
    m_chain.Create(m_waveFormat);
    SetAdjustLengthRatio(m_adjustLengthRatio);
    return true;
}

void CWaveForm::InitLike(const CWaveForm& source) {
    m_path = source.m_path;
    WaveFormMediaInfo mediaInfo = source.m_mediaInfo;
    Init(source.GetFormat(), &source.m_sourceTags, &mediaInfo, &source.m_spatialInfo);
    m_total = source.m_total.load();
    m_duration = source.m_duration.load();
    // Init has already noted a change, but before the final total and duration were stored. Noting
    // it again makes a reader that refreshed in between refresh once more.
    NoteLengthChange();
    m_originalTotal = source.m_originalTotal;
    m_view = source.m_view;
}

void CWaveForm::SetNotifyCallback(BV_WAVEFORM_NOTIFY_CALLBACK function, void* context) {
    m_notify = function;
    m_notifyContext = context;
}

namespace {

std::atomic<uint64_t> g_placementEpoch = 0;
std::atomic<uint64_t> g_sourceLengthEpoch = 0;
thread_local const std::atomic<uint64_t>* t_quietOwner = nullptr;

}  // namespace

uint64_t SourceLengthEpoch() {
    return g_sourceLengthEpoch.load(std::memory_order_acquire);
}

// The release half of the increment pairs with the acquire load above: a thread that sees the new
// number also sees what was written before it was raised.
void NoteSourceLengthChange() {
    g_sourceLengthEpoch.fetch_add(1, std::memory_order_acq_rel);
}

void NoteClipChange(std::atomic<uint64_t>* owner) {
    if (owner && owner != t_quietOwner)
        owner->fetch_add(1, std::memory_order_acq_rel);
}

// Silences one owner on this thread only; other threads still count its changes. Nesting replaces
// the owner instead of adding one: inside a scope for B within a scope for A, changes to A count
// again until B's scope ends and restores A.
QuietClipChanges::QuietClipChanges(const std::atomic<uint64_t>* owner) : m_outer(t_quietOwner) {
    t_quietOwner = owner;
}

QuietClipChanges::~QuietClipChanges() {
    t_quietOwner = m_outer;
}

uint64_t PlacementEpoch() {
    return g_placementEpoch.load(std::memory_order_acquire);
}

void NotePlacementChange() {
    g_placementEpoch.fetch_add(1, std::memory_order_acq_rel);
}

// Needs the sample rate from Init. At 48,000 Hz, 48,000 frames give one second, which is
// 10,000,000 units.
void CWaveForm::SetLength(int64_t totalSamples) {
    m_total = totalSamples;
    NotePlacementChange();
    NoteLengthChange();
    m_duration = SampleToTime(totalSamples, m_format.sampleRate);
}

void CWaveForm::ResetView() {
    m_view.llViewStart = 0;
    m_view.llViewEnd = m_duration;
}

void CWaveForm::ResetKeyFrames() {
    // The last key frame sits on the last sample, not one past it: 48,000 frames give 47,999. An
    // empty waveform gives 0 instead of -1, so both key frames then share position 0.
    const int64_t end = std::max<int64_t>(m_total - 1, 0);
    m_envelopes.volume.Assign({{0, 0, kNeutralValue}, {m_duration, end, kNeutralValue}});
    m_envelopes.balance.Assign({{0, 0, kNeutralValue}, {m_duration, end, kNeutralValue}});
}

HRESULT CWaveForm::SetFilePath(std::wstring path) {
    m_path = std::move(path);
    return S_OK;
}

WaveFormFormat CWaveForm::GetFormat() const {
    WaveFormFormat format = m_format;
    format.duration = m_duration;
    return format;
}

// A bad index gives 1, which is also the bit that list 0 starts with, so the result alone does not
// reveal the mistake.
uint32_t CWaveForm::GetChannelType(int32_t channel) const {
    return HasChannel(channel) ? m_lists[channel].GetChannelType() : 1;
}

std::array<uint32_t, kMaxChannels> CWaveForm::GetChannelTypes() const {
    std::array<uint32_t, kMaxChannels> types{};
    for (int32_t i = 0; i < m_format.channels; ++i)
        types[i] = m_lists[i].GetChannelType();
    return types;
}

// The first match wins when two channels carry the same type. Without a match the index becomes
// -1; a null index merely tests for presence.
bool CWaveForm::FindChannelByType(uint32_t type, int32_t* index) const {
    int32_t found = -1;
    for (int32_t i = 0; i < m_format.channels && found < 0; ++i) {
        if (m_lists[i].GetChannelType() == type)
            found = i;
    }
    if (index != nullptr)
        *index = found;
    return found >= 0;
}

// Negative values are ignored because -1 stands for "not set" in HasUserValue. Once set, the value
// therefore cannot be unset here.
void CWaveForm::SetUserValue(int32_t value) {
    if (value >= 0)
        m_userValue = value;
}

void CWaveForm::ReportDiscardedIds(WaveIdList ids) const {
    if (m_notify == nullptr || ids.empty())
        return;
    // The receiver owns the list from here on.
    m_notify(BV_NOTIFY_WAVE_ID_LIST, m_notifyContext, reinterpret_cast<intptr_t>(new WaveIdList(std::move(ids))));
}

bool CopyWaveForm(CWaveForm* destination, const CWaveForm* source, bool full) {
    if (destination == nullptr || source == nullptr || source->m_path.empty() || destination == source)
        return false;
    destination->InitLike(*source);
    // Lists past the source's channel count are replaced by empty ones, so a destination that had
    // more channels keeps none of its old audio. With a stereo source, lists 2 to 7 are reset.
    for (int32_t i = 0; i < kMaxChannels; ++i)
        destination->m_lists[i] = i < source->m_format.channels ? source->m_lists[i] : CVirtualWavList(i, 1u << i);
    // A destination that already names its cache files keeps its entries and takes the source's path for each
    // channel type that the source also has.
    if (destination->m_channelPaths.empty()) {
        destination->m_channelPaths = source->m_channelPaths;
    } else {
        for (ChannelPathEntry& entry : destination->m_channelPaths) {
            for (const ChannelPathEntry& from : source->m_channelPaths) {
                if (from.channelType == entry.channelType)
                    entry.path = from.path;
            }
        }
    }
    destination->m_fileRegions = source->m_fileRegions;
    destination->m_dirty = false;
    destination->ResetKeyFrames();
    // An envelope needs its first and last frame; with fewer than two in the source, the neutral
    // pair set just above stays.
    if (full && source->m_envelopes.volume.Count() >= 2)
        destination->m_envelopes.volume.Assign(source->m_envelopes.volume.Copy());
    if (full && source->m_envelopes.balance.Count() >= 2)
        destination->m_envelopes.balance.Assign(source->m_envelopes.balance.Copy());
    if (full) {
        // Has to follow InitLike, whose Init creates the chain anew and would discard restored
        // effects.
        destination->m_chain.Restore(source->m_chain.Snapshot());
        destination->SetAdjustLengthRatio(source->m_adjustLengthRatio);
    }
    return true;
}

WaveFormRef::WaveFormRef(CWaveForm* waveform) : m_waveform(waveform) {
    if (m_waveform != nullptr)
        m_waveform->AddRef();
}

WaveFormRef::~WaveFormRef() {
    if (m_waveform != nullptr)
        m_waveform->Release();
}

WaveFormRef WaveFormRef::Make() {
    // A new waveform already counts one reference, which the handle takes over. Going through the
    // constructor would make it 2, and the last handle's Release would leave 1 and never delete
    // it.
    return Adopt(new CWaveForm);
}

WaveFormRef WaveFormRef::MakeCopy(const CWaveForm* source, bool full) {
    WaveFormRef copy = Make();
    // Nothing plays the new waveform yet, so its first length changes no clip's end.
    copy->m_unshared = true;
    // On failure the local handle holds the sole reference, so returning destroys the unfinished
    // copy and the caller gets an empty handle.
    if (!CopyWaveForm(copy.get(), source, full))
        return nullptr;
    copy->m_unshared = false;
    return copy;
}

// Takes over a reference that the caller already owns, without AddRef; the caller must not release
// it as well. Null gives an empty handle.
WaveFormRef WaveFormRef::Adopt(CWaveForm* waveform) {
    WaveFormRef ref;
    ref.m_waveform = waveform;
    return ref;
}

}  // namespace brevasco
