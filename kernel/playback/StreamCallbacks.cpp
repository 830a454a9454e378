// What fills the stream that the media engine pulls: the play waveform, the mix or the metronome; and what happens
// at the end of a range.
#include <algorithm>
#include <array>
#include <cstring>

#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "editing/mix/TrackState.h"
#include "editing/repair/SpectralState.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/MediaState.h"
#include "kernel/playback/CarryOver.h"
#include "kernel/playback/MetronomeState.h"
#include "kernel/playback/PlaybackState.h"
#include "kernel/playback/RenderState.h"
#include "model/mix/ParallelMix.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

// Answers the engine's pulls and its end-of-stream calls. The static callbacks get the kernel as
// an untyped pointer, hand the work to a reader such as ReadSkippingRegions or MixRender, and let
// no exception out into the engine. The readers share two positions in m_play: where the source is
// read next, and how far the output has come. A reader returns S_FALSE with the last frames of a
// range and kEndOfRange when it has none left; the engine sees S_FALSE for both. At the end of the
// stream the host is told, or a repeat seeks back and plays again.
HRESULT CBrevasco::OnEndOfStream(bool mix) {
    CQuarnelWrapper* quarnel = m_media->quarnel.Existing();
    if (!quarnel)
        return E_UNEXPECTED;
    if (!m_play->m_bPlayRepeat) {
        // Exactly one of the two channels hears of it.
        if (!NotifyProgress(BV_NOTIFY_PLAY_END_ALT, 0))
            NotifyHost(BV_NOTIFY_PLAY_END, 0);
        return S_OK;
    }
    // The mix repeats between its bounds, the waveform over the play range, which is kept apart
    // from those bounds.
    const int64_t first = mix ? m_play->m_llStartBound.load() : m_play->m_llPlayRangeStart.load();
    const int64_t last = mix ? m_play->m_llLimitBound.load() : m_play->m_llPlayRangeEnd.load();
    PlaybackVideo video;
    if (mix) {
        video = m_media->MixPlaybackVideo();
    } else {
        const std::lock_guard guard(m_media->videoLock);
        video.file = m_media->m_szPlaybackFile;
    }
    quarnel->InitPlayback(this, last, video, quarnel->GetMode());
    const int64_t rate = quarnel->GetSampleRate();
    // Rewind and fast forward are switched off for the seek and on again after it. A rewind starts
    // its next pass at the last sample, since it runs towards the first; fast forward starts at
    // the first.
    if (m_play->m_bIsRewind) {
        SetRewind(false, true);
        quarnel->Seek(SampleToTime(last, rate));
        SetRewind(true, true);
    } else if (m_play->m_bIsFastForward) {
        SetFastForward(false, true);
        quarnel->Seek(SampleToTime(first, rate));
        SetFastForward(true, true);
    } else {
        quarnel->Seek(SampleToTime(first, rate));
        // Touched in a plain repeat alone. For the waveform the metronome also goes back to the
        // start bound.
        m_metronome->m_llMetronomeClickPos = -1;
        if (!mix)
            m_metronome->m_llMetronomePos = m_play->m_llStartBound.load();
    }
    // Told once the next pass runs, so that a play command sent on hearing of it is refused.
    quarnel->Play();
    NotifyHost(BV_NOTIFY_PLAY_LOOPED, 0);
    return S_OK;
}

