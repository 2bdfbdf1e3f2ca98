#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class ProjectileInstance;

// The game's record of one projectile: who fired it, with which weapon, for
// which player and for how much damage. The manager owns a fixed array of
// them; a record is free, live, finished (the tick then frees it) and free
// again. Index 0..999 never changes.
struct ProjectileRecord {
  // The engine projectile (its simulation copy); null while free and once the
  // engine has removed the projectile itself.
  ProjectileInstance* engine = nullptr;
  uint32_t index = 0;
  int32_t weapon = -1;
  int32_t player = -1;
  ObjectHandle source = object_handle::kNone;
  // The source handle's kind: 0 unit, 1 building, 2 object (none: 0xFFFF).
  uint16_t sourceKind = 0xFFFFu;
  uint8_t finished = 0;
  uint8_t live = 0;
  float damage = 0.0f;
  float splashDamage = 0.0f;
  // Milliseconds since the shooter's previous attack, taken when it fired.
  uint32_t elapsed = 0;
  // The object the shot this one chains from struck: never struck again.
  ObjectHandle previousTarget = object_handle::kNone;

  // Everything but the index.
  void Reset() {
    const uint32_t keep = index;
    *this = ProjectileRecord();
    index = keep;
  }
};
