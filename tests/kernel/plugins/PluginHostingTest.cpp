// The plug-in host methods with the test plug-ins, and where a plug-in's editor goes inside the host's window.
#include <gtest/gtest.h>

#include <brevasco/WaveForm.h>

#include <fstream>

#include "kernel/Brevasco.h"
#include "kernel/plugins/EditorPlacement.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

TEST(EditorPlacement, ANarrowEditorIsCentredInTheLeastArea) {
    struct Case {
        int32_t width;
        PluginEditorPlacement placement;
        float scale;
        EditorPosition expected;
    };
    const Case cases[] = {
        {300, {10, 7, 0}, 1.0f, {95, 7}},     // (491 - 300) / 2
        {600, {10, 7, 0}, 1.0f, {10, 7}},     // wide enough: at x
        {281, {10, 7, 200}, 1.0f, {10, 7}},   // 281 + 200 + 10 = 491 is wide enough
        {280, {10, 7, 200}, 1.0f, {105, 7}},  // one short: (491 - 280) / 2, truncated
        {600, {0, 0, 0}, 1.0f, {0, 0}},      {300, {10, 7, 0}, 2.0f, {341, 14}},  // (491 * 2 - 300) / 2, 7 * 2
        {600, {10, 7, 0}, 1.5f, {157, 10}},                                       // (610 * 1.5 - 600) / 2 = 157.5, 10.5
        {900, {0, 3, 0}, 0.5f, {-225, 1}},  // (900 * 0.5 - 900) / 2, 1.5 truncated toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " at scale " << c.scale << " extra " << c.placement.extra);
        EXPECT_EQ(PlaceEditor(c.width, c.placement, c.scale), c.expected);
    }
}

// No separator is put between the folder and the name, so TEST_PLUGIN_FOLDER has to end with one.
std::wstring TestPlugin(const char* name) {
    return FromUtf8(TEST_PLUGIN_FOLDER) + FromUtf8(name) + L".so";
}

// Selects the gain plug-in for an imported waveform but does not open it; a test opens what it
// needs. A gtest ASSERT cannot be used in a constructor, so the outcome is kept in `selected` for
// the tests to assert on.
struct PluginHosting : testing::Test {
    PluginHosting() {
        wave = host.Import(RampWav("ramp.wav", 2, 8'000, 1'000));
        selected = wave && engine().SelectPluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, gain.c_str());
    }
    ~PluginHosting() override {
        // The destructor's body runs before the members are destroyed, so the host's engine still
        // exists here. A failed import leaves `wave` null and nothing to release.
        if (wave)
            engine().ReleasePluginInstance(wave, BV_PLUGIN_OWNER_WAVEFORM, gain.c_str());
    }
    IBrevasco& engine() { return host.Engine(); }

    const std::wstring gain = TestPlugin("TestGain");
    Host host;
    IWaveForm* wave = nullptr;
    bool selected = false;
};

TEST_F(PluginHosting, APlugInWithoutReplacingProcessingOrEditorIsToldApart) {
    ASSERT_TRUE(selected);
    const std::wstring noReplacing = TestPlugin("TestGainNoReplacing");
    EXPECT_EQ(engine().OpenPlugin(noReplacing.c_str()), E_FAIL);
    OpenVstPluginInfo open;
    noReplacing.copy(open.szPath, MAX_PATH - 1);
    EXPECT_FALSE(host.Send(BV_CMD_OPEN_VST_PLUGIN, open));

    // Opened anew, without an editor.
    EXPECT_EQ(engine().OpenPlugin(gain.c_str()), 2);
    WindowRect rect;
    EXPECT_EQ(engine().OpenPluginEditor(&rect), E_BV_PLUGIN_EDITOR_FAILED);
    EXPECT_EQ(engine().GetPluginEditorRect(&rect), E_BV_PLUGIN_EDITOR_FAILED);
    VstPluginState state;
    ASSERT_EQ(engine().GetPluginState(&state), S_OK);
    // The missing editor is reported as -1, not 0, so testing this field for non-zero would take
    // it for present.
    EXPECT_EQ(state.fHasEditor, -1.0f);
}

TEST_F(PluginHosting, TheOpenRecordsPathFollowsAWordThatIsNotRead) {
    ASSERT_TRUE(selected);
    // Laid out as a host fills it: any 32-bit word, then the path.
    struct {
        uint32_t word = 0x0041'0041;
        // The path lies at offset 4 whether wchar_t has two or four bytes, so no padding comes
        // between it and the word.
        wchar_t path[MAX_PATH] = {};
    } record;
    // copy() writes no terminator. The array starts zeroed and its last element is left out of the
    // copy, so the path ends in a null at any length.
    gain.copy(record.path, MAX_PATH - 1);
    EXPECT_TRUE(host.Send(BV_CMD_OPEN_VST_PLUGIN, record));
    VstPluginState state;
    ASSERT_EQ(engine().GetPluginState(&state), S_OK);
    // The single parameter shows that a plug-in was really loaded from the path behind the word.
    EXPECT_EQ(state.nParamCount, 1u);
}

TEST_F(PluginHosting, AdmissionWantsEqualChannelCounts) {
    std::wstring equal = gain;
    std::wstring wide = TestPlugin("TestGainWide");
    EXPECT_TRUE(host.Send(BV_CMD_VERIFY_VST_PLUGIN, equal.data()));
    EXPECT_FALSE(host.Send(BV_CMD_VERIFY_VST_PLUGIN, wide.data()));
    // A null path is answered with a plain refusal.
    EXPECT_FALSE(host.Send(BV_CMD_VERIFY_VST_PLUGIN, static_cast<void*>(nullptr)));
}

TEST_F(PluginHosting, AFailedSaveKeepsTheOldList) {
    ASSERT_TRUE(selected);
    VstPluginEntry entry;
    gain.copy(entry.szPath, MAX_PATH - 1);
    ASSERT_EQ(engine().AddPluginEntry(&entry, nullptr), S_OK);
    const std::wstring list = TestPathW("list.txt");
    ASSERT_EQ(engine().SavePluginList(list.c_str()), S_OK);
    std::string saved;
    ASSERT_EQ(ReadWholeFile(list, saved), S_OK);
    const std::wstring wide = TestPlugin("TestGainWide");
    // copy() adds no terminator, but this path is longer than the one already in the entry, so no
    // tail of the old one is left behind it.
    wide.copy(entry.szPath, MAX_PATH - 1);
    // The second entry makes the list differ from the saved file; without it, a file that was
    // overwritten after all would compare equal below.
    ASSERT_EQ(engine().AddPluginEntry(&entry, nullptr), S_OK);
    {
        // The fault is held in a block of its own so that it ends before the file is read back.
        const ScopedWriteFault full(1);
        EXPECT_EQ(engine().SavePluginList(list.c_str()), E_OUTOFMEMORY);
    }
    std::string kept;
    ASSERT_EQ(ReadWholeFile(list, kept), S_OK);
    EXPECT_EQ(kept, saved);
}

}  // namespace
}  // namespace brevasco::test
