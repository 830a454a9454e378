/*
 * Builds a throwaway folder tree for fuzzing project files: a job folder to work in, and folders
 * around it whose state can be listed and compared. BuildScenes drives one engine through a
 * growing mix, returns the text of each saved stage with the job folder's path replaced by a
 * token, and keeps the job's files as a template. It must run before ResetJob, which refills the
 * job folder from that template. ExpandFolder turns such a text back into one with real paths, and
 * SendProject and RenderMix take a project through an engine from MakeEngine. A setup step that
 * fails aborts the process.
 */
#include "tests/fuzz/FuzzWorld.h"

#include <brevasco/IAudioKernel.h>
#include <brevasco/MasterTrack.h>
#include <brevasco/WaveForm.h>
#include <brevasco/WaveFormObj.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <sstream>
#include <system_error>

namespace brevasco::fuzz {

namespace fs = std::filesystem;

namespace {

// Shared by the generated WAV files and the mix format, so 8,000 frames are one second in both.
constexpr uint32_t kRate = 8'000;
const std::string kPackFolder = "Temp_Pack";

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz world: %s\n", what.c_str());
    std::abort();
}

void Require(bool ok, const std::string& what) {
    if (!ok)
        Fail(what);
}

// A file that cannot be opened gives an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    Require(out.good(), "cannot write " + path.string());
}

// The type named at the call sets the width of the field, and the bytes go out in the host's
// order, which must be little-endian for a WAV header.
template <class Value>
void Put(std::string& bytes, Value value) {
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

/// A stereo 16-bit WAV file of two sines, `frames` long.
void WriteSines(const fs::path& path, uint32_t frames, double left, double right) {
    std::string bytes = "RIFF";
    // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of the format chunk, 8 of the
    // data chunk's header, then 4 per frame. 800 frames give 3,236.
    Put<uint32_t>(bytes, 36 + frames * 4);
    bytes += "WAVEfmt ";
    Put<uint32_t>(bytes, 16);
    Put<uint16_t>(bytes, 1);
    Put<uint16_t>(bytes, 2);
    Put<uint32_t>(bytes, kRate);
    Put<uint32_t>(bytes, kRate * 4);
    Put<uint16_t>(bytes, 4);
    Put<uint16_t>(bytes, 16);
    bytes += "data";
    Put<uint32_t>(bytes, frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        for (const double frequency : {left, right})
            Put<int16_t>(bytes, static_cast<int16_t>(
                                    std::lround(8'000.0 * std::sin(2 * std::numbers::pi * frequency * i / kRate))));
    }
    WriteFile(path, bytes);
}

// The context is the engine that MakeEngine registered. An import is told to go on once its media
// information is in, and the list that comes with BV_NOTIFY_WAVE_ID_LIST is deleted here, as this
// callback owns it.
void OnNotify(uint32_t message, intptr_t value, void* context) {
    if (message == BV_NOTIFY_IMPORT_MEDIA_INFO)
        static_cast<IBrevasco*>(context)->ContinueImport();
    if (message == BV_NOTIFY_WAVE_ID_LIST)
        delete reinterpret_cast<WaveIdList*>(value);
}

/// One line per entry below `folder`, `job` left out, links not followed. Gives the walk's error.
std::error_code Describe(const fs::path& folder, const fs::path& job, std::map<std::string, std::string>& entries) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path path = it->path();
        // Both the job folder's own line and everything below it are left out.
        if (path == job) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0)
            continue;
        std::ostringstream line;
        // The time in nanoseconds shows a file that was rewritten with the same bytes, and a
        // folder in which a name came or went.
        line << std::oct << info.st_mode << std::dec << " " << info.st_size << " " << info.st_mtim.tv_sec << "."
             << info.st_mtim.tv_nsec;
        if (S_ISREG(info.st_mode))
            line << " " << std::hash<std::string>{}(ReadFile(path));
        if (S_ISLNK(info.st_mode))
            line << " -> " << fs::read_symlink(path, error).string();
        entries[path.string()] = line.str();
    }
    return error;
}

/// The fuzzer's timer interrupts system calls now and then. A step of the world's own that such a signal cut short
/// is taken again from its start; any other error is the step's answer.
template <class Step>
std::error_code Retried(Step step) {
    std::error_code error;
    // The bound ends a step that is interrupted every time; after 100 attempts the caller gets the
    // interruption as its error.
    for (int attempt = 0; attempt < 100; ++attempt) {
        error = step();
        if (error != std::errc::interrupted)
            break;
    }
    return error;
}

IWaveForm* Import(IBrevasco& engine, const std::string& path) {
    AddAudioFileInfo info;
    const std::wstring wide = Wide(path);
    // copy adds no terminator, so the end of the text relies on the zeros already in the
    // structure.
    wide.copy(info.szPath, MAX_PATH - 1);
    info.nIndex = 1'000;  // at the end
    Require(engine.ProcessCommand(BV_CMD_ADD_AUDIO_FILE, &info), "cannot import " + path);
    IWaveForm* wave = nullptr;
    engine.QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &wave);
    Require(wave != nullptr, "no waveform for " + path);
    return wave;
}

