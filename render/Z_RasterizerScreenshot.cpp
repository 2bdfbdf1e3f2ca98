/*
 * Saves the current frame as a TGA file by copying it into a temporary screen-sized texture, which
 * is released whether or not the file could be written.
 */
#include "render/Z_Rasterizer.h"
#include "render/Z_RasterizerState.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"

bool Z_Rasterizer::SaveScreenshot(const Z_String& fileName) {
  int width = 0, height = 0;
  GetScreenSize(width, height);
  // Must precede the casts below, which would turn a negative size into a huge one.
  if (width <= 0 || height <= 0) return false;
  HZTEXTURE h = Z_TextureManager::CreateDynamicTexture(uint32_t(width), uint32_t(height),
                                                       g_rasterizer.backBufferFormatInUse);
  Z_Texture* t = Z_TextureManager::GetTexture(h);
  if (!t) return false;
  t->CopyFrameBuffer();
  t->UpdateDynamic();
  bool saved = t->SaveTGA(fileName);
  Z_TextureManager::ReleaseTexture(h);
  return saved;
}
