// A host killed at random moments of a loop of edits and saves (tests/programs/SaveLoop.cpp). After each kill a new
// engine, set up as the host sets one up when it starts again, opens what the host saved last. Each time it must be
// the last save that the host saw finish, or the one that it was in the middle of if that one reached the disk: a
// save is finished for the host when BV_CMD_SAVE_PROJECT answers, but its file may already be in place before that,
// and the host may die in between. What must never be seen is a project that does not open, one older than the last
// finished save, a save that is neither of the two, or one whose audio is missing, short or changed: its mix and its
// open waveforms must give the digest that the host took of them before it saved. The same holds for the exports,
// which go into one folder each time. Then that engine saves the project again, and the next host goes on from it in
// the same folders, with the same cache database and whatever the killed ones left behind.
//
// The delays are real time and vary widely: some kills land while the host starts, opens or imports, some anywhere
// in the loop, some shortly after a save or an export has begun. BREVASCO_KILLS sets how many kills (20 by
// default), BREVASCO_KILL_SEED the seed (1 by default) that chooses the kinds of kill and each run's edits; where a
// kill lands depends on the machine's timing, and so do the edits of the runs after it.
#include <gtest/gtest.h>

#include <brevasco/commands/ProjectCommands.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/programs/SaveLoop.h"
#include "tests/support/Host.h"
#include "tests/support/SavedMix.h"
#include "tests/support/SoundServer.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

/// The save loop program, its standard output read line by line as it comes.
class SaveLoopProcess {
public:
    SaveLoopProcess(const std::string& root, uint32_t seed)
        : m_process({SAVE_LOOP, root, std::to_string(seed)}, ChildProcess::PipedOutput{}) {}

    bool Started() const { return m_process.Started() && m_process.Output() >= 0; }
    Clock::time_point StartTime() const { return m_started; }

    /// Reads lines until `deadline`, or until `stop` is true of one. False when the program ended first.
    bool ReadUntil(Clock::time_point deadline, const std::function<bool(const std::string&)>& stop = {}) {
        while (!m_ended) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return true;
            pollfd ready{m_process.Output(), POLLIN, 0};
            if (poll(&ready, 1, static_cast<int>(left)) <= 0)
                continue;
            const size_t before = lines.size();
            ReadSome();
            for (size_t i = before; stop && i < lines.size(); ++i) {
                if (stop(lines[i].second))
                    return true;
            }
        }
        return false;
    }

    /// Kills the program at once, then takes all that it wrote before it died. Gives its exit status when it had
    /// ended by itself, else -1.
    int Kill() {
        const int status = m_process.Kill();
        while (!m_ended)
            ReadSome();
        return status;
    }

    /// Each line with the time when it was read.
    std::vector<std::pair<Clock::time_point, std::string>> lines;

private:
    void ReadSome() {
        char block[4096];
        const ssize_t got = read(m_process.Output(), block, sizeof(block));
        if (got <= 0) {
            m_ended = got == 0 || errno != EINTR;
            return;
        }
        m_pending.append(block, static_cast<size_t>(got));
        for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
            lines.emplace_back(Clock::now(), m_pending.substr(0, end));
            m_pending.erase(0, end + 1);
        }
    }

    Clock::time_point m_started = Clock::now();
    ChildProcess m_process;
    bool m_ended = false;
    std::string m_pending;
};

/// A save as the program announced it.
struct Announced {
    int64_t number = -1;  ///< -1 for none
    std::string digest;
};

/// Where the files of one kind stand after a run: the last save that finished, and the one begun after it.
struct SaveLine {
    Announced finished;
    Announced begun;
};

/// Word `index` of a line, from 0, or nothing.
std::string Word(const std::string& line, size_t index) {
    std::istringstream words(line);
    std::string word;
    for (size_t i = 0; i <= index; ++i) {
        if (!(words >> word))
            return {};
    }
    return word;
}

/// What the program was doing when it said `line` last, by the line's first word.
std::string PhaseAfter(const std::string& line) {
    static const std::map<std::string, std::string> kPhases{
        {"", "start"},      {"ready", "loop start"},   {"edit", "edit"},        {"edited", "digest"},
        {"saving", "save"}, {"saved", "after a save"}, {"exporting", "export"}, {"exported", "after a save"}};
    const auto phase = kPhases.find(Word(line, 0));
    return phase != kPhases.end() ? phase->second : "";
}

/// Follows the announcements of `begin` and `end` lines (saving/saved, exporting/exported).
void Follow(SaveLine& line, const std::string& text, const std::string& begin, const std::string& end) {
    const std::string kind = Word(text, 0);
    if (kind == begin) {
        line.begun = {std::stoll(Word(text, 1)), Word(text, 2)};
    } else if (kind == end) {
        EXPECT_EQ(std::stoll(Word(text, 1)), line.begun.number) << text;
        line.finished = line.begun;
        line.begun = {};
    }
}

