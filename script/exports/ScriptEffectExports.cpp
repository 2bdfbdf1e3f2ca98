// The exports that play and kill effects, splash water, launch a projectile
// between two waypoints and create growing magic bands. Projectiles and bands
// are lockstep simulation; the effects are presentation only: an effect's id
// depends on the local effect detail and options, so a script may keep it to
// kill the effect but nothing simulated may read it.
#include <cmath>
#include <cstdint>
#include <string>

#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileWeapon.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "game/World.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "script/BattleScriptInterface.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"

namespace {

using script_exports::UnitWaypoint;

constexpr uint32_t kNoEffect = 0xFFFFFFFFu;
// A script's projectile is launched as if its attack had taken this long.
constexpr uint32_t kScriptLaunchMs = 1000;

// Creates the effect at the point (the instance keeps it 0.01 inside the
// map), turned by the angle when one is given; the id is -1 unless an
// instance was made.
void PlayEffect(ScriptArgs& args, int32_t type, const Z_Vector& at, const float* angle, uint32_t* id) {
  if (!id) return args.Fault("no output");
  *id = kNoEffect;
  if (!args.InRange(type, ScriptArgs::kEffectTypes, "effect type") || !args.Finite(at.x, at.y, at.z, "position"))
    return;
  if (angle && !args.Finite(*angle, "angle")) return;
  EffectInstance* e = EffectManager::CreateEffect(uint32_t(type));
  if (!e) return;
  e->SetPosition(at);
  if (angle) {
    Z_Quaternion q;
    Z_Quaternion::FromAxisAngleDegrees(0.0f, 0.0f, -1.0f, q, *angle);
    e->SetOrientation(q);
  }
  *id = e->GetHandle();
}

struct BandArgs {
  int32_t kind = GrowingMagicRadius::kKill;
  float radius = 0.0f, seconds = 0.0f, amount = 0.0f, angle = 0.0f, force = 0.0f;
  bool fade = false, gib = false;
};

// A band growing from nothing to the radius over the seconds, on the
// player's behalf, against enemy units only and each of them once.
void CreateBand(ScriptArgs& args, int32_t player, const Z_Vector& centre, const BandArgs& b) {
  if (!args.Player(player) || !args.Finite(centre.x, centre.y, centre.z, "centre") ||
      !args.Finite(b.radius, b.seconds, b.amount, "radius, seconds or amount") ||
      !args.Finite(b.angle, b.force, 0.0f, "knock-back angle or force"))
    return;
  GrowingMagicRadius* band = GrowingMagicRadiusManager::Create(b.kind, player, centre, 0.0f, 0.0f, 0.0f, b.radius,
                                                               SecondsToMilliseconds(b.seconds));
  if (!band) return;  // the pool is used up
  band->damageAmount = b.amount;
  band->knockBackAngle = b.angle;
  band->knockBackForce = b.force;
  band->fade = b.fade ? 1 : 0;
  band->noGibbing = b.gib ? 0 : 1;
  band->affectsEnemies = 1;
  band->affectsAllies = band->affectsNeutrals = 0;
  band->affectsUnits = 1;
  band->affectsBuildings = band->affectsObjects = 0;
  band->oncePerTarget = 1;
}

BandArgs DamageBand(float radius, float seconds, float amount, bool fade) {
  BandArgs b;
  b.kind = GrowingMagicRadius::kDamage;
  b.radius = radius;
  b.seconds = seconds;
  b.amount = amount;
  b.fade = fade;
  return b;
}

BandArgs KnockbackBand(float radius, float seconds, float angle, float force, bool fade) {
  BandArgs b;
  b.kind = GrowingMagicRadius::kKnockBack;
  b.radius = radius;
  b.seconds = seconds;
  b.angle = angle;
  b.force = force;
  b.fade = fade;
  return b;
}

}  // namespace

