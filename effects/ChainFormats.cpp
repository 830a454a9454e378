// The formats along a chain, its conflicts with a channel count, and its rebuilding after a format change.
#include <algorithm>
#include <bit>
#include <cmath>

#include "core/AudioFormat.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "effects/EffectProcessor.h"

namespace brevasco::RuntimeEffectProcessor {
namespace {

// These effects need exactly two channels. On a master track another count marks them as
// conflicting; a conversion to another count removes their track.
constexpr uint32_t kStereoOnlyA = DSP_ID_STEREO_WIDTH;
constexpr uint32_t kStereoOnlyB = DSP_ID_CENTER_REMOVER;
constexpr uint32_t kNotMono = DSP_ID_CROSSFEED;

// An unchecked cast: the caller must have tested uType first, as the context's base class is not
// asked what it is. A track without a context yields null. AsVST follows the same rule.
DSPTrackContext* AsDSP(const EffectTrackInfo& track) {
    return static_cast<DSPTrackContext*>(track.mainContext.get());
}

VSTTrackContext* AsVST(const EffectTrackInfo& track) {
    return static_cast<VSTTrackContext*>(track.mainContext.get());
}

bool IsStereoOnly(uint32_t dspId) {
    return dspId == kStereoOnlyA || dspId == kStereoOnlyB;
}

}  // namespace

// The result has three levels that callers rely on. S_OK means that the format is the track's own,
// S_FALSE that m_format was filled in as a stand-by, and a failure that *format was not written.
// Callers that test for `< 0` therefore accept the stand-by format, while GetEffectOutputFormat
// tests for S_OK.
HRESULT CRuntimeEffectProcessor::GetTrackOutputFormat(const EffectTrackInfo* track, WAVEFORMATEXTENSIBLE* format) {
    const AutoLock guard(m_mainLock);
    if (format == nullptr)
        return E_POINTER;
    if (track == nullptr) {
        *format = m_format;
        return S_FALSE;
    }
    if ((track->uType != kEffectTypeDSP && track->uType != kEffectTypeVST) || !track->mainContext)
        return E_FAIL;
    if (track->uType == kEffectTypeDSP) {
        DSPTrackContext* context = AsDSP(*track);
        if (!context->instance || FAILED(context->instance->GetOutputType(*format))) {
            *format = m_format;
            return S_FALSE;
        }
        return S_OK;
    }
    VSTTrackContext* context = AsVST(*track);
    uint32_t channels = m_format.Format.nChannels;
    // The two kinds of plug-in are asked differently: for this kind the host reports its speaker
    // arrangement, and an output count of 0 or a failed query keeps the stream's count. For the
    // others the channel count of the output ring is taken.
    if (context->isMakersPlugIn) {
        uint32_t inputs = 0;
        uint32_t outputs = 0;
        if (context->host && SUCCEEDED(context->host->GetSpeakerArrangement(&inputs, &outputs)) && outputs != 0)
            channels = outputs;
    } else {
        channels = context->outputRing ? static_cast<uint32_t>(context->outputRing->GetChannelCount()) : channels;
    }
    channels = std::clamp<uint32_t>(channels, 1, kMaxChannels);
    WAVEFORMATEXTENSIBLE out{};
    out.Format.wFormatTag = channels < kExtensibleFromChannels ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_EXTENSIBLE;
    out.Format.nChannels = static_cast<uint16_t>(channels);
    out.Format.nSamplesPerSec = m_format.Format.nSamplesPerSec;
    // The planes hold 32-bit floats, so the sizes follow from 4 bytes per sample: 6 channels at
    // 48000 Hz give a block align of 24 and 1152000 bytes per second.
    out.Format.wBitsPerSample = 32;
    out.Format.nBlockAlign = static_cast<uint16_t>(4 * channels);
    out.Format.nAvgBytesPerSec = 4 * channels * m_format.Format.nSamplesPerSec;
    out.Format.cbSize = m_format.Format.cbSize;
    out.wValidBitsPerSample = m_format.wValidBitsPerSample;
    out.dwChannelMask = StreamChannelMask(channels, SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT);
    out.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
    *format = out;
    return S_OK;
}

HRESULT CRuntimeEffectProcessor::GetEffectOutputFormat(WAVEFORMATEXTENSIBLE* format) {
    const AutoLock guard(m_mainLock);
    if (format == nullptr)
        return E_POINTER;
    *format = m_format;
    if (!Usable() || m_timeline->GetTrackCount() == 0)
        return S_FALSE;
    // The last enabled track decides alone what leaves the chain, so the list is walked from its
    // end and the walk stops at the first enabled one. If that track cannot name its format,
    // earlier tracks are not tried and m_format is returned with S_FALSE.
    const std::vector<EffectTrackInfo*> ordered = m_timeline->GetOrderedTrackList();
    for (auto track = ordered.rbegin(); track != ordered.rend(); ++track) {
        if (!(*track)->enabled)
            continue;
        if (GetTrackOutputFormat(*track, format) != S_OK) {
            *format = m_format;
            return S_FALSE;
        }
        return S_OK;
    }
    return S_FALSE;
}

// The index is a position on the timeline, and the track is asked whether it is enabled or not. An
// index past the end gives the stream format with S_FALSE instead of a failure.
HRESULT CRuntimeEffectProcessor::GetFormatAfterTrack(uint32_t index, WAVEFORMATEXTENSIBLE* format) {
    const AutoLock guard(m_mainLock);
    if (format == nullptr)
        return E_POINTER;
    if (Usable() && index < m_timeline->GetTrackCount())
        return GetTrackOutputFormat(m_timeline->GetTrack(static_cast<int32_t>(index)), format);
    *format = m_format;
    return S_FALSE;
}

// The size is in bytes per channel, so that tracks with different channel counts can be compared:
// an input block of 32768 bytes in 2 channels counts as 16384. kChunkBytesPerChannel is the lower
// bound, and VST tracks do not raise it. ProcessData uses the result as its threshold for a plain
// copy.
uint32_t CRuntimeEffectProcessor::GetMaxBlockSize(uint8_t includeEffectModeTracks) {
    const AutoLock guard(m_mainLock);
    uint32_t largest = kChunkBytesPerChannel;
    if (!Usable())
        return largest;
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        const EffectTrackInfo* track = m_timeline->GetTrack(static_cast<int32_t>(i));
        if (!includeEffectModeTracks && track->TrackEffectMode)
            continue;
        if (track->uType == kEffectTypeDSP && track->mainContext) {
            const DSPTrackContext* context = AsDSP(*track);
            // A context whose format has no channels yet would otherwise divide by zero.
            const uint32_t channels = std::max<uint32_t>(context->format.Format.nChannels, 1);
            largest = std::max(largest, context->blockInfo.uInputBlockBytes / channels);
        }
    }
    return largest;
}

