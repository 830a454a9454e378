// A host that edits and saves without end, until it is killed: save_loop FOLDER SEED.
//
// In FOLDER it opens project/mix.prj, or, when there is none, imports sources/*.wav and makes three tracks. Then it
// loops: one random edit of the mix or of an open waveform, then a save of the project, and now and then an export of
// it into export/. Project bookmark 0 is named "save N" for the N-th save, counted on from the project that was opened,
// so that a file tells which save it is.
//
// On standard output, one line per step, each written whole with one call so that none is lost or cut when the
// process dies:
//   ready N                  set up; the project opened holds save N (0 for a new one)
//   edit NAME                an edit begins
//   edited NAME 0|1          it ended, refused or done
//   saving N DIGEST          save N begins, of the state whose digest is given (hexadecimal, see Digest)
//   saved N                  BV_CMD_SAVE_PROJECT of save N answered true
//   exporting N DIGEST       an export of the same state begins, which packs the cache files or, now and then,
//                            lists those that can be decoded again from the media
//   exported N               BV_CMD_EXPORT_PROJECT answered true
// A failure is told on standard error, and the program ends with status 1.
#include <brevasco/IBrevasco.h>
#include <brevasco/WaveForm.h>
#include <brevasco/WaveFormObj.h>
#include <brevasco/WaveTrack.h>
#include <brevasco/commands/ClipCommands.h>
#include <brevasco/commands/EffectCommands.h>
#include <brevasco/commands/ProjectCommands.h>
#include <brevasco/commands/TrackCommands.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/programs/SaveLoop.h"
#include "tests/support/Host.h"
#include "tests/support/SavedMix.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;

void Report(const std::string& line) {
    const std::string text = line + '\n';
    if (write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::_Exit(1);
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "save_loop: %s\n", what.c_str());
    std::_Exit(1);
}

class SaveLoop {
public:
    SaveLoop(const SaveLoopFolders& folders, uint32_t seed)
        : random(seed), m_folders(folders), m_host(false, folders.cache) {}

    void SetUp() {
        IBrevasco& engine = m_host.Engine();
        engine.LoadCacheDatabase(m_folders.database.c_str());
        MixOutputFormat format{2, kSaveLoopRate, 32, kNoSurround, false};
        if (!m_host.Send(BV_CMD_SET_MIX_OUTPUT_FORMAT, format))
            Fail("the mix format is refused");
        if (fs::exists(Narrow(m_folders.project))) {
            ProjectFileInfo info = ProjectRecord(m_folders.project);
            ProjectLoadStatus status;
            if (!m_host.Send(BV_CMD_OPEN_PROJECT, info) || !engine.QueryInfo(BV_QUERY_MIX_ENGINE_SETUP, 0, &status) ||
                status.bMissingMedia != 0)
                Fail("the project does not open whole");
            m_save = SaveNumberOf(engine);
            if (m_save < 0)
                Fail("the project has no save number");
        } else {
            std::vector<fs::path> sources(fs::directory_iterator(Narrow(m_folders.sources)), {});
            std::sort(sources.begin(), sources.end());
            for (const fs::path& source : sources) {
                if (!m_host.Import(Wide(source.native())))
                    Fail("cannot import " + source.native());
            }
            for (uint32_t id = 0; id < kSaveLoopTracks; ++id) {
                IWaveTrack* track = nullptr;
                AddTrackInfo info{&track, id};
                if (!m_host.Send(BV_CMD_ADD_TRACK, info))
                    Fail("cannot add a track");
            }
            WaveBookmark bookmark;
            std::wcscpy(bookmark.description, L"save 0");
            if (engine.AddBookmark(&bookmark, BV_BOOKMARK_PROJECT) != S_OK)
                Fail("cannot add the bookmark");
        }
        Report("ready " + std::to_string(m_save));
    }

