/*
 * Answers the questions asked before a device exists, such as display modes, capabilities and
 * format support, from plain members instead of hardware. Availability flags, lists of refused
 * formats and failure switches decide which queries say no, so a caller's fallback paths can be
 * exercised one by one. CreateDevice then hands out a GfxRecordingDevice and keeps a pointer to it
 * in lastDevice, which leads from this object to the record.
 */
#include "platform/GfxRecordingSystem.h"

#include <algorithm>
#include <cstring>

#include "platform/GfxRecordingDevice.h"

namespace platform {

GfxRecordingSystem::GfxRecordingSystem() {
  static const uint32_t sizes[][2] = {{640, 480},  {800, 600},  {1024, 768}, {1152, 864},
                                      {1280, 960}, {1280, 1024}, {1600, 900}, {1600, 1200}};
  // Gives 2 formats x 8 sizes x 2 rates = 32 modes, 16 per format. The nesting fixes the order
  // EnumAdapterModes reports: within a format, index 5 is the third size at its second rate,
  // 1024x768 at 75 Hz.
  for (uint32_t format : {uint32_t(GfxFormat::R5G6B5), uint32_t(GfxFormat::X8R8G8B8)})
    for (auto& s : sizes)
      for (uint32_t hz : {60u, 75u}) modes.push_back({s[0], s[1], hz, format});
  std::strcpy(identifier.driver, "recording");
  std::strcpy(identifier.description, "Recording device");
  std::strcpy(identifier.deviceName, "recording0");
  identifier.driverVersionHigh = (1u << 16) | 2u;
  identifier.driverVersionLow = (3u << 16) | 4u;
  caps.caps2 = GfxCaps2::FullscreenGamma;
  caps.devCaps = GfxDevCaps::DrawPrimTLVertex | GfxDevCaps::HwTransformAndLight | GfxDevCaps::HwRasterization;
  caps.devCaps2 = GfxDevCaps2::StreamOffset;
  caps.rasterCaps = GfxRasterCaps::FogRange;
  caps.maxTextureWidth = caps.maxTextureHeight = 4096;
  caps.maxSimultaneousTextures = 8;
  caps.maxActiveLights = 8;
  caps.maxStreams = 16;
  caps.vertexShaderVersion = 0xFFFE0300u;
  caps.pixelShaderVersion = 0xFFFF0300u;
  caps.maxVertexShaderConst = 256;
  caps.textureCaps = GfxTextureCaps::CubeMap;
  caps.maxTextureBlendStages = 8;
}

uint32_t GfxRecordingSystem::GetAdapterModeCount(uint32_t format) {
  return uint32_t(std::count_if(modes.begin(), modes.end(), [&](auto& m) { return m.format == format; }));
}

GfxResult GfxRecordingSystem::EnumAdapterModes(uint32_t format, uint32_t index, GfxDisplayMode& mode) {
  // Counts down per call, whatever the format or index. With 2, two calls fail and a third with
  // the same arguments succeeds; GetAdapterModeCount is not affected.
  if (failEnumerations > 0) {
    --failEnumerations;
    return GFXERR_INVALIDCALL;
  }
  uint32_t n = 0;
  for (auto& m : modes) {
    if (m.format != format) continue;
    // The index counts only modes of the requested format, matching GetAdapterModeCount. Past the
    // last one the loop runs out and mode is left untouched.
    if (n++ == index) {
      mode = m;
      return GFX_OK;
    }
  }
  return GFXERR_INVALIDCALL;
}

GfxResult GfxRecordingSystem::GetAdapterDisplayMode(GfxDisplayMode& mode) {
  mode = desktop;
  return GFX_OK;
}

GfxResult GfxRecordingSystem::GetAdapterIdentifier(GfxAdapterIdentifier& id) {
  id = identifier;
  return GFX_OK;
}

GfxResult GfxRecordingSystem::GetDeviceCaps(uint32_t deviceType, GfxCaps& out) {
  out = caps;
  out.deviceType = deviceType;
  // The bit is cleared in the caller's copy, so caps keeps it and a later query can report it
  // again.
  if (StreamOffsetsHidden()) out.devCaps2 &= ~uint32_t(GfxDevCaps2::StreamOffset);
  return GFX_OK;
}

GfxResult GfxRecordingSystem::CheckDeviceType(uint32_t deviceType, uint32_t, uint32_t, bool) {
  if (deviceType == GfxDeviceType::Hardware) return hardwareAvailable ? GFX_OK : GFXERR_NOTAVAILABLE;
  if (deviceType == GfxDeviceType::Reference) return referenceAvailable ? GFX_OK : GFXERR_NOTAVAILABLE;
  // Device types other than these two are accepted without a switch to refuse them.
  return GFX_OK;
}

GfxResult GfxRecordingSystem::CheckDeviceFormat(uint32_t, uint32_t, uint32_t usage, uint32_t resourceType,
                                                uint32_t format) {
  if (resourceType == GfxResourceType::CubeTexture &&
      std::find(unsupportedCubeFormats.begin(), unsupportedCubeFormats.end(), format) != unsupportedCubeFormats.end())
    return GFXERR_NOTAVAILABLE;
  // A cube format that passed the check above is still tested here, so refusing a format for
  // textures refuses it for cubes too. Empty lists accept everything.
  const auto& refused = (usage & GfxUsage::DepthStencil) ? unsupportedDepthFormats : unsupportedTextureFormats;
  return std::find(refused.begin(), refused.end(), format) == refused.end() ? GFX_OK : GFXERR_NOTAVAILABLE;
}

// Only the depth format counts, so a pairing cannot be refused while its depth format is accepted.
GfxResult GfxRecordingSystem::CheckDepthStencilMatch(uint32_t, uint32_t, uint32_t, uint32_t depthFormat) {
  return std::find(unsupportedDepthFormats.begin(), unsupportedDepthFormats.end(), depthFormat) ==
                 unsupportedDepthFormats.end()
             ? GFX_OK
             : GFXERR_NOTAVAILABLE;
}

GfxResult GfxRecordingSystem::CheckDeviceMultiSampleType(uint32_t, uint32_t, bool, uint32_t) {
  return multisampleAvailable ? GFX_OK : GFXERR_NOTAVAILABLE;
}

GfxResult GfxRecordingSystem::CreateDevice(uint32_t deviceType, GfxWindowHandle, uint32_t behaviour,
                                           GfxPresentParameters& params, GfxDevice** device) {
  *device = nullptr;
  // Stored before the failure check, so a refused attempt still shows what was asked for.
  lastDeviceType = deviceType;
  lastBehaviour = behaviour;
  // Stays in force until cleared, unlike failEnumerations. On this path lastDevice keeps its
  // earlier value.
  if (failCreate) return GFXERR_NOTAVAILABLE;
  auto* d = new GfxRecordingDevice(params);
  // A second plain pointer to the caller's object; it does not keep the device alive.
  lastDevice = d;
  *device = d;
  return GFX_OK;
}

bool GfxRecordingSystem::GetWindowClientSize(GfxWindowHandle, int& width, int& height) {
  width = clientWidth;
  height = clientHeight;
  return true;
}

// Reads the same desktop mode as GetAdapterDisplayMode, so the two agree.
bool GfxRecordingSystem::GetDesktopSize(int& width, int& height) {
  width = int(desktop.width);
  height = int(desktop.height);
  return true;
}

}  // namespace platform
