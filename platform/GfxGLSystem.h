#pragma once
// The system object over OpenGL 3.3 core through SDL2. At creation it opens a
// hidden probe context once to learn what the GL implementation can do, and
// answers the adapter questions from that.
#include <cstdint>

#include "platform/GfxSystem.h"

namespace platform {

class GfxGLSystem : public GfxSystem {
 public:
  // Null when SDL video or a GL 3.3 core context is not available.
  static GfxGLSystem* Create();
  // Test switches: what the next probe reports less of, so that every path
  // that depends on a capability can be reached on one driver. limitCaps may
  // lower the probed capabilities; refuseFormat answers true for a
  // (resource type, format) pair the device should refuse.
  static inline void (*limitCaps)(GfxCaps& caps) = nullptr;
  static inline bool (*refuseFormat)(uint32_t resourceType, uint32_t format) = nullptr;
  ~GfxGLSystem() override;

  uint32_t GetAdapterModeCount(uint32_t format) override;
  GfxResult EnumAdapterModes(uint32_t format, uint32_t index, GfxDisplayMode& mode) override;
  GfxResult GetAdapterDisplayMode(GfxDisplayMode& mode) override;
  GfxResult GetAdapterIdentifier(GfxAdapterIdentifier& id) override;
  GfxResult GetDeviceCaps(uint32_t deviceType, GfxCaps& caps) override;
  GfxResult CheckDeviceType(uint32_t deviceType, uint32_t displayFormat, uint32_t backBufferFormat,
                            bool windowed) override;
  GfxResult CheckDeviceFormat(uint32_t deviceType, uint32_t adapterFormat, uint32_t usage,
                              uint32_t resourceType, uint32_t format) override;
  GfxResult CheckDepthStencilMatch(uint32_t deviceType, uint32_t adapterFormat, uint32_t renderTargetFormat,
                                   uint32_t depthFormat) override;
  GfxResult CheckDeviceMultiSampleType(uint32_t deviceType, uint32_t format, bool windowed,
                                       uint32_t samples) override;
  GfxResult CreateDevice(uint32_t deviceType, GfxWindowHandle window, uint32_t behaviour,
                         GfxPresentParameters& params, GfxDevice** device) override;
  bool GetWindowClientSize(GfxWindowHandle window, int& width, int& height) override;
  bool GetDesktopSize(int& width, int& height) override;

 private:
  GfxGLSystem() = default;
  bool Probe();

  GfxAdapterIdentifier identifier_{};
  GfxCaps caps_{};
  int maxSamples_ = 0;
  int maxRenderbufferSize_ = 0;
  bool s3tc_ = false;
};

}  // namespace platform
