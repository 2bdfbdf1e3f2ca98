#pragma once
#include <cstdint>
#include <string>

#include "tools/kit/KitFont.h"

namespace kit {

class QvxWriter;

// Draws the codes 32..126 and 160..255 of a TrueType face with FreeType into
// one page of the given pixel height: one texture of cells as wide as each
// glyph's advance and as high as the page, white texels with the coverage in
// alpha. The face is scaled so its ascent and descent fill the height.
bool RasteriseFontPage(const std::string& facePath, uint32_t pixelHeight, FontPageDesc& page, std::string& error);

// The demo fonts: sans, sans bold, sans for text areas and mono, each with
// pages of 12, 16, 24, 32 and 48 pixels, from the DejaVu faces installed on
// the system. False (with a message) when a face is missing.
bool AddDemoFonts(QvxWriter& writer, std::string& error);

}  // namespace kit
