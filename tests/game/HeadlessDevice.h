#pragma once
#include <cstdlib>

#include "platform/AppWindow.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"

// Opens an offscreen window of the given size and starts the rasterizer on it
// with the depth and stencil buffer the game asks for (format 75, D24S8).
// Null when either fails; the caller destroys the window after Z_Rasterizer::Kill.
inline void* StartHeadlessDevice(int width, int height) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  void* window = platform::AppWindow::Create("Kestrovar", width, height);
  if (!window) return nullptr;
  Z_DisplaySettings display;
  display.modeIndex = 0;
  display.windowed = 1;
  display.depthStencilFormat = 75;
  return Z_Rasterizer::Init(display, window) ? window : nullptr;
}
