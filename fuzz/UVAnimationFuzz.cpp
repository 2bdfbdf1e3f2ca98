// Any bytes given to the UV-animation reader load or fail cleanly, and what
// loads plays: frames, scrolls and every mode without a trap or a hang.
#include <cstddef>
#include <cstdint>

#include "foundation/Z_ByteReader.h"
#include "render/UVAnimation.h"
#include "render/UVAnimationPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_ByteReader in(data, size);
  UVAnimation a;
  if (!a.Read(in)) return 0;
  float sum = 0.0f;
  float uv[4][2] = {};
  for (uint32_t f : {0u, 1u, a.frameCount, a.frameCount - 1, 0xFFFFFFFFu}) {
    a.GetFrameUVs(f, uv, a.rotation, a.flip);
    sum += uv[0][0] + uv[3][1];
  }
  UVAnimationPlayer p;
  p.SetAnimationObject(&a);
  p.Start(0);
  for (uint32_t t : {1u, 333u, 70000u, 0x7FFFFFFFu, 0xFFFFFFFEu, 5u}) {
    p.Update(t);
    sum += p.UVs()[2][0] + float(p.GetCurrentFrame());
  }
  p.SetFrame(0xFFFFFFFFu);
  p.RestartAtStartFrame();
  p.ApplyFrame();
  sum += p.UVs()[1][1];
  volatile float keep = sum;
  (void)keep;
  return 0;
}
