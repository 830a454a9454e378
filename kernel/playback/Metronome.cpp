// The metronome: a click from a data file beside the program, repeated at every beat of the tempo.
#include "kernel/playback/MetronomeState.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "components/dsp/DspParams.h"
#include "components/dsp/IZVAudFxMgr.h"
#include "core/AudioFormat.h"
#include "core/FileUtil.h"
#include "core/Log.h"
#include "core/storage/WavData.h"
#include "kernel/Brevasco.h"
#include "kernel/DspState.h"
#include "kernel/ExceptionBarrier.h"
#include "kernel/playback/PlaybackState.h"
#include "model/waveform/WaveForm.h"
#include "platform/Paths.h"

namespace brevasco {
namespace {

constexpr uint32_t kClickRate = 44'100;
constexpr uint32_t kClickChannelType = 0x4;  // front centre, as for any mono file
constexpr uint32_t kClickAudioSubType = 1;
// Recorded in the format only: the click file itself is read as 32-bit floats.
constexpr int32_t kClickBits = 16;

/// Fills `wave` with the click file. A null waveform needs nothing.
bool BuildWaveFormFromCacheFile(CWaveForm* wave, const std::wstring& path) {
    if (!wave)
        return true;
    // The length comes from the file's size alone, at four bytes a sample, and a remainder of up
    // to three bytes is dropped: 17,640 bytes give 4,410 samples, a tenth of a second at the
    // click's rate.
    const uint64_t size = GetFileSize64(path);
    const auto samples = static_cast<int64_t>(size / sizeof(float));
    if (size == 0) {
        DebugLogA("[Metronome] BuildWaveFormFromCacheFile() The cached file size = 0");
        return false;
    }
    // A file of one to three bytes passes the size check above but holds no whole sample.
    if (samples == 0)
        return false;

    std::shared_ptr<CWavData> data;
    // Both kinds of failure end here as a plain false, so the caller keeps its empty waveform;
    // anything else that is thrown goes on to the handler of BuildMetronomeClick.
    try {
        data = std::make_shared<CWavData>(path, samples, 1);
    } catch (HRESULT hr) {
        DebugLogA("[Metronome] [ERROR] BuildWaveFormFromCacheFile() New CWavData failed!!! hr=0x%x",
                  static_cast<uint32_t>(hr));
        return false;
    } catch (const std::bad_alloc&) {
        DebugLogA("[Metronome] [ERROR] BuildWaveFormFromCacheFile() New CWavData failed!!!");
        return false;
    }
    WaveFormMediaInfo* media = wave->GetMediaInfo();
    data->SetReferSrc(wave->GetFilePath());
    data->SetReferSrcChannelIndex(0);
    data->SetReferSrcRange(media->llVideoTrimIn, media->llVideoTrimOut);

    CVirtualWavList& list = wave->GetChannelList(0);
    // The click has to be the channel's only segment, so a list that already holds one is refused
    // before anything is added.
    if (list.GetSegmentCount() != 0)
        return false;
    if (!list.InsertSegment(0, CVirtualWavData(samples, 0, data, kClickChannelType))) {
        DebugLogA("[Metronome] [ERROR] BuildWaveFormFromCacheFile() New CVirtualWavData failed!!!");
        return false;
    }
    list.SetTotal(samples);
    list.SetChannelType(kClickChannelType);

    if (wave->GetTotalSample() == 0) {
        // Multiplying before dividing keeps the fraction of a second: 4,410 samples become
        // 1,000,000 units of 100 ns, where dividing first would give 0.
        const int64_t duration = samples * kTimePerSecond / kClickRate;
        WaveFormFormat format;
        format.audioSubType = kClickAudioSubType;
        format.duration = duration;
        format.bitsPerSample = kClickBits;
        format.channels = 1;
        format.sampleRate = kClickRate;
        format.originalBitsPerSample = kClickBits;
        format.originalChannels = 1;
        format.originalSampleRate = kClickRate;
        format.originalChannelMask = kClickChannelType;
        format.channelMask = kClickChannelType;
        if (!wave->Init(format))
            return false;
        wave->SetLength(samples);
        wave->SetDuration(duration);
        media->llVideoTrimIn = 0;
        media->llVideoTrimOut = duration;
    }
    return true;
}

/// The click at `rate`: a copy at its own rate, else converted once and drained to its full length. Empty on
/// failure.
std::vector<float> RenderClick(CWaveForm& click, uint32_t rate, IZVAudFxMgr* manager) {
    // MixMetronomeClicks calls this only for a click with at least one sample, so the length is
    // positive here.
    const int64_t length = click.GetTotalSample();
    std::vector<float> samples(static_cast<size_t>(length));
    uint64_t bytes = 0;
    click.GetChannelList(0).ReadSamples(0, length, samples.data(), &bytes);
    // A short read counts as failure, so a click cut off in the middle never reaches the cache.
    if (bytes < static_cast<uint64_t>(length) * sizeof(float))
        return {};
    if (rate == click.GetSampleRate())
        return samples;

    std::unique_ptr<IDSPInstance> converter;
    if (!manager || FAILED(manager->CoCreateDSPInstance(DSP_ID_CONVERTER, converter)) || !converter)
        return {};
    // Input and output are both mono with the same channel mask, which leaves the rate as the only
    // thing to convert.
    const WAVEFORMATEXTENSIBLE input =
        MakeFloatFormat(1, click.GetSampleRate(), kClickChannelType, kExtensibleFromChannels);
    const WAVEFORMATEXTENSIBLE output = MakeFloatFormat(1, rate, kClickChannelType, kExtensibleFromChannels);
    DSPBlockInfo block;
    if (FAILED(converter->SetInputType(input.Format)) ||
        FAILED(converter->SetParamValue(dsp_param::kConverterFormat, &output)) ||
        FAILED(converter->QueryCapability(block)))
        return {};

    // The converter keeps no delay of its own, but holds back its last frames until it is fed further.
    const auto expected =
        static_cast<int64_t>(std::llround(static_cast<double>(length) * rate / click.GetSampleRate()));
    // Filled pass by pass up to the expected length: 4,410 frames taken from 44,100 to 48,000 are
    // expected to give 4,800.
    std::vector<float> converted;
    converted.reserve(static_cast<size_t>(expected));
    // Room for two of the converter's reported output blocks, or for the whole converted click and
    // one frame more, whichever is larger.
    const int64_t capacity = std::max<int64_t>(2 * int64_t{block.uOutputFrames}, expected + 1);
    std::vector<float> out(static_cast<size_t>(capacity));
    std::vector<float> silence(static_cast<size_t>(std::max<int64_t>(length, 1)), 0.0f);
    const float* input0 = samples.data();
    int64_t fed = length;
    // The first pass feeds the click and the later ones silence of the same length, until enough
    // frames have come out. The limit of 64 passes ends the loop if the converter stops
    // delivering.
    for (int pass = 0; pass < 64 && static_cast<int64_t>(converted.size()) < expected; ++pass) {
        const float* in[] = {input0};
        float* planes[] = {out.data()};
        // Set anew on each pass, since it goes in as the room in bytes and comes back as the bytes
        // written.
        auto made = static_cast<uint32_t>(capacity * sizeof(float));
        if (FAILED(converter->Process(in, static_cast<uint32_t>(fed * sizeof(float)), planes, made)))
            return {};
        converted.insert(converted.end(), out.begin(), out.begin() + made / sizeof(float));
        input0 = silence.data();
        fed = static_cast<int64_t>(silence.size());
    }
    if (static_cast<int64_t>(converted.size()) < expected)
        return {};
    // The last pass may bring out frames that stem from the silence; they are cut off here.
    converted.resize(static_cast<size_t>(expected));
    return converted;
}

}  // namespace

void CBrevasco::EnableMetronome(bool on) {
    m_metronome->m_bMetronomeOn = on;
}

// Any value is stored. The beat interval is worked out on each call of MixMetronomeClicks, so a
// new tempo counts from the next block, and zero makes that call return false.
void CBrevasco::SetMetronomeTempo(uint32_t beatsPerMinute) {
    m_metronome->m_nMetronomeTempo = beatsPerMinute;
}

bool CBrevasco::BuildMetronomeClick() try {
    const AutoLock guard(m_play->m_csPlayback);
    MetronomeState& metronome = *m_metronome;
    // Later calls repeat the outcome of the first: true if it left samples in the waveform, false
    // if it did not.
    if (metronome.m_pMetronomeWaveForm)
        return metronome.m_pMetronomeWaveForm->GetTotalSample() > 0;
    // Kept even when it stays empty, so that a missing file is looked for only once.
    metronome.m_pMetronomeWaveForm = WaveFormRef::Make();
    // A path that is already set is kept; the data directory serves only as the default.
    if (metronome.m_szClickFile.empty())
        metronome.m_szClickFile = GetDataDirectory() + kMetronomeClickFile;
    return BuildWaveFormFromCacheFile(metronome.m_pMetronomeWaveForm.get(), metronome.m_szClickFile);
} catch (...) {
    return AfterException(false);
}

// Overwrites the first `frames` samples of each plane with click or silence, the same in all of
// them, for the stream position `start` at `rate`. After false the planes may be unwritten or
// partly written and must not be used.
bool CBrevasco::MixMetronomeClicks(int64_t start, int64_t frames, uint32_t rate, std::span<float* const> planes) try {
    MetronomeState& metronome = *m_metronome;
    const uint32_t tempo = metronome.m_nMetronomeTempo;
    CWaveForm* click = metronome.m_pMetronomeWaveForm.get();
    if (frames < 1 || tempo == 0 || planes.empty() || rate == 0 || start < 0)
        return false;
    // A click file that was missing or empty leaves a waveform without samples.
    if (!click || click->GetTotalSample() < 1 || click->GetSampleRate() == 0)
        return false;
    for (float* plane : planes) {
        if (!plane)
            return false;
    }

    const float beatsPerSecond = static_cast<float>(tempo) / 60.0f;
    // Rounded up to whole frames, so that beats fall on exact multiples of it: 120 beats a minute
    // at 48,000 give 24,000 frames.
    const auto interval = static_cast<int64_t>(std::ceil(static_cast<float>(rate) / beatsPerSecond));
    if (interval < 1)
        return false;

    // The cache belongs to one rate; another rate makes it again and ends any click that was sounding.
    std::vector<float>& cache = metronome.m_pMetronomeClickCache;
    if (cache.empty() || metronome.m_nClickCacheRate != rate) {
        std::vector<float> rendered = RenderClick(*click, rate, m_dsp->m_pAudFxMgr.get());
        if (rendered.empty())
            return false;
        cache = std::move(rendered);
        metronome.m_nClickCacheRate = rate;
        // The position is an index into the old cache and means nothing in one of another length.
        metronome.m_llMetronomeClickPos = -1;
    }
    const auto clickLength = static_cast<int64_t>(cache.size());

    const auto write = [&](int64_t offset, const float* source, int64_t count) {
        for (float* plane : planes) {
            if (source)
                std::copy_n(source, count, plane + offset);
            else
                std::fill_n(plane + offset, count, 0.0f);
        }
    };
    int64_t written = 0;
    while (written < frames) {
        const int64_t position = start + written;
        const int64_t left = frames - written;
        int64_t count = 0;
        if (position % interval == 0) {
            count = std::min(clickLength, left);
            write(written, cache.data(), count);
            // Holds the index of the last click frame written, or -1 when none is left. A click of
            // 4,800 frames that starts in a block of 1,024 leaves 1,023 here, and the next block
            // goes on from frame 1,024.
            metronome.m_llMetronomeClickPos = count < clickLength ? count - 1 : -1;
        } else if (const int64_t sounding = metronome.m_llMetronomeClickPos; sounding >= 0) {
            count = std::min(clickLength - sounding - 1, left);
            write(written, cache.data() + sounding + 1, count);
            const int64_t reached = sounding + count;
            metronome.m_llMetronomeClickPos = reached >= clickLength - 1 ? -1 : reached;
        } else {
            // Silence runs to the next beat or the block's end: at position 30,000 with an
            // interval of 24,000 the next beat is 48,000, so at most 18,000 frames are cleared.
            const int64_t nextBeat = (position / interval + 1) * interval;
            count = std::min(nextBeat - position, left);
            write(written, nullptr, count);
        }
        // Without progress the loop would never end.
        if (count < 1)
            return false;
        written += count;
    }
    return true;
} catch (...) {
    return AfterException(false);
}

void CBrevasco::OverlayMetronome(std::span<float* const> planes, int32_t bytesProduced) try {
    MetronomeState& metronome = *m_metronome;
    const size_t channels = planes.size();
    const uint32_t rate = m_play->m_PlaybackFormat.nSampleRate;
    if (channels == 0 || bytesProduced <= 0)
        return;
    // The byte count covers all channels together: 8,192 bytes in two channels are 1,024 frames.
    const auto frames = static_cast<int64_t>(static_cast<size_t>(bytesProduced) / (channels * sizeof(float)));
    if (frames < 1)
        return;
    std::vector<float>& clicks = metronome.m_OverlayBuffer;
    // The buffer only grows, so later blocks of the same size or less allocate nothing; just its
    // first `frames` samples are valid.
    if (clicks.size() < static_cast<size_t>(frames))
        clicks.resize(static_cast<size_t>(frames));
    float* plane[] = {clicks.data()};
    const int64_t position = metronome.m_llMetronomePos;
    const bool rendered = MixMetronomeClicks(position, frames, rate, plane);
    // Moves on even when no click was rendered, so that the beats keep their place in the stream
    // once clicks can be made again.
    metronome.m_llMetronomePos = position + frames;
    if (!rendered)
        return;
    for (float* out : planes) {
        // The sum is held within full scale: 0.8 plus a click of 0.5 gives 1.0. Frames between
        // clicks pass through the same clamp.
        for (int64_t i = 0; i < frames; ++i)
            out[i] = std::clamp(out[i] + clicks[static_cast<size_t>(i)], -1.0f, 1.0f);
    }
} catch (...) {
    LogException();
}

}  // namespace brevasco
