#pragma once
// An additional swap chain: the back buffer of one extra window (windowed only).
#include <cstdint>

#include "platform/GfxTypes.h"
#include "render/Z_Viewport.h"

class Z_SwapChain {
 public:
  platform::GfxWindowHandle window = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  Z_Viewport viewport;
  platform::GfxSwapChain chain = 0;  // 0 when released

  // Creates the device chain for the stored window and size (also after a reset).
  bool Create();
  // Releases the device chain.
  void Kill();
  // Kill, then forget window and size.
  void Reset();
  void PresentScene();
};
