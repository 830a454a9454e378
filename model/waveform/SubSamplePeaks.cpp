/*
 * Works out the lowest and highest value per pixel of the view after effects, by running the
 * effects over a few chosen samples of each pixel. ProcessCurrViewSubEffect sends the whole view
 * through one unit and fills the first-step cache. ProcessTotalSubSampleEffect goes through the
 * tracks chunk by chunk: GatherPixel picks the samples, ProcessSubSampleEffect runs a track's
 * segments, and StorePeaks reduces the result into the second-step cache, or the current one for a
 * preview. That pass holds m_formatLock and polls a cancel flag. CommitSubSampleCache copies the
 * second-step peaks to the current cache.
 */
#include <algorithm>
#include <cmath>

#include "core/Log.h"
#include "core/SampleTime.h"
#include "effects/EffectProcessor.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {

using RuntimeEffectProcessor::EffectSegment;
using RuntimeEffectProcessor::SegmentQueue;
using RuntimeEffectProcessor::SubSampleRequest;
using RuntimeEffectProcessor::TrackVector;

namespace {

// No chunk is narrower than this, and a view with fewer pixels gets no second pass.
constexpr int32_t kMinChunkPixels = 20;
constexpr int64_t kPeakGroup = 256;

/// Planar buffers of one size, allocated once per pass.
struct Planes {
    std::vector<std::vector<float>> data;
    // Point into `data`, so whoever swaps two Planes has to swap both members. Assigning a plane
    // of the same size keeps the pointers valid, as the vector does not reallocate.
    std::array<float*, kMaxChannels> pointers{};

    Planes(int32_t channels, size_t frames) : data(static_cast<size_t>(channels), std::vector<float>(frames)) {
        for (size_t c = 0; c < data.size(); ++c)
            pointers[c] = data[c].data();
    }
    std::span<float* const> All() const { return std::span(pointers.data(), data.size()); }
};

}  // namespace

/// One chunk of the second pass.
struct CWaveForm::SubSampleChunk {
    // Samples of the waveform from `start` up to, not including, `end`; segments are mapped to
    // pixels by their place in this range.
    int64_t start = 0;
    int64_t end = 0;
    int32_t channels = 0;
    int32_t subSamples = 0;  // per pixel
    // One effect block in bytes over all channels; a shorter run is widened to it.
    uint32_t blockBytes = 0;
    int32_t pixels = 0;
    uint32_t track = 0;
    bool usePreview = false;
    bool fromPeakFile = false;
    // Sub-samples per real sample: 512 sub-samples for a pixel of 1024 samples give 0.5.
    float scale = 1.0f;
    std::array<std::vector<float>, kMaxChannels>* scratch = nullptr;  // reserved once per pass
};

// The view converted from times to samples once, so that a pass works with the same range from
// start to end even if the view moves meanwhile.
struct CWaveForm::SubSampleView {
    float samplesPerPixel = 0.0f;
    int64_t startSample = 0;
    int64_t endSample = 0;

    SubSampleView(const CWaveForm& waveform, int32_t pixels) {
        const int64_t rate = waveform.m_format.sampleRate;
        const WaveViewRange& view = waveform.m_view;
        const int64_t samples = TimeToSample(view.llViewEnd - view.llViewStart, rate);
        // 480000 samples over 1000 pixels give 480. Without pixels the value is zero, which both
        // passes reject.
        samplesPerPixel = pixels > 0 ? static_cast<float>(samples) / static_cast<float>(pixels) : 0.0f;
        startSample = TimeToSample(view.llViewStart, rate);
        endSample = TimeToSample(view.llViewEnd, rate);
    }
    int64_t Samples() const { return endSample - startSample; }
};

// Always fills `count` values. With a total of 100, reading 4 from position 98 gives samples 98
// and 99 and then sample 99 twice more; an empty waveform gives zeros.
void CWaveForm::ReadForPeaks(int32_t channel, int64_t position, int64_t count, float* out) const {
    const int64_t total = m_total;
    position = std::clamp<int64_t>(position, 0, std::max<int64_t>(total - 1, 0));
    const int64_t available = std::clamp<int64_t>(total - position, 0, count);
    std::fill_n(out, count, 0.0f);
    if (available > 0)
        m_lists[channel].ReadSamples(position, available, out);
    // A read past the end repeats the last sample, so that no pixel takes its peaks from stale samples.
    const float last = available > 0 ? out[available - 1] : 0.0f;
    std::fill(out + available, out + count, last);
}

