// Any bytes given to the projectile type reader load or fail cleanly; a
// failed load leaves the reset type, and a loaded one answers lookups on its
// tracks and impact records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "effects/ProjectileType.h"
#include "foundation/Z_ByteReader.h"

namespace {

template <typename Key>
void Walk(Z_KeySet<Key>& set, float length) {
  void* a = nullptr;
  void* b = nullptr;
  if (!set.track.First()) return;
  for (float t = 0.0f; t <= length + 1.0f; t += length / 7.0f + 1.0f) (void)set.track.EvaluatePair(t, &a, &b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ProjectileType type;
  Z_ByteReader in(data, size);
  if (!type.Read(in)) {
    if (type.lifetime != ProjectileType::kDefaultLifetime || !type.impacts.empty() || !type.events.empty() ||
        type.motion.count || type.visual.count || type.transform.count)
      std::abort();
    return 0;
  }
  if (type.lifetime == 0) std::abort();
  const float length = float(type.lifetime);
  Walk(type.motion, length);
  Walk(type.visual, length);
  Walk(type.transform, length);
  for (const ProjectileImpactRecord& r : type.impacts) {
    if (r.eventBytes.size() > ProjectileType::kMaxEventBytes) std::abort();
    if (&type.FindImpactRecord(r.surface) == &type.collision.defaultImpact) std::abort();
  }
  for (const ProjectileEventRecord& e : type.events)
    if (e.eventBytes.size() > ProjectileType::kMaxEventBytes) std::abort();
  return 0;
}
