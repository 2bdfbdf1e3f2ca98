/*
 * Unpacks compressed 4 x 4 blocks into rows of 32-bit texels. Decode checks the format, pitch and
 * input size first, then for each block builds a four-colour palette, works out 16 alpha values by
 * the format's own scheme, and writes the texels that lie inside the image. DXT2 and DXT4 colours
 * are written as stored, without dividing by alpha.
 */
#include "render/Z_DxtDecoder.h"

#include "platform/GfxTypes.h"

using namespace platform;

namespace {

uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

// The four colours of a colour block as B, G, R, A; threeColour allows the
// 3-colour mode with transparent black (DXT1 only).
void Palette(const uint8_t* block, bool threeColour, uint8_t (&out)[4][4]) {
  uint16_t c[2] = {U16(block), U16(block + 2)};
  int rgb[2][3];
  for (int i = 0; i < 2; ++i) {
    int r = (c[i] >> 11) & 31, g = (c[i] >> 5) & 63, b = c[i] & 31;
    // The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248
    // + 7 = 255, and 16 becomes 128 + 4 = 132.
    rgb[i][0] = (b << 3) | (b >> 2);
    rgb[i][1] = (g << 2) | (g >> 4);
    rgb[i][2] = (r << 3) | (r >> 2);
  }
  for (int k = 0; k < 3; ++k) {
    out[0][k] = uint8_t(rgb[0][k]);
    out[1][k] = uint8_t(rgb[1][k]);
    // The order of the two raw 16-bit colours selects the mode. Channel values 255 and 0 give 170
    // and 85 in four-colour mode; otherwise they give 127 and a transparent black.
    if (!threeColour || c[0] > c[1]) {
      out[2][k] = uint8_t((2 * rgb[0][k] + rgb[1][k]) / 3);
      out[3][k] = uint8_t((rgb[0][k] + 2 * rgb[1][k]) / 3);
    } else {
      out[2][k] = uint8_t((rgb[0][k] + rgb[1][k]) / 2);
      out[3][k] = 0;
    }
  }
  out[0][3] = out[1][3] = out[2][3] = 255;
  out[3][3] = (!threeColour || c[0] > c[1]) ? 255 : 0;
}

}  // namespace

uint32_t Z_DxtDecoder::BlockSize(uint32_t format) {
  switch (format) {
    case GfxFormat::DXT1: return 8;
    case GfxFormat::DXT2: case GfxFormat::DXT3: case GfxFormat::DXT4: case GfxFormat::DXT5: return 16;
    default: return 0;
  }
}

bool Z_DxtDecoder::Decode(uint32_t format, const uint8_t* blocks, uint64_t size, uint32_t width, uint32_t height,
                          uint8_t* out, uint32_t pitch) {
  uint32_t blockSize = BlockSize(format);
  if (!blockSize || !blocks || !out || uint64_t(pitch) < uint64_t(width) * 4) return false;
  // Rounded up, so a width of 5 takes two blocks.
  uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  if (uint64_t(bw) * bh * blockSize > size) return false;
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx) {
      const uint8_t* b = blocks + (uint64_t(by) * bw + bx) * blockSize;
      // In 16-byte blocks the alpha data fills the first 8 bytes and the colours follow.
      const uint8_t* colour = blockSize == 16 ? b + 8 : b;
      uint8_t palette[4][4];
      Palette(colour, format == GfxFormat::DXT1, palette);
      uint32_t indices = uint32_t(colour[4]) | uint32_t(colour[5]) << 8 | uint32_t(colour[6]) << 16 |
                         uint32_t(colour[7]) << 24;
      uint8_t alpha[16];
      if (format == GfxFormat::DXT2 || format == GfxFormat::DXT3) {
        for (int i = 0; i < 16; ++i) {
          int nibble = (b[i / 2] >> ((i & 1) * 4)) & 15;
          // Times 17 spreads 0..15 over 0..255: 8 becomes 136, 15 becomes 255.
          alpha[i] = uint8_t(nibble * 17);
        }
      } else if (format == GfxFormat::DXT4 || format == GfxFormat::DXT5) {
        int a0 = b[0], a1 = b[1];
        int values[8] = {a0, a1};
        // With a0 greater, six steps lie between the ends: 70 and 0 give 60, 50, 40, 30, 20, 10.
        // Otherwise there are four, 0 and 50 giving 10, 20, 30, 40, and the last two entries are
        // fixed at 0 and 255.
        if (a0 > a1) {
          for (int i = 1; i < 7; ++i) values[i + 1] = ((7 - i) * a0 + i * a1) / 7;
        } else {
          for (int i = 1; i < 5; ++i) values[i + 1] = ((5 - i) * a0 + i * a1) / 5;
          values[6] = 0;
          values[7] = 255;
        }
        uint64_t bits = 0;
        for (int i = 0; i < 6; ++i) bits |= uint64_t(b[2 + i]) << (8 * i);
        // Three bits per texel, lowest first: texel 5 uses bits 15 to 17.
        for (int i = 0; i < 16; ++i) alpha[i] = uint8_t(values[(bits >> (3 * i)) & 7]);
      } else {
        for (int i = 0; i < 16; ++i) alpha[i] = palette[(indices >> (2 * i)) & 3][3];
      }
      for (int i = 0; i < 16; ++i) {
        uint32_t x = bx * 4 + uint32_t(i & 3), y = by * 4 + uint32_t(i >> 2);
        // Blocks on the right and bottom edges may reach past the image; those texels are dropped.
        if (x >= width || y >= height) continue;
        const uint8_t* c = palette[(indices >> (2 * i)) & 3];
        uint8_t* p = out + uint64_t(y) * pitch + uint64_t(x) * 4;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
        p[3] = alpha[i];
      }
    }
  return true;
}
