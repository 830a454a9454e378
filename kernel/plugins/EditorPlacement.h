// Where a plug-in's editor goes inside the host's window.
#pragma once

#include <brevasco/commands/PluginCommands.h>

#include <algorithm>
#include <cstdint>

#include "core/Numeric.h"

namespace brevasco {

/// The narrowest area, in pixels, in which an editor is centred.
inline constexpr int64_t kCentredEditorArea = 491;

struct EditorPosition {
    int32_t left = 0;
    int32_t top = 0;
    bool operator==(const EditorPosition&) const = default;
};

/// The top left corner of an editor `width` pixels wide. At scale 1 an editor that leaves the area narrower than
/// kCentredEditorArea is centred in that area; at any other scale the scaled area is centred on, in single precision.
constexpr EditorPosition PlaceEditor(int32_t width, const PluginEditorPlacement& placement, float scale) {
    const int64_t total = int64_t{width} + placement.extra + placement.x;
    if (scale == 1.0f) {
        const int64_t left = total >= kCentredEditorArea ? placement.x : (kCentredEditorArea - width) / 2;
        return {SaturatingCast<int32_t>(static_cast<double>(left)), SaturatingCast<int32_t>(placement.y)};
    }
    const float area = static_cast<float>(std::max(total, kCentredEditorArea));
    const float left = (area * scale - static_cast<float>(width)) * 0.5f;
    const float top = static_cast<float>(placement.y) * scale;
    return {SaturatingCast<int32_t>(left), SaturatingCast<int32_t>(top)};
}

}  // namespace brevasco
