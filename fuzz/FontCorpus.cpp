// fuzz-font-corpus <folder>: writes kit fonts into folder/font and kit cursors
// into folder/cursor.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitCursor.h"
#include "tools/kit/KitFont.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-font-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path fonts = std::filesystem::path(argv[1]) / "font";
  kit::FontDesc f;
  f.pages.push_back(kit::SolidGlyphPage(8, 'A', 'F', 4));
  f.pages.push_back(kit::SolidGlyphPage(12, 'A', 'F', 6));
  // Moves one glyph of the larger page to texture 1, so that the font doesn't draw on index 0
  // alone.
  f.pages[1].glyphs[2].textureIndex = 1;
  WriteSeed(fonts, "two-pages", kit::BuildFont(f));
  // Keeps the first page with its glyphs but empties its texture list, which gives glyphs with no
  // texture to point to.
  f.pages.resize(1);
  f.pages[0].textures.clear();
  WriteSeed(fonts, "no-textures", kit::BuildFont(f));
  WriteSeed(fonts, "empty", kit::BuildFont(kit::FontDesc{}));
  const std::filesystem::path cursors = std::filesystem::path(argv[1]) / "cursor";
  kit::CursorDesc c;
  WriteSeed(cursors, "arrow", kit::BuildCursor(c));
  // c keeps the arrow's other values; only the animation and the horizontal hotspot change.
  c.uvAnimation = 3;
  c.hotspotX = 0.5f;
  WriteSeed(cursors, "hand", kit::BuildCursor(c));
  return 0;
}
