// arrange: a whole editing job on three media files, saved as a project and exported again from a new engine.
//
//     arrange [--plugin PATH] [--window ID] [--play] [--device NAME] FOLDER WAV MP3 FLAC
//
// The mix, in seconds, at 44,100 Hz in stereo:
//     0 - 3     WAV on track 0, its volume envelope at 0.5 from 1 to 2
//     3 - 4     silence
//     4 - 6.5   MP3 on track 1: placed at 3, trimmed to 2.5 s and moved to 4; an echo in its effect chain, and a
//               fade-out over its last half second
//     6.5 - 7   silence
//     7 - 10    FLAC on track 2, whose audio from 1 to 2 s is normalised to -3 dB in the wave editor
// and the master track runs the plug-in (3BandEQ of the system's plug-ins unless given), its Master gain at -6 dB.
//
// FOLDER receives mix.wav (24 bits), mix.flac (16 bits), mix.mp3, the project arrange.prj with the cache files that
// it uses (cache/ and cache.db), and opened.wav, opened.flac and opened.mp3: the same exports from a new engine that
// opened the project. On the engine's public headers alone. Ctrl-C stops whatever runs.
#include <brevasco/IBrevasco.h>
#include <brevasco/MasterTrack.h>
#include <brevasco/WaveFormObj.h>

#include "../common/EndOfJob.h"
#include "../common/SignalWatcher.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cwchar>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace brevasco;

namespace {

const char* const kUsage =
    "usage: arrange [--plugin PATH] [--window ID] [--play] [--device NAME] FOLDER WAV MP3 FLAC\n"
    "       arrange --help\n"
    "\n"
    "Arranges the three files on three tracks, edits them, exports the mix into FOLDER as mix.wav, mix.flac and\n"
    "mix.mp3, saves the project arrange.prj there, opens it in a new engine and exports it again as opened.*.\n"
    "\n"
    "  --plugin PATH   the VST plug-in of the master track (/usr/lib/vst/3BandEQ-vst.so); it needs a parameter\n"
    "                  named Master that reads -6.0 at 0.375\n"
    "  --window ID     an X11 window to open the plug-in's editor in, while the job runs\n"
    "  --play          play the mix at the end\n"
    "  --device NAME   the playback device (the default one when not given)\n";

constexpr uint32_t kRate = 44'100;
constexpr int64_t kSecond = kTimePerSecond;
constexpr int64_t kMixEnd = 10 * kSecond;

/// Why arrange stops: the line it prints.
struct Failure {
    std::string what;
    int status = 1;
};

// guide:begin escape
/// The engine takes names as wide text, in which a byte that is no valid UTF-8 stands as U+DC80 to U+DCFF; it
/// turns back into that byte when the engine opens or makes the file. So every name that the system gives
/// survives the trip, whatever its bytes.
std::wstring Widen(std::string_view bytes) {
    std::wstring wide;
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        const size_t length = lead < 0x80   ? 1
                              : lead < 0xC0 ? 0
                              : lead < 0xE0 ? 2
                              : lead < 0xF0 ? 3
                              : lead < 0xF8 ? 4
                                            : 0;
        char32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        bool valid = length != 0 && i + length <= bytes.size();
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            point = point << 6 | (bytes[i + k] & 0x3F);
        }
        const size_t shortest = point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
        valid = valid && shortest == length && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        wide.push_back(static_cast<wchar_t>(valid ? point : 0xDC00 + lead));
        i += valid ? length : 1;
    }
    return wide;
}

