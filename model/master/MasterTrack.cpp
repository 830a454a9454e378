/*
 * Keeps the master track's volume and balance envelopes, its mix format, its key frame mode and
 * its effect chain, and applies them to the mixed audio. Init creates the chain once, and
 * BeginProcess brings format and effects into step before processing. ProcessData then runs the
 * effects, while EvalKeyFrameEx scales float planes in place through an EnvelopeBlock. Key frames
 * are placed by time, so each evaluation turns their times into sample positions at the current
 * rate. The envelopes' recursive lock also guards the format and the mode where these are used
 * together with the frames.
 */
#include "model/master/MasterTrack.h"

#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/SampleTime.h"
#include "effects/EffectProcessor.h"
#include "model/envelope/EnvelopeBlock.h"

namespace brevasco {

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

WAVEFORMATEXTENSIBLE MasterFormat(const MixOutputFormat& format) {
    return MakeChainFormat(format.nChannels, format.nSampleRate, GetChannelMaskByCount(format.nChannels));
}

// The array has a fixed size: entries past `channels` stay 0, and channels beyond kMaxChannels are
// dropped.
std::array<uint32_t, kMaxChannels> ChannelTypesOf(uint32_t channels) {
    std::array<uint32_t, kMaxChannels> types{};
    for (uint32_t i = 0; i < channels && i < kMaxChannels; ++i)
        types[i] = Index2ChannelType(i);
    return types;
}

}  // namespace

CMasterTrack::CMasterTrack() : EffectChainOwner(EffectChain::Owner::MasterTrack) {}

uint32_t CMasterTrack::GetSampleRate() const {
    Guard guard(m_envelopes.lock);
    return m_format.nSampleRate;
}

// The format is stored before the chain is created and stays stored if that fails, so the
// envelopes are evaluated at its rate either way.
bool CMasterTrack::Init(const MixOutputFormat& format) {
    Guard guard(m_envelopes.lock);
    if (m_chain.GetProcessor() != nullptr)
        return false;
    m_format = format;
    // The chain is kept even when it cannot run with the format, so that a second Init is refused.
    return SUCCEEDED(m_chain.Create(MasterFormat(format)));
}

// Call it before processing a block whose format may have changed. The new format is stored even
// without a processor, because the envelopes need its rate to place their key frames.
bool CMasterTrack::BeginProcess(const MixOutputFormat& format) {
    Guard guard(m_envelopes.lock);
    auto* processor = m_chain.GetProcessor();
    // Only the rate and the channel count are compared; a format that differs in anything else is
    // not taken over.
    if (format.nSampleRate != m_format.nSampleRate || format.nChannels != m_format.nChannels) {
        m_format = format;
        if (processor != nullptr) {
            const auto types = ChannelTypesOf(format.nChannels);
            // The processor has to know the new format before its BeginProcess below gets channel
            // types for the new count.
            processor->Reconfig4MasterTrack(MasterFormat(format), types.data());
        }
    }
    if (processor == nullptr)
        return true;
    const auto types = ChannelTypesOf(m_format.nChannels);
    processor->BeginProcess(types.data(), 0);
    return true;
}

// Without a processor there are no effects to conflict, so the answer is false.
bool CMasterTrack::IsAnyEffectConflictWithChannel(uint32_t channels) const {
    auto* processor = m_chain.GetProcessor();
    return processor != nullptr && processor->IsAnyEffectConflictWithChannel(static_cast<int32_t>(channels)) != 0;
}

// m_format keeps its old channel count here, so the next BeginProcess with the new count still
// sees a change and reconfigures the processor in full.
bool CMasterTrack::Reconfig4MasterTrack_ChannelChange(uint32_t channels) {
    if (auto* processor = m_chain.GetProcessor())
        processor->Reconfig4MasterTrack_ChannelChange(static_cast<int32_t>(channels));
    return true;
}

// The volume is only remembered here; FitKeyFrameToLength passes it on to the volume envelope.
bool CMasterTrack::SetTrackVolume(float volume) {
    m_volume = volume;
    return true;
}

// Writes a default-constructed panner, whatever the track's volume is. A null pointer is accepted
// and returned as it is.
TrackPanner* CMasterTrack::GetDefaultChannelGain(TrackPanner* panner) const {
    if (panner != nullptr)
        *panner = TrackPanner{};
    return panner;
}

bool CMasterTrack::SyncEffectList() {
    m_effectList = m_chain.Snapshot();
    return true;
}