HRESULT CBrevasco::WaveStreamCallback(std::span<float* const> planes, int32_t bytesWanted, int32_t* bytesProduced,
                                      bool endOfStream, void* engine) try {
    auto* kernel = static_cast<CBrevasco*>(engine);
    if (!kernel)
        return E_UNEXPECTED;
    // Comes before the test of bytesProduced, so an end-of-stream call needs no place for a byte
    // count.
    if (endOfStream)
        return kernel->OnEndOfStream(false);
    if (!bytesProduced)
        return E_UNEXPECTED;
    *bytesProduced = 0;
    CWaveForm* wave = kernel->m_play->m_pPlayWaveForm;
    if (!wave || planes.empty() || wave->GetChannelCount() < 1)
        return E_UNEXPECTED;
    // Playback alone jumps over the regions; a spectral preview and an export, which convert, read through the
    // preview reader.
    const bool skipping = kernel->m_play->m_bSkipRegions && kernel->m_spectral->m_nSpectralModeB == 0 &&
                          !kernel->m_media->m_bMixExportRunning && !kernel->m_media->m_bVideoExportRunning;
    const HRESULT hr = skipping ? kernel->ReadSkippingRegions(planes, bytesWanted, bytesProduced)
                                : kernel->ReadEffectPreview(planes, bytesWanted, bytesProduced);
    // The solo follows the stream's channels.
    const uint32_t selection = kernel->ChannelSelection();
    // The selection is compared as a whole with one bit per plane: 2 keeps plane 1 and silences
    // the rest. This runs before the metronome is laid over, so the clicks are still heard in the
    // silenced channels.
    if (selection != kAllChannels) {
        const size_t channels = planes.size();
        const size_t frames = static_cast<size_t>(std::max(*bytesProduced, 0)) / (channels * sizeof(float));
        for (size_t c = 0; c < channels; ++c) {
            if ((1u << c) != selection)
                std::fill_n(planes[c], frames, 0.0f);
        }
    }
    // Nothing is left to play here, so no clicks are added. A reader's own S_FALSE goes on
    // instead, because it comes with the last frames, and those still get their clicks.
    if (hr == kEndOfRange || hr == E_INVALIDARG)
        return S_FALSE;
    if (kernel->m_metronome->m_bMetronomeOn)
        kernel->OverlayMetronome(planes, *bytesProduced);
    return hr;
} catch (...) {
    return ExceptionResult();
}

// Fills the pull piece by piece, reading up to the next region, jumping over it and going on
// behind it until the pull is full or the limit is passed. The stream may have more channels than
// the waveform, but not fewer.
HRESULT CBrevasco::ReadSkippingRegions(std::span<float* const> planes, int32_t bytesWanted, int32_t* bytesProduced) {
    *bytesProduced = 0;
    CWaveForm* wave = m_play->m_pPlayWaveForm;
    if (!wave)
        return E_UNEXPECTED;
    const size_t channels = planes.size();
    if (channels > kMaxChannels || channels < static_cast<size_t>(wave->GetChannelCount()))
        return E_UNEXPECTED;
    const size_t frameBytes = channels * sizeof(float);
    const size_t wanted = static_cast<size_t>(std::max(bytesWanted, 0)) / frameBytes;
    const std::vector<SampleRange> regions = wave->GetRegionList();
    // The cursor belongs to the waveform and lives on between pulls, so the search goes on where
    // it stopped. It moves forward only, which relies on the regions being in ascending order.
    RegionCursor& cursor = wave->GetRegionCursor();
    size_t done = 0;
    // Frames past the waveform's end stay silent, as the caller cleared them.
    const auto read = [&](int64_t from, size_t frames) {
        std::array<float*, kMaxChannels> at{};
        for (size_t c = 0; c < channels; ++c)
            at[c] = planes[c] + done;
        // The count read is not used: the positions move by the frames asked for, so a short read
        // cannot shift the timeline. A failed read returns before they move.
        uint32_t got = 0;
        if (from < wave->GetTotalSample()) {
            if (const HRESULT hr =
                    wave->FillBufferWithKeyFrame(std::span(at.data(), channels), from,
                                                 static_cast<uint32_t>(frames * frameBytes), &got, kAllChannels);
                FAILED(hr))
                return hr;
        }
        done += frames;
        m_play->m_llCurPlaySample += static_cast<int64_t>(frames);
        return S_OK;
    };
    HRESULT result = S_OK;
    while (done < wanted) {
        const int64_t position = m_play->m_llCurPlaySample;
        const int64_t last = m_play->m_llLimitBound;
        if (position > last)
            break;
        // The limit is itself played, hence the + 1: position 900 with limit 999 leaves 100
        // frames.
        const auto frames =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(wanted - done), last - position + 1));
        // The cursor passes the regions that lie behind the position; the next one, if it starts in this block, is
        // read up to and jumped over from its first frame to its last.
        uint32_t next = cursor.next;
        while (next < regions.size() && regions[next].last < position)
            ++next;
        cursor.next = next;
        if (next < regions.size() && regions[next].first >= position &&
            regions[next].first < position + static_cast<int64_t>(frames)) {
            // With 512 frames wanted at position 1000 and a region from 1200 to 1299, 200 frames
            // are read, the position goes from 1200 to 1300, and the next round reads the other
            // 312. A region that the position already lies inside is played on, since its first
            // frame is behind.
            const SampleRange region = regions[next];
            if (region.first > position) {
                if (const HRESULT hr = read(position, static_cast<size_t>(region.first - position)); FAILED(hr)) {
                    result = hr;
                    break;
                }
            }
            m_play->m_llCurPlaySample += region.Length();
            cursor.skippedSamples += region.Length();
            cursor.next = next + 1;
            continue;
        }
        if (const HRESULT hr = read(position, frames); FAILED(hr)) {
            result = hr;
            break;
        }
    }
    m_play->m_llCurReadSample = m_play->m_llCurPlaySample.load();
    *bytesProduced = static_cast<int32_t>(done * frameBytes);
    // Also reached when the last jump went past the limit. Frames already made are delivered with
    // S_FALSE; kEndOfRange means that this pull has none.
    if (SUCCEEDED(result) && m_play->m_llCurPlaySample > m_play->m_llLimitBound)
        result = done > 0 ? S_FALSE : kEndOfRange;
    return result;
}

