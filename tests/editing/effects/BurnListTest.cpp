// The audio disc's burn list: set, read back, and alive after its waveforms are closed in the wave editor.
#include <brevasco/commands/EffectCommands.h>

#include <cwchar>

#include "tests/editing/effects/ImportedRamp.h"

namespace brevasco::test {
namespace {

using BurnList = ImportedRamp;

TEST_F(BurnList, ReadersAnswerNothingWithoutAListAndTheEntriesWithOne) {
    IBrevasco& engine = host.Engine();
    bool normalize = true;
    bool gap = true;
    uint32_t gapTime = 7;
    wchar_t name[MAX_PATH];
    std::wmemset(name, L'x', MAX_PATH);
    EXPECT_FALSE(engine.GetBurnListInfo(&normalize, &gap, &gapTime));
    EXPECT_TRUE(normalize && gap && gapTime == 7);
    EXPECT_EQ(engine.GetBurnFileCount(), 0u);
    EXPECT_EQ(engine.GetBurnFile(0), nullptr);
    EXPECT_FALSE(engine.GetBurnFileName(0, name));

    ASSERT_TRUE(engine.SetBurnList(true, false, 2'000, nullptr));
    ASSERT_TRUE(engine.GetBurnListInfo(&normalize, &gap, &gapTime));
    EXPECT_TRUE(normalize);
    EXPECT_FALSE(gap);
    EXPECT_EQ(gapTime, 2'000u);
    EXPECT_EQ(engine.GetBurnFileCount(), 0u);

    BurnEntry first{{}, wave};
    BurnEntry empty{{}, nullptr};
    const std::vector<BurnEntry*> entries{&first, &empty};
    ASSERT_TRUE(engine.SetBurnList(false, true, 0, &entries));
    EXPECT_EQ(engine.GetBurnFileCount(), 2u);
    EXPECT_EQ(engine.GetBurnFile(0), wave);
    EXPECT_EQ(engine.GetBurnFile(-1), nullptr);
    EXPECT_EQ(engine.GetBurnFile(2), nullptr);
    EXPECT_FALSE(engine.GetBurnFileName(1, name));  // an entry without a waveform
    EXPECT_FALSE(engine.GetBurnFileName(0, nullptr));
    const std::wstring path = wave->GetFilePath();
    ASSERT_TRUE(engine.GetBurnFileName(0, name));
    EXPECT_EQ(std::wstring(name), path);
    EXPECT_EQ(std::count(name + path.size(), name + MAX_PATH, L'\0'), MAX_PATH - std::ssize(path));

    // The list holds its own reference: closing the waveform in the wave editor leaves the entry readable.
    int32_t index = 0;
    ASSERT_TRUE(host.Send(BV_CMD_CLOSE_WAVE, index));
    ASSERT_TRUE(engine.GetBurnFileName(0, name));
    EXPECT_EQ(std::wstring(name), path);
    EXPECT_EQ(engine.GetBurnFile(0)->GetTotalSample(), kFrames);
}

}  // namespace
}  // namespace brevasco::test
