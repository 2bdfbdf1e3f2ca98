#pragma once
// The system object of the recording backend. Its adapter is described by the
// public members below, so tests can stage any adapter (modes, formats,
// capabilities) and watch what the renderer does with it.
#include <cstdint>
#include <vector>

#include "platform/GfxSystem.h"

namespace platform {

class GfxRecordingDevice;

class GfxRecordingSystem : public GfxSystem {
 public:
  GfxRecordingSystem();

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

  // The staged adapter. Defaults: every size of the engine's mode list in
  // formats R5G6B5 and X8R8G8B8 at 60 and 75 Hz, every format supported.
  std::vector<GfxDisplayMode> modes;
  GfxDisplayMode desktop{1280, 1024, 60, GfxFormat::X8R8G8B8};
  int clientWidth = 800, clientHeight = 600;
  GfxAdapterIdentifier identifier{};
  GfxCaps caps{};
  bool hardwareAvailable = true;
  bool referenceAvailable = true;
  bool multisampleAvailable = true;
  std::vector<uint32_t> unsupportedDepthFormats;
  std::vector<uint32_t> unsupportedTextureFormats;
  std::vector<uint32_t> unsupportedCubeFormats;  // refused for cube textures only
  int failEnumerations = 0;  // the first n EnumAdapterModes calls fail
  bool failCreate = false;

  // What the renderer asked for.
  uint32_t lastDeviceType = 0;
  uint32_t lastBehaviour = 0;
  GfxRecordingDevice* lastDevice = nullptr;  // owned by whoever released it last
};

}  // namespace platform
