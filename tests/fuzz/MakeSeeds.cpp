// Writes the seed corpus of the project fuzz target: saved projects of a few arrangements, in the folder given.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/fuzz/FuzzWorld.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    brevasco::fuzz::World world;
    std::filesystem::create_directories(folder);
    int result = 0;
    for (const auto& [name, text] : world.BuildScenes()) {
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
        if (!opened || status.bMissingMedia)
            result = 1;
    }
    return result;
}
