// Any bytes given to the effect definition reader load or fail cleanly; a
// failed load leaves the empty definition and gives back every model taken,
// and a loaded one answers lookups on every track.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "effects/EffectDefinition.h"
#include "effects/EffectModelSource.h"
#include "effects/EmitterRecord.h"
#include "effects/LightRecord.h"
#include "effects/SpriteRecord.h"
#include "effects/SubEmitterRecord.h"
#include "effects/TrailNodeRecord.h"
#include "effects/TrailRecord.h"
#include "foundation/Z_ByteReader.h"

namespace {

// Stands in for the game's models and keeps only a balance: out goes up with each Take and down
// with each GiveBack, so zero means that all models came back. Take returns the address of a
// single char, which is not null but must never be used as a model.
class CountingModels : public EffectModelSource {
 public:
  Z_ModelInstance* Take(uint32_t) override {
    ++out;
    return reinterpret_cast<Z_ModelInstance*>(&slot);
  }
  void GiveBack(Z_ModelInstance*) override { --out; }
  long out = 0;
  char slot = 0;
};
CountingModels g_models;

// Samples from -0.25 up to 1.375 to cover times before 0 and after 1, then loops the track and
// samples up to 2.25. The steps are exact in binary, so the number of samples doesn't drift.
template <typename Key>
void Walk(Z_KeySet<Key>& set) {
  void* a = nullptr;
  void* b = nullptr;
  for (float t = -0.25f; t < 1.5f; t += 0.125f) (void)set.track.EvaluatePair(t, &a, &b);
  set.track.SetLoop(true);
  for (float t = 0.0f; t < 2.5f; t += 0.375f) (void)set.track.EvaluatePair(t, &a, &b);
  (void)set.track.Next();
  (void)set.track.Prev();
}

void WalkParticle(ParticleRecord& r) { Walk(r.motion.keys); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Set before Read, because models are taken while a definition loads.
  EffectDefinition::SetModelSource(&g_models);
  {
    EffectDefinition def;
    Z_ByteReader in(data, size);
    if (!def.Read(in)) {
      // Checked while def is still alive, so the failed read itself has to give the models back,
      // not the destructor.
      if (def.spriteCount || def.emitters || g_models.out != 0) std::abort();
      return 0;
    }
    for (uint32_t i = 0; i < def.spriteCount; ++i) {
      WalkParticle(def.sprites[i]);
      Walk(def.sprites[i].keys);
    }
    for (uint32_t i = 0; i < def.trailNodeCount; ++i) {
      WalkParticle(def.trailNodes[i]);
      Walk(def.trailNodes[i].keys);
    }
    for (uint32_t i = 0; i < def.trailCount; ++i) {
      WalkParticle(def.trails[i]);
      Walk(def.trails[i].keys);
    }
    for (uint32_t i = 0; i < def.lightCount; ++i) {
      WalkParticle(def.lights[i]);
      Walk(def.lights[i].keys);
    }
    for (uint32_t i = 0; i < def.emitterCount; ++i) {
      Walk(def.emitters[i].spawnKeys);
      Z_Vector p{0, 0, 0, 1};
      Z_Quaternion q;
      for (float t = 0.0f; t <= 1.0f; t += 0.25f) {
        EvaluateTransformPosition(def.emitters[i].transformKeys, t, p);
        EvaluateTransformOrientation(def.emitters[i].transformKeys, t, q);
      }
    }
    for (uint32_t i = 0; i < def.subEmitterCount; ++i) {
      Walk(def.subEmitters[i].spawnKeys);
      Walk(def.subEmitters[i].motion.keys);
    }
  }
  // The block above has ended, so def is destroyed and a successful load must have returned its
  // models too.
  if (g_models.out != 0) std::abort();
  return 0;
}
