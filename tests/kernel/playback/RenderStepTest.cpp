// The history step of a render into the current waveform, made over the files that the render wrote.
#include <gtest/gtest.h>

#include "core/storage/VirtualWavList.h"
#include "kernel/Brevasco.h"
#include "model/waveform/WaveEditNode.h"
#include "tests/support/Host.h"
#include "tests/support/TestFolder.h"

namespace brevasco::test {
namespace {

// Builds a history node from a range of the imported waveform and a file of rendered floats, then
// reads both sides back through the node's lists. The new list must give the file's samples and
// the old list the ramp that the range covered. The second test feeds bad input to one node and
// expects it to stay empty.
TEST(RenderStep, HoldsTheRenderedFilesAndTheAudioTheyReplace) {
    Host host;
    ASSERT_NE(host.Import(RampWav("ramp.wav", 1, 8'000, 800)), nullptr);
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    const std::wstring rendered = host.TempFolder() + L"~RQ_render.txt";
    std::vector<float> samples(50);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(i) / 64.0f;
    WriteFloats(rendered, samples);

    WaveEditNode node;
    const std::wstring files[] = {rendered};
    // The range includes both ends, so {100, 199} is 199 - 100 + 1 = 100 old frames, replaced by
    // the 50 in the file. The two lengths differ on purpose, so that a mix-up of old and new would
    // show.
    ASSERT_EQ(kernel.CreateRenderEditNode(node, {100, 199}, 50, files), S_OK);
    EXPECT_EQ(node.llStart, 100);
    EXPECT_EQ(node.llLength, 100);
    EXPECT_EQ(node.llStart2, 100);
    EXPECT_EQ(node.llLength2, 50);
    EXPECT_EQ(node.nRedoType, static_cast<uint32_t>(BV_EDIT_APPLY_DSP_RANGE));
    ASSERT_NE(node.pNewLists[0], nullptr);
    ASSERT_NE(node.pOldLists[0], nullptr);
    EXPECT_EQ(node.pNewLists[0]->GetTotal(), 50);
    EXPECT_EQ(node.pNewLists[0]->GetSample(49), 49.0f / 64.0f);
    EXPECT_EQ(node.pOldLists[0]->GetTotal(), 100);
    EXPECT_EQ(node.pOldLists[0]->GetSample(0), RampValue(100, 0) / 32768.0f);
    EXPECT_EQ(node.pOldLists[0]->GetSample(99), RampValue(199, 0) / 32768.0f);
}

TEST(RenderStep, AFailureLeavesTheNodeAsItWas) {
    Host host;
    ASSERT_NE(host.Import(RampWav("ramp.wav", 1, 8'000, 800)), nullptr);
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    const std::wstring missing[] = {host.TempFolder() + L"~RQ_missing.txt"};
    WaveEditNode node;
    EXPECT_EQ(kernel.CreateRenderEditNode(node, {100, 199}, 50, missing), E_UNEXPECTED);
    // The waveform's last frame is 799, so a range ending at 800 is one too far. The file is
    // missing here as well, yet the range's error is the one returned.
    EXPECT_EQ(kernel.CreateRenderEditNode(node, {700, 800}, 50, missing), E_INVALIDARG);
    EXPECT_EQ(kernel.CreateRenderEditNode(node, {100, 199}, 50, {}), E_INVALIDARG);
    // One node went through all three failures, so anything that one of them left behind would
    // show here.
    EXPECT_EQ(node.llLength, 0);
    EXPECT_EQ(node.pNewLists[0], nullptr);
    EXPECT_EQ(node.pOldLists[0], nullptr);
}

}  // namespace
}  // namespace brevasco::test