/// The bytes of a name that the engine gives back, for the system's calls and for printing.
std::string Narrow(std::wstring_view wide) {
    std::string bytes;
    for (const wchar_t c : wide) {
        auto point = static_cast<char32_t>(c);
        if (point < 0x80 || (point >= 0xDC80 && point <= 0xDCFF)) {
            bytes.push_back(static_cast<char>(point & 0xFF));
        } else {
            if (point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
                point = 0xFFFD;  // no character: the replacement character
            const size_t length = point < 0x800 ? 2 : point < 0x10000 ? 3 : 4;
            bytes.push_back(static_cast<char>(0xFF00u >> length | point >> 6 * (length - 1)));
            for (size_t k = length - 1; k-- > 0;)
                bytes.push_back(static_cast<char>(0x80 | (point >> 6 * k & 0x3F)));
        }
    }
    return bytes;
}
// guide:end escape

/// Copies a name into a path field of a record, refusing one that does not fit.
void CopyPath(wchar_t (&field)[MAX_PATH], const std::wstring& path) {
    if (path.size() >= MAX_PATH)
        throw Failure{Narrow(path) + ": the path is too long"};
    path.copy(field, MAX_PATH - 1);
    field[path.size()] = L'\0';
}

/// What the engine reports from its threads: the main thread waits on it.
class Listener {
public:
    static void OnNotify(uint32_t message, intptr_t value, void* context) {
        auto& self = *static_cast<Listener*>(context);
        switch (message) {
            case BV_NOTIFY_IMPORT_MEDIA_INFO:
                self.engine->ContinueImport();  // accept every file; a host with a window would ask here
                break;
            case BV_NOTIFY_WAVE_ID_LIST:
                delete reinterpret_cast<WaveIdList*>(value);
                break;
            case BV_NOTIFY_DECODE_END:
                self.decodeResult = static_cast<HRESULT>(value);
                break;
            default:
                if (examples::EndsTheJob(message))
                    self.end.Report(message);
                break;
        }
    }

    /// The progress channel: the percent of the running effect command, and the end of a playback, which comes here
    /// in place of BV_NOTIFY_PLAY_END while a progress function is registered.
    static void OnProgress(uint32_t message, intptr_t value, void* context) {
        auto& self = *static_cast<Listener*>(context);
        if (message == BV_NOTIFY_PROGRESS)
            self.percent = static_cast<int32_t>(value);
        if (message == BV_NOTIFY_PLAY_END_ALT)
            self.end.Report(BV_NOTIFY_PLAY_END);
    }

    /// Waits for the end of an export or a playback, calling `tick` about ten times a second meanwhile.
    template <class Tick>
    uint32_t WaitForEnd(Tick tick) {
        return end.Wait(tick);
    }

    IBrevasco* engine = nullptr;
    std::atomic<HRESULT> decodeResult = S_OK;
    std::atomic<int32_t> percent = 0;

private:
    examples::JobEnd end;
};

// guide:begin cancel
/// Ctrl-C and SIGTERM cancel the running command and, through `interrupted`, the running export.
class Interrupts {
public:
    void Watch(IBrevasco* engine) {
        signals.Start([this, engine] {
            interrupted = true;
            uint8_t cancel = 1;
            engine->ProcessCommand(BV_CMD_SET_CANCEL, &cancel);
        });
    }

    /// Before the engine is released.
    void Stop() { signals.Stop(); }

    void Check(const std::string& what) const {
        if (interrupted)
            throw Failure{what + ": interrupted", 130};
    }

    std::atomic<bool> interrupted = false;

private:
    examples::SignalWatcher signals;  // last, so that its thread ends before the state it uses
};
// guide:end cancel

struct Options {
    bool help = false;
    std::string folder;
    std::string inputs[3];  // WAV, MP3, FLAC
    std::string plugin = "/usr/lib/vst/3BandEQ-vst.so";
    WindowId window = 0;
    bool play = false;
    std::string device;
};

/// The folder's files, as the engine names them.
struct Paths {
    explicit Paths(const std::string& folder) : folder(Widen(std::filesystem::absolute(folder).string() + "/")) {}
    std::wstring In(const char* name) const { return folder + Widen(name); }
    std::wstring folder;
};

/// Everything a step needs.
struct Job {
    IBrevasco& engine;
    Listener& listener;
    Interrupts& interrupts;
    const Options& options;
    const Paths& paths;
};

// ---- Start-up ----

// guide:begin start
/// Makes an engine whose cache files outlive it: they lie in `cache/` of the folder and the database lists those
/// that a saved project uses.
IBrevasco* StartEngine(Listener& listener, const Paths& paths) {
    IBrevasco* engine = AllocateBrevascoClient();
    if (engine == nullptr)
        throw Failure{"the engine could not be made"};
    listener.engine = engine;
    engine->SetNotifyCallback(&Listener::OnNotify, &listener);
    engine->SetProgressCallback(&Listener::OnProgress, &listener);
    if (FAILED(engine->InitEffectManager()) || !engine->SetTempFolder(paths.In("cache").c_str())) {
        ReleaseBrevascoClient(engine);
        throw Failure{"the engine could not start"};
    }
    engine->LoadCacheDatabase(paths.In("cache.db").c_str());
    MixOutputFormat format{2, kRate, 16, kNoSurround, false};
    engine->ProcessCommand(BV_CMD_SET_MIX_OUTPUT_FORMAT, &format);
    return engine;
}
// guide:end start

// ---- Import and placing ----

/// Imports a file as open waveform 0 and places it on a new track.
IWaveFormObj* ImportOnTrack(const Job& job, const std::string& file, uint32_t trackId, int64_t start) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        throw Failure{file + ": " + (error ? error.message() : "not a file")};
    AddAudioFileInfo import;
    CopyPath(import.szPath, Widen(file));
    job.listener.decodeResult = S_OK;
    const bool imported = job.engine.ProcessCommand(BV_CMD_ADD_AUDIO_FILE, &import);
    job.interrupts.Check(file);
    if (!imported)
        throw Failure{file + (job.listener.decodeResult == E_OUTOFMEMORY ? ": the disk is full"
                                                                         : ": not a media file the engine reads")};
    IWaveTrack* track = nullptr;
    AddTrackInfo newTrack{&track, trackId};
    IWaveFormObj* clip = nullptr;
    AddWaveObjInfo place;
    place.ppWaveFormObj = &clip;
    place.nTrackID = static_cast<int32_t>(trackId);
    place.llStart = start;
    place.nWaveIndex = 0;
    if (!job.engine.ProcessCommand(BV_CMD_ADD_TRACK, &newTrack) ||
        !job.engine.ProcessCommand(BV_CMD_ADD_WAVE_OBJ, &place))
        throw Failure{file + ": the engine could not place it on a track"};
    return clip;
}