// Judges one master track against a channel count without changing the track; `marking` only
// selects the text of the log. Tracks that are not master, have no context or have an unknown type
// count as free of conflict. The panner is reported apart through isPanner, which is written on
// every path.
uint8_t CRuntimeEffectProcessor::ConflictsWithChannels(const EffectTrackInfo& track, int32_t index, int32_t channels,
                                                       bool marking, bool* isPanner) {
    *isPanner = false;
    if (!track.master) {
        if (marking)
            DebugLogA(
                "[RuntimeEffectProcessor][Reconfig4MasterTrack_ChannelChange] Error, pTrackInfo is not master "
                "track. (i=%d)",
                index);
        else
            DebugLogA(
                "[RuntimeEffectProcessor][IsAnyEffectConflictWithChannel] Error, pTrackInfo is not master "
                "track. (i=%d)",
                index);
        return 0;
    }
    if (track.uType == kEffectTypeDSP) {
        return track.mainContext && channels != 2 && IsStereoOnly(AsDSP(track)->dspId) ? 1 : 0;
    }
    if (track.uType == kEffectTypeVST) {
        if (!track.mainContext)
            return 0;
        const VSTTrackContext* context = AsVST(track);
        // A surround panner spreads its input over the channels, so it is content with two or
        // more. Any other plug-in must match on both sides: one with 2 inputs and 2 outputs
        // conflicts with a count of 6.
        if (context->isSurroundPanner) {
            *isPanner = true;
            return channels < 2 ? 1 : 0;
        }
        return context->inputChannels == static_cast<uint32_t>(channels) &&
                       context->outputChannels == static_cast<uint32_t>(channels)
                   ? 0
                   : 1;
    }
    if (marking)
        DebugLogA(
            "[RuntimeEffectProcessor][Reconfig4MasterTrack_ChannelChange] Error, Not supported type "
            "(pTrackInfo->uType=%d)",
            track.uType);
    else
        DebugLogA(
            "[RuntimeEffectProcessor][IsAnyEffectConflictWithChannel] Error, Not supported type "
            "(pTrackInfo->uType=%d)",
            track.uType);
    return 0;
}

