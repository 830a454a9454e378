// mixdown: puts audio files side by side on tracks of their own and writes or plays the mix.
//
//     mixdown [--rate HZ] [--bits N] [--play] [-o OUTPUT] [--save PROJECT] INPUT[@SECONDS]...
//     mixdown [--rate HZ] [--bits N] [--play] [-o OUTPUT] [--save PROJECT] --open PROJECT
//
// A complete host of the engine on its public headers alone: it makes the engine, imports media files, adds a
// track and a clip for each (or opens a project in their place), exports the mix (command BV_CMD_EXPORT_MIX_AUDIO)
// or plays it, can export the project with its media (BV_CMD_EXPORT_PROJECT), and releases the engine, which
// deletes the cache files it made. Ctrl-C stops whatever runs and leaves no half-written output.
#include <brevasco/IBrevasco.h>
#include <brevasco/MasterTrack.h>
#include <brevasco/WaveFormObj.h>

#include "../common/EndOfJob.h"
#include "../common/SignalWatcher.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <variant>
#include <vector>

using namespace brevasco;

namespace {

const char* const kUsage =
    "usage: mixdown [--rate HZ] [--bits N] [--play] [-o OUTPUT] [--save PROJECT] INPUT[@SECONDS]...\n"
    "       mixdown [--rate HZ] [--bits N] [--play] [-o OUTPUT] [--save PROJECT] --open PROJECT\n"
    "\n"
    "Puts each INPUT on a track of its own, starting SECONDS into the mix (0 when not given), or opens the\n"
    "mix of a PROJECT, and writes the mix to OUTPUT (mix.wav when not given) or, with --play, plays it.\n"
    "\n"
    "  --rate HZ       sample rate of the mix (44100, or the project's)\n"
    "  --bits N        bits per sample of the output: 8, 16, 24 or 32 (16, or the project's; 32 is floating\n"
    "                  point in a WAV file)\n"
    "  --play          play the mix instead of writing it; with -o also, write it first\n"
    "  -o OUTPUT       the file to write; its extension chooses the format: .wav, .flac, .mp3, .m4a or .ogg\n"
    "  --save PROJECT  also write the project, with copies of its media and the audio it uses, into the\n"
    "                  folder of PROJECT; that folder can be moved and opened elsewhere\n"
    "  --open PROJECT  mix a project saved so, in place of the inputs\n";

struct Input {
    std::string path;
    double seconds = 0;
};

struct Options {
    bool help = false;
    uint32_t rate = 44'100;
    uint32_t bits = 16;
    bool formatGiven = false;  ///< --rate or --bits; else an opened project keeps its own format
    bool play = false;
    std::string output;
    std::string save;
    std::string open;
    std::vector<Input> inputs;
};

/// Why mixdown stops: the one line it prints, and its exit status.
struct Failure {
    std::string what;
    int status = 1;
};

std::optional<double> ParseNumber(const std::string& text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

/// "file@1.5" starts at 1.5 s; a name that holds an '@' of its own can still be given as "name@0".
Input ParseInput(const std::string& argument) {
    const size_t at = argument.rfind('@');
    if (at != std::string::npos && at > 0) {
        if (const auto seconds = ParseNumber(argument.substr(at + 1)); seconds && *seconds >= 0)
            return {argument.substr(0, at), *seconds};
    }
    return {argument, 0};
}

std::variant<Options, Failure> ParseArguments(int argc, char** argv) {
    Options options;
    bool outputGiven = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool takesValue = argument == "--rate" || argument == "--bits" || argument == "-o" ||
                                argument == "--save" || argument == "--open";
        if (takesValue && i + 1 == argc)
            return Failure{argument + " needs a value", 2};
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        } else if (argument == "--play") {
            options.play = true;
        } else if (argument == "-o") {
            options.output = argv[++i];
            outputGiven = true;
        } else if (argument == "--save") {
            options.save = argv[++i];
        } else if (argument == "--open") {
            options.open = argv[++i];
        } else if (argument == "--rate" || argument == "--bits") {
            const auto value = ParseNumber(argv[++i]);
            const bool rate = argument == "--rate";
            if (rate && value && *value >= 1'000 && *value <= 384'000 && *value == std::floor(*value))
                options.rate = static_cast<uint32_t>(*value);
            else if (!rate && value && (*value == 8 || *value == 16 || *value == 24 || *value == 32))
                options.bits = static_cast<uint32_t>(*value);
            else
                return Failure{argument + " " + argv[i] + ": " +
                                   (rate ? "give a rate from 1000 to 384000 Hz" : "give 8, 16, 24 or 32"),
                               2};
            options.formatGiven = true;
        } else if (argument.size() > 1 && argument[0] == '-') {
            return Failure{argument + ": unknown option (see --help)", 2};
        } else {
            Input input = ParseInput(argument);
            // A start is a count of 100 ns units that must fit in 63 bits, as every time of the mix.
            if (input.seconds * kTimePerSecond >= 0x1p63)
                return Failure{argument + ": the start is later than a mix can reach (922,337,203,685 s)", 2};
            options.inputs.push_back(std::move(input));
        }
    }
    if (options.inputs.empty() && options.open.empty())
        return Failure{"no input given (see --help)", 2};
    if (!options.inputs.empty() && !options.open.empty())
        return Failure{"give inputs or --open, not both", 2};
    if (!options.play || outputGiven)
        options.output = outputGiven ? options.output : "mix.wav";
    return options;
}

