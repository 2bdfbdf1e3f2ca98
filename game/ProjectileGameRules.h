#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

class ProjectileInstance;
struct ProjectileWeapon;
struct Z_Vector;

// The game's rules for projectiles, installed into the projectile engine's
// hooks and the projectile manager's services after the manager's Init:
// ground and water heights, fog of war, following and leading targets, hit
// tests against units and buildings and the ground, and damage, splash and
// chained shots on impact.
//
// Lockstep: only a simulation copy (simulation flag 1) may change game
// state. The engine also runs the height, tracking and hit-test hooks for
// the presentation copy at frame rate; for such a copy they compute the same
// geometry but never finish a record, tell battle gear or splash water.
class ProjectileGameRules {
 public:
  static void Install();
  static void Uninstall();

  // The surface kind the ground reports for a terrain ground type.
  static int32_t GroundSurface(int32_t groundType);
  // Whether the step from `previous` to `current` crossed the plane through
  // `target` that faces along the step; false for a step of length 0.
  static bool PassedTarget(const Z_Vector& previous, const Z_Vector& current, const Z_Vector& target);
  // The damage factor of chain step k: max(0, 1 - falloff x (k + 1)).
  static float ChainFactor(float falloff, uint32_t step);
  // The point of a unit, building or object nearest `near` that shots aim
  // at; other handles give the ground under `near` raised by 1. False for a
  // handle that names nothing live.
  static bool AimPoint(ObjectHandle target, const Z_Vector& near, Z_Vector& out);

  // Water splashes (x, y, radius, strength, forced): a test's own splash when
  // one is installed (null: the battle world's `World::SplashWater`). A shot
  // striking water splashes it with radius 0.5 and strength 3, never forced.
  using WaterSplash = void (*)(float x, float y, float radius, float strength, bool forced);
  static constexpr float kShotSplashRadius = 0.5f;
  static constexpr float kShotSplashStrength = 3.0f;
  static void SetWaterSplash(WaterSplash splash);
  // A splash through the installed splash (or the world's), not forced.
  static void SplashWater(float x, float y, float radius, float strength);

  // The hooks themselves.
  static void AfterMove(ProjectileInstance& p);
  static void GroundHeight(ProjectileInstance& p);
  static void TrackTarget(ProjectileInstance& p);
  static void TestObjectHit(ProjectileInstance& p);
  static void TestGroundHit(ProjectileInstance& p);
  static void GetImpactNormal(ProjectileInstance& p);
  static void OnLaunched(ProjectileInstance& p);
  static void OnImpact(ProjectileInstance& p);

 private:
  // The impact record's effect and sound of a piercing shot's strike.
  static void PiercingImpact(const ProjectileInstance& p, const ProjectileWeapon& w);
};