uint8_t CRuntimeEffectProcessor::IsAnyEffectConflictWithChannel(int32_t channels) {
    const AutoLock guard(m_mainLock);
    DebugLogA("[RuntimeEffectProcessor][IsAnyEffectConflictWithChannel] Info, nNewChannel=%d", channels);
    if (!Usable())
        return 0;
    bool pannerConflicts = false;
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        bool isPanner = false;
        const uint8_t conflict = ConflictsWithChannels(*m_timeline->GetTrack(static_cast<int32_t>(i)),
                                                       static_cast<int32_t>(i), channels, false, &isPanner);
        // A conflict of an ordinary effect settles the answer at once. That of a panner is only
        // remembered while the other tracks are looked at; it still gives 1 at the end.
        if (conflict && !isPanner)
            return 1;
        pannerConflicts = pannerConflicts || conflict != 0;
    }
    return pannerConflicts ? 1 : 0;
}

// Refreshes channelConflict on the master tracks and leaves the timeline itself as it is. A marked
// track stays in the chain but its segments get no settings, so the signal passes it unchanged,
// and a later change back to a fitting count clears the mark.
void CRuntimeEffectProcessor::Reconfig4MasterTrack_ChannelChange(int32_t channels) {
    const AutoLock guard(m_mainLock);
    DebugLogA("[RuntimeEffectProcessor][Reconfig4MasterTrack_ChannelChange] Info, nNewChannel=%d", channels);
    if (!Usable())
        return;
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        EffectTrackInfo& track = *m_timeline->GetTrack(static_cast<int32_t>(i));
        bool isPanner = false;
        const uint8_t conflict = ConflictsWithChannels(track, static_cast<int32_t>(i), channels, true, &isPanner);
        if (track.master)
            track.channelConflict = conflict;
    }
}

void CRuntimeEffectProcessor::Reconfig4MasterTrack(const WAVEFORMATEXTENSIBLE& format, const uint32_t* channelTypes) {
    const AutoLock guard(m_mainLock);
    if (channelTypes == nullptr) {
        DebugLogA("[RuntimeEffectProcessor][Reconfig4MasterTrack] Error, dwChannelTypes is NULL");
        return;
    }
    if (format.Format.nChannels == 0 || format.Format.nChannels > kMaxChannels)
        return;
    const uint32_t oldChannels = m_format.Format.nChannels;
    // The new format must be stored before the contexts are rebuilt, because GetTrackOutputFormat
    // falls back to m_format for tracks that cannot name their own.
    m_format = format;
    // Copies kMaxChannels entries whatever the format's channel count, so the caller's array must
    // have that length even for a stereo stream.
    std::copy_n(channelTypes, kMaxChannels, m_channelTypes);
    if (oldChannels != format.Format.nChannels)
        Reconfig4MasterTrack_ChannelChange(format.Format.nChannels);
    ReconfigByConvert_ResetEffectAdapter(m_format);
}

void CRuntimeEffectProcessor::ResetEffectAdapter(const WAVEFORMATEXTENSIBLE& format) {
    const AutoLock guard(m_mainLock);
    if (format.Format.nChannels == 0 || format.Format.nChannels > kMaxChannels)
        return;
    m_format = format;
    ReconfigByConvert_ResetEffectAdapter(format);
}

// Rebuilds the contexts from the front of the chain to its end. The order is essential: each track
// is given the output format of the one before it, which is right only after that one has been
// rebuilt. A failure is logged and the loop goes on with the next track.
void CRuntimeEffectProcessor::ReconfigByConvert_ResetEffectAdapter(const WAVEFORMATEXTENSIBLE& format) {
    const AutoLock guard(m_mainLock);
    if (!m_adapter || !Usable())
        return;
    m_adapter->SetFormat(format);
    const EffectTrackInfo* previous = nullptr;
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        EffectTrackInfo& track = *m_timeline->GetTrack(static_cast<int32_t>(i));
        if (!track.mainContext)
            continue;
        WAVEFORMATEXTENSIBLE input = format;
        if (previous != nullptr && GetTrackOutputFormat(previous, &input) < 0)
            input = format;
        if (track.uType == kEffectTypeDSP) {
            if (FAILED(m_adapter->ReconfigDSPTrack(track, input)))
                DebugLogA(
                    "[RuntimeEffectProcessor][ReconfigByConvert_ResetEffectAdapter] Error, "
                    "CreateDSPTrackContext fail!");
        } else if (track.uType == kEffectTypeVST) {
            if (FAILED(m_adapter->ReconfigVSTTrackContext(track, input)))
                DebugLogA(
                    "[RuntimeEffectProcessor][ReconfigByConvert_ResetEffectAdapter] Error, "
                    "ReconfigVSTTrackContext fail!");
        } else {
            DebugLogA(
                "[RuntimeEffectProcessor][ReconfigByConvert_ResetEffectAdapter] Error, Not supported type "
                "(pTrackInfo->uType=%d)",
                track.uType);
        }
        // The track becomes the predecessor even if its rebuild failed. Should it have no context
        // left, GetTrackOutputFormat fails for it and the next track is built for the stream
        // format.
        previous = &track;
    }
}