/// The engine takes paths as wide text; the command line gives bytes, mostly UTF-8. A byte that starts no valid
/// UTF-8 sequence (a stray continuation byte, a lead byte without its continuation bytes, an overlong form, a
/// surrogate or a code point past U+10FFFF) becomes U+DC00 plus the byte, U+DC80 to U+DCFF, which the engine turns
/// back into that byte: so any name reaches the file system as given.
std::wstring Widen(const std::string& text) {
    std::wstring wide;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80   ? 1
                              : lead < 0xC2 ? 0
                              : lead < 0xE0 ? 2
                              : lead < 0xF0 ? 3
                              : lead < 0xF5 ? 4
                                            : 0;
        char32_t point = length <= 1 ? lead : lead & (0x7F >> length);
        bool valid = length != 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = point << 6 | (next & 0x3F);
        }
        const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        valid = valid && point >= least && point <= 0x10FFFF && (point < 0xD800 || point > 0xDFFF);
        wide.push_back(static_cast<wchar_t>(valid ? point : 0xDC00 + lead));
        i += valid ? length : 1;
    }
    return wide;
}

/// A line of progress that rewrites itself, on a terminal only.
class Progress {
public:
    void Show(const std::string& what, int percent) {
        if (terminal)
            std::fprintf(stderr, "\r%s %3d%%", what.c_str(), std::clamp(percent, 0, 100));
    }
    /// Clears the line, so that what follows starts on a clean one.
    void Done() {
        if (terminal)
            std::fputs("\r\033[K", stderr);
    }

private:
    const bool terminal = isatty(STDERR_FILENO) != 0;
};

/// What the engine reports from its threads. The main thread waits on it.
class Listener {
public:
    static void OnNotify(uint32_t message, intptr_t value, void* context) {
        auto& self = *static_cast<Listener*>(context);
        switch (message) {
            case BV_NOTIFY_IMPORT_MEDIA_INFO:
                // The import waits for the host to accept the file; a host with a window would ask the user here.
                self.engine->ContinueImport();
                break;
            case BV_NOTIFY_WAVE_ID_LIST:
                delete reinterpret_cast<WaveIdList*>(value);
                break;
            case BV_NOTIFY_DECODE_END:
                self.decodeResult = static_cast<HRESULT>(value);
                break;
            case BV_NOTIFY_EXPORT_PROGRESS:
                if (self.progress)
                    self.progress->Show("saving the project", static_cast<int>(value));
                break;
            default:
                if (examples::EndsTheJob(message))
                    self.end.Report(message);
                break;
        }
    }

    /// Waits for the end of an export or a playback, calling `tick` about ten times a second meanwhile.
    template <class Tick>
    uint32_t WaitForEnd(Tick tick) {
        return end.Wait(tick);
    }