namespace script_exports {

void EffectPlayPosition(uint32_t handle, int32_t type, float x, float y, float z, uint32_t* id) {
  ScriptArgs args("EffectPlayPosition");
  if (args.Caller(handle)) PlayEffect(args, type, Z_Vector{x, y, z, 1.0f}, nullptr, id);
}

void EffectPlayPositionAngle(uint32_t handle, int32_t type, float x, float y, float z, float angle, uint32_t* id) {
  ScriptArgs args("EffectPlayPosition");
  if (args.Caller(handle)) PlayEffect(args, type, Z_Vector{x, y, z, 1.0f}, &angle, id);
}

void EffectPlayWayPoint(uint32_t handle, int32_t type, uint32_t waypoint, uint32_t* id) {
  ScriptArgs args("EffectPlayWayPoint");
  if (BattleScriptInterface* iface = args.Caller(handle))
    PlayEffect(args, type, UnitWaypoint(args, *iface, waypoint), nullptr, id);
}

void EffectPlayWayPointAngle(uint32_t handle, int32_t type, uint32_t waypoint, float angle, uint32_t* id) {
  ScriptArgs args("EffectPlayWayPoint");
  if (BattleScriptInterface* iface = args.Caller(handle))
    PlayEffect(args, type, UnitWaypoint(args, *iface, waypoint), &angle, id);
}

void EffectKillEffect(uint32_t handle, uint32_t id) {
  // A stale id kills nothing: the effect played out, or was never made at
  // this machine's effect detail.
  if (ScriptArgs("EffectKillEffect").Caller(handle)) EffectManager::KillEffect(id);
}

void EffectSplashWater(uint32_t handle, float x, float y, float size) {
  ScriptArgs args("EffectSplashWater");
  if (args.Caller(handle) && args.Finite(x, y, size, "splash"))
    World::Battle().SplashWater(x, y, 2.0f * size, size, true);
}

void ProjectileLaunchProjectile(uint32_t handle, int32_t weapon, uint32_t from, uint32_t to, int32_t player,
                                float damage, float areaDamage) {
  ScriptArgs args("ProjectileLaunchProjectile");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface || !args.Player(player) || !args.Finite(damage, areaDamage, 0.0f, "damage")) return;
  ProjectileWeapon w;
  if (!ProjectileWeapon::Get(weapon, w) || w.projectile < 0)
    return args.Fault("bad weapon " + std::to_string(weapon));
  const Z_Vector start = UnitWaypoint(args, *iface, from);
  const Z_Vector target = UnitWaypoint(args, *iface, to);
  ProjectileManager::LaunchProjectile(nullptr, weapon, target, start, player, damage, areaDamage, kScriptLaunchMs,
                                      false, false);
}

void GrowingMagicRadiusCreateKillUnits(uint32_t handle, int32_t player, uint32_t waypoint, float radius,
                                       float seconds, bool gib) {
  ScriptArgs args("GrowingMagicRadiusCreateKillUnits");
  BattleScriptInterface* iface = args.Caller(handle);
  if (!iface) return;
  BandArgs b;
  b.kind = gib ? GrowingMagicRadius::kKillGib : GrowingMagicRadius::kKill;
  b.radius = radius;
  b.seconds = seconds;
  b.gib = gib;
  CreateBand(args, player, UnitWaypoint(args, *iface, waypoint), b);
}

void GrowingMagicRadiusCreateDamageUnitsAt(uint32_t handle, int32_t player, float x, float y, float z, float radius,
                                           float seconds, float amount, bool fade) {
  ScriptArgs args("GrowingMagicRadiusCreateDamageUnits");
  if (args.Caller(handle))
    CreateBand(args, player, Z_Vector{x, y, z, 1.0f}, DamageBand(radius, seconds, amount, fade));
}

void GrowingMagicRadiusCreateDamageUnitsAtWaypoint(uint32_t handle, int32_t player, uint32_t waypoint, float radius,
                                                   float seconds, float amount, bool fade) {
  ScriptArgs args("GrowingMagicRadiusCreateDamageUnits");
  if (BattleScriptInterface* iface = args.Caller(handle))
    CreateBand(args, player, UnitWaypoint(args, *iface, waypoint), DamageBand(radius, seconds, amount, fade));
}

void GrowingMagicRadiusCreateKnockbackUnitsAt(uint32_t handle, int32_t player, float x, float y, float z,
                                              float radius, float seconds, float angle, float force, bool fade) {
  ScriptArgs args("GrowingMagicRadiusCreateKnockbackUnits");
  if (args.Caller(handle))
    CreateBand(args, player, Z_Vector{x, y, z, 1.0f}, KnockbackBand(radius, seconds, angle, force, fade));
}

void GrowingMagicRadiusCreateKnockbackUnitsAtWaypoint(uint32_t handle, int32_t player, uint32_t waypoint,
                                                      float radius, float seconds, float angle, float force,
                                                      bool fade) {
  ScriptArgs args("GrowingMagicRadiusCreateKnockbackUnits");
  if (BattleScriptInterface* iface = args.Caller(handle))
    CreateBand(args, player, UnitWaypoint(args, *iface, waypoint), KnockbackBand(radius, seconds, angle, force, fade));
}

}  // namespace script_exports