// Reduces each run of samplesPerPeak values to one pair and stores the pairs from index firstPeak
// on. As the passes start their caches at pixel 0, index and pixel number are the same.
HRESULT CWaveForm::StorePeaks(const float* samples, int64_t samplesPerPeak, int32_t firstPeak, int32_t peakCount,
                              uint32_t cache, int32_t channel) {
    // Only the second step can be cancelled; pairs for the other caches are stored whatever the
    // flag says.
    if (cache == SUB_SAMPLE_CACHE_SECOND_STEP && IsSubSampleEffectCancelled())
        return E_ABORT;
    // Called by StoreEach while it holds the cache's lock, so it must not use that cache itself.
    const auto peakAt = [&](size_t p) {
        // Start values the wrong way round, so that the first samples replace them; with no
        // samples at all the pair stays 1 and -1.
        float minimum = 1.0f;
        float maximum = -1.0f;
        const float* from = samples + static_cast<int64_t>(p) * samplesPerPeak;
        int64_t i = 0;
        // Four at a time, with the rest in the loop below: 10 samples make two rounds here and two
        // single steps there.
        for (; i + 4 <= samplesPerPeak; i += 4) {
            minimum = std::min(minimum, std::min(std::min(from[i], from[i + 1]), std::min(from[i + 2], from[i + 3])));
            maximum = std::max(maximum, std::max(std::max(from[i], from[i + 1]), std::max(from[i + 2], from[i + 3])));
        }
        for (; i < samplesPerPeak; ++i) {
            minimum = std::min(minimum, from[i]);
            maximum = std::max(maximum, from[i]);
        }
        return PixelPeak{minimum, maximum};
    };
    m_peakCaches[cache].StoreEach(static_cast<size_t>(channel), static_cast<size_t>(std::max(firstPeak, 0)),
                                  static_cast<size_t>(std::max(peakCount, 0)), peakAt);
    return S_OK;
}

// Stores the pairs of every channel. If it is cancelled between channels, the earlier ones already
// have their new pairs and the later ones keep what they had.
HRESULT CWaveForm::CalcSubSampleEffectPeak(std::span<float* const> buffers, int64_t samplesPerPeak, int32_t firstPeak,
                                           int32_t peakCount, uint32_t cache) {
    if (cache > SUB_SAMPLE_CACHE_SECOND_STEP || buffers.size() < static_cast<size_t>(m_format.channels))
        return E_FAIL;
    for (int32_t c = 0; c < m_format.channels; ++c) {
        if (buffers[c] == nullptr)
            return E_FAIL;
        if (StorePeaks(buffers[c], samplesPerPeak, firstPeak, peakCount, cache, c) == E_ABORT) {
            DebugLogA("CWaveForm::CalcSubSampleEffectPeak Cancel 2nd step sub-sample effect process!!!!");
            return E_ABORT;
        }
    }
    return S_OK;
}

// `channel` selects both the buffer and the place in the cache, so `buffers` has to be indexed by
// channel here too.
HRESULT CWaveForm::CalcSubSampleEffectPeak_SingleChannel(std::span<float* const> buffers, int64_t samplesPerPeak,
                                                         int32_t firstPeak, int32_t peakCount, uint32_t cache,
                                                         int32_t channel) {
    if (cache > SUB_SAMPLE_CACHE_SECOND_STEP || channel < 0 || channel >= kMaxChannels ||
        static_cast<size_t>(channel) >= buffers.size() || buffers[channel] == nullptr)
        return E_FAIL;
    if (StorePeaks(buffers[channel], samplesPerPeak, firstPeak, peakCount, cache, channel) == E_ABORT) {
        DebugLogA("CWaveForm::CalcSubSampleEffectPeak_SingleChannel Cancel 2nd step sub-sample effect process!!!!");
        return E_ABORT;
    }
    return S_OK;
}

// Returns without waiting: a running pass goes on until its next check of the flag. The lock is
// the one under which a pass clears the flag at its start.
void CWaveForm::CancelSubSampleEffect(bool resetSecondStep) {
    std::lock_guard guard(m_mainLock);
    m_subSampleCancelled = true;
    if (resetSecondStep)
        m_peakCaches[SUB_SAMPLE_CACHE_SECOND_STEP].Reset();
}