    void Wake() { end.Wake(); }

    IBrevasco* engine = nullptr;
    Progress* progress = nullptr;  ///< shows the progress of the project export, which runs on the main thread
    std::atomic<HRESULT> decodeResult = S_OK;

private:
    examples::JobEnd end;
};

/// Turns Ctrl-C (and SIGTERM) into a cancel of the running import and a flag that the main thread reads. The signals
/// are blocked in every thread, the engine's included, and taken here, where calling the engine is allowed.
class Interrupts {
public:
    void Watch(IBrevasco* engine, Listener& listener, Progress& progress) {
        signals.Start(
            [this, engine, &listener] {
                interrupted = true;
                uint8_t cancel = 1;
                engine->ProcessCommand(BV_CMD_SET_CANCEL, &cancel);
                listener.Wake();
            },
            [this, engine, &progress] {
                // An import runs on the main thread, which cannot show its progress meanwhile.
                if (const std::lock_guard guard(lock); !importing.empty()) {
                    int32_t percent = 0;
                    engine->QueryInfo(BV_QUERY_PROGRESS_PERCENT, 0, &percent);
                    progress.Show("importing " + importing, percent);
                }
            });
    }

    void Stop() { signals.Stop(); }

    void SetImporting(const std::string& name) {
        const std::lock_guard guard(lock);
        importing = name;
    }

    std::atomic<bool> interrupted = false;

private:
    std::mutex lock;
    std::string importing;            // guarded by lock; the file being imported, or empty
    examples::SignalWatcher signals;  // last, so that its thread ends before the state it uses
};

std::string ExportFailure(uint32_t message) {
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

/// Imports every input onto a track of its own. Returns the end of the mix in 100 ns units.
int64_t Arrange(IBrevasco& engine, const Options& options, Listener& listener, Interrupts& interrupts) {
    int64_t end = 0;
    for (size_t i = 0; i < options.inputs.size(); ++i) {
        const Input& input = options.inputs[i];
        AddAudioFileInfo import;
        Widen(input.path).copy(import.szPath, MAX_PATH - 1);
        import.nIndex = 0;  // the new waveform becomes entry 0 of the open waveforms
        listener.decodeResult = S_OK;
        interrupts.SetImporting(input.path);
        const bool imported = engine.ProcessCommand(BV_CMD_ADD_AUDIO_FILE, &import);
        interrupts.SetImporting({});
        if (interrupts.interrupted)
            throw Failure{input.path + ": interrupted", 130};
        if (!imported)
            throw Failure{input.path + (listener.decodeResult == E_OUTOFMEMORY
                                            ? ": the disk is full"
                                            : ": not a media file with 1, 2, 4, 6 or 8 channels of audio at "
                                              "1,000 to 768,000 Hz")};

        IWaveTrack* track = nullptr;
        AddTrackInfo newTrack{&track, static_cast<uint32_t>(i)};
        IWaveFormObj* clip = nullptr;
        AddWaveObjInfo place;
        place.ppWaveFormObj = &clip;
        place.nTrackID = static_cast<int32_t>(i);
        place.llStart = std::llround(input.seconds * kTimePerSecond);
        place.nWaveIndex = 0;
        if (!engine.ProcessCommand(BV_CMD_ADD_TRACK, &newTrack) || !engine.ProcessCommand(BV_CMD_ADD_WAVE_OBJ, &place))
            throw Failure{input.path + ": the engine could not place it on a track"};
        end = std::max(end, clip->GetObjPosition() + clip->GetObjDuration(true));
    }
    return end;
}

/// Refuses what cannot be read before anything is imported.
void CheckInputs(const std::vector<Input>& inputs) {
    for (const Input& input : inputs) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(input.path, error))
            throw Failure{input.path + ": " + (error ? error.message() : "not a file")};
        if (Widen(input.path).size() >= MAX_PATH)
            throw Failure{input.path + ": the path is too long"};
    }
}

