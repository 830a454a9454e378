/*
 * Lays a clip out as a series of source stretches chosen by the remix effect, and serves samples
 * and peaks on that new time line. UpdateRemixRegions turns the effect's segments into m_regions,
 * through which GetSamples and GetPeak translate output positions; while that list is empty they
 * read the active wave form directly. StoreWaveForm sets aside an untouched copy, m_pRemixWaveForm
 * marks the wave form that carries the remix, and ExchangeWaveForms swaps which of the two is
 * active. m_csRemix guards this state, and methods here that also need m_csDSP take m_csDSP first.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "components/dsp/DspParams.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "model/clip/WaveFormObj.h"
#include "model/envelope/Evaluation.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// Segments beyond this many are taken for a broken answer of the remix effect.
constexpr int32_t kMaxRemixSegments = 1 << 20;

/// The weights of the fading-out and the fading-in side at index i of an n-frame cross-fade.
std::pair<float, float> CrossFadeWeights(int64_t i, int64_t n) {
    // Needs n of at least 2, as the span is a divisor. The two sines keep the sum of the squared
    // weights at 1, so the loudness of unrelated material holds through the fade: for n = 5 the
    // weights run from (1, 0) at i = 0 over about (0.707, 0.707) at i = 2 to (0, 1) at i = 4.
    const auto span = static_cast<float>(n - 1);
    const float out = static_cast<float>(n - 1 - i) / span;
    const float in = static_cast<float>(i) / span;
    return {static_cast<float>(std::sin(static_cast<double>(out) * std::numbers::pi / 2)),
            static_cast<float>(std::sin(static_cast<double>(in) * std::numbers::pi / 2))};
}

// Rebuilds an envelope for the remixed time line by cutting the source frames at the region
// borders and shifting each cut to its output place. The source frames have to be in ascending
// order of sampleKeyTime, because the scan of a region stops at the first frame past its end. A
// source frame that lies in several regions is copied once for each.
template <class Frame>
void RemapEnvelope(const Envelope<Frame>& from, Envelope<Frame>& to, const std::vector<RemixRegion>& regions,
                   int64_t remixedTotal, uint32_t rate) {
    const std::vector<Frame> source = from.Copy();
    std::vector<Frame> result;
    const auto at = [rate](int64_t position, float value) {
        Frame frame;
        frame.sampleKeyTime = position;
        frame.cnsKeyTime = SampleToTime(position, rate);
        ValueOf(frame) = value;
        return frame;
    };
    // A flat envelope of two frames stays at two frames: the first is kept as it is and the second
    // moves to the last remixed sample. Cutting it up by region would only add frames of the same
    // value.
    if (source.size() == 2 && std::fabs(ValueOf(source[0]) - ValueOf(source[1])) < FLT_EPSILON) {
        result = {source[0], at(remixedTotal - 1, ValueOf(source[1]))};
    } else {
        for (const RemixRegion& region : regions) {
            std::vector<Frame> piece;
            for (const Frame& frame : source) {
                // A region with source 1000 to 1999 and output start 5000 places a frame at 1200
                // on output position 5200. Both borders are inclusive.
                if (frame.sampleKeyTime > region.llSourceEnd)
                    break;
                if (frame.sampleKeyTime >= region.llSourceStart)
                    piece.push_back(
                        at(region.llOutStart + (frame.sampleKeyTime - region.llSourceStart), ValueOf(frame)));
            }
            // The values at the region's borders are evaluated on the full source envelope,
            // because the frames that shape them may lie outside the region.
            const float startValue =
                EvaluateFrames(std::span<const Frame>(source), region.llSourceStart, EvalRule::ForClip());
            const float endValue =
                EvaluateFrames(std::span<const Frame>(source), region.llSourceEnd, EvalRule::ForClip());
            if (piece.empty()) {
                piece = {at(region.llOutStart, startValue), at(region.llOutEnd, endValue)};
            } else {
                // Every region gets a frame on its first and its last output sample. Without these
                // the envelope would interpolate across the join, between values that were not
                // neighbours in the source.
                if (piece.front().sampleKeyTime != region.llOutStart)
                    piece.insert(piece.begin(), at(region.llOutStart, startValue));
                if (piece.back().sampleKeyTime != region.llOutEnd)
                    piece.push_back(at(region.llOutEnd, endValue));
            }
            result.insert(result.end(), piece.begin(), piece.end());
        }
    }
    to.Assign(std::move(result));
}

// Squeezes the key times by the fit ratio, so that a remix shortened by the tailor keeps its
// envelope on the same material. The values stay unchanged.
template <class Frame>
void DivideEnvelope(Envelope<Frame>& envelope, double ratio) {
    envelope.Edit([ratio](std::vector<Frame>& frames) {
        for (Frame& frame : frames) {
            frame.cnsKeyTime = SaturatingCast<int64_t>(static_cast<double>(frame.cnsKeyTime) / ratio);
            frame.sampleKeyTime = SaturatingCast<int64_t>(static_cast<double>(frame.sampleKeyTime) / ratio);
        }
    });
}

/// The join of two regions: where each one's cross-fade lies in the source.
void PlaceCrossFade(RemixRegion& before, RemixRegion& after, int64_t n, int64_t last) {
    // The two halves are chosen so that both fades cover the same n output samples although the
    // source positions differ. For n = 4, a is 2 and b is 1: the earlier region fades over e - 1
    // to e + 2 and the later one over s - 2 to s + 1. As s follows e directly in the output, these
    // ranges coincide there.
    const int64_t half = n / 2;
    const int64_t a = n == 0 ? 0 : n % 2 == 0 ? n / 2 : n / 2 + 1;
    const int64_t b = n == 0 ? 0 : n % 2 == 0 ? n - 1 - a : n / 2;
    const int64_t e = before.llSourceEnd;
    const int64_t s = after.llSourceStart;
    // First choice is a fade centred on the join, which needs about half a fade of source on
    // either side of both e and s.
    if (e > half && e + half < last && s > half && s + half < last) {
        before.llFadeOutStart = e - b;
        before.llFadeOutEnd = e + half;
        after.llFadeInStart = s - a;
        after.llFadeInEnd = s + n - 1 - a;
    } else if (e + n < last && s + n < last) {
        before.llFadeOutStart = e + 1;
        before.llFadeOutEnd = e + n;
        after.llFadeInStart = s;
        after.llFadeInEnd = s + n - 1;
    } else if (e - n < 1 || s <= n) {
        before.llFadeOutStart = e;
        before.llFadeOutEnd = e;
        after.llFadeInStart = s;
        after.llFadeInEnd = s;
    } else {
        // What remains is a fade that lies before the join, with the later region starting n
        // samples early.
        before.llFadeOutStart = e - n;
        before.llFadeOutEnd = e;
        after.llFadeInStart = s - n;
        after.llFadeInEnd = s - 1;
    }
}

}  // namespace

// Blends the inclusive index range from..to of an n-frame fade, clipped to 0..n - 1. Fewer than
// two frames have no defined weights, so out is left untouched then. An output sample depends on
// the inputs at its own index alone, so a fade can be produced in parts.
void CrossFade(const float* fadingOut, const float* fadingIn, float* out, int64_t n, int32_t from, int32_t to) {
    if (n < 2 || !fadingOut || !fadingIn || !out)
        return;
    for (int64_t i = std::max<int64_t>(from, 0); i <= to && i < n; ++i) {
        const auto [weightOut, weightIn] = CrossFadeWeights(i, n);
        out[i] = weightOut * fadingOut[i] + weightIn * fadingIn[i];
    }
}

void CWaveFormObj::ExchangeWaveForms() {
    // m_pRemixWaveForm is deliberately not swapped. Comparing it with m_pWaveForm afterwards tells
    // whether the remix or the untouched copy is active.
    std::swap(m_pWaveForm, m_pAlternate);
    Touch();
}

void CWaveFormObj::ClearRemixRegions() {
    // UpdateRemixRegions, LeaveRemix and others call this while they hold m_csRemix, so the same
    // thread has to be able to enter that lock again.
    const AutoLock guard(m_csRemix);
    m_regions.clear();
    m_llRemixedTotalSamples = 0;
    Touch();
}

void CWaveFormObj::RestoreRemixState() {
    if (!m_bRemixStateStored)
        return;
    // The snapshots go back into the wave form that carries the remix, even while the untouched
    // copy is the active one. Before StoreWaveForm has run, that is the active wave form itself.
    CWaveForm* target = m_pRemixWaveForm ? m_pRemixWaveForm : m_pWaveForm.get();
    if (!target)
        return;
    target->RestoreKeyFrame(kSnapshotCopy);
    target->RestoreEffectList();
    target->RestoreBalanceFrame(kSnapshotCopy);
}

// Rebuilds m_regions and everything that depends on them: envelopes, effect list and trims. With
// refetch the segments are read from the effect again, otherwise the stored ones serve. With force
// the work is done even while the DSP is not applied.
void CWaveFormObj::UpdateRemixRegions(bool refetch, bool force) {
    const AutoLock dspGuard(m_csDSP);
    const AutoLock guard(m_csRemix);
    if (!m_pWaveForm || !(force || GetApplyDSP()))
        return;
    // Clearing comes before the checks below, so a changed effect or a failed fetch leaves plain
    // playback rather than regions of an earlier answer.
    ClearRemixRegions();
    if (GetCurrentDSPID() != DSP_ID_REMIX || !m_pAdjustAudio)
        return;
    CWaveForm& wave = *m_pWaveForm;
    const uint32_t rate = wave.GetSampleRate();
    // Stays at 0 when the effect sets no target, and the fit below is then skipped.
    float target = 0.0f;
    const HRESULT targetRead = m_pAdjustAudio->GetParamValue(dsp_param::kRemixTarget, &target);

    if (refetch || !m_segments) {
        int32_t count = 0;
        HRESULT hr = targetRead;
        if (SUCCEEDED(hr))
            hr = m_pAdjustAudio->GetParamValue(dsp_param::kRemixSegmentCount, &count);
        std::vector<int64_t> raw;
        if (SUCCEEDED(hr) && count >= 0 && count <= kMaxRemixSegments) {
            // The effect writes pairs of start and length. The two spare values also keep data()
            // pointing at real storage when the count is 0.
            raw.resize(2 * static_cast<size_t>(count) + 2);
            hr = m_pAdjustAudio->GetParamValue(dsp_param::kRemixSegments, raw.data());
        } else if (SUCCEEDED(hr)) {
            hr = E_FAIL;
        }
        if (FAILED(hr)) {
            DebugLogA("[CWaveFormObj][AddRemixRegions] Get segment fail");
            return;
        }
        // The effect counts from the trim-in it was trained with, so that offset is added back.
        // With a base of 1000, a pair of start 100 and length 50 becomes the inclusive range 1100
        // to 1149.
        const int64_t base = TimeToSample(m_trainedTrims.in, rate);
        std::vector<std::pair<int64_t, int64_t>> segments;
        double seconds = 0.0;
        for (int32_t i = 0; i < count; ++i) {
            const int64_t start = raw[2 * static_cast<size_t>(i)];
            const int64_t length = raw[2 * static_cast<size_t>(i) + 1];
            segments.emplace_back(base + start, base + start + length - 1);
            DebugLogA("[UpdateRemixRegions][RemixResult] idx = %d , total = %.2lf , fStart = %.2lf , fEnd = %.2lf \n",
                      i, seconds, static_cast<double>(start) / rate, static_cast<double>(start + length - 1) / rate);
            seconds += static_cast<double>(length) / rate;
        }
        // Stored only after a complete read, so a failed fetch leaves the earlier segments in
        // place for a later call without refetch.
        m_segments = std::move(segments);
    }
    if (!m_segments || m_segments->empty()) {
        DebugLogA("[CWaveFormObj][UpdateRemixRegions] No Remix Rsult");
        return;
    }

    std::vector<RemixRegion> regions;
    int64_t total = 0;
    for (const auto& [start, end] : *m_segments) {
        RemixRegion region;
        region.llSourceStart = start;
        region.llSourceEnd = end;
        region.llLength = end - start + 1;
        total += region.llLength;
        regions.push_back(region);
    }
    const auto n = static_cast<int64_t>(REMIX_CROSSFADE_SECONDS * rate);
    const int64_t last = wave.GetTotalSample() - 1;
    // The outer ends have no neighbour to blend with, so their fades get equal start and end. The
    // list cannot be empty here, as empty segments have returned above.
    regions.front().llFadeInStart = regions.front().llFadeInEnd = regions.front().llSourceStart;
    regions.back().llFadeOutStart = regions.back().llFadeOutEnd = regions.back().llSourceEnd;
    for (size_t i = 0; i + 1 < regions.size(); ++i)
        PlaceCrossFade(regions[i], regions[i + 1], n, last);
    int64_t output = 0;
    for (RemixRegion& region : regions) {
        // Fade ranges may reach outside the region, and their output positions then do too. A
        // region with source start 5000 and output start 1000 maps a fade-in start of 4998 to 998,
        // inside the output of the region before it.
        const auto map = [&](int64_t p) { return output + (p - region.llSourceStart); };
        region.llOutStart = output;
        region.llOutEnd = output + region.llLength - 1;
        region.llOutFadeInStart = map(region.llFadeInStart);
        region.llOutFadeInEnd = map(region.llFadeInEnd);
        region.llOutFadeOutStart = map(region.llFadeOutStart);
        region.llOutFadeOutEnd = map(region.llFadeOutEnd);
        output += region.llLength;
    }
    m_regions = std::move(regions);
    m_llRemixedTotalSamples = total;
    Touch();

    // The envelopes and the chain are carried over from the untouched copy into the one that carries the remix.
    CWaveForm* untouched = m_pAlternate.get();
    CWaveForm* remix = m_pRemixWaveForm ? m_pRemixWaveForm : m_pWaveForm.get();
    // Source and destination must differ here, or the envelopes would be remapped from their own
    // result on the next call. Without a stored copy, nothing is carried over.
    if (untouched && untouched != remix) {
        RemapEnvelope(untouched->GetEnvelopes().volume, remix->GetEnvelopes().volume, m_regions, total, rate);
        RemapEnvelope(untouched->GetEnvelopes().balance, remix->GetEnvelopes().balance, m_regions, total, rate);
        EffectList snapshot;
        untouched->GetCurrentEffectListHistory(&snapshot);
        EffectList kept;
        for (MasterEffectListEntry& entry : snapshot) {
            if (entry.units.empty())
                continue;
            for (EffectListHistoryItem& unit : entry.units) {
                // Entries without units are dropped, and the track index is the position in the
                // kept list, so the numbering has no gaps. The effects are stretched over the
                // whole remix, 0 to total - 1.
                unit.nTrackIndex = static_cast<uint32_t>(kept.size());
                unit.nUnitIndex = 0;
                unit.llStart = 0;
                unit.llEnd = total - 1;
            }
            kept.push_back(std::move(entry));
        }
        remix->SetCurrentEffectListHistory(&kept);
    }

    const int64_t duration = GetDuration();
    int64_t newOut = duration;
    if (m_bFit && target > 0.0f) {
        // The ratio is the present length over the wanted length, both in seconds. A remix of 60 s
        // with a target of 30 s gives 2, a trim-out at 30 s and envelope times halved.
        const double ratio = (static_cast<double>(duration) / kTimePerSecond) / static_cast<double>(target);
        if (m_pRemixTailor)
            m_pRemixTailor->SetParamValue(dsp_param::kTailorRatio, &ratio);
        newOut = SaturatingCast<int64_t>(static_cast<double>(duration) / ratio);
        DivideEnvelope(remix->GetEnvelopes().volume, ratio);
        DivideEnvelope(remix->GetEnvelopes().balance, ratio);
    }
    // The plain trims describe the fitted length, while the 1X trims keep the length before
    // fitting.
    SetTrimInTime(0);
    SetTrimOutTime(newOut);
    SetTrimInTime1X(0);
    SetTrimOutTime1X(duration);
    SetTrimRange(0, newOut);
}

// Turning the fit on prepares the tailor but moves no trims; that happens when UpdateRemixRegions
// next runs with m_bFit set. Turning it off just clears the flag.
void CWaveFormObj::SetEnableRemix(bool fit) {
    if (fit == m_bFit)
        return;
    m_bFit = fit;
    if (GetCurrentDSPID() != DSP_ID_REMIX || !fit)
        return;
    // The host calls this; a tailor that cannot be made leaves the remix unfitted.
    try {
        InitRemixDSP();
    } catch (const std::bad_alloc&) {
        DebugLogA("[CWaveFormObj] SetEnableRemix, cannot make the remix tailor.");
        m_bFit = false;
    }
}

void CWaveFormObj::InitRemixDSP() {
    const AutoLock dspGuard(m_csDSP);
    const AutoLock guard(m_csRemix);
    // An existing tailor is reset and used again. Its end-of-input flag, ratio and carry are then
    // set anew, so nothing of an earlier run leaks into the next one.
    if (m_pRemixTailor)
        m_pRemixTailor->Reset();
    else
        m_pRemixTailor = MakeInstance(DSP_ID_REMIX_TAILOR);
    if (!m_pWaveForm)
        return;
    const double ratio = static_cast<float>(GetStretchRatio());
    const uint8_t running = 0;
    m_pRemixTailor->SetInputType(m_pWaveForm->GetWaveFormat()->Format);
    m_pRemixTailor->SetParamValue(dsp_param::kTailorEndOfInput, &running);
    m_pRemixTailor->SetParamValue(dsp_param::kTailorRatio, &ratio);
    RebuildCarry(m_StretchCarry, static_cast<size_t>(m_pWaveForm->GetChannelCount()), m_pWaveForm->GetSampleRate());
}

void CWaveFormObj::RestoreOriginalTrim() {
    const AutoLock dspGuard(m_csDSP);
    const AutoLock guard(m_csRemix);
    if (m_bRemixStateStored)
        SetTrimsFrom(m_restoreTrims);
    ClearRemixRegions();
    RestoreRemixState();
}

void CWaveFormObj::RetimeRemixRegions() {
    const AutoLock guard(m_csRemix);
    const double q = GetStretchRatio();
    // Divides the region lengths by the stretch ratio. A region starts right after the one before
    // it instead of having its own start divided, so rounding opens no gap: lengths 1000 and 500
    // at a ratio of 2 give 0 to 499 and 500 to 749. The fade fields are not filled in.
    m_retimed.clear();
    for (size_t i = 0; i < m_regions.size(); ++i) {
        const RemixRegion& region = m_regions[i];
        RemixRegion retimed;
        retimed.llSourceStart = region.llSourceStart;
        retimed.llSourceEnd = region.llSourceEnd;
        retimed.llOutStart = i == 0 ? SaturatingCast<int64_t>(static_cast<double>(region.llOutStart) / q)
                                    : m_retimed.back().llOutEnd + 1;
        retimed.llOutEnd = retimed.llOutStart + SaturatingCast<int64_t>(static_cast<double>(region.llLength) / q) - 1;
        m_retimed.push_back(retimed);
    }
}

bool CWaveFormObj::StoreWaveForm() {
    const AutoLock guard(m_csRemix);
    if (!m_pWaveForm)
        return false;
    // Releasing first makes the remix carrier active again if the two were swapped, so the new
    // copy is taken from it and not from the old copy.
    ReleaseStoredWaveForm();
    // A borrowed pointer; the wave form is owned through m_pWaveForm or, after a swap, through
    // m_pAlternate. It is cleared again if the copy fails, so both are set or neither is.
    m_pRemixWaveForm = m_pWaveForm.get();
    m_pAlternate = WaveFormRef::MakeCopy(m_pWaveForm.get(), true);
    if (!m_pAlternate) {
        m_pRemixWaveForm = nullptr;
        return false;
    }
    return true;
}

bool CWaveFormObj::ReleaseStoredWaveForm() {
    const AutoLock guard(m_csRemix);
    if (!m_pAlternate)
        return false;
    // The reset below drops whatever m_pAlternate holds, so the remix carrier has to be moved to
    // the active side before it.
    if (m_pWaveForm.get() != m_pRemixWaveForm)
        ExchangeWaveForms();
    m_pAlternate.reset();
    m_pRemixWaveForm = nullptr;
    return true;
}

void CWaveFormObj::LeaveRemix() {
    const AutoLock guard(m_csRemix);
    m_retimed.clear();
    ClearRemixRegions();
    // A trained remix keeps its trims, envelopes and both wave forms; the other modes go back to
    // the stored state.
    if (GetWorkMode() != REMIX_WORK_MODE_TRAINED) {
        if (m_bRemixStateStored)
            SetTrimsFrom(m_restoreTrims);
        if (m_pAlternate && m_pWaveForm && m_pWaveForm.get() != m_pRemixWaveForm)
            ExchangeWaveForms();
        RestoreRemixState();
        ReleaseStoredWaveForm();
    }
    m_bFit = false;
    SetWorkMode(REMIX_WORK_MODE_NONE);
    m_segments.reset();
    // Cleared last, because the restoring steps above do nothing once this flag is off.
    m_bRemixStateStored = false;
}

void CWaveFormObj::SetApplyDSP(bool apply) {
    m_bApply = apply;
    if (GetCurrentDSPID() != DSP_ID_REMIX)
        return;
    const uint32_t mode = GetWorkMode();
    if (mode == REMIX_WORK_MODE_TRAINED)
        return;
    const AutoLock dspGuard(m_csDSP);
    const AutoLock guard(m_csRemix);
    if (apply) {
        // Applying makes the remix carrier active, and the branch at the end does the opposite.
        // The pointer comparison turns a repeated call into no second swap.
        if (m_pAlternate && m_pWaveForm && m_pWaveForm.get() != m_pRemixWaveForm)
            ExchangeWaveForms();
        if (mode == REMIX_WORK_MODE_REMIXED) {
            UpdateRemixRegions(true, false);
        } else if (mode == REMIX_WORK_MODE_RENDERED && m_bRemixStateStored) {
            SetTrimsFrom(m_restoreTrims);
            RestoreRemixState();
        }
        return;
    }
    ClearRemixRegions();
    RestoreRemixState();
    if (m_pAlternate && m_pWaveForm && m_pWaveForm.get() == m_pRemixWaveForm)
        ExchangeWaveForms();
    // With the effect off, the clip shows the trims it was trained with.
    if (m_bRemixStateStored)
        SetTrimsFrom(m_trainedTrims);
}

// ---- Samples and peaks on the remixed time line ----

float CWaveFormObj::GetSample(int64_t position, int32_t channel, bool applyVolume) {
    return m_pWaveForm ? m_pWaveForm->GetSample(position, channel, applyVolume) : 0.0f;
}

void CWaveFormObj::GetSamples(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                              bool applyVolume) {
    if (!bytes)
        return;
    if (!m_pWaveForm) {
        *bytes = 0;
        return;
    }
    const AutoLock guard(m_csRemix);
    if (m_regions.empty()) {
        m_pWaveForm->GetSamples(start, count, out, bytes, channel, applyVolume);
        return;
    }
    *bytes = 0;
    if (!out || count <= 0)
        return;
    // Samples come from the untouched copy when there is one; the regions hold positions in that
    // source.
    CWaveForm& source = m_pAlternate ? *m_pAlternate : *m_pWaveForm;
    const auto n = static_cast<int64_t>(REMIX_CROSSFADE_SECONDS * source.GetSampleRate());
    std::vector<float> result(static_cast<size_t>(count), 0.0f);
    std::vector<float> piece;
    // The last output position filled so far; start - 1 means that nothing has been written yet.
    int64_t last = start - 1;
    bool found = false;
    for (const RemixRegion& region : m_regions) {
        // The window includes the fades, so neighbouring regions overlap in the output and both
        // are read there. Regions are in output order, which is why the first miss after a hit
        // ends the loop.
        const int64_t lo = region.llOutFadeInStart;
        const int64_t hi = region.llOutFadeOutEnd;
        if (hi < start || start + count - 1 < lo) {
            if (found)
                break;
            continue;
        }
        const int64_t a = std::max(lo, start);
        const int64_t b = std::min(hi, start + count - 1);
        piece.assign(static_cast<size_t>(b - a + 1), 0.0f);
        int64_t gotBytes = 0;
        source.GetSamples(region.llSourceStart + (a - region.llOutStart), b - a + 1, piece.data(), &gotBytes, channel,
                          applyVolume);
        const int64_t got = gotBytes / static_cast<int64_t>(sizeof(float));
        if (last != start - 1 && region.llOutFadeInStart != region.llOutFadeInEnd && n >= 2) {
            // The offset into the fade keeps the weights the same however a read is split. With n
            // = 4, a fade at 998 to 1001 and a read from 999, off is 1 and k is 3, so the weights
            // for indices 1 to 3 are used.
            const int64_t off = a - lo;
            const int64_t k = std::clamp<int64_t>(last - a + 1, 0, std::min(n - off, got));
            for (int64_t i = 0; i < k; ++i) {
                const auto [weightOut, weightIn] = CrossFadeWeights(off + i, n);
                // The result still holds the earlier region's samples here. They are mixed into
                // the piece before the copy below overwrites them.
                piece[static_cast<size_t>(i)] =
                    weightOut * result[static_cast<size_t>(a - start + i)] + weightIn * piece[static_cast<size_t>(i)];
            }
        }
        std::copy_n(piece.begin(), got, result.begin() + (a - start));
        if (got > 0)
            last = std::max(last, a + got - 1);
        found = true;
    }
    // The byte count ends at the last frame delivered, so a read across the end of the remix
    // reports less than was asked for.
    const int64_t written = last - start + 1;
    if (written > 0) {
        std::copy_n(result.begin(), written, out);
        *bytes = written * static_cast<int64_t>(sizeof(float));
    }
}

void CWaveFormObj::GetSamples16(int64_t start, int64_t count, float* out, int64_t* bytes, int32_t channel,
                                bool applyVolume) {
    if (!bytes)
        return;
    if (!m_pWaveForm) {
        *bytes = 0;
        return;
    }
    const AutoLock guard(m_csRemix);
    if (m_regions.empty()) {
        m_pWaveForm->GetSamples16(start, count, out, bytes, channel, applyVolume);
        return;
    }
    *bytes = 0;
    if (!out || count <= 0)
        return;
    CWaveForm& source = m_pAlternate ? *m_pAlternate : *m_pWaveForm;
    // Zeroed first, because the reported size is the full count however much the source delivers.
    std::fill_n(out, count, 0.0f);
    source.GetSamples(start, count, out, bytes, channel, applyVolume);
    *bytes = count * static_cast<int64_t>(sizeof(float));
}

void CWaveFormObj::GetPeak(int32_t channel, int64_t first, int64_t last, float* minimum, float* maximum,
                           float samplesPerPixel) {
    if (!minimum || !maximum)
        return;
    if (!m_pWaveForm) {
        *minimum = *maximum = 0.0f;
        return;
    }
    const AutoLock guard(m_csRemix);
    if (m_regions.empty()) {
        m_pWaveForm->GetPeak(channel, first, last, minimum, maximum, samplesPerPixel);
        return;
    }
    CWaveForm& source = m_pAlternate ? *m_pAlternate : *m_pWaveForm;
    // Both limits start at 0, so over the regions the range always includes the zero line.
    float low = 0.0f;
    float high = 0.0f;
    bool found = false;
    for (const RemixRegion& region : m_regions) {
        if (region.llOutEnd < first || last < region.llOutStart) {
            if (found)
                break;
            continue;
        }
        // The query is cut to the region and shifted into the source. For source 5000 to 5999 at
        // output 1000 to 1999, a query of 1500 to 2500 reads 5500 to 5999. Cross-fades are not
        // taken into account.
        const int64_t a = std::max(first, region.llOutStart);
        const int64_t b = std::min(last, region.llOutEnd);
        float pieceLow = 0.0f;
        float pieceHigh = 0.0f;
        source.GetPeak(channel, region.llSourceStart + (a - region.llOutStart),
                       region.llSourceEnd + (b - region.llOutEnd), &pieceLow, &pieceHigh, samplesPerPixel);
        low = std::min(low, pieceLow);
        high = std::max(high, pieceHigh);
        found = true;
    }
    *minimum = low;
    *maximum = high;
}

}  // namespace brevasco