void CRuntimeEffectProcessor::ReconfigByConvert(const WAVEFORMATEXTENSIBLE& format, uint32_t channelMask,
                                                int64_t newLength, int64_t oldLength, const uint32_t* channelTypes) {
    const AutoLock guard(m_mainLock);
    if (channelTypes == nullptr) {
        DebugLogA("[RuntimeEffectProcessor][ReconfigByConvert] Error, dwChannelTypes is NULL");
        return;
    }
    if (format.Format.nChannels == 0 || format.Format.nChannels > kMaxChannels || format.Format.nSamplesPerSec == 0)
        return;
    // The old values are read before m_format is overwritten, since they decide which steps run.
    // The channel step comes first, so that tracks which no longer fit are gone before units are
    // moved and contexts rebuilt.
    const uint32_t oldChannels = m_format.Format.nChannels;
    const uint32_t oldRate = m_format.Format.nSamplesPerSec;
    m_format = format;
    std::copy_n(channelTypes, kMaxChannels, m_channelTypes);
    if (oldChannels != format.Format.nChannels)
        ReconfigByConvert_ChannelChange(channelMask, oldChannels, format.Format.nChannels);
    if (oldRate != format.Format.nSamplesPerSec)
        ReconfigByConvert_ChangeSampleRate(oldRate, format.Format.nSamplesPerSec, newLength, oldLength);
    ReconfigByConvert_ResetEffectAdapter(format);
}

void CRuntimeEffectProcessor::ReconfigByConvert_ChannelChange(uint32_t channelMask, uint32_t oldChannels,
                                                              uint32_t newChannels) {
    const AutoLock guard(m_mainLock);
    DebugLogA("[RuntimeEffectProcessor][ReconfigByConvert_ChannelChange] Info, nOriChannel=%d, nNewChannel=%d",
              oldChannels, newChannels);
    if (!m_adapter || !Usable())
        return;
    // The index advances only when the track stays. After a removal the following track moves to
    // the same index and would be skipped by an ordinary increment.
    for (int32_t i = 0; i < static_cast<int32_t>(m_timeline->GetTrackCount());) {
        const AutoLock contexts(m_contextLock);
        EffectTrackInfo& track = *m_timeline->GetTrack(i);
        bool remove = false;
        if (track.uType == kEffectTypeDSP) {
            const uint32_t dspId = track.mainContext ? AsDSP(track)->dspId : DSP_ID_NONE;
            remove = track.mainContext &&
                     ((newChannels != 2 && IsStereoOnly(dspId)) || (newChannels == 1 && dspId == kNotMono));
        } else if (track.uType == kEffectTypeVST) {
            remove = track.mainContext &&
                     (AsVST(track)->inputChannels != newChannels || AsVST(track)->outputChannels != newChannels);
        } else {
            DebugLogA(
                "[RuntimeEffectProcessor][ReconfigByConvert_ChannelChange] Error, Not supported type "
                "(pTrackInfo->uType=%d)",
                track.uType);
            ++i;
            continue;
        }
        if (remove) {
            // The contexts are destroyed while `track` still refers to a live entry; RemoveTrack
            // ends that, so the reference must not be used after it.
            m_adapter->DestroyTrackContexts(track, true);
            m_timeline->RemoveTrack(i);
            continue;
        }
        // Drops units whose channels have all disappeared. With a new mask of 0x3, a unit on 0x30
        // is erased, while one on 0x11 still shares a bit and stays with its mask as it was. Units
        // without settings count as covering all channels.
        std::erase_if(track.units, [channelMask](const EffectUnit& unit) {
            const uint32_t mask = unit.settings ? ChannelMaskOf(*unit.settings) : kAllChannels;
            return mask != kAllChannels && (mask & channelMask) == 0;
        });
        ++i;
    }
}

