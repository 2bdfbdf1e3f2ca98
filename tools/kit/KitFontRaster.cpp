/*
 * Renders characters from a font face with FreeType into one texture page, and builds the demo's
 * fonts from such pages. RasteriseFontPage picks a pixel size that fits the face's full height
 * into a cell, renders and keeps the glyphs, counts the rows they need, and last draws them and
 * records their texture coordinates. AddDemoFonts repeats this for each face and size and stores
 * what BuildFont makes of the pages.
 */
#include "tools/kit/KitFontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "tools/kit/QvxWriter.h"

namespace kit {

namespace {

constexpr uint32_t kTextureWidth = 512;

// Owns the library and the face for one page.
struct Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~Face() {
    // The face belongs to the library, so it has to go first. The null checks cover an open that
    // failed halfway.
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

}  // namespace

bool RasteriseFontPage(const std::string& facePath, uint32_t pixelHeight, FontPageDesc& page, std::string& error) {
  Face f;
  if (pixelHeight == 0 || pixelHeight > 256) {
    error = "font page height out of range";
    return false;
  }
  if (FT_Init_FreeType(&f.library) != 0 || FT_New_Face(f.library, facePath.c_str(), 0, &f.face) != 0) {
    error = "cannot open font face " + facePath;
    return false;
  }
  const long extent = long(f.face->ascender) - long(f.face->descender);
  if (extent <= 0 || f.face->units_per_EM == 0) {
    error = "font face without vertical metrics: " + facePath;
    return false;
  }
  // Scales by ascender minus descender, not by the em: height 24 with 2048 units per em and an
  // extent of 2400 gives 20.
  const uint32_t ppem = std::max<uint32_t>(1, uint32_t(uint64_t(pixelHeight) * f.face->units_per_EM / uint64_t(extent)));
  if (FT_Set_Pixel_Sizes(f.face, 0, ppem) != 0) {
    error = "cannot size font face " + facePath;
    return false;
  }
  // FreeType measures in 1/64 pixels; adding 63 rounds up, so 1217 becomes 20.
  const int ascent = int((f.face->size->metrics.ascender + 63) >> 6);

  // Each glyph's coverage, its offsets and its advance, then the layout.
  struct Cell {
    uint16_t code;
    uint32_t advance;
    int left, top, width, rows;
    std::vector<uint8_t> coverage;
  };
  std::vector<Cell> cells;
  for (uint32_t code = 32; code <= 255; ++code) {
    if (code >= 127 && code < 160) continue;
    if (FT_Load_Char(f.face, code, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = f.face->glyph;
    Cell c{uint16_t(code), uint32_t(std::max<long>(1, (slot->advance.x + 32) >> 6)), slot->bitmap_left,
           slot->bitmap_top, int(slot->bitmap.width), int(slot->bitmap.rows), {}};
    // A wider advance would not fit even in an empty row, and the drawing below would run past the
    // row's end.
    c.advance = std::min(c.advance, kTextureWidth);
    // The next load reuses the slot, so the coverage has to be copied now.
    c.coverage.resize(size_t(c.width) * size_t(c.rows));
    for (int y = 0; y < c.rows; ++y)
      for (int x = 0; x < c.width; ++x)
        c.coverage[size_t(y) * size_t(c.width) + size_t(x)] = slot->bitmap.buffer[y * slot->bitmap.pitch + x];
    cells.push_back(std::move(c));
  }
  // This pass must wrap exactly as the drawing loop does, or the texture would get the wrong
  // height. Three advances of 200 need two rows, as 600 is over 512.
  uint32_t x = 0, rows = 1;
  for (const Cell& c : cells) {
    if (x + c.advance > kTextureWidth) {
      x = 0;
      ++rows;
    }
    x += c.advance;
  }
  // The error returns all lie above, so a call that returns false leaves the page as it was.
  page = FontPageDesc{};
  page.size = pixelHeight;
  page.spacing = 0;  // the advances already hold the gaps between letters
  page.spaceAdvance = 0;
  page.lineGap = std::max<uint32_t>(1, pixelHeight / 8);
  page.textureWidth = kTextureWidth;
  page.textureHeight = rows * pixelHeight;
  std::vector<uint8_t> texels(uint64_t(page.textureWidth) * page.textureHeight * 4, 0);
  // Colour is white throughout and alpha starts at 0; the shape goes into alpha alone.
  for (size_t i = 0; i < texels.size(); i += 4) texels[i] = texels[i + 1] = texels[i + 2] = 0xFF;
  x = 0;
  uint32_t row = 0;
  const float tw = float(page.textureWidth), th = float(page.textureHeight);
  for (const Cell& c : cells) {
    if (x + c.advance > kTextureWidth) {
      x = 0;
      ++row;
    }
    const int cellTop = int(row * pixelHeight);
    for (int gy = 0; gy < c.rows; ++gy) {
      // With ascent 20 and top 15 the bitmap starts at cell row 5. Pixels outside the cell are
      // dropped so they don't touch a neighbour.
      const int py = ascent - c.top + gy;  // within the cell
      if (py < 0 || py >= int(pixelHeight)) continue;
      for (int gx = 0; gx < c.width; ++gx) {
        const int px = c.left + gx;
        if (px < 0 || px >= int(c.advance)) continue;
        const size_t at = (size_t(cellTop + py) * page.textureWidth + x + size_t(px)) * 4 + 3;
        texels[at] = std::max(texels[at], c.coverage[size_t(gy) * size_t(c.width) + size_t(gx)]);
      }
    }
    if (c.code == u' ') page.spaceAdvance = c.advance;
    GlyphDesc g;
    g.code = c.code;
    g.width = c.advance;
    g.uLeft = float(x) / tw;
    g.uRight = float(x + c.advance) / tw;
    g.vTop = float(cellTop) / th;
    g.vBottom = float(cellTop + int(pixelHeight)) / th;
    page.glyphs.push_back(g);
    x += c.advance;
  }
  page.textures.push_back(std::move(texels));
  return true;
}

bool AddDemoFonts(QvxWriter& writer, std::string& error) {
  static const char* const kFolder = "/usr/share/fonts/truetype/dejavu/";
  struct Demo {
    const char16_t* name;
    const char* face;
  };
  static const Demo kFonts[] = {{u"Sans.fnt", "DejaVuSans.ttf"},
                                {u"SansBold.fnt", "DejaVuSans-Bold.ttf"},
                                {u"TextArea.fnt", "DejaVuSans.ttf"},
                                {u"Mono.fnt", "DejaVuSansMono.ttf"}};
  static const uint32_t kSizes[] = {12, 16, 24, 32, 48};
  for (const Demo& d : kFonts) {
    FontDesc font;
    font.version = 1.0f;
    for (uint32_t size : kSizes) {
      FontPageDesc page;
      // A failure ends the whole run, but fonts finished earlier stay in the writer.
      if (!RasteriseFontPage(std::string(kFolder) + d.face, size, page, error)) return false;
      font.pages.push_back(std::move(page));
    }
    writer.Add(u"Fonts", d.name, BuildFont(font), true);
  }
  return true;
}

}  // namespace kit
