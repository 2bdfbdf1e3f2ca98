/*
 * Translates the device's texture format codes into what GL needs for an upload, and unpacks to
 * floats the few formats handed over that way. Upload picks one row for a format; when the row is
 * marked converted, the caller runs Convert first and uploads its output instead of the stored
 * texels. Renderable is a separate, shorter list for render targets. Nothing is stored between
 * calls, so a format gets the same answer each time.
 */
#include "platform/GfxGLFormats.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstddef>

#include "platform/GfxTypes.h"

namespace platform {

namespace {

// S3TC is a GL extension, not core, so these may be used only where the driver lists it;
// GfxGLSystem asks before offering a DXT format.
constexpr GLenum kCompressedDxt1 = 0x83F1, kCompressedDxt3 = 0x83F2, kCompressedDxt5 = 0x83F3;

GfxGLFormats::Form Make(GLenum internal, GLenum format, GLenum type, GLint r, GLint g, GLint b, GLint a) {
  GfxGLFormats::Form f;
  f.internal = internal;
  f.format = format;
  f.type = type;
  f.swizzle[0] = r;
  f.swizzle[1] = g;
  f.swizzle[2] = b;
  f.swizzle[3] = a;
  return f;
}

// A signed field of `bits` bits as -1..1 (the lowest value reads as -1 too).
float Signed(uint32_t v, int bits) {
  // With 5 bits top is 16: 15 gives 15/15 = 1, 31 wraps to -1 and gives -1/15, and 16 wraps to
  // -16, whose -16/15 is clamped to -1.
  int32_t top = int32_t(1u << (bits - 1));
  int32_t s = int32_t(v & ((1u << bits) - 1));
  if (s >= top) s -= 2 * top;
  float f = float(s) / float(top - 1);
  return f < -1.0f ? -1.0f : f;
}

// The mask drops higher neighbours, so callers only shift the field down to bit 0; 2 bits give 0,
// 1/3, 2/3 and 1.
float Unsigned(uint32_t v, int bits) { return float(v & ((1u << bits) - 1)) / float((1u << bits) - 1); }

}  // namespace

bool GfxGLFormats::Upload(uint32_t format, Form& u) {
  const GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;
  switch (format) {
    // On a little-endian machine the 32-bit word lies in memory as B, G, R, A, which is why the
    // bytes are read as GL_BGRA.
    case GfxFormat::A8R8G8B8: u = Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, R, G, B, A); return true;
    case GfxFormat::X8R8G8B8: u = Make(GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, R, G, B, ONE); return true;
    case GfxFormat::R8G8B8: u = Make(GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, R, G, B, ONE); return true;
    // The _REV types put the first named component in the lowest bits, so with GL_BGRA blue takes
    // bits 0 to 4 and alpha bit 15.
    case GfxFormat::A1R5G5B5: u = Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, R, G, B, A); return true;
    case GfxFormat::X1R5G5B5: u = Make(GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, R, G, B, ONE); return true;
    case GfxFormat::R5G6B5: u = Make(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, R, G, B, ONE); return true;
    case GfxFormat::A4R4G4B4: u = Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, R, G, B, A); return true;
    case GfxFormat::X4R4G4B4: u = Make(GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, R, G, B, ONE); return true;
    // Red in the top three bits, as GL's 3_3_2 packing has it.
    case GfxFormat::R3G3B2: u = Make(GL_R3_G3_B2, GL_RGB, GL_UNSIGNED_BYTE_3_3_2, R, G, B, ONE); return true;
    // Red in the low ten bits, alpha in the top two.
    case GfxFormat::A2B10G10R10: u = Make(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, R, G, B, A); return true;
    case GfxFormat::G16R16: u = Make(GL_RG16, GL_RG, GL_UNSIGNED_SHORT, R, G, ONE, ONE); return true;
    case GfxFormat::L8: u = Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, R, R, R, ONE); return true;
    case GfxFormat::A8: u = Make(GL_R8, GL_RED, GL_UNSIGNED_BYTE, ZERO, ZERO, ZERO, R); return true;
    case GfxFormat::A8L8: u = Make(GL_RG8, GL_RG, GL_UNSIGNED_BYTE, R, R, R, G); return true;
    // Signed formats: U, V (, W, Q) in byte order, as snorm.
    case GfxFormat::V8U8: u = Make(GL_RG8_SNORM, GL_RG, GL_BYTE, R, G, ONE, ONE); return true;
    case GfxFormat::Q8W8V8U8: u = Make(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, R, G, B, A); return true;
    case GfxFormat::V16U16: u = Make(GL_RG16_SNORM, GL_RG, GL_SHORT, R, G, ONE, ONE); return true;
    case GfxFormat::A8R3G3B2: case GfxFormat::A4L4: case GfxFormat::L6V5U5: case GfxFormat::X8L8V8U8:
    case GfxFormat::A2W10V10U10:
      // Convert fills all four channels itself, so the swizzle here passes them straight through.
      u = Make(GL_RGBA32F, GL_RGBA, GL_FLOAT, R, G, B, A);
      u.converted = true;
      return true;
    // Compressed uploads take no pixel format or type, hence the zeros.
    case GfxFormat::DXT1: u = Make(kCompressedDxt1, 0, 0, R, G, B, A); u.compressed = true; return true;
    case GfxFormat::DXT2: case GfxFormat::DXT3: u = Make(kCompressedDxt3, 0, 0, R, G, B, A); u.compressed = true; return true;
    case GfxFormat::DXT4: case GfxFormat::DXT5: u = Make(kCompressedDxt5, 0, 0, R, G, B, A); u.compressed = true; return true;
    default: return false;  // palettes and unknown formats
  }
}