void CRuntimeEffectProcessor::ReconfigByConvert_ChangeSampleRate(uint32_t oldRate, uint32_t newRate, int64_t newLength,
                                                                 int64_t oldLength) {
    const AutoLock guard(m_mainLock);
    DebugLogA(
        "[RuntimeEffectProcessor][ReconfigByConvert_ChangeSampleRate] Info, dwOriSampelPerSec=%d, "
        "dwNewSamplePerSec=%d",
        oldRate, newRate);
    if (!Usable() || oldRate == 0)
        return;
    // The added half rounds to the nearest frame: position 1000 at 44100 Hz becomes 1088.4 at
    // 48000 Hz and is stored as 1088.
    const auto convert = [&](int64_t position) {
        const float scaled = static_cast<float>(position) * static_cast<float>(newRate) / static_cast<float>(oldRate);
        return SaturatingCast<int64_t>(static_cast<double>(scaled) + 0.5);
    };
    for (uint32_t i = 0; i < m_timeline->GetTrackCount(); ++i) {
        EffectTrackInfo& track = *m_timeline->GetTrack(static_cast<int32_t>(i));
        for (EffectUnit& unit : track.units) {
            // Checked before llEnd is overwritten. A unit that reached the end of the material is
            // pinned to the new length, so that rounding cannot leave it a frame short of the end
            // or beyond it.
            const bool endsAtLength = unit.llEnd == oldLength;
            unit.llStart = convert(unit.llStart);
            unit.llEnd = endsAtLength ? newLength : convert(unit.llEnd);
        }
        // At a lower rate a short unit can collapse. From 48000 to 8000 Hz, [10, 11) becomes 1.67
        // and 1.83, both rounded to 2, and the empty unit is removed.
        if (newRate <= oldRate)
            std::erase_if(track.units, [](const EffectUnit& unit) { return unit.llStart >= unit.llEnd; });
    }
}

HRESULT CRuntimeEffectProcessor::ReconfigEffects(uint8_t forMixer) {
    const AutoLock guard(m_mainLock);
    if (!forMixer) {
        DebugLogA("[RuntimeEffectProcessor][ReconfigEffects] Not implement reconfig for edit room effect!!!");
        return E_NOTIMPL;
    }
    // m_needReconfig is cleared on S_FALSE as well, since that is a success code. After a failure
    // it stays set, so the need for the work is not forgotten.
    const HRESULT hr = ReconfigEffects4Mixer();
    if (SUCCEEDED(hr))
        m_needReconfig = 0;
    return hr;
}

HRESULT CRuntimeEffectProcessor::ReconfigEffects4Mixer() {
    const AutoLock guard(m_mainLock);
    if (!Usable())
        return E_FAIL;
    // The results of the tracks are joined with a bitwise or. A failure has the top bit set, so
    // one failing rebuild makes the whole result negative, but the joined code need not be the
    // code of any single track. Without failures the result stays S_FALSE, also when contexts were
    // rebuilt.
    HRESULT result = S_FALSE;
    const int32_t first = m_timeline->GetFirstEffectModeTrack();
    if (first < 0)
        return result;
    bool pannerMet = false;
    for (int32_t i = first; i < static_cast<int32_t>(m_timeline->GetTrackCount()); ++i) {
        EffectTrackInfo& track = *m_timeline->GetTrack(i);
        if (track.master) {
            DebugLogA("[RuntimeEffectProcessor][ReconfigEffects4Mixer] Error, do not need to handle master track");
            return S_FALSE;
        }
        if (track.specialHandling)
            continue;
        // Tracks with special handling are passed over in the search because they run after the
        // ordinary chain and do not feed the next track in it.
        const EffectTrackInfo* previous = nullptr;
        for (int32_t k = i - 1; k >= 0 && previous == nullptr; --k)
            if (!m_timeline->GetTrack(k)->specialHandling)
                previous = m_timeline->GetTrack(k);
        WAVEFORMATEXTENSIBLE input = m_format;
        if (previous != nullptr && GetTrackOutputFormat(previous, &input) < 0)
            input = m_format;
        if (track.uType == kEffectTypeDSP) {
            if (track.mainContext && (pannerMet || AsDSP(track)->format.Format.nChannels != input.Format.nChannels))
                result |= m_adapter->ReconfigDSPTrack(track, input);
        } else if (track.uType == kEffectTypeVST) {
            if (!track.mainContext)
                continue;
            VSTTrackContext* context = AsVST(track);
            // Contexts are rebuilt only where the input's channel count changed, or from the
            // panner on. Once a panner has been rebuilt, later tracks are rebuilt even if their
            // count happens to match.
            if (pannerMet || context->isSurroundPanner || context->format.Format.nChannels != input.Format.nChannels) {
                result |= m_adapter->ReconfigVSTTrackContext(track, input);
                pannerMet = pannerMet || context->isSurroundPanner;
            }
        } else {
            DebugLogA(
                "[RuntimeEffectProcessor][ReconfigEffects4Mixer] Error, Not supported type "
                "(pTrackInfo->uType=%d)",
                track.uType);
            result = E_FAIL;
        }
    }
    const std::vector<EffectTrackInfo*> ordered = m_timeline->GetOrderedTrackList();
    // This second stage has to follow the loop, which may have changed the output formats. It
    // finds what the last enabled ordinary track now delivers, and the special tracks are rebuilt
    // for that format.
    WAVEFORMATEXTENSIBLE last = m_format;
    for (auto track = ordered.rbegin(); track != ordered.rend(); ++track) {
        if ((*track)->enabled && !(*track)->specialHandling) {
            if (GetTrackOutputFormat(*track, &last) < 0)
                last = m_format;
            break;
        }
    }
    for (EffectTrackInfo* track : ordered) {
        if (!track->specialHandling)
            continue;
        if (track->uType == kEffectTypeDSP && track->mainContext)
            result |= m_adapter->ReconfigDSPTrack(*track, last);
        else
            DebugLogA(
                "[RuntimeEffectProcessor][ReconfigEffects4Mixer] Do not need to handle effect without special "
                "handling");
    }
    return result;
}