/// Opens `file` in a new engine with the host's temporary folder and cache database, and checks that it holds the
/// finished save of `line` or its begun one, with all their audio. Then, unless it is an export, saves it again in
/// place. Gives the save that the file holds, and counts in `begunOpened` when it is the begun one.
Announced ExpectLastSave(const SaveLoopFolders& folders, const std::wstring& file, const std::wstring& folder,
                         const SaveLine& line, int& begunOpened) {
    if (!fs::exists(Narrow(file))) {
        EXPECT_LT(line.finished.number, 0) << "the file of finished save " << line.finished.number << " is gone";
        return {};
    }
    Host host(false, folders.cache);
    host.Engine().LoadCacheDatabase(folders.database.c_str());
    ProjectFileInfo info = ProjectRecord(file, folder);
    // An export that lists cache files to decode again has them decoded first, as its host does.
    if (!folder.empty() && !host.Send(BV_CMD_LOAD_RECONSTRUCT_TEMP_LIST, info)) {
        ADD_FAILURE() << "the cache files of " << Narrow(file) << " cannot be decoded again";
        return {};
    }
    if (!host.Send(BV_CMD_OPEN_PROJECT, info)) {
        ADD_FAILURE() << Narrow(file) << " does not open";
        return {};
    }
    ProjectLoadStatus status;
    EXPECT_TRUE(host.Engine().QueryInfo(BV_QUERY_MIX_ENGINE_SETUP, 0, &status));
    EXPECT_EQ(status.bMissingMedia, 0u) << Narrow(file) << " misses media";
    const SavedMix mix = TakeSavedMix(host, kSaveLoopTracks, kSaveLoopRate);
    const Announced opened{SaveNumberOf(host.Engine()), DigestText(Digest(mix, OpenWaveSamples(host)))};
    if (opened.number == line.begun.number && line.begun.number >= 0) {
        ++begunOpened;
        EXPECT_EQ(opened.digest, line.begun.digest)
            << "save " << opened.number << " of " << Narrow(file) << " differs from what was saved:" << mix;
    } else {
        EXPECT_EQ(opened.number, line.finished.number) << Narrow(file) << " holds another save than the last";
        EXPECT_EQ(opened.digest, line.finished.digest)
            << "save " << opened.number << " of " << Narrow(file) << " differs from what was saved:" << mix;
    }
    if (!info.ExportPrj) {
        ProjectFileInfo again = ProjectRecord(file);
        EXPECT_TRUE(host.Send(BV_CMD_SAVE_PROJECT, again)) << "the project opened cannot be saved again";
    }
    // The cache database lists the project, so that no engine deletes its cache files when it ends.
    WriteBytes(TestPathW("listed.sql"), "SELECT count(*) FROM ProjectSummary WHERE FilePath = '" + Narrow(file) + "';");
    EXPECT_EQ(RunTool("sqlite3 -batch -noheader '" + Narrow(folders.database) + "' < listed.sql"), "1\n")
        << "the cache database does not list " << Narrow(file);
    return opened;
}

/// A running mean of durations, in milliseconds, with a first guess.
struct Mean {
    double guess;
    double sum = 0;
    int count = 0;

    void Add(Clock::duration duration) {
        sum += Milliseconds(duration).count();
        ++count;
    }
    /// After a kill that came before any of them ended: the guess was too short.
    void Missed() {
        if (count == 0)
            guess *= 2;
    }
    double Value() const { return count ? sum / count : guess; }
};

