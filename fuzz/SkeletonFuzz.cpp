// Any bytes given to the skeleton reader load or fail cleanly.
#include <cstddef>
#include <cstdint>

#include "render/Z_AnimationTimeline.h"
#include "render/Z_Skeleton.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_Skeleton s;
  if (!s.LoadFromMemory(data, size)) return 0;
  float sum = 0;
  for (uint32_t b = 0; b < s.GetBoneCount(); ++b) {
    const int32_t p = s.GetBone(b).parent;
    if (p >= 0) sum += s.GetRestTranslation(uint32_t(p)).x;
    sum += float(s.GetDepth(b));
  }
  for (uint32_t a = 0; a < s.GetAnimationCount(); ++a)
    for (const Z_BoneTrack& t : s.GetAnimation(a)->tracks) {
      // The key search over accepted key times stays inside them.
      Z_AnimationTimeline line;
      line.Init(t.keyCount, 1.0f, t.keyTimes.data());
      for (float p : {0.0f, 0.3f, 0.5f, 0.999f, 1.0f}) {
        line.SetPosition(p);
        if (t.HasPositions()) sum += t.positions[line.nextKey].x;
      }
    }
  volatile float keep = sum;
  (void)keep;
  return 0;
}