// Adds no clicks of its own, unlike WaveStreamCallback, because MixRender passes the metronome
// into the mix as one of its stages.
HRESULT CBrevasco::MixStreamCallback(std::span<float* const> planes, int32_t bytesWanted, int32_t* bytesProduced,
                                     bool endOfStream, void* engine) try {
    auto* kernel = static_cast<CBrevasco*>(engine);
    if (!kernel)
        return E_UNEXPECTED;
    if (endOfStream)
        return kernel->OnEndOfStream(true);
    if (!bytesProduced)
        return E_UNEXPECTED;
    *bytesProduced = 0;
    const HRESULT hr = kernel->MixRender(planes, bytesWanted, bytesProduced);
    if (hr == kEndOfRange)
        return S_FALSE;
    return hr;
} catch (...) {
    return ExceptionResult();
}

// Plays clicks with no audio under them. Its end of stream is handled here and does not look at
// the repeat setting.
HRESULT CBrevasco::MetronomeStreamCallback(std::span<float* const> planes, int32_t bytesWanted, int32_t* bytesProduced,
                                           bool endOfStream, void* engine) try {
    auto* kernel = static_cast<CBrevasco*>(engine);
    if (!kernel)
        return E_UNEXPECTED;
    if (endOfStream) {
        if (!kernel->NotifyProgress(BV_NOTIFY_PLAY_END_ALT, 0))
            kernel->NotifyHost(BV_NOTIFY_PLAY_END, 0);
        return S_OK;
    }
    if (!bytesProduced || planes.empty())
        return E_UNEXPECTED;
    *bytesProduced = 0;
    const WaveFormRef& click = kernel->m_metronome->m_pMetronomeWaveForm;
    if (!click)
        return E_UNEXPECTED;
    const auto frameBytes = static_cast<int64_t>(click->GetChannelCount()) * 4;
    if (frameBytes <= 0)
        return E_UNEXPECTED;
    // Bytes up to and including the limit, in frames of the click's channel count: limit 999 and
    // position 900 in stereo give 100 * 8 = 800. One past the limit gives 0, which ends in S_FALSE
    // below with no frames.
    const int64_t remaining = (kernel->m_play->m_llLimitBound - kernel->m_play->m_llCurPlaySample + 1) * frameBytes;
    if (remaining < 0)
        return S_FALSE;
    const int64_t bytes = std::min<int64_t>(remaining, bytesWanted);
    const int64_t frames = bytes / frameBytes;
    if (!kernel->MixMetronomeClicks(kernel->m_play->m_llCurPlaySample, frames, click->GetSampleRate(), planes))
        return E_FAIL;
    *bytesProduced = static_cast<int32_t>(frames * frameBytes);
    kernel->m_play->m_llCurPlaySample += frames;
    kernel->m_play->m_llCurReadSample += frames;
    // An exact fit also ends the stream, as this pull then took the last frame.
    return remaining > bytesWanted ? S_OK : S_FALSE;
} catch (...) {
    return ExceptionResult();
}

