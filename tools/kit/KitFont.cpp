/*
 * Serialises fonts page by page, textures before glyph records, and makes plain pages of solid
 * cells whose glyph coordinates are derived from the texture's size.
 */
#include "tools/kit/KitFont.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitFileHeader.h"

namespace kit {

std::vector<uint8_t> BuildFont(const FontDesc& font) {
  Z_ByteWriter out;
  WriteFileHeader(out, "FONT", font.version);
  out.WriteU32(font.pages.empty() ? 0u : uint32_t(font.pages[0].glyphs.size()));
  out.WriteU32(uint32_t(font.pages.size()));
  for (const FontPageDesc& p : font.pages) {
    out.WriteU32(p.size);
    out.WriteU32(p.spacing);
    out.WriteU32(p.spaceAdvance);
    out.WriteU32(p.lineGap);
    out.WriteU32(p.textureWidth);
    out.WriteU32(p.textureHeight);
    out.WriteU32(uint32_t(p.textures.size()));
    const uint64_t texels = uint64_t(p.textureWidth) * p.textureHeight * 4;
    for (const std::vector<uint8_t>& t : p.textures) {
      // Fits each texture to exactly the declared size, 64 bytes for a 4 x 4 page: longer data is
      // cut and shorter data zero filled, since what follows has no marker of its own.
      const uint64_t n = t.size() < texels ? t.size() : texels;
      out.WriteBytes(t.data(), n);
      out.WriteZeros(texels - n);
    }
    for (const GlyphDesc& g : p.glyphs) {
      out.WriteU16(g.code);
      out.WriteU16(g.textureIndex);
      out.WriteU32(g.width);
      out.WriteF32(g.uLeft);
      out.WriteF32(g.vTop);
      out.WriteF32(g.uRight);
      out.WriteF32(g.vBottom);
    }
  }
  return out.Bytes();
}

FontPageDesc SolidGlyphPage(uint32_t size, uint16_t first, uint16_t last, uint32_t advanceWidth) {
  FontPageDesc p;
  p.size = size;
  // Counted in 32 bits so that 0 to 65535 gives 65536; a reversed range gives no glyphs and a page
  // one texel wide.
  const uint32_t count = last >= first ? uint32_t(last - first) + 1 : 0;
  p.textureWidth = count ? count * advanceWidth : 1;
  p.textureHeight = size ? size : 1;
  p.textures.push_back(std::vector<uint8_t>(uint64_t(p.textureWidth) * p.textureHeight * 4, 0xFF));
  for (uint32_t i = 0; i < count; ++i) {
    GlyphDesc g;
    g.code = uint16_t(first + i);
    g.width = advanceWidth;
    // With four glyphs of width 8 the texture is 32 wide, and glyph 1 spans 0.25 to 0.5.
    g.uLeft = float(i * advanceWidth) / float(p.textureWidth);
    g.uRight = float((i + 1) * advanceWidth) / float(p.textureWidth);
    g.vTop = 0.0f;
    g.vBottom = 1.0f;
    p.glyphs.push_back(g);
  }
  return p;
}

}  // namespace kit
