#include "effects/ProjectileWeapon.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

bool ProjectileWeapon::Get(int32_t weapon, ProjectileWeapon& out) {
  out = ProjectileWeapon();
  const WeaponTypeRecord* r = GetWeaponTypeRecord(weapon);
  if (!r || !r->present) return false;
  out.damage = r->damage;
  out.splashDamage = r->splashDamage;
  out.projectile = r->field4;
  out.alternateProjectile = r->field5;
  out.chainFalloff = r->field6;
  out.impactEffectFlag = r->field11;
  out.heightLimit = r->field18;
  out.minRange = r->minRange;
  out.maxRange = r->maxRange;
  out.impactEffect = r->field21;
  out.maxTargets = r->field23;
  out.upPercent = r->field24;
  out.downPercent = r->field3.Int();
  out.splashRadius = r->areaRadius;
  out.weaponClass = r->impactClass;
  return true;
}

bool ProjectileWeapon::GetProjectileRecord(int32_t projectileType, float& turnRate, float& homingRadius) {
  const NameFourValueRecord* r = GetTable11Record(projectileType);
  if (!r || !r->present) return false;
  turnRate = r->value1.Float();
  homingRadius = r->value2.Float();
  return true;
}
