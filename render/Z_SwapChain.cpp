/*
 * Builds, presents and releases one extra device swap chain from the window and size stored in the
 * object. A chain of 0 marks it as released, which turns Kill and PresentScene into no-ops.
 */
#include "render/Z_SwapChain.h"

#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"

using namespace platform;

bool Z_SwapChain::Create() {
  GfxDevice* device = Z_Rasterizer::GetDevice();
  if (!device) return false;
  const Z_DisplaySettings& s = g_rasterizer.settings;
  GfxPresentParameters pp;
  // The sides are signed, so 0 or a negative value becomes 1 before the cast; -5 would otherwise
  // turn into a huge unsigned width.
  pp.backBufferWidth = uint32_t(width > 0 ? width : 1);
  pp.backBufferHeight = uint32_t(height > 0 ? height : 1);
  pp.backBufferFormat = s.backBufferFormat;
  pp.backBufferCount = 1;
  pp.multiSampleType = pp.multiSampleQuality = 0;
  pp.swapEffect = GfxSwapEffect::Discard;
  pp.window = window;
  pp.windowed = true;
  pp.enableAutoDepthStencil = false;
  pp.autoDepthStencilFormat = s.depthStencilFormat;
  pp.flags = 0;
  pp.refreshRate = 0;
  pp.presentationInterval = GfxPresentInterval::Default;
  GfxResult r = device->CreateAdditionalSwapChain(pp, chain);
  if (GfxFailed(r)) {
    chain = 0;
    Z_Rasterizer::ReportError(167, r);
    return false;
  }
  return true;
}

void Z_SwapChain::Kill() {
  if (!chain) return;
  GfxDevice* device = Z_Rasterizer::GetDevice();
  if (device) {
    GfxResult r = device->ReleaseSwapChain(chain);
    if (GfxFailed(r)) Z_Rasterizer::ReportError(168, r);
  }
  // Dropped even when the device is gone or refused the release, so a second Kill does nothing.
  chain = 0;
}

void Z_SwapChain::Reset() {
  Kill();
  window = nullptr;
  width = height = 0;
}

void Z_SwapChain::PresentScene() {
  GfxDevice* device = Z_Rasterizer::GetDevice();
  if (!device || !chain) return;
  GfxResult r = device->PresentSwapChain(chain);
  // A lost device is flagged rather than reported as an error.
  if (r == GFXERR_DEVICELOST || r == GFXERR_DEVICENOTRESET) g_rasterizer.deviceLost = true;
  else if (GfxFailed(r)) Z_Rasterizer::ReportError(171, r);
}
