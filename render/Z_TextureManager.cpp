#include "render/Z_TextureManager.h"

// Textures are not pooled yet: no handle resolves.
bool Z_TextureManager::GetDeviceTexture(HZTEXTURE, uint32_t& deviceTexture, bool& cube) {
  deviceTexture = 0;
  cube = false;
  return false;
}

HZTEXTURE Z_TextureManager::GetIndexedTexture(int32_t) { return 0; }