/// The clip at `index` of a track.
IWaveFormObj* ClipOf(IBrevasco& engine, int32_t trackId, int32_t index) {
    IWaveTrack* track = nullptr;
    TrackInfoQuery query{&track};
    if (!engine.QueryInfo(BV_QUERY_TRACK_INFO, trackId, &query) || track == nullptr ||
        static_cast<int32_t>(track->GetWaveFormObjCount()) <= index)
        throw Failure{"track " + std::to_string(trackId) + " has no clip " + std::to_string(index)};
    return track->GetWaveFormObj(index);
}

// guide:begin trim-move
/// Shortens the clip to 2.5 s from its end, then moves it to 4 s on the same track: two steps of the mix history.
void TrimAndMove(const Job& job, IWaveFormObj* clip) {
    TrimWaveObjInfo trim{clip, 1, clip->GetTrimInTime(), clip->GetTrimInTime() + 25 * kSecond / 10, BV_TRIM_END};
    MoveWaveObjInfo move{clip, 1, 1, 4 * kSecond};
    if (!job.engine.ProcessCommand(BV_CMD_TRIM_WAVE_OBJ, &trim) ||
        !job.engine.ProcessCommand(BV_CMD_MOVE_WAVE_OBJ, &move))
        throw Failure{"the MP3 clip could not be trimmed and moved"};
}
// guide:end trim-move

// ---- Envelopes and fades ----

