#pragma once
#include <cstdint>

#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class Z_ModelInstance;
struct Z_Matrix;

// What an effect instance reads of a unit it follows.
struct EffectUnitView {
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Quaternion orientation;
  Z_ModelInstance* model = nullptr;  // null: no bones to follow
  int32_t pathMask = 0;              // for the walkable height under it
  // Hidden and not revealed to the local player, or inside another object:
  // its effects are not seen.
  bool concealed = false;
};

// The world as the effect manager sees it. Units, projectiles, the terrain,
// the fog of war and the settings live above this library; the game installs
// these at start-up. A missing hook answers as the comment says, so the
// manager runs (with less) in tests and tools.
struct EffectWorldHooks {
  // The live unit of a handle; false for none (the attachment is dropped).
  bool (*findUnit)(ObjectHandle unit, EffectUnitView& out) = nullptr;
  // The world matrix of a flying projectile; false when it is gone (none:
  // every projectile is gone).
  bool (*projectileMatrix)(int32_t id, Z_Matrix& out) = nullptr;
  // Walkable height at (x, y) for a path mask; terrain height (none: z kept).
  float (*walkableHeight)(const Z_Vector& position, int32_t pathMask) = nullptr;
  float (*terrainHeight)(float x, float y) = nullptr;
  // The map's width and height (none, or false: positions are not clamped).
  bool (*mapSize)(float& width, float& height) = nullptr;
  // The fog of war for the local player (none: no fog, everything seen).
  bool (*fogShroudOn)() = nullptr;
  bool (*isUnrevealedAt)(float x, float y) = nullptr;
  float (*visibilityAt)(float x, float y) = nullptr;
  float (*shadeAt)(float x, float y) = nullptr;
  // Mature content allowed by the settings and the player (none: off).
  bool (*matureContentOn)() = nullptr;
  // The game time effects start and stop at (none: the time of the last update).
  uint32_t (*gameTime)() = nullptr;
  // Destroys the render contexts' fire-and-forget effects that are idle.
  void (*purgeContextEffects)() = nullptr;

  static void Install(const EffectWorldHooks& hooks);
  static void Uninstall();
  static const EffectWorldHooks& Current();
};
