#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class PersistentEffect;

// The effects manager's persistent effects: a pool of 1000 kind-3 scene objects
// handed out by handle, each with a visual from the effect system. An instance
// that was stopped is removed at the manager's next frame step.
class EffectManager {
 public:
  static constexpr uint32_t kPoolSize = 1000;

  // Builds the pool and registers it for the handle lookups.
  static bool Init();
  static void Shutdown();
  // A running instance of the effect type; null when the pool is missing or full.
  static PersistentEffect* CreateEffect(int32_t effectType);
  // Destroys its visual and returns it to the pool.
  static void ReleaseEffect(PersistentEffect* instance);
  // The frame step: removes the instances marked for removal.
  static void Update();
  // Removes every instance.
  static void LevelReset();
  static uint32_t LiveCount();
  // The wind the particles drift with, published by the weather every tick.
  static void SetWind(const Z_Vector& wind);
  static const Z_Vector& Wind();
};
