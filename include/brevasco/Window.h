/// Windows and pictures.
#pragma once

#include <cstdint>

namespace brevasco {

/// An X11 window id; 0 is none.
using WindowId = uintptr_t;

/// In pixels.
struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

/// A picture whose pixels are four bytes each (blue, green, red, alpha), in rows from the top and without gaps.
struct VideoFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    const uint8_t* pixels = nullptr;  ///< The engine's, valid until the next frame is fetched.
};

}  // namespace brevasco
