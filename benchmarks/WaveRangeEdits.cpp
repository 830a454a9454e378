// Cut, paste and undo in the wave editor split and share segments, so an hour of audio costs what a minute does.
#include <brevasco/Commands.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "benchmarks/Bench.h"
#include "core/storage/WavData.h"
#include "editing/wave/WaveEditorState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

// At this rate a minute is too long to be held in memory, so both lengths are read from mapped files alike.
constexpr uint32_t kRate = 96'000;
constexpr int64_t kMinute = 60 * kRate;
constexpr int64_t kHour = 60 * kMinute;
constexpr int kRounds = 20;

/// A stereo waveform over cache files of `frames` frames each. The files are sparse: their length is what counts.
WaveFormRef Material(int64_t frames) {
    WaveFormRef wave = WaveFormRef::Make();
    WaveFormFormat format;
    format.channels = 2;
    format.sampleRate = kRate;
    format.bitsPerSample = 32;
    format.channelMask = 0x3;
    Require(wave->Init(format), "the waveform is made");
    for (uint32_t c = 0; c < 2; ++c) {
        const std::string name = "~RQ" + std::to_string(frames) + "_" + std::to_string(c) + ".txt";
        std::error_code error;
        std::ofstream(Folder() + name, std::ios::binary).close();
        std::filesystem::resize_file(Folder() + name, static_cast<uintmax_t>(frames) * sizeof(float), error);
        Require(!error, "the cache file has its length");
        const std::wstring path = FolderW() + std::wstring(name.begin(), name.end());
        std::shared_ptr<CWavData> data;
        Require(SUCCEEDED(CWavData::Open(path, frames, 1, data)) && data, "the cache file opens");
        wave->GetChannelList(c) = CVirtualWavList(c, 1u << c, CVirtualWavData(frames, 0, std::move(data), 1u << c));
    }
    wave->SetLength(frames);
    wave->ResetView();
    wave->ResetKeyFrames();
    wave->SetFilePath(L"material.wav");
    return wave;
}

/// Rounds of a cut of one second, a paste of it elsewhere and the undo of both, at the same fractions of the audio.
double SecondsForEdits(CBrevasco& engine, int64_t frames) {
    // The joins' smoothing files of each length go to a folder of their own, so that neither run finds the names
    // that the other has taken.
    const std::string folder = Folder() + std::to_string(frames) + "/";
    std::filesystem::create_directory(folder);
    engine.SetTempFolder(std::wstring(folder.begin(), folder.end()).c_str());
    engine.m_waves->m_OpenWaveForms.insert(engine.m_waves->m_OpenWaveForms.begin(), Material(frames));
    CWaveForm* wave = engine.m_waves->m_OpenWaveForms.front().get();
    engine.m_waves->m_pCurWaveForm = wave;
    const double seconds = Seconds([&] {
        for (int i = 0; i < kRounds; ++i) {
            SampleRange cut{frames / 3 + i * kRate, frames / 3 + (i + 1) * kRate - 1};
            SampleRange paste{frames * 2 / 3, frames * 2 / 3};
            Require(engine.ProcessCommand(BV_CMD_WAVE_CUT, &cut), "the cut is made");
            Require(engine.ProcessCommand(BV_CMD_WAVE_PASTE, &paste), "the paste is made");
            Require(
                engine.ProcessCommand(BV_CMD_WAVE_UNDO, nullptr) && engine.ProcessCommand(BV_CMD_WAVE_UNDO, nullptr),
                "both are undone");
            Require(wave->GetTotalSample() == frames, "the length comes back");
        }
    });
    engine.m_waves->m_pCurWaveForm = nullptr;
    engine.m_waves->m_OpenWaveForms.clear();
    return seconds;
}

}  // namespace

BENCHMARK(WaveRangeEdits) {
    IBrevasco* host = AllocateBrevascoClient();
    Require(host != nullptr, "the engine is made");
    host->InitEffectManager();
    auto& engine = dynamic_cast<CBrevasco&>(*host);
    const double minute = SecondsForEdits(engine, kMinute);
    const double hour = SecondsForEdits(engine, kHour);
    ReleaseBrevascoClient(host);
    Report("cut, paste and undo of an hour / of a minute", hour, minute, Target::AtMost(2.0));
}
