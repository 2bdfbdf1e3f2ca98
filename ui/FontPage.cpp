/*
 * Loads one size of a font from a byte reader and finds the glyph that draws a character code.
 * Reading creates and fills the textures, appends the glyph records, sorts them, then gives each
 * its texture handle. Lookups use arrays of pointers into the glyph list's nodes, so a change to
 * those nodes or their order needs the index rebuilt before the next lookup.
 */
#include "ui/FontPage.h"

#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "platform/GfxTypes.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"

FontPage::FontPage() {
  glyphs.Init(256, 128);
  textures.Init(4, 4);
}

FontPage& FontPage::operator=(const FontPage& o) {
  if (&o == this) return *this;
  glyphCount = o.glyphCount;
  size = o.size;
  spacing = o.spacing;
  spaceAdvance = o.spaceAdvance;
  lineGap = o.lineGap;
  textureWidth = o.textureWidth;
  textureHeight = o.textureHeight;
  textureCount = o.textureCount;
  o.glyphs.CopyTo(glyphs);
  o.textures.CopyTo(textures);
  // The arrays point into a list's nodes, so they are built from this page's own list; copied from
  // o, they would dangle once o is gone.
  IndexGlyphs();
  return *this;
}

namespace {

// Fills level 0 of a new texture from the reader: in one piece when the
// locked rows are packed, else row by row at the locked pitch.
bool FillTexture(HZTEXTURE handle, Z_ByteReader& in, uint32_t width, uint32_t height) {
  Z_Texture* t = Z_TextureManager::GetTexture(handle);
  Z_Texture::LockedRect rect;
  if (!t || !t->Lock(0, rect, false)) return false;
  const uint64_t row = uint64_t(width) * 4;
  // With a pitch shorter than a row, the last row's read could run past the locked memory, so that
  // counts as a failure.
  bool ok = rect.bits && rect.pitch >= row;
  if (ok && rect.pitch == row) {
    ok = in.ReadBytes(rect.bits, row * height);
  } else {
    for (uint32_t y = 0; ok && y < height; ++y)
      ok = in.ReadBytes(static_cast<uint8_t*>(rect.bits) + uint64_t(y) * rect.pitch, row);
  }
  t->Unlock();
  return ok;
}

}  // namespace

bool FontPage::Read(Z_ByteReader& in, uint32_t fontGlyphCount) {
  glyphCount = fontGlyphCount;
  if (!in.ReadU32(size) || !in.ReadU32(spacing) || !in.ReadU32(spaceAdvance) || !in.ReadU32(lineGap) ||
      !in.ReadU32(textureWidth) || !in.ReadU32(textureHeight) || !in.ReadU32(textureCount))
    return false;
  // Sizes and counts are judged against the bytes left before any texture is made.
  if (textureCount &&
      (textureWidth == 0 || textureHeight == 0 || textureWidth > kMaxTextureSide || textureHeight > kMaxTextureSide))
    return false;
  const uint64_t texels = uint64_t(textureWidth) * textureHeight * 4;
  // One 256 x 256 texture and 100 glyphs need 262144 + 2400 bytes. With the sides capped, no
  // 32-bit texture count overflows the 64-bit product.
  if (uint64_t(textureCount) * texels + uint64_t(glyphCount) * Glyph::kStoredSize > in.Remaining()) return false;

  for (uint32_t i = 0; i < textureCount; ++i) {
    const HZTEXTURE h = Z_TextureManager::CreateTexture(textureWidth, textureHeight, uint32_t(platform::GfxFormat::A8R8G8B8), false);
    if (!h) {
      ReleaseTextures();
      return false;
    }
    // Listed before it is filled, so that ReleaseTextures covers this one too when the read fails.
    textures.AddTail(h);
    if (!FillTexture(h, in, textureWidth, textureHeight)) {
      ReleaseTextures();
      return false;
    }
  }
  for (uint32_t i = 0; i < glyphCount; ++i) {
    Glyph g;
    if (!in.ReadU16(g.code) || !in.ReadU16(g.textureIndex) || !in.ReadU32(g.width) || !in.ReadF32(g.uLeft) ||
        !in.ReadF32(g.vTop) || !in.ReadF32(g.uRight) || !in.ReadF32(g.vBottom)) {
      ReleaseTextures();
      return false;
    }
    glyphs.AddTail(g);
  }
  SortGlyphs();
  ResolveGlyphTextures();
  return true;
}

void FontPage::SortGlyphs() {
  glyphs.Sort(true);
  IndexGlyphs();
}

void FontPage::IndexGlyphs() {
  sorted_.clear();
  codes_.clear();
  sorted_.reserve(glyphs.Count());
  codes_.reserve(glyphs.Count());
  for (auto* n = glyphs.Head(); n; n = n->next) {
    sorted_.push_back(&n->value);
    codes_.push_back(n->value.code);
  }
  direct_.clear();
  if (sorted_.empty()) return;
  direct_.resize(kDirectCodes);
  // Search needs both arrays above complete. Without glyphs the table stays empty and Find falls
  // through to Search, which returns null.
  for (uint32_t c = 0; c < kDirectCodes; ++c) direct_[c] = Search(uint16_t(c));
}

const Glyph* FontPage::Search(uint16_t code) const {
  if (sorted_.empty()) return nullptr;
  uint32_t lo = 0, hi = uint32_t(sorted_.size()) - 1;
  // The first and last entries are never a midpoint, hence the two checks after the loop. For 97
  // among 32, 65, 66, 97, lo moves 0, 1, 2 and hi, still 3, matches.
  while (hi - lo > 1) {
    const uint32_t mid = (lo + hi) / 2;
    const uint16_t c = codes_[mid];
    if (c == code) return sorted_[mid];
    if (code < c) hi = mid;
    else lo = mid;
  }
  if (codes_[lo] == code) return sorted_[lo];
  if (codes_[hi] == code) return sorted_[hi];
  return nullptr;
}

void FontPage::ResolveGlyphTextures() {
  std::vector<HZTEXTURE> table;
  // With two textures, a glyph's index 1 takes the second handle and index 2 gets 0.
  for (auto* n = textures.Head(); n; n = n->next) table.push_back(n->value);
  for (auto* n = glyphs.Head(); n; n = n->next)
    n->value.texture = n->value.textureIndex < table.size() ? table[n->value.textureIndex] : 0;
}

void FontPage::ReleaseTextures() {
  for (auto* n = textures.Head(); n; n = n->next) Z_TextureManager::ReleaseTexture(n->value);
  textures.Reset(4, 4);
}