HRESULT CRuntimeEffectProcessor::UpdateEffectByChannel(int32_t channels, uint8_t forMixer) {
    const AutoLock guard(m_mainLock);
    if (!forMixer) {
        DebugLogA("[RuntimeEffectProcessor][UpdateEffectByChannel] Not implement update for edit room effect!!!");
        return E_NOTIMPL;
    }
    return UpdateEffects4Mixer(channels);
}

// Only sets channelConflict on the plug-ins from the first effect-mode track on; no context is
// rebuilt and DSP tracks keep their flag. A master track in this part ends the walk with S_FALSE,
// leaving the flags set up to there.
HRESULT CRuntimeEffectProcessor::UpdateEffects4Mixer(int32_t channels) {
    const AutoLock guard(m_mainLock);
    if (!Usable())
        return E_FAIL;
    HRESULT result = S_OK;
    const int32_t first = m_timeline->GetFirstEffectModeTrack();
    if (first < 0)
        return result;
    bool pannerMet = false;
    bool pannerActive = false;
    for (int32_t i = first; i < static_cast<int32_t>(m_timeline->GetTrackCount()); ++i) {
        EffectTrackInfo& track = *m_timeline->GetTrack(i);
        if (track.master) {
            DebugLogA("[RuntimeEffectProcessor][ReconfigEffects4Mixer] Error, do not need to handle master track");
            return S_FALSE;
        }
        if (track.uType == kEffectTypeDSP)
            continue;
        if (track.uType != kEffectTypeVST) {
            DebugLogA(
                "[RuntimeEffectProcessor][ReconfigEffects4Mixer] Error, Not supported type "
                "(pTrackInfo->uType=%d)",
                track.uType);
            result = E_FAIL;
            continue;
        }
        if (!track.mainContext)
            continue;
        const VSTTrackContext* context = AsVST(track);
        // In front of the panner the signal still has the stream's channels, so plug-ins there are
        // compared with m_format; behind an active one they must take `channels`. With a stereo
        // stream and 6 channels, a plug-in with 2 inputs fits before the panner and conflicts
        // after it. A second panner is treated like any other plug-in.
        if (!pannerMet) {
            if (context->isSurroundPanner) {
                pannerMet = true;
                track.channelConflict = channels < 2 ? 1 : 0;
                // The conflict flag is set before the track is asked whether it is active. With
                // fewer than two channels the panner counts as inactive without asking, and the
                // plug-ins behind it have their flags cleared.
                pannerActive = channels >= 2 && CRuntimeEffectAdapter::IsTrackActive(track);
            } else {
                track.channelConflict = context->inputChannels != m_format.Format.nChannels ? 1 : 0;
            }
        } else if (!pannerActive) {
            track.channelConflict = 0;
        } else {
            track.channelConflict = context->inputChannels != static_cast<uint32_t>(channels) ? 1 : 0;
        }
    }
    return result;
}

}  // namespace brevasco::RuntimeEffectProcessor
