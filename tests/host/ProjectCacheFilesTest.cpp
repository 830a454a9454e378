// Which cache files stay on disk when engines, one after another, save a new import over the same project.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/Host.h"
#include "tests/support/SavedMix.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

/// The cache files in `folder`, and their peak files.
std::pair<size_t, size_t> CountCacheFiles(const std::wstring& folder) {
    std::pair<size_t, size_t> count;
    for (const std::string& name : FilesIn(folder)) {
        if (name.starts_with("~RQ"))
            ++(name.ends_with(".pk") ? count.second : count.first);
    }
    return count;
}

/// The cache files that a project file names.
std::vector<std::string> NamedCacheFiles(const std::wstring& project) {
    const std::string text = ReadBytes(project);
    const std::regex named("CacheFile=\"([^\"]*)\"");
    std::vector<std::string> files;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it)
        files.push_back((*it)[1].str());
    return files;
}

// Each engine imports a stereo file, which makes one cache file a channel, and saves it over x.prj. The files of the
// project that x.prj was go with the engine that saved over it, unless another project in the database names them:
// the first engine also saves keep.prj, whose files stay for good.
TEST(ProjectCacheFiles, ASaveOverAProjectLetsGoOfTheFilesThatNothingElseNames) {
    struct Case {
        bool alsoKeep;
        std::vector<size_t> filesAfterEachEngine;
    };
    const Case cases[] = {
        {false, {2, 2, 2, 2}},
        {true, {2, 4, 4, 4}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.alsoKeep ? "with keep.prj" : "x.prj alone");
        const std::string name = test.alsoKeep ? "keep" : "alone";
        const std::wstring temp = MakeTestFolder(name + "-temp");
        const std::wstring database = TestPathW(name + ".db");
        const std::wstring project = TestPathW(name + "-x.prj");
        const std::wstring keep = TestPathW(name + "-keep.prj");
        const std::wstring media = RampWav(name + ".wav", 2, 44'100, 44'100);
        for (size_t engine = 0; engine < test.filesAfterEachEngine.size(); ++engine) {
            {
                Host host(true, temp);
                host.Engine().LoadCacheDatabase(database.c_str());
                ASSERT_NE(host.Import(media), nullptr);
                ASSERT_NE(host.PlaceOnNewTrack(), nullptr);
                ASSERT_TRUE(SaveProject(host, project));
                if (test.alsoKeep && engine == 0) {
                    ASSERT_TRUE(SaveProject(host, keep));
                }
            }
            const size_t files = test.filesAfterEachEngine[engine];
            EXPECT_EQ(CountCacheFiles(temp), std::make_pair(files, files)) << "after engine " << engine + 1;
        }
        std::vector<std::string> named = NamedCacheFiles(project);
        if (test.alsoKeep) {
            const std::vector<std::string> kept = NamedCacheFiles(keep);
            named.insert(named.end(), kept.begin(), kept.end());
        }
        ASSERT_FALSE(named.empty());
        for (const std::string& file : named) {
            EXPECT_EQ(ReadBytes(Wide(file)).size(), 44'100u * 4) << file;
            EXPECT_FALSE(ReadBytes(Wide(file + ".pk")).empty()) << file;
        }
    }
}

}  // namespace
}  // namespace brevasco::test