TEST(KilledSaveLoop, TheLastFinishedSaveAlwaysOpensWithAllItsAudio) {
    const int64_t kills = RunLength("BREVASCO_KILLS", 20);
    const auto seed = static_cast<uint32_t>(RunLength("BREVASCO_KILL_SEED", 1));
    const std::string root = TestPath("loop/");
    const SaveLoopFolders folders = SaveLoopFolders::In(Wide(root));
    for (const std::wstring& folder : {folders.sources, folders.cache, folders.exportFolder})
        fs::create_directories(Narrow(folder));
    fs::create_directories(fs::path(Narrow(folders.project)).parent_path());
    // Two short sources of two channels and one of one, so that mixes stay small over hundreds of runs.
    const std::vector<std::pair<uint32_t, int64_t>> sources{{2, 12'000}, {1, 9'000}, {2, 6'000}};
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string name = "source" + std::to_string(i) + ".wav";
        RampWav(name, sources[i].first, kSaveLoopRate, sources[i].second);
        fs::rename(TestPath(name), Narrow(folders.sources) + name);
    }

    std::mt19937 random(seed);
    const auto uniform = [&](double high) { return std::uniform_real_distribution<double>(0, high)(random); };
    Mean setup{300};
    Mean cycle{50};
    Mean edit{2};
    Mean save{10};
    Mean exporting{30};
    SaveLine saves;
    SaveLine exports;
    std::map<std::string, int> landed;  // what the program was doing when it was killed
    int begunOpened = 0;
    for (int64_t round = 0; round < kills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round + 1) + " of seed " + std::to_string(seed));
        SaveLoopProcess loop(root, seed * 1'000 + static_cast<uint32_t>(round));
        ASSERT_TRUE(loop.Started());
        const auto now = [] { return Clock::now(); };
        const auto after = [&](double milliseconds) {
            return now() + std::chrono::duration_cast<Clock::duration>(Milliseconds(milliseconds));
        };
        const auto limit = after(60'000);  // only a hang takes this long
        const auto begins = [](const std::string& kind, int count) {
            return [kind, count, seen = 0](const std::string& text) mutable {
                return Word(text, 0) == kind && ++seen == count;
            };
        };
        bool alive = true;
        switch (random() % 6) {
            case 0:  // while it starts, opens or imports
                alive = loop.ReadUntil(after(uniform(1.2 * setup.Value())));
                break;
            case 1:  // shortly after a save has begun
                alive = loop.ReadUntil(limit, begins("saving", 1 + static_cast<int>(random() % 4))) &&
                        loop.ReadUntil(after(uniform(1.5 * save.Value())));
                break;
            case 2:  // shortly after an export has begun
                alive = loop.ReadUntil(limit, begins("exporting", 1)) &&
                        loop.ReadUntil(after(uniform(1.5 * exporting.Value())));
                break;
            case 3:  // shortly after an edit has begun
                alive = loop.ReadUntil(limit, begins("edit", 1 + static_cast<int>(random() % 4))) &&
                        loop.ReadUntil(after(uniform(1.5 * edit.Value())));
                break;
            default:  // anywhere in the first few cycles of the loop
                alive = loop.ReadUntil(limit, begins("ready", 1)) && loop.ReadUntil(after(uniform(8 * cycle.Value())));
                break;
        }
        ASSERT_LT(now(), limit) << "the program is stuck after: "
                                << (loop.lines.empty() ? "nothing" : loop.lines.back().second);
        const int status = loop.Kill();
        ASSERT_TRUE(alive) << "the program ended by itself with status " << status;

        std::map<std::string, Clock::time_point> begun;
        Clock::time_point lastSaved{};
        for (const auto& [time, text] : loop.lines) {
            const std::string kind = Word(text, 0);
            EXPECT_NE(PhaseAfter(text), "") << "the program says: " << text;
            begun[kind] = time;
            if (kind == "ready")
                setup.Add(time - loop.StartTime());
            if (kind == "saved") {
                save.Add(time - begun["saving"]);
                if (lastSaved != Clock::time_point{})
                    cycle.Add(time - lastSaved);
                lastSaved = time;
            }
            if (kind == "edited")
                edit.Add(time - begun["edit"]);
            if (kind == "exported")
                exporting.Add(time - begun["exporting"]);
            Follow(saves, text, "saving", "saved");
            Follow(exports, text, "exporting", "exported");
        }
        const std::string last = loop.lines.empty() ? "" : Word(loop.lines.back().second, 0);
        if (last == "exporting")
            exporting.Missed();
        if (last == "saving")
            save.Missed();
        if (last == "edit")
            edit.Missed();
        ++landed[PhaseAfter(loop.lines.empty() ? "" : loop.lines.back().second)];

        saves.finished = ExpectLastSave(folders, folders.project, {}, saves, begunOpened);
        saves.begun = {};
        exports.finished = ExpectLastSave(folders, folders.exported, folders.exportFolder, exports, begunOpened);
        exports.begun = {};
        ASSERT_FALSE(testing::Test::HasFailure());
    }

    size_t temporaries = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(Narrow(folders.project)).parent_path()))
        temporaries += entry.path().extension() == ".tmp";
    std::ostringstream figures;
    figures << kills << " kills, landing in:";
    for (const auto& [where, count] : landed)
        figures << " " << where << " " << count << ";";
    figures << " the save begun was the one opened " << begunOpened << " times; last save " << saves.finished.number
            << "; mean setup " << setup.Value() << " ms, cycle " << cycle.Value() << " ms, edit " << edit.Value()
            << " ms, save " << save.Value() << " ms, export " << exporting.Value()
            << " ms; left behind: " << temporaries << " temporary project files, "
            << std::distance(fs::directory_iterator(Narrow(folders.cache)), {}) << " files in the cache folder";
    std::cout << figures.str() << "\n";
    RecordProperty("figures", figures.str());
}

}  // namespace
}  // namespace brevasco::test
