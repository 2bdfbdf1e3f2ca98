#pragma once
#include <cstdint>

// What shots read of a weapon record, by role. Several of these values sit in
// fields the database does not name; this is the one place that says which.
struct ProjectileWeapon {
  float damage = 0.0f;
  float splashDamage = 0.0f;
  int32_t projectile = -1;
  int32_t alternateProjectile = -1;
  float minRange = 0.0f;
  float maxRange = 0.0f;
  float splashRadius = 0.0f;
  int32_t impactEffectFlag = 0;
  int32_t impactEffect = -1;
  // Above 1: the shot pierces, striking up to this many units.
  int32_t maxTargets = 0;
  // Each chained step's damage is scaled by max(0, 1 - falloff x (step + 1)).
  float chainFalloff = 0.0f;
  // The row of the impact table.
  int32_t weaponClass = 0;
  // Melee strikes from above or below: the height difference counts up to
  // the limit, by these integer percentages per unit of height.
  float heightLimit = 0.0f;
  int32_t upPercent = 0;
  int32_t downPercent = 0;

  // False for an index outside the table or an absent record.
  static bool Get(int32_t weapon, ProjectileWeapon& out);
  // A projectile type's turn rate (degrees per second) and homing radius;
  // false when the database has no row for it.
  static bool GetProjectileRecord(int32_t projectileType, float& turnRate, float& homingRadius);
};
