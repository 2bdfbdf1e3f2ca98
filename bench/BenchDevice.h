#pragma once
// The recording rasterizer the benches draw into: no window, nothing shown.
#include "platform/GfxRecordingDevice.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_Rasterizer.h"

// Starts the rasterizer on the recording device; with recording false the
// device keeps no call record, so long runs do not grow it.
inline bool StartBenchRasterizer(bool recording) {
  static int window;
  Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  if (!Z_Rasterizer::Init(s, &window)) return false;
  if (!recording) static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice())->SetRecording(false);
  return true;
}
