#pragma once
// The textures a device hands out, kept in memory level by level. Both
// backends use it; the GL device uploads a texture when it is drawn with
// after a change.
#include <cstdint>
#include <vector>

#include "platform/GfxTypes.h"

namespace platform {

class GfxTextureStore {
 public:
  struct Level {
    uint32_t width = 0, height = 0, pitch = 0, rows = 0;  // rows: of pixels, or of 4 x 4 blocks
    std::vector<uint8_t> bytes;
  };
  struct Texture {
    bool live = false, cube = false, dirty = true;
    uint32_t format = 0, usage = 0, pool = 0, levelCount = 0;
    // Levels locked, and those of them locked for writing; dirty is set when a
    // writable lock ends, so a half-written level is never uploaded.
    uint32_t lockedMask = 0, writeMask = 0;
    std::vector<Level> levels;  // face-major: face f, level l at f * levelCount + l
    uint32_t glName = 0;        // owned by the GL device
  };

  // Bytes per pixel of a format, or for DXT formats the bytes of a 4 x 4
  // block (block true); 0 for a format the store cannot hold.
  static uint32_t FormatSize(uint32_t format, bool& block);

  GfxResult Create(bool cube, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                   uint32_t pool, GfxTexture& out);
  GfxResult Release(GfxTexture texture);
  Texture* Get(GfxTexture texture);
  GfxResult Describe(GfxTexture texture, uint32_t level, GfxSurfaceDesc& out);
  GfxResult Lock(GfxTexture texture, uint32_t level, GfxLockedRect& out, uint32_t flags);
  GfxResult Unlock(GfxTexture texture, uint32_t level);
  GfxResult Update(GfxTexture source, GfxTexture destination);
  int LiveTextures() const;
  // Bytes added to every row of the textures created from now on, so a
  // locked level's pitch is wider than its width needs (as some drivers
  // hand out); 0, the default, packs the rows.
  void SetRowPadding(uint32_t bytes) { rowPadding_ = bytes; }
  std::vector<Texture>& Textures() { return textures_; }

 private:
  std::vector<Texture> textures_;
  uint32_t rowPadding_ = 0;
};

}  // namespace platform
