#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_ValueList.h"
#include "ui/Glyph.h"

class Z_ByteReader;

// One rendering of a font at one pixel size: metrics, texture pages and the
// glyph records in ascending code order. A copy shares its source's textures
// and takes no reference of its own; the font releases them.
struct FontPage {
  static constexpr uint64_t kHeaderSize = 28;
  // The largest texture side the texture reader accepts.
  static constexpr uint32_t kMaxTextureSide = 4096;

  uint32_t glyphCount = 0;
  uint32_t size = 0;          // nominal glyph height in pixels
  uint32_t spacing = 0;       // pixels between two non-space characters
  uint32_t spaceAdvance = 0;  // pixels a space advances
  uint32_t lineGap = 0;       // pixels between two lines
  uint32_t textureWidth = 0, textureHeight = 0;
  uint32_t textureCount = 0;
  Z_ValueList<Glyph> glyphs;
  Z_ValueList<HZTEXTURE> textures;

  FontPage();
  FontPage(const FontPage& other) : FontPage() { *this = other; }
  FontPage& operator=(const FontPage& other);

  // Reads one page of a font file whose pages hold glyphCount glyphs each:
  // header, textures (created and filled here), glyph records, then sorts and
  // resolves. On failure every texture it created is released again.
  bool Read(Z_ByteReader& in, uint32_t fontGlyphCount);
  // Each glyph's texture from its index into the textures; none past them.
  void ResolveGlyphTextures();
  void ReleaseTextures();

  // The glyphs in list order, for a halving search that reads any entry at once.
  const Glyph* GlyphAt(uint32_t i) const { return i < sorted_.size() ? sorted_[i] : nullptr; }
  uint32_t SortedCount() const { return uint32_t(sorted_.size()); }
  // The code of glyph i in list order, read without touching the glyph.
  uint16_t CodeAt(uint32_t i) const { return codes_[i]; }
  // Sorts the glyph list by code and rebuilds the array.
  void SortGlyphs();
  // The glyph of a code by halving search of the array (null when none). The
  // commonest codes answer from a table filled by that same search.
  const Glyph* Find(uint16_t code) const { return code < direct_.size() ? direct_[code] : Search(code); }

  // Codes below this are looked up in the table.
  static constexpr uint32_t kDirectCodes = 256;

 private:
  void IndexGlyphs();
  const Glyph* Search(uint16_t code) const;
  std::vector<const Glyph*> sorted_;
  std::vector<uint16_t> codes_;
  std::vector<const Glyph*> direct_;
};
