#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"
#include "ui/FontPage.h"

class Z_Archive;
class Z_ByteReader;

// A font: pages of one typeface rendered at several pixel sizes, read from a
// "FONT" file. It owns the textures of its pages and releases them on Reset.
class Font {
 public:
  Font();
  ~Font() { Reset(); }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Releases every page's textures, drops the pages; index -1, no glyphs.
  void Reset();
  // Header (version exactly 1.0), glyph and page counts, pages. On failure the
  // page being read has released its textures; those of earlier pages stay
  // until Reset.
  bool Read(Z_ByteReader& in);
  bool LoadEntry(int32_t entry, Z_Archive* archive);
  int32_t CacheIndex() const { return index; }
  void SetCacheIndex(int32_t i) { index = i; }

  // The page for text of that height (a fraction of the screen, clamped to
  // 0..1; NaN counts as 0): the page of exactly the target pixel size, else the
  // smallest larger one, else the largest. Null without pages.
  const FontPage* SelectPage(float heightFraction) const;
  const FontPage* SelectPage(float heightFraction, uint32_t screenHeight) const;
  // The glyph of a code on a page (halving search over its sorted glyphs), or null.
  static const Glyph* FindGlyph(const FontPage* page, uint16_t code);

  Z_ValueList<FontPage> pages;
  int32_t index = -1;
  uint32_t glyphCount = 0;
};
