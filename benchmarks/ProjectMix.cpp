// What reading the mix of a file before version 8.0 costs, whose clips ask their source for media values.
#include <string>

#include "benchmarks/Bench.h"
#include "benchmarks/EngineHost.h"
#include "editing/mix/TrackState.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveForm.h"
#include "project/EffectListContent.h"
#include "project/MixContent.h"

using namespace brevasco;
using namespace brevasco::bench;

namespace {

constexpr int kTracks = 10;

void SetEffectLists(WaveContentContext& context) {
    context.writeEffectList = [](CXmlDocument& document, XmlNode parent, CWaveForm& wave) {
        return WriteEffectList(&document, parent, &wave.GetEffectChain());
    };
    context.parseEffectList = [](CXmlDocument& document, XmlNode list, CWaveForm& wave) {
        const EffectListReadContext read;
        return ParseEffectTrackList(&document, list, &read, &wave.GetEffectChain());
    };
}

/// Seconds to write the mix of `clips` clips into a file and to read it into another engine as a file of `version`.
struct Timings {
    double save = 0;
    double open = 0;
};

Timings SaveAndOpen(int clips, float version) {
    EngineHost saving;
    saving.Import("short.wav");
    for (int track = 0; track < kTracks; ++track)
        saving.AddTrack(static_cast<uint32_t>(track));
    for (int i = 0; i < clips; ++i) {
        const int track = i % kTracks;
        Require(saving.AddClip(track, static_cast<int64_t>(i / kTracks) * 1'000'000) != nullptr, "placing a clip");
    }
    auto& kernel = dynamic_cast<CBrevasco&>(saving.Engine());
    ProjectFileInfo info;
    info.Version = version;
    const std::wstring path = FolderW() + L"mix.xml";
    Timings timings;
    timings.save = Seconds([&] {
        WaveContentContext context(kernel, info);
        SetEffectLists(context);
        CXmlDocument document;
        XmlNode root = document.CreateElement("Project");
        Require(SUCCEEDED(document.AppendToDocument(root)) && SUCCEEDED(WriteMixContent(context, document, root)) &&
                    SUCCEEDED(document.Save(path)),
                "writing the mix");
    });

    EngineHost opening;
    auto& reader = dynamic_cast<CBrevasco&>(opening.Engine());
    timings.open = Seconds([&] {
        WaveContentContext context(reader, info);
        SetEffectLists(context);
        CXmlDocument document;
        Require(document.Load(path) == S_OK, "loading the file");
        const XmlNode mix = CXmlDocument::SelectSingleNode(document.SelectRootNode("Project"), "MixContent");
        Require(SUCCEEDED(ParseMixContent(context, document, mix)), "reading the mix");
    });
    size_t read = 0;
    for (const auto& [id, track] : reader.m_tracks->m_TrackMap)
        read += track->GetWaveFormObjCount();
    Require(read == static_cast<size_t>(clips), "every clip is read");
    return timings;
}

}  // namespace

BENCHMARK(ProjectMix) {
    Run("sox -r 44100 -c 2 -n -b 16 short.wav synth 0.05 sine 440");
    // Each source is asked once per open, not once per clip, so an older file opens about as fast.
    const Timings current = SaveAndOpen(5'000, 9.0f);
    const Timings older = SaveAndOpen(5'000, 7.0f);
    Report("read 5,000 clips of one source, version 7.0 / 9.0", older.open, current.open, Target::AtMost(1.5));
}