// The wave index follows the order of the imports, and the start is in units of kTimePerSecond.
// The engine hands the new clip back through ppWaveFormObj.
IWaveFormObj* AddClip(IBrevasco& engine, int32_t track, int64_t start, int32_t wave) {
    IWaveFormObj* clip = nullptr;
    AddWaveObjInfo info;
    info.ppWaveFormObj = &clip;
    info.nTrackID = track;
    info.llStart = start;
    info.nWaveIndex = wave;
    Require(engine.ProcessCommand(BV_CMD_ADD_WAVE_OBJ, &info) && clip, "cannot add a clip");
    return clip;
}

// A null clip together with BV_MASTER_TRACK_ID puts the key frame on the master track, as
// BuildScenes does.
void AddKeyFrame(IBrevasco& engine, int32_t command, IWaveFormObj* clip, int32_t track, int32_t index, int64_t time,
                 float value) {
    KeyFrameEditInfo info;
    info.pWaveFormObj = clip;
    info.nTrackID = track;
    info.nIndex = index;
    info.cnsKeyTime = time;
    info.fValue = value;
    Require(engine.ProcessCommand(command, &info), "cannot add a key frame");
}

/// A unit of the stereo widener over the first frames, on a new effect track of `owner`.
template <class Owner>
void AddWidener(Owner& owner) {
    // The count before the add serves as the index of the new track: with no effect track yet it
    // is 0, and so is the new one.
    const uint32_t track = owner.GetTrackCount();
    Require(owner.AddDSPTrack(DSP_ID_STEREO_WIDTH, false, -1), "cannot add an effect track");
    Require(owner.AddDSPUnit(track, 0, 100, 2'000, 0, {}, {}, kAllChannels), "cannot add an effect unit");
}

}  // namespace

std::wstring Wide(const std::string& text) {
    // The fuzz world's paths are ASCII; a project's own text goes to the engine as bytes in a file.
    return {text.begin(), text.end()};
}

bool SendProject(IBrevasco& engine, int32_t command, const std::string& file, ProjectFileInfo* out) {
    ProjectFileInfo info;
    const std::wstring wide = Wide(file);
    // At most MAX_PATH - 1 characters fit beside the terminator. A longer path is refused before
    // the engine sees it, and `out` is left untouched.
    if (wide.size() >= MAX_PATH)
        return false;
    wide.copy(info.projectFile, MAX_PATH - 1);
    // An export also needs its target folder, with a slash at the end: /j/exported.prj gives /j/.
    if (command == BV_CMD_EXPORT_PROJECT) {
        const std::wstring folder = Wide(fs::path(file).parent_path().string() + "/");
        folder.copy(info.projectFolder, MAX_PATH - 1);
    }
    const bool done = engine.ProcessCommand(command, &info);
    if (out)
        *out = info;
    return done;
}

bool RenderMix(IBrevasco& engine, int64_t frames) {
    PlayMixInfo prepare;
    prepare.bPlayNow = 0;
    // The range ends on its last frame, so 8,000 frames end at 7,999.
    prepare.llRangeEnd = frames - 1;
    if (!engine.ProcessCommand(BV_CMD_PLAY_MIX, &prepare))
        return false;
    auto* stream = dynamic_cast<IAudioKernel*>(&engine);
    if (!stream)
        return false;
    const int64_t start = 0;
    stream->putStart(&start);
    const int32_t blockFrames = stream->GetStreamConstant();
    std::vector<uint8_t> block(static_cast<size_t>(blockFrames) * 16 + 16);
    int64_t read = 0;
    // A frame is 8 bytes, two channels of 32 bits as MakeEngine sets them, so 8,000 frames end the
    // loop at 64,000 bytes. A result other than S_OK ends it early, and the function still gives
    // true.
    for (HRESULT hr = S_OK; hr == S_OK && read < frames * 8;) {
        int32_t bytes = blockFrames * 8;
        int64_t times[4] = {};
        hr = stream->ReadAudioData(block.data(), &bytes, &times[0], &times[1], &times[2], &times[3]);
        read += hr == S_OK ? bytes : 0;
    }
    engine.ProcessCommand(BV_CMD_STOP_MIX_PLAYBACK, nullptr);
    return true;
}

// The folder must end in a slash, since names are appended to it directly. The caller owns the
// engine and gives it back with ReleaseBrevascoClient.
IBrevasco* MakeEngine(const std::string& folder) {
    IBrevasco* engine = AllocateBrevascoClient();
    Require(engine != nullptr, "no engine");
    engine->SetNotifyCallback(&OnNotify, engine);
    engine->InitEffectManager();
    fs::create_directories(folder + "temp");
    Require(engine->SetTempFolder(Wide(folder + "temp").c_str()), "no temporary folder");
    engine->LoadCacheDatabase(Wide(folder + "cache.db").c_str());
    MixOutputFormat format{2, kRate, 32, kNoSurround, false};
    Require(engine->ProcessCommand(BV_CMD_SET_MIX_OUTPUT_FORMAT, &format), "no mix format");
    return engine;
}

std::string ExpandFolder(std::string_view text, const std::string& folder) {
    std::string result;
    for (size_t at = 0;;) {
        const size_t found = text.find(kFolderToken, at);
        // Without a further token the count runs past the end and substr stops at the end of the
        // text. Inserted folders go to `result` alone and are not searched again.
        result.append(text.substr(at, found - at));
        if (found == std::string_view::npos)
            return result;
        result += folder;
        at = found + kFolderToken.size();
    }
}

std::string TokeniseFolder(std::string_view text, const std::string& folder) {
    std::string result;
    for (size_t at = 0;;) {
        // The folder must not be empty: an empty one would be found at `at` every time, and the
        // loop would never move on.
        const size_t found = text.find(folder, at);
        result.append(text.substr(at, found - at));
        if (found == std::string_view::npos)
            return result;
        result += kFolderToken;
        at = found + folder.size();
    }
}

World::World() {
    const char* temp = std::getenv("TMPDIR");
    // mkdtemp writes the chosen name over the X characters, hence a string of its own. An unset or
    // empty TMPDIR falls back to /tmp.
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/brevasco-fuzz-XXXXXX";
    Require(mkdtemp(pattern.data()) != nullptr, "no root folder");
    m_root = fs::canonical(pattern).string();
    for (const char* name : {"outer/job", "outer/beside/Temp_1", "outer/cwd", "outer/home", "template"})
        fs::create_directories(m_root + "/" + name);
    // What a path that leaves the job folder could find: media, a cache-like name, a project and a pack folder.
    const std::string beside = m_root + "/outer/beside/";
    WriteSines(beside + "victim.wav", 800, 330.0, 440.0);
    WriteFile(beside + "~RQ00000001.tmp", std::string(64, '\x11'));
    WriteFile(beside + "Temp_1/victim.pcm", std::string(64, '\x22'));
    WriteFile(beside + "victim.prj", "<Project/>");
    // These settings hold for the whole process. Whatever is looked up through them lands below
    // the root, where Outside lists it.
    const std::string home = m_root + "/outer/home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
}

// The old folder is noted before the change, and the destructor returns to it. The working folder
// belongs to the process, so a relative path used meanwhile by any thread starts from outer/cwd.
World::InWorkingFolder::InWorkingFolder(const World& world) : m_previous(fs::current_path()) {
    Require(chdir((world.Root() + "/outer/cwd").c_str()) == 0, "no working folder");
}

World::InWorkingFolder::~InWorkingFolder() {
    Require(chdir(m_previous.c_str()) == 0, "cannot go back to " + m_previous);
}

World::~World() {
    // The error is taken and dropped, because a destructor must not throw.
    std::error_code error;
    fs::remove_all(m_root, error);
}

std::map<std::string, std::string> World::BuildScenes() {
    const std::string job = Job();
    fs::create_directories(job + "media");
    WriteSines(job + "media/low.wav", 8'000, 110.0, 165.0);
    WriteSines(job + "media/high.wav", 5'000, 660.0, 880.0);
    std::map<std::string, std::string> projects;
    IBrevasco* engine = MakeEngine(job);
    IBrevasco& mix = *engine;
    // The file is deleted once its text is taken, so the template holds what the projects refer to
    // but not the projects themselves.
    const auto save = [&](const std::string& name) {
        Require(SendProject(mix, BV_CMD_SAVE_PROJECT, job + name), "cannot save " + name);
        projects[name] = TokeniseFolder(ReadFile(job + name), job);
        fs::remove(job + name);
    };

    // Two sources on two tracks, with volume and balance envelopes, a quieter track and a bookmark.
    Import(mix, job + "media/low.wav");
    Import(mix, job + "media/high.wav");
    for (uint32_t id = 0; id < 3; ++id) {
        IWaveTrack* track = nullptr;
        AddTrackInfo info{&track, id};
        Require(mix.ProcessCommand(BV_CMD_ADD_TRACK, &info), "cannot add a track");
    }
    IWaveFormObj* low = AddClip(mix, 0, 0, 0);
    IWaveFormObj* high = AddClip(mix, 1, kTimePerSecond / 4, 1);
    AddKeyFrame(mix, BV_CMD_ADD_VOLUME_KEY_FRAME, low, 0, 0, kTimePerSecond / 2, 0.5f);
    AddKeyFrame(mix, BV_CMD_ADD_BALANCE_KEY_FRAME, high, 1, 0, kTimePerSecond / 4, 0.25f);
    AddKeyFrame(mix, BV_CMD_ADD_VOLUME_KEY_FRAME, nullptr, BV_MASTER_TRACK_ID, 0, kTimePerSecond / 3, 0.75f);
    TrackVolumeInfo quieter{1, 0.5f};
    Require(mix.ProcessCommand(BV_CMD_SET_TRACK_VOLUME, &quieter), "cannot set a track's volume");
    save("clips.prj");

    // An edited source, whose cut lives in cache files, with effects on it and on the master track.
    Import(mix, job + "media/low.wav");
    SampleRange cut{2'000, 3'999};
    // The command names no waveform: it cuts the current one, the second import of low.wav at
    // index 2, and leaves index 0, which the first clip plays, alone.
    Require(mix.ProcessCommand(BV_CMD_WAVE_CUT, &cut), "cannot cut");
    IWaveForm* edited = nullptr;
    mix.QueryInfo(BV_QUERY_CURRENT_WAVE_TRACK, 0, &edited);
    Require(edited != nullptr, "no edited waveform");
    AddWidener(*edited);
    IMasterTrack* master = nullptr;
    Require(mix.QueryInfo(BV_QUERY_MASTER_TRACK, 0, &master) && master, "no master track");
    AddWidener(*master);
    AddClip(mix, 2, 0, 2);
    save("effects.prj");

    // A cross-fade between two clips of one track, and a group of two tracks.
    TransitionMoveInfo transition;
    // The clip of low.wav fills track 0 from 0 to 1 s. Wave 1 starting there at 0.75 s overlaps
    // its last 0.25 s, which leaves room for the cross-fade.
    transition.nWaveIndex = 1;
    transition.nDstTrackID = 0;
    transition.llStart = kTimePerSecond * 3 / 4;
    transition.front.Type = 4;
    Require(mix.ProcessCommand(BV_CMD_MOVE_ADD_WAVE_OBJ_4_TRANSITION, &transition), "cannot add a transition");
    std::vector<TrackGroupEntry> groups(1);
    std::wcscpy(groups[0].TrackGroupId, L"1");
    std::wcscpy(groups[0].TrackGroupName, L"Pair");
    groups[0].vecTrackIds = {0, 2};
    Require(mix.SetTrackGroupList(groups, true), "cannot group tracks");
    save("transition.prj");

    // The same mix exported, its media copied and its edits packed beside it.
    Require(SendProject(mix, BV_CMD_EXPORT_PROJECT, job + "exported.prj"), "cannot export");
    std::string exported = ReadFile(job + "exported.prj");
    fs::remove(job + "exported.prj");
    // The pack folder is named by the time of the export: the seed and the template take one fixed name.
    for (const fs::directory_entry& entry : fs::directory_iterator(job)) {
        const std::string name = entry.path().filename().string();
        // A renamed folder may turn up again in the same walk, so the fixed name is passed over.
        if (entry.is_directory() && name.starts_with("Temp_") && name != kPackFolder) {
            fs::rename(entry.path(), job + kPackFolder);
            // The two calls together replace one name by another: Temp_5/x becomes Temp_Pack/x by
            // way of the token. This must come before the job folder is tokenised, or those tokens
            // would be expanded to the pack folder's name too.
            exported = TokeniseFolder(exported, name);
            exported = ExpandFolder(exported, kPackFolder);
        }
    }
    projects["exported.prj"] = TokeniseFolder(exported, job);

    // The engine is released before the copy, so that it no longer works on the files while they
    // are being copied.
    ReleaseBrevascoClient(engine);
    fs::remove_all(m_root + "/template");
    fs::copy(job, m_root + "/template", fs::copy_options::recursive);
    return projects;
}

void World::ResetJob() {
    const std::string job = Job();
    const std::error_code error = Retried([&] {
        std::error_code step;
        fs::remove_all(job, step);
        // Each attempt starts with the removal, because the copy, given no option to overwrite,
        // fails on files that an interrupted attempt left behind.
        if (!step)
            fs::copy(m_root + "/template", job, fs::copy_options::recursive, step);
        return step;
    });
    Require(!error, "cannot copy the template: " + error.message());
}

// Remaking the job folder changes the modification time of the folder above it, so two listings
// compare only if no ResetJob lies between them.
std::map<std::string, std::string> World::Outside() const {
    std::map<std::string, std::string> entries;
    const std::error_code error = Retried([&] {
        // Drops the partial listing of an interrupted walk. The parent path in the walk below only
        // strips the final slash of the job folder, to match the form in which the iterator gives
        // it.
        entries.clear();
        return Describe(m_root, fs::path(Job()).parent_path(), entries);
    });
    Require(!error, "cannot list the folders around the job: " + error.message());
    return entries;
}

}  // namespace brevasco::fuzz