// guide:begin envelope
/// Turns the clip down to half from its first second to its second: two key frames after the first one, each a
/// step of the mix history. Key times count from the clip's start.
void HalveSecondSecond(const Job& job, IWaveFormObj* clip) {
    for (const int32_t after : {0, 1}) {
        KeyFrameEditInfo key;
        key.pWaveFormObj = clip;
        key.nTrackID = 0;
        key.nIndex = after;  // the new frame goes after this one
        key.cnsKeyTime = (after + 1) * kSecond;
        key.sampleKeyTime = (after + 1) * kRate;
        key.fValue = 0.5f;
        if (!job.engine.ProcessCommand(BV_CMD_ADD_VOLUME_KEY_FRAME, &key))
            throw Failure{"the WAV clip's envelope could not be changed"};
    }
}
// guide:end envelope

// guide:begin fade
/// Fades the clip out over its last half second. The fade is the clip's current effect, which a project does not
/// keep, so the host sets it again after opening one.
void FadeOut(IBrevasco& engine, IWaveFormObj* clip) {
    // Frames of the clip's waveform; the gains go from 100 % (the lower half) to 0 % (the upper), on curve 0, a line.
    const int64_t last = clip->GetTrimOutTime() * kRate / kSecond;
    const int64_t fade[5] = {0, last - kRate / 2, last, int64_t{0} << 32 | 100, 0};
    clip->SetInfoBlock(fade, 0);  // 0: the fade-out
    clip->CreateCurrentDSP(DSP_ID_FADE);
    engine.SetClipApplyDSP(clip, true);
    if (clip->GetCurrentDSPID() != DSP_ID_FADE)
        throw Failure{"the MP3 clip could not be given a fade"};
}
// guide:end fade

// ---- Effect chains ----

// guide:begin clip-chain
/// Puts the echo with its default settings over the whole clip, as one step of the mix history.
void EchoOnClip(const Job& job, IWaveFormObj* clip) {
    clip->SyncEffectList();  // the chain as it is now is what undo returns to
    if (!clip->AddDSPTrack(DSP_ID_ECHO, false, -1) ||
        !clip->AddDSPUnit(0, 0, 0, clip->GetTotalSample(), 0, {}, {}, kAllChannels))
        throw Failure{"the MP3 clip refuses the echo"};
    EffectChainRecordParam record{clip, 1};
    if (!job.engine.ProcessCommand(BV_CMD_RECORD_EFFECT_CHAIN, &record))
        throw Failure{"the echo could not be recorded"};
}
// guide:end clip-chain

// guide:begin mix-history
/// Undoes the last step of the mix, the echo, and redoes it.
void UndoAndRedoEcho(const Job& job, IWaveFormObj* clip) {
    const bool undone = job.engine.ProcessCommand(BV_CMD_MIX_UNDO, nullptr) && clip->GetTrackCount() == 0;
    const bool redone = job.engine.ProcessCommand(BV_CMD_MIX_REDO, nullptr) && clip->GetTrackCount() == 1;
    if (!undone || !redone)
        throw Failure{"the mix history did not undo and redo the echo"};
}
// guide:end mix-history

