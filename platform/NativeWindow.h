/// The windows of the display's window system, for placing plug-in editors inside a host's window. The window system
/// is loaded on first use, so the library links and runs without it; without a display every call answers "none".
#pragma once

#include <brevasco/Window.h>

#include <cstdint>

namespace brevasco {

/// Whether a display can be reached now (DISPLAY is set and the window system library loads).
bool HasDisplay();

/// The top-most child window of `parent`, the one made last, or 0 when it has none, the window is unknown or no
/// display can be reached.
WindowId TopChildWindow(WindowId parent);

/// Moves and resizes `window` within its parent and has it repainted. False when it cannot be done.
bool MoveWindow(WindowId window, int32_t left, int32_t top, int32_t width, int32_t height);

}  // namespace brevasco
