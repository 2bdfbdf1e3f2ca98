#pragma once
// How each texture format of the device reaches GL 3.3: the GL internal
// format, the form the stored texels are handed over in, and the swizzle that
// gives the channels the format lacks the values the original device reads
// (colour 1, alpha 1). Formats GL has no form for are converted texel by
// texel to floats. The device uploads through this table and the system
// answers format checks from it, so a format is offered exactly when it can
// be uploaded and sampled.
#include <cstdint>
#include <vector>

namespace platform {

class GfxGLFormats {
 public:
  struct Form {
    uint32_t internal = 0, format = 0, type = 0;
    int32_t swizzle[4] = {};
    bool compressed = false;
    bool converted = false;  // texels go through Convert, then up as RGBA floats
  };

  // False for a format with no way to GL (palettes, unknown formats).
  static bool Upload(uint32_t format, Form& out);
  // Texels of a converted format as RGBA floats (signed components -1..1),
  // rows of `pitch` bytes.
  static void Convert(uint32_t format, const uint8_t* texels, uint32_t width, uint32_t height, uint32_t pitch,
                      std::vector<float>& out);
  // Formats a texture can be drawn into (colour-renderable on every GL 3.3).
  static bool Renderable(uint32_t format);
};

}  // namespace platform