void GfxGLFormats::Convert(uint32_t format, const uint8_t* texels, uint32_t width, uint32_t height, uint32_t pitch,
                           std::vector<float>& out) {
  // Widening before the multiplication keeps large sizes from wrapping in 32 bits.
  out.assign(std::size_t(width) * height * 4, 0.0f);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = texels + std::size_t(y) * pitch;
      float* o = &out[(std::size_t(y) * width + x) * 4];
      switch (format) {
        case GfxFormat::A8R3G3B2: {
          // Built byte by byte, so alignment and host byte order don't matter. 0x80E3 gives red
          // 7/7, green 0/7, blue 3/3 and alpha 128/255.
          uint32_t v = uint32_t(p[x * 2]) | uint32_t(p[x * 2 + 1]) << 8;
          o[0] = Unsigned(v >> 5, 3), o[1] = Unsigned(v >> 2, 3), o[2] = Unsigned(v, 2), o[3] = Unsigned(v >> 8, 8);
          break;
        }
        case GfxFormat::A4L4: {
          uint32_t v = p[x];
          o[0] = o[1] = o[2] = Unsigned(v, 4);
          o[3] = Unsigned(v >> 4, 4);
          break;
        }
        // Mixed formats: U, V signed, the luminance in the third channel.
        case GfxFormat::L6V5U5: {
          uint32_t v = uint32_t(p[x * 2]) | uint32_t(p[x * 2 + 1]) << 8;
          o[0] = Signed(v, 5), o[1] = Signed(v >> 5, 5), o[2] = Unsigned(v >> 10, 6), o[3] = 1.0f;
          break;
        }
        case GfxFormat::X8L8V8U8: {
          const uint8_t* t = p + x * 4;
          o[0] = Signed(t[0], 8), o[1] = Signed(t[1], 8), o[2] = Unsigned(t[2], 8), o[3] = 1.0f;
          break;
        }
        case GfxFormat::A2W10V10U10: {
          const uint8_t* t = p + x * 4;
          uint32_t v = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
          o[0] = Signed(v, 10), o[1] = Signed(v >> 10, 10), o[2] = Signed(v >> 20, 10), o[3] = Unsigned(v >> 30, 2);
          break;
        }
        // Other formats keep the zeros from assign.
        default: break;
      }
    }
}

// Being uploadable is not enough: R8G8B8, for one, passes Upload but is absent here.
bool GfxGLFormats::Renderable(uint32_t format) {
  switch (format) {
    case GfxFormat::A8R8G8B8: case GfxFormat::X8R8G8B8: case GfxFormat::R5G6B5: case GfxFormat::A1R5G5B5:
    case GfxFormat::X1R5G5B5: case GfxFormat::A4R4G4B4: case GfxFormat::X4R4G4B4: case GfxFormat::A2B10G10R10:
    case GfxFormat::G16R16:
      return true;
    default: return false;
  }
}

}  // namespace platform