    /// Names the next save in the project, then saves it, and now and then exports it.
    void Save() {
        ++m_save;
        WaveBookmark bookmark = m_host.Engine().GetBookmarkList(BV_BOOKMARK_PROJECT)->at(0);
        std::swprintf(bookmark.description, MAX_PATH, L"save %lld", static_cast<long long>(m_save));
        if (m_host.Engine().ModifyBookmark(0, &bookmark, BV_BOOKMARK_PROJECT) != S_OK)
            Fail("cannot name save " + std::to_string(m_save));
        const std::string digest =
            DigestText(Digest(TakeSavedMix(m_host, kSaveLoopTracks, kSaveLoopRate), OpenWaveSamples(m_host)));
        const std::string save = std::to_string(m_save);
        Report("saving " + save + " " + digest);
        ProjectFileInfo info = ProjectRecord(m_folders.project);
        if (!m_host.Send(BV_CMD_SAVE_PROJECT, info))
            Fail("save " + save + " failed");
        Report("saved " + save);
        if (random() % 5 != 0)
            return;
        Report("exporting " + save + " " + digest);
        ProjectFileInfo exported = ProjectRecord(m_folders.exported, m_folders.exportFolder);
        exported.IncludeTempFiles = random() % 2 != 0;
        if (!m_host.Send(BV_CMD_EXPORT_PROJECT, exported))
            Fail("the export of save " + save + " failed");
        Report("exported " + save);
    }

    /// Draws the edits and everything in them.
    std::mt19937 random;

    int32_t AnyTrack() { return static_cast<int32_t>(random() % kSaveLoopTracks); }
    int64_t AnyTime() { return static_cast<int64_t>(random() % 40) * kTimePerSecond / 10; }

    IWaveFormObj* AnyClip(int32_t& trackId) { return RandomClip(m_host, kSaveLoopTracks, random, trackId); }

    int32_t WaveCount() {
        int32_t count = 0;
        m_host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK_COUNT, 0, &count);
        return count;
    }

    /// Makes a random open waveform current, and gives it; null when none is open.
    IWaveForm* AnyWave() {
        const int32_t count = WaveCount();
        IWaveForm* wave = nullptr;
        if (count > 0)
            m_host.Engine().QueryInfo(BV_QUERY_WAVE_TRACK, static_cast<int32_t>(random() % count), &wave);
        if (wave)
            m_host.Send(BV_CMD_SET_CURRENT_WAVE, static_cast<void*>(wave));
        return wave;
    }

    /// A range of up to a tenth of the waveform, wherever it lies.
    SampleRange AnyRange(const IWaveForm& wave) {
        const int64_t total = wave.GetTotalSample();
        const int64_t length = 1 + static_cast<int64_t>(random() % static_cast<uint32_t>(total / 10 + 1));
        const int64_t first = static_cast<int64_t>(random() % static_cast<uint32_t>(total - length + 1));
        return {first, first + length - 1};
    }

    bool AddClip() {
        AddWaveObjInfo info;
        info.nTrackID = AnyTrack();
        info.llStart = AnyTime();
        info.nWaveIndex = static_cast<int32_t>(random() % static_cast<uint32_t>(std::max(WaveCount(), 1)));
        return m_host.Send(BV_CMD_ADD_WAVE_OBJ, info);
    }

    bool MoveClip() {
        MoveWaveObjInfo info;
        info.pWaveFormObj = AnyClip(info.nSrcTrackID);
        info.nDstTrackID = AnyTrack();
        info.llStart = AnyTime();
        return info.pWaveFormObj && m_host.Send(BV_CMD_MOVE_WAVE_OBJ, info);
    }

    bool CutOrDeleteClip() {
        WaveObjOnTrack info;
        info.pWaveFormObj = AnyClip(info.nTrackID);
        return info.pWaveFormObj && m_host.Send(random() % 2 ? BV_CMD_CUT_WAVE_OBJ : BV_CMD_DELETE_WAVE_OBJ, info);
    }

    bool PasteClip() {
        PasteWaveObjInfo info;
        info.nTrackID = AnyTrack();
        info.llStart = AnyTime();
        return m_host.Send(BV_CMD_PASTE_WAVE_OBJ, info);
    }

    bool Envelope() {
        KeyFrameEditInfo info;
        info.pWaveFormObj = AnyClip(info.nTrackID);
        if (!info.pWaveFormObj || random() % 4 == 0) {
            info.pWaveFormObj = nullptr;
            info.nTrackID = BV_MASTER_TRACK_ID;
        }
        info.nIndex = static_cast<int32_t>(random() % 3);
        info.cnsKeyTime = AnyTime() / 4;
        info.fValue = static_cast<float>(1 + random() % 8) / 4.0f;
        return m_host.Send(BV_CMD_ADD_VOLUME_KEY_FRAME, info);
    }

    bool MixUndo() { return m_host.Send(random() % 3 ? BV_CMD_MIX_UNDO : BV_CMD_MIX_REDO); }

    /// A cut, or a copy and a paste elsewhere, in an open waveform; a waveform is kept from shrinking to nothing and
    /// from growing without end.
    bool CutOrPaste() {
        IWaveForm* wave = AnyWave();
        if (!wave || wave->GetTotalSample() < kSaveLoopRate / 2)
            return false;
        SampleRange range = AnyRange(*wave);
        if (wave->GetTotalSample() > 4 * kSaveLoopRate || random() % 2)
            return m_host.Send(BV_CMD_WAVE_CUT, range);
        if (!m_host.Send(BV_CMD_WAVE_COPY, range))
            return false;
        const int64_t at = static_cast<int64_t>(random() % static_cast<uint32_t>(wave->GetTotalSample()));
        SampleRange point{at, at};
        return m_host.Send(BV_CMD_WAVE_PASTE, point);
    }

    /// An effect over a range of an open waveform, which writes its result into new cache files.
    bool Effect() {
        IWaveForm* wave = AnyWave();
        if (!wave || wave->GetTotalSample() < 2)
            return false;
        const uint32_t effect = random() % 2 ? DSP_ID_REVERSE : DSP_ID_FADE;
        if (m_host.Engine().SelectDSP(effect) != S_OK)
            return false;
        const SampleRange range = AnyRange(*wave);
        ApplyDSPParam param;
        param.llFirst = range.first;
        param.llLast = param.llEnd = range.last;
        return m_host.Send(BV_CMD_APPLY_DSP, param);
    }

    bool WaveUndo() { return AnyWave() && m_host.Send(random() % 3 ? BV_CMD_WAVE_UNDO : BV_CMD_WAVE_REDO); }