HRESULT CWaveForm::ResetSubSampleCache(uint32_t cache) {
    if (cache > SUB_SAMPLE_CACHE_SECOND_STEP)
        return E_FAIL;
    m_peakCaches[cache].Reset();
    return S_OK;
}

// Leaves both outputs as they are when there is no pair for the pixel.
HRESULT CWaveForm::GetSubSamplePeak(int32_t pixel, int32_t channel, float* minimum, float* maximum,
                                    uint32_t cache) const {
    if (cache > SUB_SAMPLE_CACHE_SECOND_STEP || minimum == nullptr || maximum == nullptr)
        return E_FAIL;
    PixelPeak peak;
    const HRESULT result = m_peakCaches[cache].GetPeak(pixel, channel, peak);
    if (SUCCEEDED(result)) {
        *minimum = peak.minimum;
        *maximum = peak.maximum;
    }
    return result;
}

void CWaveForm::CommitSubSampleCache() {
    m_peakCaches[SUB_SAMPLE_CACHE_CURRENT].CopyFrom(m_peakCaches[SUB_SAMPLE_CACHE_SECOND_STEP]);
}

// Takes `peaks` stretches of the view, picks 2 * k samples around the extremes of each, sends them
// all through the unit in one call and stores one pair per pixel. `points` is the wanted k, the
// number of samples read at each extreme.
HRESULT CWaveForm::ProcessCurrViewSubEffect(uint32_t pixelCount, uint32_t track, uint32_t unit, int32_t points) {
    DebugLogA("[WaveForm] ProcessCurrViewSubEffect Start");
    const int32_t pixels = static_cast<int32_t>(std::min<uint32_t>(pixelCount, INT32_MAX));
    const SubSampleView view(*this, pixels);
    const float spp = view.samplesPerPixel;
    // Written as a negation so that a NaN is refused too, along with views that show less than one
    // sample per pixel.
    if (pixels < 1 || !(spp >= 1.0f))
        return E_UNEXPECTED;
    int64_t k = std::max(points, 1);
    // With the integer division this holds from 66304 samples per pixel on, which is 512 + 257 *
    // 256. There k is 1, and the extremes themselves are the input, so no samples are read.
    if (static_cast<int32_t>(spp - 512.0f) / 256 > 256) {
        DebugLogA("CWaveForm::ProcessCurrViewSubEffect Speical case for performance. Get sub samples from peak file.");
        k = 1;
    }
    auto* processor = m_chain.GetProcessor();
    if (processor == nullptr || processor->GetTrackCount() == 0)
        return E_UNEXPECTED;
    uint32_t blockBytes = 0;
    if (const HRESULT hr = processor->GetTrackBlockSize(static_cast<int32_t>(track), &blockBytes); FAILED(hr))
        return hr;
    const int32_t channels = m_format.channels;
    if (channels < 1)
        return E_UNEXPECTED;
    // The number of stretches that fill one block at k = 1: each gives two 4-byte samples per
    // channel, hence 8. A block of 4096 bytes and 2 channels need 256.
    const int64_t blockFrames = static_cast<int64_t>(std::ceil(blockBytes / (channels * 8.0)));
    // Rounded up to a multiple of the pixels, so that each pixel owns a whole number of stretches.
    // 1024 block frames and 300 pixels give 1200, four per pixel.
    const int64_t peaks = blockFrames <= pixels ? pixels : (blockFrames + pixels - 1) / pixels * pixels;
    const int64_t viewSamples = view.Samples();
    const int64_t perPeak = viewSamples / peaks;
    // Lowers k until the picked samples fit into the view. With 1000 stretches and 7000 samples, k
    // = 5 would need 10000, so k becomes 3 and needs 6000. If even k = 1 is too much, the pass
    // fails.
    while (viewSamples < k * peaks * 2) {
        if (k == 1)
            return E_UNEXPECTED;
        k = std::max<int64_t>(k - 2, 1);
    }
    const size_t inputFrames = static_cast<size_t>(k * peaks * 2);
    Planes input(channels, inputFrames);
    // Only the first inputFrames of each plane are reduced to peaks; the rest is room for a unit
    // that writes more than it reads.
    Planes output(channels, inputFrames * 4);
    BeginPreviewProcess();

    for (int64_t p = 0; p < peaks; ++p) {
        const int64_t first = view.startSample + p * perPeak;
        const int64_t last = first + perPeak - 1;
        for (int32_t c = 0; c < channels; ++c) {
            float* to = input.pointers[c] + p * 2 * k;
            float minimum = 1.0f;
            float maximum = -1.0f;
            int64_t minAt = first;
            int64_t maxAt = first;
            if (first >= 0)
                m_lists[c].GetPeakWithPos(first, std::max(first, last), minimum, maximum, minAt, maxAt, spp);
            // One place for both extremes leaves nothing to split, so a single run of 2 * k
            // samples fills the slot.
            const bool together = minAt == maxAt || first < 0;
            if (k == 1) {
                // The extreme that occurs first is put first, so that the unit gets the two values
                // in the order of time.
                const bool minFirst = minAt <= maxAt;
                to[0] = first < 0 ? 0.0f : minFirst ? minimum : maximum;
                to[1] = first < 0 ? 0.0f : minFirst ? maximum : minimum;
            } else if (together) {
                const int64_t from =
                    perPeak < 2 * k ? std::max<int64_t>(last - 2 * k + 1, 0) : std::max<int64_t>(first, 0);
                ReadForPeaks(c, from, 2 * k, to);
            } else {
                // k samples from the earlier extreme on, then k from the later one, again in the
                // order of time.
                ReadForPeaks(c, std::min(minAt, maxAt), k, to);
                ReadForPeaks(c, std::max(minAt, maxAt), k, to + k);
            }
        }
    }

    // A unit that cannot run leaves its input as it is.
    for (int32_t c = 0; c < channels; ++c)
        std::copy(input.data[c].begin(), input.data[c].end(), output.data[c].begin());
    SubSampleRequest request;
    request.nChannels = static_cast<uint32_t>(channels);
    request.nTrackIndex = track;
    request.nUnitIndex = unit;
    // The share of the view's samples that the unit gets to see: 10000 frames out of 480000 give
    // about 0.02.
    request.fScale = static_cast<float>(static_cast<double>(inputFrames) / static_cast<double>(viewSamples));
    request.nLastCall = 1;
    request.bFlushAllowed = 1;
    uint32_t written = 0;
    processor->ProcessSubSampleEffect(request, input.All(), static_cast<uint32_t>(inputFrames * channels * 4),
                                      output.All(), &written);

    m_peakCaches[SUB_SAMPLE_CACHE_FIRST_STEP].Init(0, true);
    uint32_t unitMask = kAllChannels;
    processor->GetUnitChannelMask(static_cast<int32_t>(track), static_cast<int32_t>(unit), &unitMask);
    // Output samples per pixel: four stretches per pixel and k = 1 give 8. Times the pixels, this
    // is exactly inputFrames.
    const int64_t samplesPerPeak = k * (peaks / pixels) * 2;
    if (unitMask == kAllChannels) {
        CalcSubSampleEffectPeak(output.All(), samplesPerPeak, 0, pixels, SUB_SAMPLE_CACHE_FIRST_STEP);
    } else {
        // Stores only the first channel that the mask selects. The cache was cleared above, so
        // asking for a pixel of another channel gives E_UNEXPECTED.
        for (int32_t c = 0; c < channels; ++c) {
            if (GetChannelType(c) & unitMask) {
                CalcSubSampleEffectPeak_SingleChannel(output.All(), samplesPerPeak, 0, pixels,
                                                      SUB_SAMPLE_CACHE_FIRST_STEP, c);
                break;
            }
        }
    }
    DebugLogA("[WaveForm] ProcessCurrViewSubEffect End");
    return S_OK;
}