// guide:begin plugin
/// Puts the plug-in on the master track with its Master gain at -6 dB, and opens its editor in the host's window.
void PluginOnMaster(const Job& job) {
    IBrevasco& engine = job.engine;
    const std::wstring path = Widen(job.options.plugin);
    IMasterTrack* master = nullptr;
    if (!engine.QueryInfo(BV_QUERY_MASTER_TRACK, 0, &master) || master == nullptr)
        throw Failure{"the engine has no master track"};
    // The master track's own instance becomes the one that the plug-in calls address; the command opens it there
    // and counts its parameters for GetPluginState.
    OpenVstPluginInfo open;
    CopyPath(open.szPath, path);
    VstPluginState state;
    if (!engine.SelectPluginInstance(master, BV_PLUGIN_OWNER_MASTER, path.c_str()) ||
        !engine.ProcessCommand(BV_CMD_OPEN_VST_PLUGIN, &open) || FAILED(engine.GetPluginState(&state)))
        throw Failure{job.options.plugin + ": not a plug-in that the engine can host"};
    std::vector<float> values(state.nParamCount);
    bool halved = false;
    for (uint32_t i = 0; i < state.nParamCount; ++i) {
        VstParamInfo parameter;
        parameter.nIndex = i;
        if (FAILED(engine.GetPluginParameter(&parameter)))
            throw Failure{job.options.plugin + ": its parameters cannot be read"};
        if (std::wstring_view(parameter.szName) == L"Master") {
            parameter.fValue = 0.375f;  // parameters run from 0 to 1; the plug-in shows what that means
            if (FAILED(engine.SetPluginParameter(&parameter)) || std::wcstod(parameter.szDisplay, nullptr) != -6.0)
                throw Failure{job.options.plugin + ": its Master parameter does not give -6 dB"};
            halved = true;
        }
        values[i] = parameter.fValue;
    }
    if (!halved)
        throw Failure{job.options.plugin + ": it has no parameter named Master"};
    // The unit's values are what the mix applies and the project keeps.
    master->SyncEffectList();
    if (!master->AddVSTTrack(path, false, -1) || !master->AddVSTUnit(0, 0, 0, kMixEnd, values, {}, kAllChannels))
        throw Failure{job.options.plugin + ": the master track refuses it"};
    EffectChainRecordParam record{nullptr, BV_MASTER_TRACK_ID};
    if (!engine.ProcessCommand(BV_CMD_RECORD_EFFECT_CHAIN, &record))
        throw Failure{"the master track's chain could not be recorded"};
    if (job.options.window != 0) {
        const PluginEditorPlacement placement{0, 0, 0};
        engine.PlacePluginEditor(job.options.window, &placement, false, 1.0f);
    }
}

/// Closes the editor and gives the master track's instance back; the chain keeps the plug-in in the mix.
void ReleasePlugin(const Job& job) {
    IMasterTrack* master = nullptr;
    job.engine.QueryInfo(BV_QUERY_MASTER_TRACK, 0, &master);
    if (job.options.window != 0)
        job.engine.ClosePluginEditor();
    job.engine.ReleasePluginInstance(master, BV_PLUGIN_OWNER_MASTER, Widen(job.options.plugin).c_str());
}
// guide:end plugin

// ---- The wave editor ----

// guide:begin wave-history
/// Undoes the last step of the current waveform, the normaliser, and redoes it.
void UndoAndRedoNormaliser(IBrevasco& engine, IWaveForm* wave) {
    const int64_t probe = kRate + kRate / 2 + 50;  // a frame of the range, off the sine's zero crossings
    const float after = wave->GetSample(probe, 0, false);
    const bool undone = engine.ProcessCommand(BV_CMD_WAVE_UNDO, nullptr) && wave->GetSample(probe, 0, false) != after;
    const bool redone = engine.ProcessCommand(BV_CMD_WAVE_REDO, nullptr) && wave->GetSample(probe, 0, false) == after;
    if (!undone || !redone)
        throw Failure{"the wave history did not undo and redo the normaliser"};
}
// guide:end wave-history

// guide:begin wave-edit
/// Normalises the clip's audio from its first second to its second to a peak of -3 dB in the wave editor, undoes
/// and redoes it there, and commits the edit to the clip.
void NormaliseInClip(const Job& job, IWaveFormObj* clip) {
    IBrevasco& engine = job.engine;
    clip->RebuildObjKeyFrame();  // what the clip is now, for the mix history's step of the commit
    WaveObjRef edit{clip};
    IWaveForm* wave = nullptr;
    if (!engine.ProcessCommand(BV_CMD_SET_CURRENT_WAVE_FROM_OBJ, &edit) ||
        !engine.QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &wave) || wave == nullptr)
        throw Failure{"the FLAC clip cannot be edited"};
    const float target = -3.0f;  // dB, parameter 2 of the normaliser
    if (FAILED(engine.SelectDSP(DSP_ID_NORMALIZE)) ||
        FAILED(engine.SetInputType(nullptr, &wave->GetWaveFormat()->Format)) ||
        FAILED(engine.SetParamValue(nullptr, 2, &target)))
        throw Failure{"the normaliser cannot be set up"};
    SampleRange range{kRate, 2 * kRate - 1};
    job.listener.percent = 0;
    const bool normalised = engine.ProcessCommand(BV_CMD_RENDER_EFFECT, &range);
    job.interrupts.Check("normalising");
    if (!normalised)
        throw Failure{"the normaliser failed"};
    UndoAndRedoNormaliser(engine, wave);
    CommitWaveObjEditInfo commit{clip, 2};
    if (!engine.ProcessCommand(BV_CMD_COMMIT_WAVE_OBJ_EDIT, &commit))
        throw Failure{"the edit could not be committed to the FLAC clip"};
    engine.ReleaseCurrentDSP();
}
// guide:end wave-edit

