#pragma once

#include <brevasco/commands/PlaybackCommands.h>

#include <atomic>

#include "core/Lock.h"
#include "model/track/MeterHistory.h"

namespace brevasco {

class CWaveForm;

/// What the mix and the preview reader answer at the end of their range. It never reaches the host.
inline constexpr HRESULT kEndOfRange = static_cast<HRESULT>(0xA0000000);
inline constexpr HRESULT kNoStreamFailure = kEndOfRange;

/// Where playback stands and how it runs. Positions are frames, and ranges include their last frame.
/// What is atomic may be read on any thread.
struct PlaybackState {
    /// Held for every IAudioKernel call. The media engine's set-up and transport calls wait for a read, so they must
    /// not be made under it.
    CriticalSection m_csPlayback;

    /// Not a reference. Changes only under CBrevasco::LockMix(), so either of its locks keeps the waveform alive.
    std::atomic<CWaveForm*> m_pPlayWaveForm = nullptr;

    std::atomic<int64_t> m_llCurPlaySample = 0;  // the next frame to deliver
    std::atomic<int64_t> m_llCurReadSample = 0;  // the next frame to render
    std::atomic<int64_t> m_llStartBound = 0;     // the range in force
    std::atomic<int64_t> m_llLimitBound = 0;
    std::atomic<int64_t> m_llPlayRangeStart = 0;  // the range that repeats
    std::atomic<int64_t> m_llPlayRangeEnd = 0;
    std::atomic<int64_t> m_llSelStart = 0;  // the user's selection
    std::atomic<int64_t> m_llSelEnd = 0;
    std::atomic<int64_t> m_llPlayRegionStart = -1;  // what the mix jumps over; -1 for nothing
    std::atomic<int64_t> m_llPlayRegionEnd = -1;

    std::atomic<bool> m_bPlayRepeat = false;
    std::atomic<bool> m_bPreviewBeyondRange = false;
    std::atomic<bool> m_bPreviewPlugin = false;  // the preview runs the open plug-in, not the current effect
    std::atomic<bool> m_bSkipRegions = false;

    // putStart puts the requests into force.
    std::atomic<bool> m_bIsPlayingEffect = false;
    std::atomic<bool> m_bIsFastForward = false;
    std::atomic<bool> m_bIsRewind = false;
    std::atomic<bool> m_bPlayingEffectRequest = false;
    std::atomic<bool> m_bFastForwardRequest = false;
    std::atomic<bool> m_bRewindRequest = false;
    std::atomic<bool> m_bMetronomeWasOn = false;  // the metronome's switch, kept while fast-forward or rewind mutes it

    std::atomic<bool> m_bPreviewOptionC = false;
    std::atomic<float> m_fProcessParam = 0;  // the wet share, while m_bProcessFlag is set
    std::atomic<bool> m_bProcessFlag = false;
    std::atomic<uint32_t> m_nEffectPreviewFlag = 0;
    std::atomic<int32_t> m_nOutputChannels = -1;    // above 0, the channels that the tracks are mixed with
    std::atomic<int32_t> m_nOutputChannelsAux = 0;  // their surround mode

    WaveOutputFormat m_PlaybackFormat;    // guarded by m_csPlayback; what the waveform converter makes
    WaveOutputFormat m_WaveOutputFormat;  // engine thread only; BV_CMD_SET_WAVE_OUTPUT_FORMAT, unset at first
    int64_t m_llPresentationTime = 0;     // guarded by m_csPlayback; 100 ns units

    MeterHistory m_PlayedSampleList;  // locks itself

    /// The first failure of a read of the running stream; a stream that failed is still ended as usual, so an export
    /// reports it when it completes. kNoStreamFailure for none.
    std::atomic<int32_t> m_hrStreamFailure = kNoStreamFailure;
};

}  // namespace brevasco