// Runs the segments of one track over a chunk, from `input` to `output`. Pixels that no segment
// covers are not written, so the queue has to cover the whole chunk, with gaps as segments of
// their own, which are copied through.
HRESULT CWaveForm::ProcessSubSampleEffect(const SubSampleChunk& chunk, const SegmentQueue& segments,
                                          std::span<float* const> input, std::span<float* const> output,
                                          int64_t* processedBytes) {
    auto* processor = m_chain.GetProcessor();
    // At least 1, as the pixel mapping below divides by it.
    const int64_t span = std::max<int64_t>(chunk.end - chunk.start, 1);
    // Bytes of one pixel over all channels: 512 sub-samples in 2 channels make 4096.
    const int64_t frameBytes = int64_t{chunk.subSamples} * chunk.channels * 4;
    const auto copyPixels = [&](int64_t from, int64_t to) {
        for (int32_t c = 0; c < chunk.channels; ++c)
            std::copy(input[c] + from * chunk.subSamples, input[c] + to * chunk.subSamples,
                      output[c] + from * chunk.subSamples);
    };
    for (const EffectSegment& segment : segments) {
        if (IsSubSampleEffectCancelled())
            return E_ABORT;
        // Maps samples to pixels. In a chunk of 10240 samples and 20 pixels, a segment from 2560
        // to 7680 covers pixels 5 to 14. Segments that share a border get the same pixel there, so
        // they neither overlap nor leave a hole; one too short to reach a pixel border is skipped.
        const int64_t i0 = std::clamp<int64_t>((segment.llStart - chunk.start) * chunk.pixels / span, 0, chunk.pixels);
        const int64_t i1 = std::clamp<int64_t>((segment.llEnd - chunk.start) * chunk.pixels / span, 0, chunk.pixels);
        if (i1 <= i0)
            continue;
        if (segment.nUnitIndex == EffectSegment::kGap || processor == nullptr) {
            copyPixels(i0, i1);
        } else {
            // A run shorter than one block of the effect is widened, and only its own pixels are kept.
            int64_t from = i0;
            int64_t to = i1;
            if ((i1 - i0) * frameBytes < chunk.blockBytes) {
                // A block of 16384 bytes needs 4 pixels of 4096. A run of pixel 18 alone in a
                // chunk of 20 cannot grow to the right that far, so it becomes pixels 16 to 19.
                const int64_t need = (chunk.blockBytes + frameBytes - 1) / frameBytes;
                if (i0 + need <= chunk.pixels) {
                    to = i0 + need;
                } else {
                    to = chunk.pixels;
                    from = std::max<int64_t>(chunk.pixels - need, 0);
                }
            }
            std::array<float*, kMaxChannels> in{};
            std::array<float*, kMaxChannels> result{};
            for (int32_t c = 0; c < chunk.channels; ++c) {
                in[c] = input[c] + from * chunk.subSamples;
                std::vector<float>& plane = (*chunk.scratch)[c];
                // Sized before its pointer is taken, since growing could move the data. The pass
                // has reserved room for the longest run, so this normally allocates nothing.
                plane.resize(static_cast<size_t>((to - from) * chunk.subSamples));
                result[c] = plane.data();
            }
            // The result starts as a copy of the input, so that a run which the processor does not
            // write passes through unchanged.
            for (int32_t c = 0; c < chunk.channels; ++c)
                std::copy(in[c], in[c] + (to - from) * chunk.subSamples, result[c]);
            SubSampleRequest request;
            request.nChannels = static_cast<uint32_t>(chunk.channels);
            request.nTrackIndex = chunk.track;
            request.nUnitIndex = segment.nUnitIndex;
            request.bUsePreview = chunk.usePreview ? 1 : 0;
            request.fScale = chunk.scale;
            request.nLastCall = 0xFFFFFFFF;
            request.bFlushAllowed = segment.bLast;
            uint32_t written = 0;
            processor->ProcessSubSampleEffect(request, std::span(in.data(), static_cast<size_t>(chunk.channels)),
                                              static_cast<uint32_t>((to - from) * frameBytes),
                                              std::span(result.data(), static_cast<size_t>(chunk.channels)), &written);
            // Skips the pixels that were added in front: with pixel 18 widened to start at 16, the
            // copy begins two pixels into the result.
            for (int32_t c = 0; c < chunk.channels; ++c)
                std::copy(result[c] + (i0 - from) * chunk.subSamples, result[c] + (i1 - from) * chunk.subSamples,
                          output[c] + i0 * chunk.subSamples);
        }
        if (processedBytes != nullptr)
            *processedBytes += (i1 - i0) * frameBytes;
        // The chunk was laid out for a fixed number of channels; if the format no longer has that
        // many, its buffers do not fit and the pass ends.
        if (m_format.channels != chunk.channels)
            return E_ABORT;
    }
    return S_OK;
}