// ---- Export, playback, projects ----

const char* ExportFailure(uint32_t message) {
    switch (message) {
        case BV_NOTIFY_EXPORT_FILE_LIMIT:
            return "the mix is too long for this format";
        case BV_NOTIFY_EXPORT_DISK_FULL:
            return "the disk is full";
        case BV_NOTIFY_EXPORT_HALTED:
            return "interrupted";
        default:
            return "the mix could not be encoded or written";
    }
}

// guide:begin export
/// Writes the mix from 0 to 10 s into the file, whose extension chooses the format, at `bits` (an ExportBitsCode;
/// 0 keeps the mix's 16). Shows the progress and halts the export on Ctrl-C.
void Export(const Job& job, const std::wstring& file, uint32_t bits) {
    ExportAudioBlock audio;  // 0 channels and rate: those of the mix
    audio.bitsCode = bits;
    ExportSetting setting;
    setting.outputPath = file.c_str();
    setting.audioBlock = &audio;
    setting.startTime = 0;
    setting.endTime = kMixEnd;  // the first frame that is not written
    if (!job.engine.ProcessCommand(BV_CMD_EXPORT_MIX_AUDIO, &setting))
        throw Failure{Narrow(file) + ": the engine cannot encode this format"};
    bool halted = false;
    const bool terminal = isatty(STDERR_FILENO) != 0;  // a line that rewrites itself
    const uint32_t result = job.listener.WaitForEnd([&] {
        if (job.interrupts.interrupted && !halted) {
            job.engine.ProcessCommand(BV_CMD_HALT_ENGINE, nullptr);  // ends with BV_NOTIFY_EXPORT_HALTED
            halted = true;
        }
        int32_t percent = 0;
        job.engine.QueryInfo(BV_QUERY_PROGRESS_PERCENT, 0, &percent);
        if (terminal)
            std::fprintf(stderr, "\rwriting %s %3d%%", Narrow(file).c_str(), percent);
    });
    if (terminal)
        std::fputs("\r\033[K", stderr);
    if (result != BV_NOTIFY_EXPORT_COMPLETE)
        throw Failure{Narrow(file) + ": " + ExportFailure(result), halted ? 130 : 1};
}
// guide:end export

void ExportAll(const Job& job, const char* stem) {
    const std::string name = stem;
    Export(job, job.paths.In((name + ".wav").c_str()), EXPORT_BITS_24);
    Export(job, job.paths.In((name + ".flac").c_str()), EXPORT_BITS_16);
    Export(job, job.paths.In((name + ".mp3").c_str()), 0);
}

// guide:begin play
/// Plays the mix once on the named device, or on the default one for an empty name.
void Play(const Job& job) {
    if (!job.options.device.empty())
        job.engine.SetAudioOutputDevice(Widen(job.options.device).c_str());  // an unknown name changes nothing
    PlayMixInfo play;
    play.llRangeStart = 0;
    play.llRangeEnd = kMixEnd * kRate / kSecond - 1;  // the last frame to play
    play.llPlayStart = 0;
    if (!job.engine.ProcessCommand(BV_CMD_PLAY_MIX, &play))
        throw Failure{"the mix cannot be played"};
    job.listener.WaitForEnd([&] {
        if (job.interrupts.interrupted) {
            job.engine.ProcessCommand(BV_CMD_STOP_MIX_PLAYBACK, nullptr);
            throw Failure{"playback interrupted", 130};  // a stop is no end of the range: nothing comes
        }
    });
}
// guide:end play

