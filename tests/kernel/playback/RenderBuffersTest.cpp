// The set-up records of the fixed mix planes and of the plug-in planes.
#include <gtest/gtest.h>

#include "kernel/Brevasco.h"
#include "kernel/playback/RenderState.h"
#include "tests/support/Host.h"

namespace brevasco::test {
namespace {

// Checks which buffer sizes the kernel accepts and what planes it makes from them. Each test
// writes a set-up record straight into the render state, calls an Init method, which is passed no
// sizes itself, and then checks the result code or the planes. Sizes are in bytes of 4-byte
// floats.
TEST(RenderBuffers, ASetUpThatTheFixedPlanesCannotHoldIsRefused) {
    Host host(false);
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    struct Case {
        DSPBufferSizes sizes;
        HRESULT expected;
    };
    // The input planes hold 57,600 frames and the output planes 921,600.
    const Case kCases[] = {
        {{4'410 * 8, 16 * 4'410 * 8, 2, 2}, S_OK},
        {{57'600 * 4, 921'600 * 4, 1, 1}, S_OK},
        {{57'601 * 4, 921'600 * 4, 1, 1}, E_INVALIDARG},
        {{57'600 * 4, 921'601 * 4, 1, 1}, E_INVALIDARG},
        {{4'410 * 36, 4'410 * 36, 9, 9}, E_INVALIDARG},
        {{4'410 * 8, 4'410 * 8, 2, 0}, E_INVALIDARG},
        {{-1, -1, 1, 1}, E_INVALIDARG},
    };
    for (const Case& test : kCases) {
        SCOPED_TRACE(test.sizes.nInputBytes);
        SCOPED_TRACE(test.sizes.nInputChannels);
        // Both records get the same sizes, so the two calls below must agree whichever record each
        // of them reads. The nine-channel case is 158,760 bytes, or 39,690 floats, under both
        // limits, so it is the channel count that gets it refused.
        kernel.m_render->m_MixSetup.wave = test.sizes;
        kernel.m_render->m_MixSetup.mix = test.sizes;
        EXPECT_EQ(kernel.InitMixBuffers(false), test.expected);
        EXPECT_EQ(kernel.InitMixBuffers(true), test.expected);
    }
}

TEST(RenderBuffers, ThePlugInPlanesAreMadeAnewForALargerSetUp) {
    Host host(false);
    CBrevasco& kernel = dynamic_cast<CBrevasco&>(host.Engine());
    kernel.m_render->m_MixSetup.wave = {256 * 4, 256 * 4, 1, 1};
    ASSERT_EQ(kernel.InitProcessBuffers(), S_OK);
    // The byte count applies to each plane, not to all channels together: 1,024 * 4 bytes with two
    // channels gives two planes of 1,024 frames, not of 512.
    kernel.m_render->m_MixSetup.wave = {1'024 * 4, 2'048 * 4, 2, 4};
    ASSERT_EQ(kernel.InitProcessBuffers(), S_OK);
    EXPECT_EQ(kernel.m_render->m_ProcessInput.Channels(), 2u);
    EXPECT_EQ(kernel.m_render->m_ProcessInput.Frames(), 1'024u);
    EXPECT_EQ(kernel.m_render->m_ProcessOutput.Channels(), 4u);
    EXPECT_EQ(kernel.m_render->m_ProcessOutput.Frames(), 2'048u);
    kernel.m_render->m_MixSetup.wave = {1'024 * 4, 1'024 * 4, 9, 1};
    EXPECT_EQ(kernel.InitProcessBuffers(), E_INVALIDARG);
}

}  // namespace
}  // namespace brevasco::test
