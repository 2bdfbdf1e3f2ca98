#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Building;
class Catapult;

// One growing magic radius band an impact asks for: from radii 0, 0 to 0,
// outer over the duration, against enemies only.
struct CatapultBand {
  int32_t kind = 3;  // 2 knock-back, 3 damage
  int32_t player = -1;
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  float outer = 0.0f;
  uint32_t duration = 0;  // ms
  bool units = true;      // else buildings
  float amount = 0.0f;    // damage amount
  float angle = 0.0f;     // knock-back angle (degrees) and force
  float force = 0.0f;
  bool fade = false;
  bool noGibbing = false;
};

// What the catapults reach above the buildings: the bands of the powers
// library, projectiles, the model's animation state, the game's rules and
// the presentation. The game installs the answers; a missing hook answers as
// its comment says, so the catapults run in tests.
struct CatapultServices {
  // The band (none: no band falls).
  void (*createBand)(const CatapultBand& band) = nullptr;
  // A shot of the weapon from the building toward the aim point, starting at
  // from (none: the shot lands at once and its impact follows in the same call).
  void (*launchShot)(Catapult& catapult, int32_t weapon, const Z_Vector& from, const Z_Vector& aim,
                     float damage) = nullptr;
  // Whether the building's current animation has finished or is stopping (true).
  bool (*animationDone)(const Building& building) = nullptr;
  // The setup's game type (0) and whether the game is networked or a replay (false).
  int32_t (*gameType)() = nullptr;
  bool (*networked)() = nullptr;
  // The map's extent (1024 × 1024) and the terrain height at a point (0).
  float (*mapWidth)() = nullptr;
  float (*mapHeight)() = nullptr;
  float (*terrainHeight)(float x, float y) = nullptr;
  // Whether the impact sounds of the catapult's last firing have finished
  // (true; a sound that never started counts as finished).
  bool (*impactSoundsFinished)(const Catapult& catapult) = nullptr;

  static CatapultServices& Installed();
  static void Clear();
};
