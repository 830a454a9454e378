// Opens any bytes as a project, as a host would: the file lies in a folder of its own with the media and cache files
// that the seeds name. A project that opens is rendered a little and saved again into the same folder. Whatever the
// file says, nothing beside or above its folder may be created, changed or removed, and the engine must neither
// crash, hang nor leak.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "tests/fuzz/FuzzWorld.h"

namespace {

using namespace brevasco;
using namespace brevasco::fuzz;

World* g_world = nullptr;

void Report(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    for (const auto& [path, line] : before) {
        const auto found = after.find(path);
        if (found == after.end())
            std::fprintf(stderr, "removed: %s\n", path.c_str());
        else if (found->second != line)
            std::fprintf(stderr, "changed: %s (%s, was %s)\n", path.c_str(), found->second.c_str(), line.c_str());
    }
    for (const auto& [path, line] : after)
        if (!before.contains(path))
            std::fprintf(stderr, "created: %s\n", path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static World world;
    world.BuildScenes();
    // The sound system's client keeps files of its own in HOME from its first use on: that use comes before any
    // input is watched.
    world.ResetJob();
    const World::InWorkingFolder working(world);
    IBrevasco* engine = MakeEngine(world.Job());
    RenderMix(*engine, 2'000);
    ReleaseBrevascoClient(engine);
    g_world = &world;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& world = *g_world;
    world.ResetJob();
    const std::string job = world.Job();
    const std::string file = job + "fuzz.prj";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        const std::string text = ExpandFolder({reinterpret_cast<const char*>(data), size}, job);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const std::map<std::string, std::string> before = world.Outside();

    const World::InWorkingFolder working(world);
    IBrevasco* engine = MakeEngine(job);
    // An exported project has its pack files decoded again before it opens.
    ProjectFileInfo opened;
    SendProject(*engine, BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, file, &opened);
    if (SendProject(*engine, BV_CMD_OPEN_PROJECT, file, &opened)) {
        RenderMix(*engine, 2'000);
        SendProject(*engine, BV_CMD_SAVE_PROJECT, job + "saved.prj");
    }
    ReleaseBrevascoClient(engine);

    const std::map<std::string, std::string> after = world.Outside();
    if (after != before) {
        Report(before, after);
        std::fprintf(stderr, "the project touched files outside its folder\n");
        std::abort();
    }
    return 0;
}
