/*
 * Deals a weapon's area damage around a point to units, then buildings, then map objects. Each
 * pass collects candidates from a spatial index with a square, turns the stored values back into
 * handles, drops those that must not be hit and then tests the true distance. The candidate lists
 * and the depth counter are shared by all calls, so blasts may nest but must not run on two
 * threads at once.
 */
#include "game/AreaDamage.h"

#include <vector>

#include "buildings/Building.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "foundation/Z_Rect.h"
#include "foundation/Z_Vector.h"
#include "game/Object.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "units/Unit.h"

namespace {

using namespace object_handle;

// Candidates of one index walk. A damaged target may die and leave the index,
// or start another area hit (a collapse); each walk therefore collects first
// and damages afterwards, with its own list per nesting level.
constexpr int kDepth = 4;
std::vector<uint32_t> gCandidates[kDepth];
std::vector<Unit*> gHit[kDepth];
// How many blasts are under way, one inside another. Any return added after the increment must
// lower it again, or a level stays lost for later calls.
int gDepth = 0;

bool Collect(uint32_t value, void* user) {
  static_cast<std::vector<uint32_t>*>(user)->push_back(value);
  return true;
}

void Gather(ObjectIntervalIndex& index, const Z_Rect& rect, std::vector<uint32_t>& out) {
  // Cleared even when the index is empty, so the pass never works on candidates left from the one
  // before.
  out.clear();
  if (index.UsedCount() != 0) index.ForEachInRect(&Collect, &out, rect, false);
}

// Only the slot bits of the index value are kept; the kind comes from the index that was walked.
ObjectHandle HandleOf(uint32_t value, uint32_t kind) { return (value & kSlotMask) | (kind << kKindShift); }

// The handle's kind decides the cast. With -1, for a missing or inactive attacker or another kind,
// nobody counts as an ally and the enemies-only rule for objects is not applied.
int32_t OwnerOf(SceneObject* attacker) {
  if (!attacker || IsInactive(attacker->GetHandle())) return -1;
  switch (KindOf(attacker->GetHandle())) {
    case kUnit: return static_cast<Unit*>(attacker)->GetOwner();
    case kBuilding: return static_cast<Building*>(attacker)->GetOwner();
    case kMapObject: return static_cast<Object*>(attacker)->GetOwner();
    default: return -1;
  }
}

// The damage at squared distance d2, or a negative value outside the radius.
float DamageAt(const Z_Vector& at, const Z_Vector& centre, float r2, bool falloff, float amount) {
  const float d2 = Z_Vector::DistanceSquared(at, centre);
  if (d2 > r2) return -1.0f;
  if (!falloff) return amount;
  // The falloff follows the squared distance, so it is slow near the centre: with radius 10, a
  // target 5 away gives 1 - 25 / 100 = 0.75, and an amount of 40 becomes 30. Right at the edge the
  // damage is 0, which still counts as a hit, since only negative values mean outside.
  float f = 1.0f - d2 / r2;
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  return amount * f;
}

bool Allied(int32_t attackerOwner, int32_t owner) {
  return attackerOwner != -1 && PlayerManager::AreAllied(attackerOwner, owner);
}

}  // namespace

void ApplyAreaDamage(const Z_Vector& centre, SceneObject* attacker, float amount, int32_t weapon, int32_t passThrough,
                     ObjectHandle spared) {
  // Written as a negated test so that a NaN amount is turned away along with zero and negative
  // ones.
  if (!(amount > 0.0f)) return;
  const WeaponTypeRecord* w = GetWeaponTypeRecord(weapon);
  if (!w || !w->present || !(w->areaRadius > 0.0f)) return;
  // A chain of blasts ends here: four may be nested, and a fifth does nothing.
  if (gDepth >= kDepth) return;
  std::vector<uint32_t>& candidates = gCandidates[gDepth];
  std::vector<Unit*>& hit = gHit[gDepth];
  ++gDepth;

  const float r = w->areaRadius;
  const float r2 = r * r;
  const bool falloff = w->areaFalloff != 0;
  const int32_t attackerOwner = OwnerOf(attacker);
  // The square reaches beyond the circle, to about 14.1 at the corners for a radius of 10, so
  // DamageAt still has to sort candidates out.
  const Z_Rect rect(centre.x - r, centre.y - r, centre.x + r, centre.y + r);

  hit.clear();
  Gather(SpatialIndexes::Get(SpatialIndexes::kUnits), rect, candidates);
  for (uint32_t value : candidates) {
    // Looked up only when its turn comes, because an earlier hit in this loop may have killed or
    // removed the candidate.
    Unit* u = GetUnitSlotByHandle(HandleOf(value, kUnit));
    if (!u || u->IsDeadOrDying() || u->handle == spared || Allied(attackerOwner, u->GetOwner())) continue;
    const float damage = DamageAt(u->position, centre, r2, falloff, amount);
    if (damage < 0.0f) continue;
    // As for buildings, the blast lands at once: one second's damage.
    u->TakeDamage(attacker, damage, 1000, weapon, false, false, true);
    // Units that the hit left inactive don't call for help.
    if (!IsInactive(u->handle)) hit.push_back(u);
  }
  // The calls wait until the whole unit pass is over, so no unit calls while others are still to
  // be hit.
  if (attacker)
    for (Unit* u : hit) u->CallForHelp(attacker, 0);
  hit.clear();

  Gather(SpatialIndexes::Get(SpatialIndexes::kBuildings), rect, candidates);
  for (uint32_t value : candidates) {
    Building* b = GetBuildingSlotByHandle(HandleOf(value, kBuilding));
    if (!b || b->IsDestroyed() || b->handle == spared || Allied(attackerOwner, b->GetOwner()) || b->IsInvulnerable())
      continue;
    const float damage = DamageAt(b->position, centre, r2, falloff, amount);
    if (damage < 0.0f) continue;
    // A copy, so the point stays the same whatever the damage does to the building.
    const Z_Vector at = b->position;
    // The blast lands at once: its amount as one second's damage.
    b->TakeDamage(attacker, damage, 1000.0f, at, Z_Quaternion(), weapon);
  }

  Unit* unitAttacker = attacker && KindOf(attacker->GetHandle()) == kUnit ? static_cast<Unit*>(attacker) : nullptr;
  for (int c = 0; c < SpatialIndexes::kCategoryCount; ++c) {
    Gather(*SpatialIndexes::Category(c), rect, candidates);
    for (uint32_t value : candidates) {
      Object* o = GetObjectSlotByHandle(HandleOf(value, kMapObject));
      if (!o || !o->GetType() || o->IsDead() || o->handle == spared) continue;
      const ObjectTypeRecord& type = *o->GetType();
      if (!type.areaDamageByAnyone) {
        // Tested anew for each object, as damage dealt earlier in this blast may have killed the
        // attacker.
        const bool liveUnit = unitAttacker && !IsInactive(unitAttacker->handle) && !unitAttacker->IsDeadOrDying();
        // Types that not everyone may damage need a live unit as attacker, so a building's blast
        // leaves them alone.
        if (!liveUnit || !o->CanBeDamagedBy(*unitAttacker)) continue;
      }
      if (type.enemyDamageOnly && attackerOwner != -1 && !PlayerManager::AreEnemies(attackerOwner, o->GetOwner()))
        continue;
      const float damage = DamageAt(o->position, centre, r2, falloff, amount);
      if (damage < 0.0f) continue;
      o->TakeDamage(attacker, damage, uint32_t(passThrough), weapon);
    }
  }
  // Lowered only after the last pass, as the lists of this level are in use until then.
  --gDepth;
}
