#pragma once
// Decodes DXT1..DXT5 block-compressed images into 32-bit B, G, R, A texels,
// for devices without compressed texture support.
#include <cstdint>

class Z_DxtDecoder {
 public:
  // Bytes of one 4 x 4 block of the format ("DXT1" 8, "DXT2".."DXT5" 16), 0 for other formats.
  static uint32_t BlockSize(uint32_t format);
  // Decodes width x height texels from ceil(w/4) x ceil(h/4) blocks into
  // out (rows of `pitch` bytes, top row first). blocks must hold them all.
  static bool Decode(uint32_t format, const uint8_t* blocks, uint64_t size, uint32_t width, uint32_t height,
                     uint8_t* out, uint32_t pitch);
};