bool CMasterTrack::AddVSTUnit(uint32_t track, uint32_t unit, int64_t start, int64_t end,
                              const std::vector<float>& params, const std::vector<uint32_t>& customValues,
                              uint32_t channelMask) {
    return m_chain.AddVSTUnit(track, unit, start, end, params, customValues, channelMask);
}

bool CMasterTrack::GetVSTUnit(uint32_t track, uint32_t unit, int64_t* start, int64_t* end, std::vector<float>* params,
                              std::vector<uint32_t>* customValues, uint32_t* channelMask) const {
    return m_chain.GetVSTUnit(track, unit, start, end, params, customValues, channelMask);
}

bool CMasterTrack::SetVSTUnitSetting(uint32_t track, uint32_t unit, const std::vector<float>& params,
                                     const std::vector<uint32_t>& customValues, uint32_t channelMask) {
    return m_chain.SetVSTUnitSetting(track, unit, params, customValues, channelMask);
}

bool CMasterTrack::GetKeyFrameList(VolumeKeyFrames& frames) const {
    m_envelopes.volume.AppendTo(frames);
    return true;
}

bool CMasterTrack::GetBalanceFrameList(BalanceFrames& frames) const {
    m_envelopes.balance.AppendTo(frames);
    return true;
}

// One lock spans reading the rate and searching the frames, so a format change cannot come between
// them. The position counts samples at the current rate. Before the first key frame and after the
// last one the master's rule gives 1.
float CMasterTrack::EvalKeyFrame(int64_t position) const {
    Guard guard(m_envelopes.lock);
    return m_envelopes.volume.Evaluate(position, EvalRule::ForMaster(m_format.nSampleRate));
}

float CMasterTrack::EvalBalanceFrame(int64_t position) const {
    Guard guard(m_envelopes.lock);
    return m_envelopes.balance.Evaluate(position, EvalRule::ForMaster(m_format.nSampleRate));
}

// The caller's own frame is changed: its sample position becomes 0, since the master track places
// frames by cnsKeyTime alone.
bool CMasterTrack::InsertKeyFrame(int32_t index, CVolumeKeyFrame& frame) {
    if (index < 0)
        return false;
    frame.sampleKeyTime = 0;
    m_envelopes.volume.InsertAfter(index, frame);
    return true;
}

bool CMasterTrack::InsertBalanceFrame(int32_t index, CBalanceFrame& frame) {
    if (index < 0)
        return false;
    frame.sampleKeyTime = 0;
    m_envelopes.balance.InsertAfter(index, frame);
    return true;
}

// Builds a new frame from the time and the value, with sample position 0, so unlike the insert it
// leaves the caller's frame as it was. The result is false when Replace returns nothing.
bool CMasterTrack::ModifyKeyFrame(int32_t index, const CVolumeKeyFrame& frame) {
    return m_envelopes.volume.Replace(index, {frame.cnsKeyTime, 0, frame.volume}).has_value();
}

bool CMasterTrack::ModifyBalanceFrame(int32_t index, const CBalanceFrame& frame) {
    return m_envelopes.balance.Replace(index, {frame.cnsKeyTime, 0, frame.balance}).has_value();
}

// Clears more than key frames: the length goes back to 0 and the effect chain loses its tracks.
void CMasterTrack::ClearAllKeyFrame() {
    m_envelopes.volume.Clear();
    m_envelopes.balance.Clear();
    m_length = 0;
    // Counts down so that a removal cannot shift the indices still to come. Three tracks go as 2,
    // 1, 0, and with none the body never runs.
    for (uint32_t track = m_chain.GetTrackCount(); track-- > 0;)
        m_chain.RemoveTrack(track, false);
}

// The volume envelope is fitted with the track volume as its value, the balance envelope with the
// centre. Both are fitted under one lock, so no other holder of it sees just one of them done.
void CMasterTrack::FitKeyFrameToLength() {
    Guard guard(m_envelopes.lock);
    m_envelopes.volume.FitToLength(m_length, m_volume);
    m_envelopes.balance.FitToLength(m_length, kNeutralValue);
}

bool CMasterTrack::UpdateKeyFrameValue(float delta, bool begin, bool end, int32_t index) {
    return m_envelopes.volume.DragValue(delta, begin, end, index);
}

bool CMasterTrack::UpdateKeyFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) {
    m_envelopes.volume.DragFrames(delta, begin, end, indices);
    return true;
}

bool CMasterTrack::UpdateBalanceFrame(float delta, bool begin, bool end, const std::vector<int32_t>& indices) {
    m_envelopes.balance.DragFrames(delta, begin, end, indices);
    return true;
}

