// Where a plug-in's editor goes inside the host's window.
#include <gtest/gtest.h>

#include "kernel/plugins/EditorPlacement.h"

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

}  // namespace
}  // namespace brevasco::test
