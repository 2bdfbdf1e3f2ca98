#pragma once
// The pool of textures and the index cache of the textures archive.
#include <cstdint>

using HZTEXTURE = uint32_t;

class Z_TextureManager {
 public:
  // The device texture to draw with for a handle; false for none.
  static bool GetDeviceTexture(HZTEXTURE texture, uint32_t& deviceTexture, bool& cube);
  // The texture of an entry of the textures archive, taking one use of it; 0 when it cannot be had.
  static HZTEXTURE GetIndexedTexture(int32_t index);
};
