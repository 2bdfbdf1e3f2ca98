// Any bytes given to the texture-animation reader load or fail cleanly.
#include <cstddef>
#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "render/TextureAnimation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_ByteReader in(data, size);
  TextureAnimation t;
  if (!t.Read(in)) return 0;
  uint32_t sum = 0;
  for (uint32_t f = 0; f < t.frameCount && f < 64; ++f) sum += t.GetFrameIndex(f) + t.GetFrameTexture(f);
  sum += t.GetFrameTexture(t.frameCount);
  volatile uint32_t keep = sum;
  (void)keep;
  return 0;
}