// Stores the volume envelope alone; the balance has its own method, although RestoreKeyFrame
// brings back both.
bool CMasterTrack::StoreKeyFrame(bool which) {
    m_envelopes.volume.Store(which);
    return true;
}

bool CMasterTrack::StoreBalanceFrame(bool which) {
    m_envelopes.balance.Store(which);
    return true;
}

bool CMasterTrack::RestoreKeyFrame(bool which) {
    Guard guard(m_envelopes.lock);
    // Both stores are checked under the lock before either is restored. An envelope with nothing
    // stored is skipped and keeps its present frames; the result is false only if both stores are
    // empty.
    const bool volume = !m_envelopes.volume.Stored(which).empty();
    const bool balance = !m_envelopes.balance.Stored(which).empty();
    if (volume)
        m_envelopes.volume.Restore(which);
    if (balance)
        m_envelopes.balance.Restore(which);
    return volume || balance;
}

void CMasterTrack::ClearStoredKeyFrame(bool which) {
    m_envelopes.volume.ClearStored(which);
    m_envelopes.balance.ClearStored(which);
}

bool CMasterTrack::SetKeyFrameMode(const MasterKeyFrameMode* mode) {
    if (mode == nullptr)
        return false;
    Guard guard(m_envelopes.lock);
    m_keyFrameMode.nMode = mode->nMode;
    m_keyFrameMode.fVolume = mode->fVolume;
    m_keyFrameMode.fBalance = mode->fBalance;
    // The track id is fixed here, whatever id the caller's mode carries.
    m_keyFrameMode.nTrackId = BV_MASTER_TRACK_ID;
    return true;
}

MasterKeyFrameMode* CMasterTrack::GetKeyFrameMode(MasterKeyFrameMode* mode) const {
    if (mode != nullptr) {
        Guard guard(m_envelopes.lock);
        *mode = m_keyFrameMode;
    }
    return mode;
}

HRESULT CMasterTrack::ProcessData(int64_t start, std::span<float* const> input, uint32_t inputBytes,
                                  std::span<float* const> output, uint32_t* outputBytes, bool includeEffectModeTracks,
                                  float pannerValue) {
    Guard guard(m_envelopes.lock);
    auto* processor = m_chain.GetProcessor();
    if (processor == nullptr)
        return E_FAIL;
    // The length is kept as a time, so it is converted at the current rate for each call. The lock
    // stays held while the effects run, so edits that need it wait until the block is done.
    const int64_t material = TimeToSample(m_length, m_format.nSampleRate);
    return processor->ProcessData(start, input, inputBytes, output, outputBytes, material,
                                  includeEffectModeTracks ? 1 : 0, pannerValue);
}

HRESULT CMasterTrack::EvalKeyFrameEx(std::span<float* const> planes, int32_t blockAlign, int64_t start,
                                     uint32_t bytes) {
    Guard guard(m_envelopes.lock);
    // blockAlign is the size of one frame over all channels: 8 bytes mean two float channels,
    // while 6 is refused as no whole number of floats.
    if (planes.empty() || blockAlign <= 0 || blockAlign % static_cast<int32_t>(sizeof(float)) != 0)
        return E_UNEXPECTED;
    const int32_t channels = blockAlign / static_cast<int32_t>(sizeof(float));
    if (planes.size() < static_cast<size_t>(channels))
        return E_UNEXPECTED;
    for (int32_t c = 0; c < channels; ++c) {
        if (planes[c] == nullptr)
            return E_UNEXPECTED;
    }
    // This has to return before the block is made, as ActivateForMode would treat the idle mode
    // like one that follows the key frames. The planes are checked first, so a bad argument fails
    // in idle mode too.
    if (m_keyFrameMode.nMode == KEY_FRAME_MODE_IDLE) {
        DebugLogA("[CMasterTrack] Do not handle key frame by idle mode.");
        return S_OK;
    }
    // A trailing part of a frame is dropped: 4100 bytes at a blockAlign of 8 give 512 frames.
    const int64_t frames = bytes / static_cast<uint32_t>(blockAlign);
    if (frames < 1)
        return S_OK;
    EnvelopeBlock block(m_envelopes, start, EvalRule::ForMaster(m_format.nSampleRate));
    block.ActivateForMode(m_keyFrameMode, frames, channels);
    // Planes beyond the channel count are left untouched. Without the limit a sample of 1.8 at
    // volume 1 stays 1.8, and at volume 0.5 it becomes 0.9.
    if (block.IsActive())
        block.ApplyByChannelIndex(planes.first(static_cast<size_t>(channels)), frames, false);
    return S_OK;
}

}  // namespace brevasco
