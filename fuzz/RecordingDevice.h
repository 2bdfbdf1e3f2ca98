#pragma once
// Starts the rasterizer on a recording device, for the fuzz targets whose
// readers take materials, buffers or textures from the device pools.
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"

inline void StartRecordingDevice() {
  static int window;
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  Z_Rasterizer::Init(s, &window);
  // Fuzzed data makes device calls fail: report them without a message box.
  Z_Rasterizer::SetShowErrorMessages(false);
}