// Renders the mix block by block until the pull is full. Each round first hands out what an
// earlier round made too much; else it picks the next block of the range, mixes the tracks, sends
// the block through the speed effect when winding, delivers what fits and keeps the rest.
HRESULT CBrevasco::MixRender(std::span<float* const> out, int32_t bytesWanted, int32_t* bytesProduced) {
    *bytesProduced = 0;
    const MixOutputFormat format = m_tracks->m_MasterFormat;
    const size_t channels = format.nChannels;
    IDSPInstance* speed = m_dsp->m_pDSPInst_Speed.get();
    if (channels == 0 || channels > out.size() || channels > kMaxChannels || !speed)
        return E_UNEXPECTED;
    if (const HRESULT hr = InitMixBuffers(true); FAILED(hr))
        return hr;

    // Read once, so that one pull keeps its direction even if the flags change meanwhile.
    const bool rewind = m_play->m_bIsRewind;
    const bool fastForward = m_play->m_bIsFastForward;
    const bool speeding = rewind || fastForward;
    const bool repeat = m_play->m_bPlayRepeat;
    const size_t frameBytes = channels * sizeof(float);
    const size_t wanted = static_cast<size_t>(std::max(bytesWanted, 0)) / frameBytes;
    const MixBuffers& buffers = m_render->m_MixBuffers;
    const std::span<float* const> mixInput = buffers.Planes(MixBuffers::kMixInput).first(channels);
    const std::span<float* const> speedOutput = buffers.Planes(MixBuffers::kSpeedOutput).first(channels);
    const std::span<float* const> carry = buffers.Planes(MixBuffers::kCarryOver);
    const size_t capacity = MixBuffers::kFrames[MixBuffers::kSpeedOutput];
    const size_t blockFrames = std::min<size_t>(static_cast<size_t>(m_render->m_MixSetup.mix.nInputBytes) / frameBytes,
                                                MixBuffers::kFrames[MixBuffers::kMixInput]);
    // Less than one frame of input, say 4 bytes in stereo, would make blocks of 0 frames, and the
    // loop would never move on.
    if (blockFrames == 0)
        return E_INVALIDARG;

    MixOutputStages stages;
    stages.format = format;
    stages.pMaster = m_tracks->m_pMasterTrack.get();
    // The pull holds m_csPlayback, under which the click cache is made and freed.
    if (m_metronome->m_bMetronomeOn) {
        stages.metronome = [this](int64_t position, int64_t frames, uint32_t rate, std::span<float* const> planes) {
            return MixMetronomeClicks(position, frames, rate, planes);
        };
    }
    // Tracks mixed at a surround output count are turned back into the mix format by the stage made for it.
    if (const int32_t count = m_play->m_nOutputChannels; count > 0 && m_render->m_MixConversion.channels == count &&
                                                         m_render->m_MixConversion.mixChannels == channels &&
                                                         m_render->m_MixConversion.rate == format.nSampleRate) {
        // The room is in bytes over the mix format's channels, as much as the mix input planes
        // hold.
        const auto room = static_cast<uint32_t>(MixBuffers::kFrames[MixBuffers::kMixInput] * frameBytes);
        stages.nOutputChannels = count;
        stages.waveConverter = {m_render->m_pWaveConverter.instance.get(), room};
        stages.surround = {m_render->m_pSurround.instance.get(), room};
    }

    size_t done = 0;
    HRESULT result = S_OK;
    // A repeat that goes once round the range without output would go round it for ever.
    bool madeSinceWrap = true;
    while (done < wanted) {
        // This output is older than anything rendered now, so it goes first and nothing new is
        // made until it is used up. DeliverWithCarryOver therefore finds the carry-over planes
        // free.
        if (m_render->m_nCarryOverBytes > 0) {
            const size_t frames =
                TakeCarryOver(carry, m_render->m_nCarryOverBytes, out, done, wanted - done, channels, frameBytes);
            done += frames;
            if (!speeding)
                m_play->m_llCurPlaySample += static_cast<int64_t>(frames);
            continue;
        }
        const int64_t first = m_play->m_llStartBound;
        const int64_t last = m_play->m_llLimitBound;
        int64_t position = m_play->m_llCurReadSample;
        if ((!rewind && position > last) || (rewind && position < first)) {
            // Only the speed effect runs past the range; a plain repeat starts the stream again at its end.
            if (!speeding || !repeat || !madeSinceWrap) {
                result = done > 0 ? S_FALSE : kEndOfRange;
                break;
            }
            madeSinceWrap = false;
            position = rewind ? last : first;
            m_play->m_llCurReadSample = position;
        }
        size_t frames = static_cast<size_t>(
            std::min<int64_t>(static_cast<int64_t>(blockFrames), rewind ? position - first + 1 : last - position + 1));
        if (!speeding) {
            // The region is skipped from its first frame to its last: render up to it, then go on after it.
            const int64_t regionStart = m_play->m_llPlayRegionStart;
            const int64_t regionEnd = m_play->m_llPlayRegionEnd;
            if (regionStart >= 0 && regionEnd >= regionStart && regionStart >= position &&
                regionStart < position + static_cast<int64_t>(frames)) {
                // With position 1000 and a region from 3000 to 3999, one round renders 2000 frames
                // and the next jumps to 4000. Both positions may jump together, as no carried
                // output is waiting at this point.
                if (regionStart == position) {
                    m_play->m_llCurReadSample = regionEnd + 1;
                    m_play->m_llCurPlaySample = regionEnd + 1;
                    continue;
                }
                frames = static_cast<size_t>(regionStart - position);
            }
        }
        // A rewound block ends at the position: 4800 frames at 9999 cover 5200 to 9999, and the
        // next block ends at 5199.
        const int64_t from = rewind ? position - static_cast<int64_t>(frames) + 1 : position;
        for (float* plane : mixInput)
            std::fill_n(plane, frames, 0.0f);
        uint32_t mixed = 0;
        if (const HRESULT hr = m_render->mix.MixAllTracks(m_tracks->m_TrackMap, stages, mixInput, from,
                                                          static_cast<uint32_t>(frames * frameBytes), mixed,
                                                          static_cast<uint32_t>(frameBytes), rewind);
            FAILED(hr)) {
            result = hr;
            break;
        }
        std::span<float* const> stage = mixInput;
        size_t made = mixed / frameBytes;
        if (speeding) {
            // Blocks already come from the end towards the start. Turning each one round makes the
            // samples run backwards across the joins too: 9999 down to 5200, then 5199 and on.
            if (rewind) {
                for (float* plane : mixInput)
                    std::reverse(plane, plane + made);
            }
            // Goes in as the room in bytes and comes back as the bytes made.
            uint32_t fast = static_cast<uint32_t>(capacity * frameBytes);
            if (const HRESULT hr = speed->Process(std::span<const float* const>(mixInput.data(), channels),
                                                  static_cast<uint32_t>(made * frameBytes), speedOutput, fast);
                FAILED(hr)) {
                result = hr;
                break;
            }
            stage = speedOutput;
            made = fast / frameBytes;
        }
        madeSinceWrap = madeSinceWrap || made > 0;
        // Moves by the frames taken from the range, not by those made, since the speed effect
        // changes their number. For the same reason the play position just follows it when
        // winding.
        m_play->m_llCurReadSample = rewind ? from - 1 : from + static_cast<int64_t>(frames);
        if (speeding)
            m_play->m_llCurPlaySample = m_play->m_llCurReadSample.load();

        // If 1000 frames are still wanted and 4800 were made, 1000 go out and 3800 stay as
        // carry-over, 30,400 bytes in stereo. In plain play the play position counts only the
        // 1000, so it trails the read position by what is carried.
        const size_t now = DeliverWithCarryOver(stage, made, out, done, wanted - done, carry, capacity,
                                                m_render->m_nCarryOverBytes, channels, frameBytes);
        done += now;
        if (!speeding)
            m_play->m_llCurPlaySample += static_cast<int64_t>(now);
    }
    // What was delivered before a failure still reaches the stream.
    *bytesProduced = static_cast<int32_t>(done * frameBytes);
    return result;
}

// Passes engine events to the host, turning an export's completion into a failure if its stream
// recorded one. The order of the tests matters: EndExport runs for any code that ends an export,
// not just for completion, and must not run for other events.
HRESULT CBrevasco::RelayEngineEvent(uint32_t code, void* engine) try {
    auto* kernel = static_cast<CBrevasco*>(engine);
    if (!kernel)
        return E_UNEXPECTED;
    uint32_t message = code;
    // A stream that failed on the way wrote a cut or silent file; the stream is the latest export's.
    if (CQuarnelWrapper::EndsExport(code) && kernel->m_media->EndExport() && code == BV_NOTIFY_EXPORT_COMPLETE &&
        kernel->m_play->m_hrStreamFailure != kNoStreamFailure)
        message = BV_NOTIFY_EXPORT_FAILED;
    kernel->NotifyHost(message, 0);
    return S_OK;
} catch (...) {
    return ExceptionResult();
}

}  // namespace brevasco
