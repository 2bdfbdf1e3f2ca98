#pragma once
// The graphics system object (what the renderer calls the Direct3D object):
// adapter modes, identifier, capabilities, format checks and device creation.
#include <cstdint>

#include "platform/GfxTypes.h"

namespace platform {

class GfxDevice;

enum class GfxBackend {
  OpenGL,     // OpenGL 3.3 core through SDL2 (SDL_VIDEODRIVER=offscreen for headless runs)
  Recording,  // records every call, draws nothing; for tests that need no pixels
};

class GfxSystem {
 public:
  virtual ~GfxSystem() = default;

  // Null when the backend cannot start (no video, no GL 3.3 core context).
  static GfxSystem* Create(GfxBackend backend);
  // Test switch: every backend then reports its devices without stream
  // offsets, so the callers' other path runs on a real device.
  static void SetStreamOffsetsHidden(bool hidden);
  static bool StreamOffsetsHidden();

  virtual uint32_t GetAdapterModeCount(uint32_t format) = 0;
  virtual GfxResult EnumAdapterModes(uint32_t format, uint32_t index, GfxDisplayMode& mode) = 0;
  // The desktop's current mode.
  virtual GfxResult GetAdapterDisplayMode(GfxDisplayMode& mode) = 0;
  virtual GfxResult GetAdapterIdentifier(GfxAdapterIdentifier& id) = 0;
  virtual GfxResult GetDeviceCaps(uint32_t deviceType, GfxCaps& caps) = 0;
  virtual GfxResult CheckDeviceType(uint32_t deviceType, uint32_t displayFormat,
                                    uint32_t backBufferFormat, bool windowed) = 0;
  virtual GfxResult CheckDeviceFormat(uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                                      uint32_t resourceType, uint32_t format) = 0;
  virtual GfxResult CheckDepthStencilMatch(uint32_t deviceType, uint32_t adapterFormat,
                                           uint32_t renderTargetFormat, uint32_t depthFormat) = 0;
  virtual GfxResult CheckDeviceMultiSampleType(uint32_t deviceType, uint32_t format, bool windowed,
                                               uint32_t samples) = 0;
  virtual GfxResult CreateDevice(uint32_t deviceType, GfxWindowHandle window, uint32_t behaviour,
                                 GfxPresentParameters& params, GfxDevice** device) = 0;

  // Window queries: the client area of a window, the desktop size.
  virtual bool GetWindowClientSize(GfxWindowHandle window, int& width, int& height) = 0;
  virtual bool GetDesktopSize(int& width, int& height) = 0;
};

}  // namespace platform
