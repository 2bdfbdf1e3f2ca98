/*
 * Copies the fields a shot needs out of the database records into a plain struct or two floats, so
 * that callers need not know the record layout.
 */
#include "effects/ProjectileWeapon.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

bool ProjectileWeapon::Get(int32_t weapon, ProjectileWeapon& out) {
  // Cleared first, so after a false return the caller holds defaults and no values of an earlier
  // weapon.
  out = ProjectileWeapon();
  const WeaponTypeRecord* r = GetWeaponTypeRecord(weapon);
  if (!r || !r->present) return false;
  out.damage = r->damage;
  out.splashDamage = r->splashDamage;
  out.projectile = r->projectile;
  out.alternateProjectile = r->alternateProjectile;
  out.chainFalloff = r->chainFalloff;
  out.impactEffectFlag = r->impactEffectFlag;
  out.heightLimit = r->heightLimit;
  out.minRange = r->minRange;
  out.maxRange = r->maxRange;
  out.impactEffect = r->impactEffect;
  out.maxTargets = r->maxTargets;
  out.upPercent = r->upPercent;
  out.downPercent = r->field3.Int();
  out.splashRadius = r->areaRadius;
  out.weaponClass = r->impactClass;
  return true;
}

bool ProjectileWeapon::GetProjectileRecord(int32_t projectileType, float& turnRate, float& homingRadius) {
  const NameFourValueRecord* r = GetTable11Record(projectileType);
  // Unlike Get, a false return leaves both outputs as the caller set them.
  if (!r || !r->present) return false;
  turnRate = r->value1.Float();
  homingRadius = r->value2.Float();
  return true;
}
