// Any bytes given to the skin-weight reader load or fail cleanly; every
// range of loaded weights lies inside its pairs and every pair's bone has a
// bind position.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "render/Z_SkinWeights.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_SkinWeights w;
  if (!w.LoadFromMemory(data, size)) return 0;
  float sum = 0;
  for (uint32_t r = 0; r < w.GetRangeCount(); ++r) {
    const auto& range = w.GetRange(r);
    for (int32_t i = 0; i < range.count; ++i) {
      const auto& pair = w.GetPair(uint32_t(range.first + i));
      sum += pair.weight * w.GetBindPosition(uint32_t(pair.bone)).x;
    }
  }
  volatile float keep = sum;
  (void)keep;
  return 0;
}