/// Refuses an output that cannot be written before the inputs are imported.
void CheckOutput(const std::string& name) {
    const std::filesystem::path output(name);
    const std::string extension = output.extension().string();
    if (extension != ".wav" && extension != ".flac" && extension != ".mp3" && extension != ".m4a" &&
        extension != ".ogg")
        throw Failure{name + ": name it .wav, .flac, .mp3, .m4a or .ogg"};
    std::error_code error;
    if (const auto folder = output.parent_path(); !folder.empty() && !std::filesystem::is_directory(folder, error))
        throw Failure{name + ": its folder does not exist"};
    if (Widen(name).size() >= MAX_PATH)
        throw Failure{name + ": the path is too long"};
}

/// The record of the project commands: the file and its folder, which an exported project's paths are relative to.
ProjectFileInfo ProjectRecord(const std::string& name) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::absolute(name, error);
    const std::wstring path = Widen(file.string());
    const std::wstring folder = Widen(file.parent_path().string() + "/");
    if (error || path.size() >= MAX_PATH || folder.size() + 1 >= MAX_PATH)
        throw Failure{name + ": the path is too long"};
    ProjectFileInfo info;
    path.copy(info.projectFile, MAX_PATH - 1);
    folder.copy(info.projectFolder, MAX_PATH - 1);
    return info;
}

/// Refuses a project that cannot be written before the inputs are imported.
void CheckProject(const std::string& name) {
    std::error_code error;
    const std::filesystem::path file(name);
    if (const auto folder = file.parent_path(); !folder.empty() && !std::filesystem::is_directory(folder, error))
        throw Failure{name + ": its folder does not exist"};
    if (file.filename().empty() || std::filesystem::is_directory(file, error))
        throw Failure{name + ": name a file"};
    ProjectRecord(name);
}

/// Opens a project saved with --save: decodes what it lists for decoding again, then reads it. Returns the end of
/// the mix in 100 ns units.
int64_t OpenProject(IBrevasco& engine, const Options& options) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(options.open, error))
        throw Failure{options.open + ": " + (error ? error.message() : "not a file")};
    ProjectFileInfo info = ProjectRecord(options.open);
    if (!engine.ProcessCommand(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, &info) ||
        !engine.ProcessCommand(BV_CMD_OPEN_PROJECT, &info))
        throw Failure{options.open + ": not a project file"};
    ProjectLoadStatus status;
    engine.QueryInfo(BV_QUERY_MIX_ENGINE_SETUP, 0, &status);
    if (status.bMissingMedia != 0)
        throw Failure{options.open + ": some of its media is missing"};
    IMasterTrack* master = nullptr;
    if (!engine.QueryInfo(BV_QUERY_MASTER_TRACK, 0, &master) || !master)
        throw Failure{options.open + ": the engine has no mix"};
    return master->GetLength();
}

/// Exports the project with its media into the folder of the project file. The cache files are packed, so that
/// the folder holds the very samples of the mix.
void SaveProject(IBrevasco& engine, const Options& options, Progress& progress, Interrupts& interrupts) {
    ProjectFileInfo info = ProjectRecord(options.save);
    info.IncludeTempFiles = false;
    const bool saved = engine.ProcessCommand(BV_CMD_EXPORT_PROJECT, &info);
    progress.Done();
    if (interrupts.interrupted)
        throw Failure{options.save + ": interrupted", 130};
    if (!saved)
        throw Failure{options.save + ": the project and its media could not be written"};
}

void Export(IBrevasco& engine, const Options& options, int64_t end, Listener& listener, Interrupts& interrupts,
            Progress& progress) {
    const std::wstring path = Widen(options.output);
    ExportAudioBlock audio;  // all zero: the file takes the format of the mix
    ExportSetting setting;
    setting.outputPath = path.c_str();
    setting.audioBlock = &audio;
    setting.startTime = 0;
    setting.endTime = end;
    if (!engine.ProcessCommand(BV_CMD_EXPORT_MIX_AUDIO, &setting))
        throw Failure{options.output + ": the engine cannot encode this format"};
    bool halted = false;
    const uint32_t result = listener.WaitForEnd([&] {
        if (interrupts.interrupted && !halted) {
            engine.ProcessCommand(BV_CMD_HALT_ENGINE, nullptr);
            halted = true;
        }
        int32_t percent = 0;
        engine.QueryInfo(BV_QUERY_PROGRESS_PERCENT, 0, &percent);
        progress.Show("writing " + options.output, percent);
    });
    progress.Done();
    if (result != BV_NOTIFY_EXPORT_COMPLETE)
        throw Failure{options.output + ": " + ExportFailure(result), halted ? 130 : 1};
}

