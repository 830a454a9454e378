/*
 * Fills planar buffers by pulling source audio through a DSP: time stretch, the current audio
 * effect, or the tailor that fits a remix. The Fill methods pick the instance, the position
 * counter and the carry, and RunStage loops over read, process and copy until the request is met.
 * Output beyond the request waits in the carry for the next call, so consecutive requests have to
 * continue one another or the run starts afresh. The gain ramps at the end take the place of a DSP
 * when the effect is a fade.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/dsp/DspParams.h"
#include "core/Log.h"
#include "core/Numeric.h"
#include "core/SampleTime.h"
#include "model/clip/WaveFormObj.h"
#include "model/waveform/WaveForm.h"

namespace brevasco {
namespace {

// A stage ends short only when this many passes in a row have yielded nothing.
constexpr int kMaxIdlePasses = 50;
// The most output per input that the stages give a DSP room for.
constexpr uint32_t kStretchExpansion = 3;
constexpr uint32_t kAdjustExpansion = 11;

std::span<const float* const> AsConst(std::span<float* const> planes) {
    return {const_cast<const float* const*>(planes.data()), planes.size()};
}

uint8_t* Bytes(float* plane) {
    return reinterpret_cast<uint8_t*>(plane);
}

/// Moves the front of each carried plane to the work buffers.
uint32_t TakeCarry(PlanarBuffer& carry, uint32_t& fill, std::span<float* const> work, uint32_t wanted) {
    // Fill and wanted are bytes per channel. With 600 held and 400 wanted, 400 go out and the
    // other 200 move to the front.
    const uint32_t taken = std::min(fill, wanted);
    if (taken == 0)
        return 0;
    for (size_t c = 0; c < work.size() && c < carry.Channels(); ++c) {
        std::memcpy(work[c], carry[c], taken);
        // The two ranges can overlap, which memmove allows and memcpy does not.
        std::memmove(carry[c], Bytes(carry[c]) + taken, fill - taken);
    }
    // Lowered only after the loop, since all channels need the old value for their move.
    fill -= taken;
    return taken;
}

}  // namespace

HRESULT CWaveFormObj::FillStretchBuffer(std::span<float* const> work, int64_t position, uint32_t bytes,
                                        uint32_t* produced, uint32_t selector) {
    if (!m_pWaveForm)
        return E_FAIL;
    // The trims may have changed the ratio since the run was prepared.
    const double ratio = GetStretchRatio();
    // Compared as float because the stored speed is a float. Against the double, a ratio such as
    // 1.1 would never match and the DSP would be set up again on each call.
    if (!m_pTimeStretch || m_fStretchSpeed != static_cast<float>(ratio)) {
        if (!m_pTimeStretch)
            m_pTimeStretch = MakeInstance(DSP_ID_TIMESTRETCH);
        const uint8_t keepPitch = 1;
        m_fStretchSpeed = static_cast<float>(ratio);
        m_pTimeStretch->SetInputType(m_pWaveForm->GetWaveFormat()->Format);
        m_pTimeStretch->SetParamValue(dsp_param::kStretchKeepPitch, &keepPitch);
        m_pTimeStretch->SetParamValue(dsp_param::kStretchRatio, &m_fStretchSpeed);
        // The carry is planar, so it is rebuilt when the channel count changes; otherwise it is
        // kept.
        if (m_StretchCarry.buffers.Channels() != work.size())
            RebuildCarry(m_StretchCarry, work.size(), m_pWaveForm->GetSampleRate());
    }
    return RunStage(m_pTimeStretch.get(), ratio, m_llStretchNextPos, m_StretchCarry, false, DSP_ID_NONE, work, position,
                    bytes, produced, selector);
}

HRESULT CWaveFormObj::FillAdjustAudioBuffer(std::span<float* const> work, int64_t position, uint32_t bytes,
                                            uint32_t* produced, uint32_t selector) {
    const AutoLock guard(m_csDSP);
    IDSPInstance* dsp = CurrentInstance();
    if (!m_pWaveForm || !dsp)
        return E_FAIL;
    const uint32_t dspId = GetCurrentDSPID();
    // The factor maps output to source positions. It stays 1 except for a time stretch, where a
    // speed of 2 makes output frame 1000 come from source frame 2000.
    double factor = 1.0;
    if (dspId == DSP_ID_TIMESTRETCH) {
        float speed = 1.0f;
        if (SUCCEEDED(dsp->GetParamValue(dsp_param::kStretchRatio, &speed)))
            factor = speed;
    }
    if (m_AdjustCarry.buffers.Channels() != work.size())
        RebuildCarry(m_AdjustCarry, work.size(), m_pWaveForm->GetSampleRate());
    return RunStage(dsp, factor, m_llAdjustNextPos, m_AdjustCarry, false, dspId, work, position, bytes, produced,
                    selector);
}

HRESULT CWaveFormObj::FillRemixBuffer(std::span<float* const> work, int64_t position, uint32_t bytes,
                                      uint32_t* produced, uint32_t) {
    // Held over all channels, so the regions cannot change between one channel and the next.
    // GetSamples enters the same lock again.
    const AutoLock guard(m_csRemix);
    if (!m_pWaveForm)
        return E_FAIL;
    if (work.empty()) {
        DebugLogA("[CWaveFormObj] channel number is 0.");
        return E_FAIL;
    }
    if (position < 0)
        return E_FAIL;
    // Sizes at this interface count all channels together: 8192 bytes for two channels are 4096
    // each, or 1024 floats.
    const uint32_t perChannel = bytes / static_cast<uint32_t>(work.size());
    for (size_t c = 0; c < work.size(); ++c) {
        int64_t got = 0;
        GetSamples(position, perChannel / sizeof(float), work[c], &got, static_cast<int32_t>(c), false);
    }
    // What lies past the end of the remixed time line is silence.
    *produced = perChannel * static_cast<uint32_t>(work.size());
    return S_OK;
}

HRESULT CWaveFormObj::FillTailorBuffer(std::span<float* const> work, int64_t position, uint32_t bytes,
                                       uint32_t* produced, uint32_t selector) {
    if (!m_pWaveForm)
        return E_FAIL;
    // Done before m_csRemix is taken, because InitRemixDSP locks m_csDSP first and the order of
    // the two has to stay the same everywhere.
    if (!m_pRemixTailor)
        InitRemixDSP();
    const AutoLock guard(m_csRemix);
    return RunStage(m_pRemixTailor.get(), GetStretchRatio(), m_llStretchNextPos, m_StretchCarry, true,
                    GetCurrentDSPID(), work, position, bytes, produced, selector);
}

// Reads one block for a stage, either from the remixed time line through GetSamples or straight
// from the wave form. The count in got covers all channels. Reading past the end is not an error:
// it succeeds with fewer bytes or none.
HRESULT CWaveFormObj::ReadSource(std::span<float* const> planes, int64_t position, uint32_t bytes, uint32_t* got,
                                 uint32_t selector, bool remixed) {
    *got = 0;
    if (position < 0)
        return E_FAIL;
    if (remixed) {
        const uint32_t perChannel = bytes / static_cast<uint32_t>(planes.size());
        uint32_t sum = 0;
        for (size_t c = 0; c < planes.size(); ++c) {
            int64_t read = 0;
            GetSamples(position, perChannel / sizeof(float), planes[c], &read, static_cast<int32_t>(c), false);
            sum += static_cast<uint32_t>(read);
        }
        *got = sum;
        return S_OK;
    }
    if (position >= m_pWaveForm->GetTotalSample())
        return S_OK;
    const HRESULT hr = m_pWaveForm->FillBuffer(planes, position, bytes, got, selector, kFillPlanes);
    // Success codes other than S_OK are folded into S_OK, so callers can hand the result on.
    return FAILED(hr) ? hr : S_OK;
}

CWaveFormObj::PrivateTailor::PrivateTailor() = default;
CWaveFormObj::PrivateTailor::~PrivateTailor() = default;

// Sets up a tailor that belongs to the caller. It writes to the passed object alone, leaving the
// shared tailor and its carry as they are.
HRESULT CWaveFormObj::InitPrivateTailor(PrivateTailor& tailor) const {
    if (!m_pWaveForm)
        return E_FAIL;
    tailor.dsp = MakeInstance(DSP_ID_REMIX_TAILOR);
    if (!tailor.dsp)
        return E_FAIL;
    const double ratio = static_cast<float>(GetStretchRatio());
    const uint8_t running = 0;
    HRESULT hr = tailor.dsp->SetInputType(m_pWaveForm->GetWaveFormat()->Format);
    if (SUCCEEDED(hr))
        hr = tailor.dsp->SetParamValue(dsp_param::kTailorEndOfInput, &running);
    if (SUCCEEDED(hr))
        hr = tailor.dsp->SetParamValue(dsp_param::kTailorRatio, &ratio);
    RebuildCarry(tailor.carry, static_cast<size_t>(m_pWaveForm->GetChannelCount()), m_pWaveForm->GetSampleRate());
    // A negative position makes RunStage work out the starting point on the first call.
    tailor.next = -1;
    return hr;
}

HRESULT CWaveFormObj::FillTailorBuffer(PrivateTailor& tailor, std::span<float* const> work, int64_t position,
                                       uint32_t bytes, uint32_t* produced, uint32_t selector) {
    if (!m_pWaveForm || !tailor.dsp)
        return E_FAIL;
    // The private tailor brings its own position, carry and stage buffers, so a run through it
    // does not disturb the position of the shared one. The ratio and the source still come from
    // the clip.
    return RunStage(tailor.dsp.get(), GetStretchRatio(), tailor.next, tailor.carry, tailor.input, tailor.output, true,
                    GetCurrentDSPID(), work, position, bytes, produced, selector);
}

// Here expected is the next source frame to read and is carried from call to call; for a reverse
// it counts frames back from the clip's last one. DSP_ID_NONE stands for the time stretch. On
// failure the bytes finished so far are still reported along with the error.
HRESULT CWaveFormObj::RunStage(IDSPInstance* dsp, double factor, std::atomic<int64_t>& expected, Carry& carry,
                               PlanarBuffer& stageInput, PlanarBuffer& stageOutput, bool tailor, uint32_t dspId,
                               std::span<float* const> work, int64_t position, uint32_t bytes, uint32_t* produced,
                               uint32_t selector) {
    CWaveForm& wave = *m_pWaveForm;
    const auto channels = static_cast<uint32_t>(work.size());
    const uint32_t align = wave.GetBlockAlign();
    const bool backwards = dspId == DSP_ID_REVERSE;
    const bool ramps = dspId == DSP_ID_FADE;

    if (backwards) {
        // A reverse run is anchored once, at the distance of the position from the trim-in.
        if (expected < 0)
            expected = position - TimeToSample(GetTrimInTime(), wave.GetSampleRate());
    } else {
        const double mapped = static_cast<double>(position) * factor;
        // The DSP reads ahead, so some distance between the expected and the mapped frame is
        // normal. With 4096 bytes asked for, position 48000 and factor 1.5 map to 72000: an
        // expected frame of 75000 goes on, one of 80000 counts as a jump. A jump resets the DSP
        // and drops the carry, which belongs to the old place.
        if (expected < 0 || SaturatingCast<int64_t>(std::fabs(static_cast<double>(expected) - mapped) + 0.5) > bytes) {
            expected = SaturatingCast<int64_t>(mapped + 0.5);
            dsp->Reset();
            carry.fill = 0;
        }
    }

    DSPBlockInfo info;
    HRESULT hr = dsp->QueryCapability(info);
    if (FAILED(hr)) {
        DebugLogA(tailor || dspId == DSP_ID_NONE ? "[CWaveFormObj] m_pTimeStretch->QueryCapability failed."
                                                 : "[CWaveFormObj] m_pAdjustAudio->QueryCapability failed.");
        return hr;
    }
    if (channels == 0 || align == 0) {
        DebugLogA("[CWaveFormObj] channel number is 0.");
        return E_FAIL;
    }
    // An effect that names no block sizes gets blocks of a tenth of a second: 4410 frames at 44100
    // Hz.
    if (dspId != DSP_ID_NONE && !tailor && info.uInputBlockBytes == 0 && info.uOutputBlockBytes == 0) {
        const auto block = align * static_cast<uint32_t>(std::ceil(static_cast<float>(wave.GetSampleRate()) / 10.0f));
        info.uInputBlockBytes = block;
        info.uOutputBlockBytes = block;
    }

    // Dividing and multiplying by the block align rounds down to whole frames.
    const uint32_t chunk = std::max(info.uInputBlockBytes, bytes) / align * align;
    const uint32_t expansion = dspId == DSP_ID_NONE || tailor ? kStretchExpansion : kAdjustExpansion;
    // Twice the chunk, because the last read of a source may be almost two chunks long.
    const size_t inputFrames = 2 * chunk / align;
    stageInput.Ensure(channels, inputFrames);
    stageOutput.Ensure(channels, expansion * inputFrames);
    const auto input = stageInput.Planes();
    const auto output = stageOutput.Planes();

    const uint32_t perChannel = bytes / channels;
    // Held output is older than anything the DSP will deliver now, so it has to go out first. If
    // it covers the request, the loop below does not run at all.
    uint32_t offset = TakeCarry(carry.buffers, carry.fill, work, perChannel);
    uint32_t remaining = perChannel - offset;  // per channel
    const int64_t sourceEnd = tailor ? GetTotalSample() : wave.GetTotalSample();
    // The last frame a reverse run may start from, limited by both the trim-out and the stretched
    // length. Forward runs do not use it.
    const int64_t trimOutEnd = [&] {
        if (!backwards)
            return int64_t{0};
        const double last = static_cast<double>(GetTotalSample()) / GetStretchRatio() - 1.0;
        // The clip's last frame is the one before its trim-out.
        const int64_t end = TimeToSample(GetTrimOutTime(), wave.GetSampleRate()) - 1;
        return std::min<int64_t>(end, SaturatingCast<int64_t>(last));
    }();

    int idlePasses = 0;
    bool endFlagged = false;
    // A DSP may take in several blocks before it gives any output, so an empty pass is no reason
    // to stop; the idle limit ends a run that has dried up.
    while (remaining > 0 && idlePasses < kMaxIdlePasses) {
        const int64_t at = expected;
        // Counted in bytes over all channels. With a chunk of 4096 and 10000 left, the reads are
        // 4096 and then 5904 in one go, which avoids a small leftover block.
        const int64_t left = std::max<int64_t>(sourceEnd - at, 0) * align;
        // Read one chunk, or the whole rest when less than two are left: the DSP gets the same blocks either way.
        uint32_t wanted = left < 2 * static_cast<int64_t>(chunk) ? static_cast<uint32_t>(left) : chunk;
        if (backwards) {
            // A reverse takes blocks from the back. With the last frame at 999 and 256 frames a
            // block, it reads 744 to 999, then 488 to 743, and turns each around.
            const int64_t back = trimOutEnd - at;
            wanted = static_cast<uint32_t>(std::clamp<int64_t>(back + 1, 0, chunk / align)) * align;
        }
        // The planes still hold the block before. Zeroing makes the rest of a short read silent,
        // since the full wanted size is fed.
        stageInput.Zero();
        uint32_t got = 0;
        if (wanted > 0) {
            const int64_t from = backwards ? trimOutEnd - at - wanted / align + 1 : at;
            hr = ReadSource(input, from, wanted, &got, selector, tailor && dspId == DSP_ID_REMIX);
            if (FAILED(hr))
                break;
        }
        const bool pastEnd = wanted == 0;
        if (tailor && pastEnd && !endFlagged)
            DebugLogA(
                "[CWaveFormObj][FillTailorBuffer] Already process at end of sample m_llRemixedTotalSamples = %lld",
                GetRemixedTotalSamples());
        // The tailor is told once per call that no more input follows, so that it can release what
        // it still holds.
        if (tailor && (got < wanted || pastEnd) && !endFlagged) {
            const uint8_t end = 1;
            dsp->SetParamValue(dsp_param::kTailorEndOfInput, &end);
            endFlagged = true;
        }
        // Past the end the DSP gets silence, so that what it holds back comes out.
        const uint32_t fed = pastEnd ? chunk : std::max(got, wanted);
        // Goes in as the room in the output planes and comes back as the bytes delivered, over all
        // channels.
        uint32_t out = static_cast<uint32_t>(stageOutput.TotalBytes());
        if (backwards) {
            const uint32_t frames = fed / align;
            for (uint32_t c = 0; c < channels; ++c)
                std::reverse_copy(input[c], input[c] + frames, output[c]);
            out = frames * align;
        } else if (ramps) {
            // The block's source frame is passed along, because the ramps are placed by position
            // in the source.
            RecalcBakingBuffer(at, AsConst(input), static_cast<int32_t>(fed), output, &out);
        } else {
            hr = dsp->Process(AsConst(input), fed, output, out);
            if (FAILED(hr))
                break;
        }
        // Advances by what was fed, including silence past the end, and not by what came out.
        expected = at + fed / align;

        const uint32_t outPerChannel = out / channels;
        const uint32_t used = std::min(outPerChannel, remaining);
        for (uint32_t c = 0; c < channels; ++c)
            std::memcpy(Bytes(work[c]) + offset, output[c], used);
        offset += used;
        remaining -= used;
        // Of 1500 bytes per channel with 1000 still wanted, 1000 are copied and 500 go to the
        // carry. The request is then met, so the loop ends after this pass.
        if (outPerChannel > used) {
            const uint32_t surplus = outPerChannel - used;
            const uint32_t kept = carry.fill + surplus;
            // The carry grows when the surplus does not fit, and the bytes it already holds are
            // moved over first.
            if (kept > carry.capacity || carry.buffers.Channels() != channels) {
                PlanarBuffer grown(channels, kept / sizeof(float) + 1);
                for (uint32_t c = 0; c < channels && c < carry.buffers.Channels(); ++c)
                    std::memcpy(grown[c], carry.buffers[c], carry.fill);
                carry.buffers = std::move(grown);
                carry.capacity = static_cast<uint32_t>(carry.buffers.Frames() * sizeof(float));
            }
            for (uint32_t c = 0; c < channels; ++c)
                std::memcpy(Bytes(carry.buffers[c]) + carry.fill, Bytes(output[c]) + used, surplus);
            carry.fill = kept;
        }
        idlePasses = out > 0 ? 0 : idlePasses + 1;
    }
    // The end flag must not outlive this call, or the next run would start with a tailor that
    // expects no input.
    if (endFlagged) {
        const uint8_t running = 0;
        dsp->Reset();
        dsp->SetParamValue(dsp_param::kTailorEndOfInput, &running);
    }
    // Less than requested when the DSP ran dry or failed.
    if (produced)
        *produced = (perChannel - remaining) * channels;
    return hr;
}

// ---- Gain ramps ----

namespace {

// A gain ramp over the frames from start up to but not including end, with its levels in percent.
struct Ramp {
    int64_t start;
    int64_t end;
    float from;
    float to;
    int32_t curve;

    explicit Ramp(const FileRegion& region)
        : start(region.llStart),
          end(region.llEnd),
          from(static_cast<float>(region.StartPercent())),
          to(static_cast<float>(region.EndPercent())),
          curve(region.Curve()) {}

    // Demands a length of at least one frame, which also keeps the length from being a zero
    // divisor in FadeInGain. A block that merely touches a border passes, and ApplyRamp then finds
    // no frame to scale.
    bool Meets(int64_t first, int64_t frames) const {
        return end - start >= 1 && first + frames >= start && first <= end;
    }
};

// Progress from 0 towards 1 at offset d. Curve 0 is a line, curve 1 a quarter circle that rises
// fast at first, and other values one that rises slowly. With a length of 99 and d = 50, these
// give about 0.505, 0.866 and 0.134.
float FadeInGain(const Ramp& ramp, int64_t d) {
    const auto length = static_cast<float>(ramp.end - ramp.start);
    const float t = static_cast<float>(d) / (length + 1.0f);
    if (ramp.curve == 0)
        return static_cast<float>(d) / length;
    if (ramp.curve == 1)
        return static_cast<float>(std::sqrt(1.0 - static_cast<double>((t - 1.0f) * (t - 1.0f))));
    return 1.0f - static_cast<float>(std::sqrt(1.0 - static_cast<double>(t * t)));
}

// The remaining level, which falls from 1 towards 0 as d grows. The caller passes 1 minus this as
// the gain, so the ramp still moves from its start level to its end level: from 100 to 0 percent
// with length 99, curve 1 and d = 50, the scale is about 0.866.
float FadeOutLevel(const Ramp& ramp, int64_t d) {
    const auto length = static_cast<float>(ramp.end - ramp.start);
    const float t = static_cast<float>(d) / (length + 1.0f);
    if (ramp.curve == 0)
        return 1.0f - static_cast<float>(d) / (length + 1.0f);
    if (ramp.curve == 1)
        return static_cast<float>(std::sqrt(1.0 - static_cast<double>(t * t)));
    return 1.0f - static_cast<float>(std::sqrt(1.0 - static_cast<double>((t - 1.0f) * (t - 1.0f))));
}

template <class Gain>
void ApplyRamp(const Ramp& ramp, int64_t first, std::span<float* const> planes, int64_t frames, Gain gain) {
    // The ramp is cut to the block, and frames outside it keep their gain. Block index 0 is source
    // frame first, hence the shift in the plane index.
    const int64_t from = std::max(ramp.start, first);
    const int64_t to = std::min(ramp.end, first + frames);
    for (int64_t p = from; p < to; ++p) {
        const float value = ramp.from + (ramp.to - ramp.from) * gain(ramp, p - ramp.start);
        const auto scale = static_cast<float>(static_cast<double>(value) / 100.0);
        for (float* plane : planes)
            plane[p - first] *= scale;
    }
}

}  // namespace

// Copies the input where it is not already in place, then scales the output. Both ramps multiply,
// so their gains combine on frames that they share.
void ApplyGainRamps(const FileRegion& fadeIn, const FileRegion& fadeOut, int64_t start,
                    std::span<const float* const> in, std::span<float* const> out, int64_t frames) {
    for (size_t c = 0; c < out.size() && c < in.size(); ++c) {
        if (out[c] != in[c])
            std::memmove(out[c], in[c], static_cast<size_t>(frames) * sizeof(float));
    }
    const Ramp first(fadeIn);
    if (first.Meets(start, frames))
        ApplyRamp(first, start, out, frames, FadeInGain);
    const Ramp second(fadeOut);
    if (second.Meets(start, frames))
        ApplyRamp(second, start, out, frames, [](const Ramp& ramp, int64_t d) { return 1.0f - FadeOutLevel(ramp, d); });
}

HRESULT CWaveFormObj::RecalcBakingBuffer(int64_t start, std::span<const float* const> in, int32_t bytes,
                                         std::span<float* const> out, uint32_t* outBytes) {
    if (in.empty() || out.empty() || bytes < 0)
        return E_UNEXPECTED;
    // The size covers all channels: 8192 bytes in two planes are 1024 frames.
    const int64_t frames = bytes / static_cast<int64_t>(sizeof(float) * in.size());
    const FileRegion none;
    const FileRegion* regions = m_pWaveForm ? m_pWaveForm->GetFileRegions() : nullptr;
    // Without a wave form or regions, default regions are used. The output is limited to as many
    // planes as the input has.
    ApplyGainRamps(regions ? regions[FILE_REGION_FADE_IN] : none, regions ? regions[FILE_REGION_FADE_OUT] : none, start,
                   in, out.first(std::min(out.size(), in.size())), frames);
    // A gain change keeps the length, so the output size equals the input size.
    if (outBytes)
        *outBytes = static_cast<uint32_t>(bytes);
    return S_OK;
}

}  // namespace brevasco