// Fills the slot of one pixel, chunk.subSamples values at `offset`, in every channel. All channels
// are read at the same places, so that they stay in step for effects that combine them.
void CWaveForm::GatherPixel(const SubSampleChunk& chunk, int64_t first, int64_t last, int32_t rowA, float spp,
                            std::span<float* const> input, int64_t offset) const {
    const int32_t channels = chunk.channels;
    const int32_t b = chunk.subSamples;
    // The channel with the highest maximum gives the places of both extremes.
    int64_t minAt = first;
    int64_t maxAt = first;
    // Lower than the -1 that a maximum starts with, so that a channel without any peak is still
    // accepted; on a tie the later channel wins.
    float best = -2.0f;
    for (int32_t c = 0; c < channels; ++c) {
        float minimum = 1.0f;
        float maximum = -1.0f;
        int64_t cMin = first;
        int64_t cMax = first;
        m_lists[c].GetPeakWithPos(first, last, minimum, maximum, cMin, cMax, spp);
        if (maximum >= best) {
            best = maximum;
            minAt = cMin;
            maxAt = cMax;
        }
    }
    const int64_t earlier = std::min(minAt, maxAt);
    const int64_t later = std::max(minAt, maxAt);
    const int64_t total = m_total;
    for (int32_t c = 0; c < channels; ++c) {
        float* to = input[c] + offset;
        // Zoomed in this far, a pixel has few enough samples to take them in one run from its
        // first.
        if (rowA == 0) {
            ReadForPeaks(c, first, b, to);
        } else if (chunk.fromPeakFile) {
            // Pairs of groups of 256 samples, from the peak file, around both extremes.
            const int64_t firstGroup = first / kPeakGroup;
            const int64_t lastGroup = std::max(firstGroup, last / kPeakGroup);
            const int64_t earlyGroup = earlier / kPeakGroup;
            const int64_t lateGroup = later / kPeakGroup;
            // If both extremes lie within rowA groups, one unbroken window holds them, moved back
            // where it would pass the pixel's last group. With 128 groups out of 0 to 299 and
            // extremes in 250 and 260, it starts at 172.
            int64_t start = earlyGroup;
            if (lateGroup - earlyGroup + 1 <= rowA)
                start = std::max(firstGroup, std::min(earlyGroup, lastGroup - rowA + 1));
            for (int32_t g = 0; g < rowA; ++g) {
                int64_t group = start + g;
                // Otherwise the window starts at the earlier extreme, and its last place goes to
                // the group of the later one.
                if (lateGroup - earlyGroup + 1 > rowA && g == rowA - 1)
                    group = lateGroup;
                const int64_t groupFirst = std::min(group * kPeakGroup, std::max<int64_t>(total - 1, 0));
                const int64_t groupLast = std::min(groupFirst + kPeakGroup - 1, total - 1);
                float minimum = 1.0f;
                float maximum = -1.0f;
                m_lists[c].GetPeak(groupFirst, groupLast, minimum, maximum, spp);
                to[2 * g] = minimum;
                to[2 * g + 1] = maximum;
            }
            // Has something to fill only when a narrow view raised subSamples above 2 * rowA; the
            // last value is then repeated.
            std::fill(to + 2 * rowA, to + b, to[2 * rowA - 1]);
        } else if (earlier == later) {
            // Moved back near the end of the waveform, so that the run holds real samples instead
            // of repeats of the last.
            ReadForPeaks(c, std::min(earlier, std::max<int64_t>(total - b, 0)), b, to);
        } else {
            ReadForPeaks(c, std::min(earlier, std::max<int64_t>(total - rowA, 0)), rowA, to);
            ReadForPeaks(c, std::min(later, std::max<int64_t>(total - rowA, 0)), rowA, to + rowA);
            std::fill(to + 2 * rowA, to + b, to[2 * rowA - 1]);
        }
    }
}