// guide:begin save
ProjectFileInfo ProjectRecord(const Paths& paths) {
    ProjectFileInfo info;
    CopyPath(info.projectFile, paths.In("arrange.prj"));
    CopyPath(info.projectFolder, paths.folder);
    return info;
}

void Save(const Job& job) {
    ProjectFileInfo info = ProjectRecord(job.paths);
    if (!job.engine.ProcessCommand(BV_CMD_SAVE_PROJECT, &info))
        throw Failure{Narrow(info.projectFile) + ": the project could not be written"};
}

/// Opens the project and sets again what it does not keep: the MP3 clip's fade.
void Open(const Job& job) {
    ProjectFileInfo info = ProjectRecord(job.paths);
    if (!job.engine.ProcessCommand(BV_CMD_OPEN_PROJECT, &info))
        throw Failure{Narrow(info.projectFile) + ": not a project file"};
    ProjectLoadStatus status;
    job.engine.QueryInfo(BV_QUERY_MIX_ENGINE_SETUP, 0, &status);
    if (status.bMissingMedia != 0)
        throw Failure{Narrow(info.projectFile) + ": some of its media is missing"};
    FadeOut(job.engine, ClipOf(job.engine, 1, 0));
}
// guide:end save

void Arrange(const Job& job) {
    IWaveFormObj* wav = ImportOnTrack(job, job.options.inputs[0], 0, 0);
    IWaveFormObj* mp3 = ImportOnTrack(job, job.options.inputs[1], 1, 3 * kSecond);
    IWaveFormObj* flac = ImportOnTrack(job, job.options.inputs[2], 2, 7 * kSecond);
    HalveSecondSecond(job, wav);
    TrimAndMove(job, mp3);
    EchoOnClip(job, mp3);
    UndoAndRedoEcho(job, mp3);
    FadeOut(job.engine, mp3);
    NormaliseInClip(job, flac);
    PluginOnMaster(job);
}

/// The first engine arranges, exports and saves; the second opens and exports again.
void Run(const Options& options, Interrupts& interrupts) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(options.folder) / "cache", error);
    if (error)
        throw Failure{options.folder + ": " + error.message()};
    const Paths paths(options.folder);
    for (const char* stem : {"mix", "opened"}) {
        Listener listener;
        IBrevasco* engine = StartEngine(listener, paths);
        interrupts.Watch(engine);
        const Job job{*engine, listener, interrupts, options, paths};
        try {
            if (std::string_view(stem) == "mix") {
                Arrange(job);
                ExportAll(job, stem);
                Save(job);
                ReleasePlugin(job);
            } else {
                Open(job);
                ExportAll(job, stem);
                if (options.play)
                    Play(job);
            }
        } catch (const Failure&) {
            interrupts.Stop();
            ReleaseBrevascoClient(engine);
            throw;
        }
        interrupts.Stop();
        ReleaseBrevascoClient(engine);  // keeps the cache files that the saved project names
    }
}

std::optional<Options> Parse(int argc, char** argv) {
    Options options;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool takesValue = argument == "--plugin" || argument == "--window" || argument == "--device";
        if (takesValue && i + 1 == argc)
            return std::nullopt;
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        }
        if (argument == "--plugin")
            options.plugin = argv[++i];
        else if (argument == "--window")
            options.window = static_cast<WindowId>(std::strtoull(argv[++i], nullptr, 0));
        else if (argument == "--device")
            options.device = argv[++i];
        else if (argument == "--play")
            options.play = true;
        else if (argument.starts_with("-"))
            return std::nullopt;
        else
            positional.push_back(argument);
    }
    if (positional.size() != 4)
        return std::nullopt;
    options.folder = positional[0];
    std::copy(positional.begin() + 1, positional.end(), options.inputs);
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = Parse(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options->help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Interrupts interrupts;  // before any engine, so that its threads inherit the blocked signals
    try {
        Run(*options, interrupts);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "arrange: %s\n", failure.what.c_str());
        return failure.status;
    }
    return 0;
}
