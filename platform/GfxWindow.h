#pragma once
// Windows the graphics device can draw into (SDL windows made for GL).
#include "platform/GfxTypes.h"

namespace platform {

// A window with a client area of width x height; hidden unless `visible`.
// Null when no video is available.
GfxWindowHandle GfxCreateWindow(const char* title, int width, int height, bool visible);
void GfxDestroyWindow(GfxWindowHandle window);

}  // namespace platform
