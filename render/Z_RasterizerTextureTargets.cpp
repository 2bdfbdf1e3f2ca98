/*
 * Writes the back buffer to a TGA file, and points render target 0 at a surface of a flat or cube
 * texture. Both jobs reach their texture through a Z_TextureManager handle. The surface bound last
 * is held in g_rasterizer.renderTextureSurface until the next switch releases it.
 */
#include "platform/GfxDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"

bool Z_Rasterizer::SaveScreenshot(const Z_String& fileName) {
  int width = 0, height = 0;
  GetScreenSize(width, height);
  if (width <= 0 || height <= 0) return false;
  HZTEXTURE h = Z_TextureManager::CreateDynamicTexture(uint32_t(width), uint32_t(height),
                                                       g_rasterizer.backBufferFormatInUse);
  Z_Texture* t = Z_TextureManager::GetTexture(h);
  if (!t) return false;
  t->CopyFrameBuffer();
  t->UpdateDynamic();
  // The result is kept until the temporary texture has been released, so a failed write gives the
  // texture back as well.
  bool saved = t->SaveTGA(fileName);
  Z_TextureManager::ReleaseTexture(h);
  return saved;
}

namespace {

// Draws into a surface of a texture: the held surface of an earlier target is given back first.
bool DrawInto(HZTEXTURE handle, int side, bool cube) {
  auto& R = g_rasterizer;
  Z_Texture* t = Z_TextureManager::GetTexture(handle);
  if (!R.device || !t || t->kind == kTextureDepth) return false;
  uint32_t object = cube ? t->cubeTexture : t->GetD3DTexture();
  // Only a cube texture looks at side, which must be 0 to 5; a flat one uses level 0.
  if (!object || (cube && (side < 0 || side > 5))) return false;
  int width = 0, height = 0;
  Z_Rasterizer::GetScreenSize(width, height);
  // A target may not exceed the screen in either direction: on a 1024 x 768 screen a 1024 x 1024
  // texture is refused for its height.
  if (t->width > uint32_t(width) || t->height > uint32_t(height)) return false;
  if (R.renderTextureSurface) {
    platform::GfxResult r = R.device->ReleaseSurface(R.renderTextureSurface);
    if (platform::GfxFailed(r)) Z_Rasterizer::ReportError(137, r);
    // Zeroed at once, so that an early return below cannot lead the next call to release the same
    // surface twice.
    R.renderTextureSurface = 0;
  }
  platform::GfxSurface surface = 0;
  platform::GfxResult r = R.device->GetTextureSurface(object, cube ? uint32_t(side) : 0u, surface);
  if (platform::GfxFailed(r)) {
    Z_Rasterizer::ReportError(cube ? 21 : 19, r);
    return false;
  }
  r = R.device->SetRenderTarget(0, surface);
  if (platform::GfxFailed(r)) {
    Z_Rasterizer::ReportError(cube ? 22 : 20, r);
    // The surface has not been stored yet, so this is the last chance to give it back.
    R.device->ReleaseSurface(surface);
    return false;
  }
  R.renderTextureSurface = surface;
  return true;
}

}  // namespace

bool Z_Rasterizer::SetRenderTarget(HZTEXTURE renderTexture) { return DrawInto(renderTexture, 0, false); }

bool Z_Rasterizer::SetRenderTarget(HZTEXTURE renderTexture, int side) { return DrawInto(renderTexture, side, true); }
