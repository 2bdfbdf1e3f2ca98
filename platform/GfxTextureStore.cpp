/*
 * Keeps textures as plain bytes in a vector of slots, where a handle is the slot index plus one
 * and 0 means none. Create lays out the levels, and Lock and Unlock give callers direct access to
 * one level of a texture that is not a cube. Unlock after a writable lock and Update set the dirty
 * flag, which marks the bytes as changed for a later upload. Released slots are reused, so an old
 * handle can come to name a newer texture.
 */
#include "platform/GfxTextureStore.h"

#include <cstddef>

namespace platform {

uint32_t GfxTextureStore::FormatSize(uint32_t format, bool& block) {
  block = false;
  switch (format) {
    case GfxFormat::A8R8G8B8: case GfxFormat::X8R8G8B8: case GfxFormat::A2B10G10R10: case GfxFormat::G16R16:
    case GfxFormat::X8L8V8U8: case GfxFormat::Q8W8V8U8: case GfxFormat::V16U16: case GfxFormat::A2W10V10U10:
      return 4;
    case GfxFormat::R8G8B8: return 3;
    case GfxFormat::R5G6B5: case GfxFormat::X1R5G5B5: case GfxFormat::A1R5G5B5: case GfxFormat::A4R4G4B4:
    case GfxFormat::A8R3G3B2: case GfxFormat::X4R4G4B4: case GfxFormat::A8P8: case GfxFormat::A8L8:
    case GfxFormat::V8U8: case GfxFormat::L6V5U5:
      return 2;
    case GfxFormat::R3G3B2: case GfxFormat::A8: case GfxFormat::P8: case GfxFormat::L8: case GfxFormat::A4L4:
      return 1;
    case GfxFormat::DXT1: block = true; return 8;
    case GfxFormat::DXT2: case GfxFormat::DXT3: case GfxFormat::DXT4: case GfxFormat::DXT5: block = true; return 16;
    default: return 0;
  }
}

GfxResult GfxTextureStore::Create(bool cube, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, GfxTexture& out) {
  out = 0;
  bool block = false;
  uint32_t size = FormatSize(format, block);
  // A size of 0 is how FormatSize reports a format it does not know, so depth formats are refused
  // here as well.
  if (size == 0 || width == 0 || height == 0 || width > 16384 || height > 16384) return GFXERR_INVALIDCALL;
  if (cube && width != height) return GFXERR_INVALIDCALL;
  uint32_t full = 1;
  // Counts the full chain down to 1 x 1, with the shorter side staying at 1: 256 x 64 takes eight
  // halvings, so full is 9.
  for (uint32_t w = width, h = height; w > 1 || h > 1; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) ++full;
  if (levels == 0 || levels > full) levels = full;
  Texture t;
  t.live = true;
  t.cube = cube;
  t.format = format;
  t.usage = usage;
  t.pool = pool;
  t.levelCount = levels;
  for (uint32_t face = 0; face < (cube ? 6u : 1u); ++face) {
    uint32_t w = width, h = height;
    for (uint32_t l = 0; l < levels; ++l) {
      Level level;
      level.width = w;
      level.height = h;
      // Block counts round up, so a DXT1 level 10 pixels wide has 3 columns and a pitch of 24
      // bytes before padding, and a 2 x 2 level still takes one whole block.
      uint32_t columns = block ? (w + 3) / 4 : w;
      level.rows = block ? (h + 3) / 4 : h;
      level.pitch = columns * size + rowPadding_;
      level.bytes.assign(uint64_t(level.pitch) * level.rows, 0);
      t.levels.push_back(std::move(level));
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  }
  uint32_t slot = 0;
  while (slot < textures_.size() && textures_[slot].live) ++slot;
  if (slot == textures_.size()) textures_.emplace_back();
  // The GL name stays with the slot when its texture is replaced, so the GL device does not lose
  // track of the object it owns.
  t.glName = textures_[slot].glName;
  textures_[slot] = std::move(t);
  out = slot + 1;
  return GFX_OK;
}

// The pointer refers into the vector, so it must not be kept across a Create, which may grow the
// vector and move its elements.
GfxTextureStore::Texture* GfxTextureStore::Get(GfxTexture texture) {
  if (texture == 0 || texture > textures_.size() || !textures_[texture - 1].live) return nullptr;
  return &textures_[texture - 1];
}

GfxResult GfxTextureStore::Release(GfxTexture texture) {
  Texture* t = Get(texture);
  if (!t) return GFXERR_INVALIDCALL;
  uint32_t glName = t->glName;
  *t = Texture{};
  t->glName = glName;
  return GFX_OK;
}

GfxResult GfxTextureStore::Describe(GfxTexture texture, uint32_t level, GfxSurfaceDesc& out) {
  Texture* t = Get(texture);
  if (!t || level >= t->levelCount) return GFXERR_INVALIDCALL;
  out.format = t->format;
  out.width = t->levels[level].width;
  out.height = t->levels[level].height;
  out.usage = t->usage;
  out.pool = t->pool;
  return GFX_OK;
}

GfxResult GfxTextureStore::Lock(GfxTexture texture, uint32_t level, GfxLockedRect& out, uint32_t flags) {
  out = GfxLockedRect{};
  Texture* t = Get(texture);
  // Each level has one bit in a 32-bit mask, hence the limit of 32. A level that is already locked
  // is refused until it is unlocked.
  if (!t || t->cube || level >= t->levelCount || level >= 32 || (t->lockedMask & (1u << level)))
    return GFXERR_INVALIDCALL;
  t->lockedMask |= 1u << level;
  if (!(flags & GfxLock::ReadOnly)) t->writeMask |= 1u << level;
  out.pitch = t->levels[level].pitch;
  out.bits = t->levels[level].bytes.data();
  return GFX_OK;
}

GfxResult GfxTextureStore::Unlock(GfxTexture texture, uint32_t level) {
  Texture* t = Get(texture);
  if (!t || level >= 32 || !(t->lockedMask & (1u << level))) return GFXERR_INVALIDCALL;
  t->lockedMask &= ~(1u << level);
  // A read-only lock leaves dirty as it was, so reading a level causes no new upload.
  if (t->writeMask & (1u << level)) t->dirty = true;
  t->writeMask &= ~(1u << level);
  return GFX_OK;
}

GfxResult GfxTextureStore::Update(GfxTexture source, GfxTexture destination) {
  Texture* s = Get(source);
  Texture* d = Get(destination);
  if (!s || !d || s == d || s->cube != d->cube || s->format != d->format || s->levels.empty() ||
      d->levels.empty() || s->levels[0].width != d->levels[0].width || s->levels[0].height != d->levels[0].height)
    return GFXERR_INVALIDCALL;
  // Only levels present in both textures are copied. The pitch goes along with the bytes because
  // the two textures may have been created with different row padding.
  for (std::size_t i = 0; i < d->levels.size() && i < s->levels.size(); ++i) {
    d->levels[i].bytes = s->levels[i].bytes;
    d->levels[i].pitch = s->levels[i].pitch;
  }
  d->dirty = true;
  return GFX_OK;
}

int GfxTextureStore::LiveTextures() const {
  int n = 0;
  for (const Texture& t : textures_) n += t.live ? 1 : 0;
  return n;
}

}  // namespace platform
