// Any bytes given to the model-definition reader load or fail cleanly; every
// index a loaded definition holds names something inside it.
#include <cstddef>
#include <cstdint>

#include "render/Z_ModelData.h"

// Follows the indexes of a loaded definition straight into the lists they name, without a range
// check of its own, so the walk relies on the reader having refused bad ones. Negative variants,
// collider sets and levels are skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_ModelData d;
  if (!d.LoadFromMemory(data, size)) return 0;
  uint32_t sum = 0;
  // Runs one past the table's end, so a number outside remap is asked for as well.
  for (uint32_t n = 0; n < d.remap.size() + 1; ++n)
    if (const Z_AnimationSet* set = d.GetAnimationSet(n))
      for (const Z_Animation& a : set->variants) {
        for (uint32_t e : a.events) {
          const Z_AnimationEvent& ev = d.events[e];
          for (uint32_t i = 0; i < ev.parameter1; ++i) sum += d.bytePool[ev.parameter2 + i];  // count, offset
        }
        for (uint32_t p : a.properties) sum += uint32_t(d.properties[p].value);
        for (const auto& k : a.materialKeys.keys)
          if (k.variant >= 0) sum += uint32_t(d.materialSets[uint32_t(k.variant)].refs.size());
      }
  for (const auto& c : d.cloths)
    if (c.colliderSet >= 0)
      for (uint32_t i : d.colliderSets[uint32_t(c.colliderSet)].indexes) sum += uint32_t(d.colliders[i].kind);
  for (const auto& m : d.meshes)
    for (int32_t level : m.meshes.levels)
      if (level >= 0) sum += m.meshes.refs[uint32_t(level)].entry;
  // The volatile store keeps the compiler from dropping the sum and the reads behind it.
  volatile uint32_t keep = sum;
  (void)keep;
  return 0;
}
