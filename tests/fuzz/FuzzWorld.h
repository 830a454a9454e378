/// The folders in which a fuzz target opens projects, and what it checks of them: the project's own folder may
/// change, nothing beside or above it may.
#pragma once

#include <brevasco/IBrevasco.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brevasco::fuzz {

/// The text that a seed writes for the project's folder (with its final '/'). The target puts the folder's real
/// path in its place, so that a seed names the media and cache files beside it wherever the folder lies.
inline constexpr std::string_view kFolderToken = "@FOLDER@";

/// A fresh root below the temporary folder:
///   root/outer/job/      the project's folder: its media, its cache files, the engine's temporary folder
///   root/outer/beside/   files that a hostile path could reach: media, a cache-like name, a project
///   root/outer/cwd/      the working folder, where relative paths land
///   root/outer/home/     HOME and the XDG folders
///   root/template/       a copy of the job folder as the seeds expect it
class World {
public:
    World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    const std::string& Root() const { return m_root; }
    /// With its final '/'.
    std::string Job() const { return m_root + "/outer/job/"; }

    /// Builds the arrangements of the seeds in the job folder, saves each as a project there and keeps the folder,
    /// without the projects, as the template. The projects' texts, the folder replaced by kFolderToken, by name.
    std::map<std::string, std::string> BuildScenes();

    /// Empties the job folder and copies the template into it.
    void ResetJob();

    /// Makes root/outer/cwd the working folder while it lives; the fuzzer's own paths may be relative.
    class InWorkingFolder {
    public:
        explicit InWorkingFolder(const World& world);
        InWorkingFolder(const InWorkingFolder&) = delete;
        InWorkingFolder& operator=(const InWorkingFolder&) = delete;
        ~InWorkingFolder();

    private:
        std::string m_previous;
    };

    /// What lies outside the job folder: path, kind, size, mode, time and, for a file, its bytes.
    std::map<std::string, std::string> Outside() const;

private:
    std::string m_root;
};

/// An engine set up as a host sets one up: callbacks, effect manager, its temporary folder and cache database in
/// `folder`, and a stereo 8 kHz mix format.
IBrevasco* MakeEngine(const std::string& folder);

/// The text with every kFolderToken replaced by `folder`, and the reverse.
std::string ExpandFolder(std::string_view text, const std::string& folder);
std::string TokeniseFolder(std::string_view text, const std::string& folder);

std::wstring Wide(const std::string& text);
bool SendProject(IBrevasco& engine, int32_t command, const std::string& file, ProjectFileInfo* out = nullptr);
/// Reads `frames` frames of the mix from the start as playback would, without playing; false when it cannot.
bool RenderMix(IBrevasco& engine, int64_t frames);

}  // namespace brevasco::fuzz