void Play(IBrevasco& engine, const Options& options, int64_t end, Listener& listener, Interrupts& interrupts,
          Progress& progress) {
    PlayMixInfo play;
    play.llRangeStart = 0;
    // Whole seconds first, so that a late end does not overflow; ranges include their end.
    const int64_t frames = end / kTimePerSecond * options.rate + end % kTimePerSecond * options.rate / kTimePerSecond;
    play.llRangeEnd = std::max<int64_t>(0, frames - 1);
    play.llPlayStart = 0;
    if (!engine.ProcessCommand(BV_CMD_PLAY_MIX, &play))
        throw Failure{"the mix cannot be played"};
    listener.WaitForEnd([&] {
        if (interrupts.interrupted) {
            engine.ProcessCommand(BV_CMD_STOP_MIX_PLAYBACK, nullptr);
            throw Failure{"playback interrupted", 130};
        }
        int64_t heard = 0;
        engine.QueryInfo(BV_QUERY_PLAY_REGION_POSITION, 0, &heard);
        progress.Show("playing", end > 0 ? static_cast<int>(heard * 100 / end) : 100);
    });
    progress.Done();
}

void Mixdown(IBrevasco& engine, const Options& options, Listener& listener, Interrupts& interrupts,
             Progress& progress) {
    CheckInputs(options.inputs);
    if (!options.output.empty())
        CheckOutput(options.output);
    if (!options.save.empty())
        CheckProject(options.save);
    listener.engine = &engine;
    listener.progress = &progress;
    engine.SetNotifyCallback(&Listener::OnNotify, &listener);
    // Playback and export need the effect manager, even for a mix without effects.
    if (FAILED(engine.InitEffectManager()))
        throw Failure{"the engine has no effect manager"};
    const auto setFormat = [&] {
        MixOutputFormat format{2, options.rate, options.bits, kNoSurround, false};
        if (!engine.ProcessCommand(BV_CMD_SET_MIX_OUTPUT_FORMAT, &format))
            throw Failure{"the engine refuses a mix at " + std::to_string(options.rate) + " Hz"};
    };
    if (options.open.empty())
        setFormat();
    interrupts.Watch(&engine, listener, progress);

    int64_t end = 0;
    if (options.open.empty()) {
        end = Arrange(engine, options, listener, interrupts);
    } else {
        end = OpenProject(engine, options);
        if (options.formatGiven)
            setFormat();
    }
    if (!options.save.empty())
        SaveProject(engine, options, progress, interrupts);
    if (!options.output.empty())
        Export(engine, options, end, listener, interrupts, progress);
    if (options.play)
        Play(engine, options, end, listener, interrupts, progress);
}

}  // namespace

int main(int argc, char** argv) {
    auto parsed = ParseArguments(argc, argv);
    if (const auto* failure = std::get_if<Failure>(&parsed)) {
        std::fprintf(stderr, "mixdown: %s\n", failure->what.c_str());
        return failure->status;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    Interrupts interrupts;  // before the engine, so that its threads inherit the blocked signals
    Listener listener;
    IBrevasco* engine = AllocateBrevascoClient();
    if (!engine) {
        std::fputs("mixdown: the engine could not be made\n", stderr);
        return 1;
    }
    Progress progress;
    int status = 0;
    try {
        Mixdown(*engine, options, listener, interrupts, progress);
    } catch (const Failure& failure) {
        progress.Done();
        std::fprintf(stderr, "mixdown: %s\n", failure.what.c_str());
        status = failure.status;
    }
    interrupts.Stop();
    ReleaseBrevascoClient(engine);  // also deletes the cache files of the imports
    return status;
}