// Picks a number of sub-samples per pixel from the zoom, makes chunks wide enough for a block of
// the effects, and takes each chunk from gathering to stored peaks before the next. A cancelled
// pass returns E_ABORT, and the pairs of the chunks already done stay in the cache.
HRESULT CWaveForm::ProcessTotalSubSampleEffect(int32_t pixels, bool withPreview) {
    // Held for the whole pass: a change of format waits for it, and its cancel flag stops it at the next check.
    std::lock_guard formatGuard(m_formatLock);
    DebugLogA("[WaveForm] ProcessTotalSubSampleEffect Start");
    {
        std::lock_guard guard(m_mainLock);
        // Drops a cancel meant for an earlier pass; one that arrives after this stops the pass.
        m_subSampleCancelled = false;
    }
    const SubSampleView view(*this, pixels);
    const float spp = view.samplesPerPixel;
    auto* processor = m_chain.GetProcessor();
    if (pixels < 1 || !(spp >= 1.0f) || processor == nullptr)
        return E_UNEXPECTED;
    if (processor->GetTrackCount() == 0)
        return E_FAIL;
    const int32_t channels = m_format.channels;
    if (channels < 1 || spp == 1.0f)
        return E_UNEXPECTED;
    const uint32_t maxBlock = processor->GetMaxBlockSize(0);
    const int64_t blockFrames = static_cast<int64_t>(std::ceil(maxBlock / 4.0));

    SubSampleChunk chunk;
    chunk.channels = channels;
    // GetMaxBlockSize is taken per channel, as the frames above show, while a chunk compares bytes
    // of all channels.
    chunk.blockBytes = maxBlock * static_cast<uint32_t>(channels);
    int32_t rowA = 0;
    if (spp <= 256.0f) {
        // One more than the whole part, so that a fraction is covered: 100.5 samples per pixel
        // give 101.
        chunk.subSamples = static_cast<int32_t>(spp + 1.0f);
    } else if (static_cast<int32_t>(spp - 512.0f) / 256 <= 256) {
        // Two runs of 256 samples, one from each extreme.
        chunk.subSamples = 512;
        rowA = 256;
    } else {
        DebugLogA(
            "CWaveForm::ProcessTotalSubSampleEffect Speical case for performance. Get sub samples from peak file.");
        // 128 groups with a minimum and a maximum each, used from 66304 samples per pixel on.
        chunk.subSamples = 256;
        rowA = 128;
        chunk.fromPeakFile = true;
    }
    // The pixels that fill one block: 4096 frames at 512 per pixel need 8, which the minimum below
    // raises to 20.
    int32_t width = static_cast<int32_t>((blockFrames + chunk.subSamples - 1) / chunk.subSamples);
    if (pixels < width) {
        width = pixels;
        // The whole view is too narrow for one block, so it becomes one chunk and each pixel gives
        // more samples: 8192 frames over 100 pixels need 82 each.
        chunk.subSamples = static_cast<int32_t>((blockFrames + pixels - 1) / pixels);
    }
    width = std::max(width, kMinChunkPixels);
    if (pixels < kMinChunkPixels)
        return E_UNEXPECTED;
    // The last chunk also takes the remainder: 1000 pixels at a width of 30 make 33 chunks, the
    // last one 40 wide. The buffers are sized for that one.
    const int32_t chunks = pixels / width;

    int32_t previewTrack = -1;
    if (withPreview) {
        std::lock_guard guard(m_mainLock);
        previewTrack = processor->FindTrackOfPreviewEffect();
    }
    BeginPreviewProcess();
    // Not cleared, so that until a chunk overwrites them the host can still read the pairs of the
    // pass before.
    m_peakCaches[SUB_SAMPLE_CACHE_SECOND_STEP].Init(0, false);

    const int32_t widest = width + pixels % width;
    const size_t frames = static_cast<size_t>(widest) * static_cast<size_t>(chunk.subSamples);
    Planes input(channels, frames), output(channels, frames), preview(channels, frames), previewOut(channels, frames);
    std::array<std::vector<float>, kMaxChannels> scratch;
    for (int32_t c = 0; c < channels; ++c)
        scratch[c].reserve(std::max<size_t>(frames, static_cast<size_t>(blockFrames) + chunk.subSamples));
    chunk.scratch = &scratch;
    const int64_t total = m_total;
    const auto cancelled = [&] {
        if (!IsSubSampleEffectCancelled())
            return false;
        DebugLogA("CWaveForm::ProcessTotalSubSampleEffect Cancel 2nd step sub-sample effect process!!!!");
        return true;
    };
    HRESULT result = S_OK;
    for (int32_t n = 0; n < chunks; ++n) {
        if (cancelled())
            return E_ABORT;
        const int32_t firstPixel = n * width;
        const int32_t endPixel = n + 1 == chunks ? pixels : firstPixel + width;
        chunk.pixels = endPixel - firstPixel;
        // Computed from the pixel number, not by adding up chunk lengths, so that rounding errors
        // do not grow along the view. The pixel loop uses the same formula, so its first pixel
        // starts exactly here.
        chunk.start = static_cast<int64_t>(static_cast<double>(firstPixel) * spp) + view.startSample;
        chunk.end = n + 1 == chunks ? view.endSample
                                    : static_cast<int64_t>(static_cast<double>(endPixel) * spp) + view.startSample;
        chunk.scale = static_cast<float>(chunk.subSamples / static_cast<double>(spp));
        TrackVector ordinary, special, previewOrdinary, previewSpecial;
        processor->GetTrackVectors(&ordinary, &special, chunk.start, chunk.end, total, 0, 0);
        if (ordinary.Empty() && special.Empty())
            return E_UNEXPECTED;
        if (previewTrack >= 0) {
            processor->GetTrackVectors(&previewOrdinary, &previewSpecial, chunk.start, chunk.end, total, 0, 1);
            // The two sets of queues are walked with one index, so their numbers have to match.
            if (previewOrdinary.queues.size() != ordinary.queues.size())
                return E_UNEXPECTED;
        }

        for (int32_t i = 0; i < chunk.pixels; ++i) {
            if (cancelled())
                return E_ABORT;
            const int64_t first = static_cast<int64_t>(static_cast<double>(i + firstPixel) * spp) + view.startSample;
            const int64_t last = std::min(first + static_cast<int64_t>(spp), total - 1);
            GatherPixel(chunk, first, std::max(first, last), rowA, spp, input.All(), int64_t{i} * chunk.subSamples);
        }
        // Both runs start from the same gathered samples. The planes have the same size, so the
        // pointers of `preview` stay valid.
        if (previewTrack >= 0) {
            for (int32_t c = 0; c < channels; ++c)
                preview.data[c] = input.data[c];
        }

        // Sends the chunk through the tracks one after another: each track writes to `output`, and
        // the swap makes that the input of the next, so the final result is in `input`. The
        // preview step has to come before the normal one, while `input` still holds what this
        // track receives.
        const auto run = [&](TrackVector& tracks, TrackVector* previewTracks) -> HRESULT {
            for (size_t t = 0; t < tracks.queues.size(); ++t) {
                if (cancelled())
                    return E_ABORT;
                chunk.track = tracks.trackIndices[t];
                chunk.usePreview = false;
                const bool atPreview = previewTracks != nullptr && static_cast<int32_t>(chunk.track) == previewTrack;
                if (previewTracks != nullptr) {
                    // The preview takes the input that the normal run gives this track.
                    SubSampleChunk previewChunk = chunk;
                    previewChunk.usePreview = atPreview;
                    const SegmentQueue& queue = atPreview ? previewTracks->queues[t] : tracks.queues[t];
                    const std::span<float* const> from = atPreview ? input.All() : preview.All();
                    if (HRESULT hr = ProcessSubSampleEffect(previewChunk, queue, from, previewOut.All(), nullptr);
                        FAILED(hr))
                        return hr;
                    std::swap(preview.data, previewOut.data);
                    std::swap(preview.pointers, previewOut.pointers);
                }
                if (HRESULT hr = ProcessSubSampleEffect(chunk, tracks.queues[t], input.All(), output.All(), nullptr);
                    FAILED(hr))
                    return hr;
                std::swap(input.data, output.data);
                std::swap(input.pointers, output.pointers);
            }
            return S_OK;
        };
        if (HRESULT hr = run(ordinary, previewTrack >= 0 ? &previewOrdinary : nullptr); FAILED(hr)) {
            DebugLogA("CWaveForm::ProcessTotalSubSampleEffect Cancel 2nd step sub-sample effect process!!!!");
            return hr;
        }
        // Special tracks run after the ordinary ones and for the normal signal only; the preview
        // signal stays as the ordinary tracks left it.
        if (HRESULT hr = run(special, nullptr); FAILED(hr)) {
            DebugLogA("CWaveForm::ProcessTotalSubSampleEffect Cancel 2nd step sub-sample effect process!!!!");
            return hr;
        }
        if (cancelled())
            return E_ABORT;
        // Stored after each chunk, so that the host can draw finished pixels while the rest is
        // still being worked on.
        result = CalcSubSampleEffectPeak(input.All(), chunk.subSamples, firstPixel, chunk.pixels,
                                         SUB_SAMPLE_CACHE_SECOND_STEP);
        if (FAILED(result))
            return result;
        if (previewTrack >= 0) {
            // The preview goes straight to the current cache, with no commit in between.
            result = CalcSubSampleEffectPeak(preview.All(), chunk.subSamples, firstPixel, chunk.pixels,
                                             SUB_SAMPLE_CACHE_CURRENT);
            if (FAILED(result))
                return result;
        }
    }
    DebugLogA("[WaveForm] ProcessTotalSubSampleEffect End");
    return result;
}

}  // namespace brevasco
