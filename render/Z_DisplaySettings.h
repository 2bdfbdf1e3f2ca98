#pragma once
// The video request handed to Z_Rasterizer::Init, and the rasterizer's copy of it.
#include <cstdint>

class Z_DisplaySettings {
 public:
  // Display-mode index: 0 window client area, 1 desktop, 2 640x480, 3 800x600,
  // 4 1024x768, 5 1152x864, 6 1280x960, 7 1280x1024, 8 1600x900, 9 1600x1200;
  // -1 none.
  int32_t modeIndex = 3;
  uint32_t backBufferFormat = 23;    // 23 R5G6B5 or 22 X8R8G8B8
  uint32_t depthStencilFormat = 80;  // 80 D16, 71 D32, 77 D24X8, 75 D24S8
  uint8_t windowed = 1;
  uint8_t antialias = 0;
  uint8_t referenceDevice = 0;
  uint8_t waitForVSync = 1;
  uint8_t multithreaded = 0;
  uint8_t lockableBackBuffer = 0;
};

// One entry of the display-mode list.
struct Z_DisplayMode {
  int32_t modeIndex = -1;
  uint32_t backBufferFormat = 0;
};
