/*
 * Loads a font's pages from an archive entry and picks the page whose pixel size best suits a
 * wanted text height. Read appends to the pages already held, so a font being loaded again needs
 * Reset first.
 */
#include "ui/Font.h"

#include <cmath>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_FileHeader.h"
#include "render/Z_Rasterizer.h"
#include "ui/UIArchiveEntry.h"

Font::Font() { pages.Init(128, 128); }

void Font::Reset() {
  for (auto* n = pages.Head(); n; n = n->next) n->value.ReleaseTextures();
  pages.Clear();
  index = -1;
  glyphCount = 0;
}

bool Font::Read(Z_ByteReader& in) {
  Z_FileHeader header;
  if (!header.ReadFrom(in) || !CheckFileHeader(header, Z_FileTag("FONT")) || header.version != 1.0f) return false;
  uint32_t pageCount = 0;
  if (!in.ReadU32(glyphCount) || !in.ReadU32(pageCount)) return false;
  // Every page holds at least its header.
  if (!in.CanRead(pageCount, FontPage::kHeaderSize)) return false;
  for (uint32_t i = 0; i < pageCount; ++i) {
    FontPage page;
    if (!page.Read(in, glyphCount)) return false;
    if (!pages.AddTail(page)) {
      // An added page leaves its textures to the list's copy; one that was not added has to
      // release them here.
      page.ReleaseTextures();
      return false;
    }
  }
  return true;
}

bool Font::LoadEntry(int32_t entry, Z_Archive* archive) {
  std::vector<uint8_t> bytes;
  if (!UIArchiveEntry::Read(entry, archive, bytes)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  return Read(in);
}

const FontPage* Font::SelectPage(float heightFraction) const {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  return SelectPage(heightFraction, h > 0 ? uint32_t(h) : 0u);
}

const FontPage* Font::SelectPage(float heightFraction, uint32_t screenHeight) const {
  if (!pages.Head()) return nullptr;
  // NaN would pass both range checks below, and converting it to an integer is undefined.
  float f = std::isnan(heightFraction) ? 0.0f : heightFraction;
  f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  // Rounded to the nearest pixel: 0.05 of 768 is 38.4, so the target is 38.
  const uint32_t target = uint32_t(f * float(screenHeight) + 0.5f);
  const FontPage* best = nullptr;
  for (auto* n = pages.Head(); n; n = n->next) {
    const FontPage& p = n->value;
    if (p.size == target) return &p;
    if (!best) {
      // For target 38 and pages 16, 24, 48, 64, best goes 16, 24, 48 and stays there, since 64 is
      // not smaller.
      best = &p;
    } else if (best->size < target) {
      if (p.size > best->size) best = &p;
    } else if (p.size < best->size && p.size > target) {
      best = &p;
    }
  }
  return best;
}

const Glyph* Font::FindGlyph(const FontPage* page, uint16_t code) { return page ? page->Find(code) : nullptr; }
