// Writes the seed corpus of the project fuzz target: saved projects of a few arrangements, in the folder given.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/fuzz/FuzzWorld.h"

namespace {

std::string Replace(std::string text, const std::string& old, const std::string& now) {
    for (size_t at = text.find(old); at != std::string::npos; at = text.find(old, at + now.size()))
        text.replace(at, old.size(), now);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    brevasco::fuzz::World world;
    std::filesystem::create_directories(folder);
    std::map<std::string, std::string> seeds = world.BuildScenes();
    // Projects whose paths lead out of their folder, to the files that the target keeps beside it. They open, but
    // nothing may be written there.
    const auto hostile = [&](const std::string& from, const std::string& name,
                             std::vector<std::pair<std::string, std::string>> replaced) {
        std::string text = seeds.at(from);
        for (const auto& [old, now] : replaced)
            text = Replace(text, old, now);
        seeds["hostile-" + name] = text;
    };
    hostile("clips.prj", "media.prj", {{"@FOLDER@media/low.wav", "@FOLDER@../beside/victim.wav"}});
    hostile("effects.prj", "cache.prj",
            {{"@FOLDER@temp/~RQ_00021.txt", "@FOLDER@../beside/~RQ00000001.tmp"},
             {"@FOLDER@temp/~RQ_00022.txt", "../beside/~RQ00000001.tmp"}});
    hostile("exported.prj", "pack.prj",
            {{"Temp_Pack/~RQ_00001.txt", "../beside/Temp_1/victim.pcm"},
             {"Temp_Pack/~RQ_00002.txt", "Temp_1/../../beside/Temp_1/victim.pcm"},
             {"Src=\"low.wav\"", "Src=\"../beside/victim.wav\""}});
    int result = 0;
    for (const auto& [name, text] : seeds) {
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << text;
        // A seed is of use only if it opens whole in a fresh copy of the folder.
        world.ResetJob();
        const std::string file = world.Job() + name;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << brevasco::fuzz::ExpandFolder(text, world.Job());
        brevasco::IBrevasco* engine = brevasco::fuzz::MakeEngine(world.Job());
        brevasco::fuzz::SendProject(*engine, brevasco::BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, file);
        const bool opened = brevasco::fuzz::SendProject(*engine, brevasco::BV_CMD_OPEN_PROJECT, file);
        brevasco::ProjectLoadStatus status;
        engine->QueryInfo(brevasco::BV_QUERY_MIX_ENGINE_SETUP, 0, &status);
        int32_t tracks = 0;
        engine->QueryInfo(brevasco::BV_QUERY_TRACK_COUNT, 0, &tracks);
        brevasco::ReleaseBrevascoClient(engine);
        std::printf("%s: %zu bytes, %s, %d tracks%s\n", (folder / name).c_str(), text.size(),
                    opened ? "opens" : "does not open", tracks, status.bMissingMedia ? ", media missing" : "");
        if (!opened || (status.bMissingMedia && !name.starts_with("hostile-")))
            result = 1;
    }
    return result;
}