private:
    SaveLoopFolders m_folders;
    Host m_host;
    int64_t m_save = 0;
};

struct Edit {
    const char* name;
    int weight;  ///< How often it is drawn, against the other rows.
    bool (SaveLoop::*run)();
};

const Edit kEdits[] = {
    {"add-clip", 3, &SaveLoop::AddClip},          {"move-clip", 3, &SaveLoop::MoveClip},
    {"cut-clip", 4, &SaveLoop::CutOrDeleteClip},  {"paste-clip", 1, &SaveLoop::PasteClip},
    {"envelope", 2, &SaveLoop::Envelope},         {"mix-undo", 1, &SaveLoop::MixUndo},
    {"wave-cut-paste", 3, &SaveLoop::CutOrPaste}, {"wave-effect", 3, &SaveLoop::Effect},
    {"wave-undo", 1, &SaveLoop::WaveUndo},
};

/// Edits and saves until the process is killed.
[[noreturn]] void Run(SaveLoop& loop) {
    std::vector<int> weights;
    for (const Edit& edit : kEdits)
        weights.push_back(edit.weight);
    std::discrete_distribution<size_t> pick(weights.begin(), weights.end());
    for (;;) {
        const Edit& edit = kEdits[pick(loop.random)];
        Report(std::string("edit ") + edit.name);
        const bool done = (loop.*edit.run)();
        Report(std::string("edited ") + edit.name + (done ? " 1" : " 0"));
        loop.Save();
    }
}

}  // namespace
}  // namespace brevasco::test

int main(int argc, char** argv) {
    using namespace brevasco::test;
    uint32_t seed = 0;
    if (argc != 3 || std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), seed).ec != std::errc())
        Fail("usage: save_loop FOLDER SEED");
    SaveLoop loop(SaveLoopFolders::In(Wide(argv[1])), seed);
    loop.SetUp();
    Run(loop);
}
