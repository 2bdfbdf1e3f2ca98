/*
 * Moves a band's two radii along with time and acts on the units, buildings and map objects
 * between them. An update turns the time into a fraction t, sets the radii, then serves units,
 * buildings and objects in that order. Each of these gathers candidates from a spatial index into
 * one shared list, then filters them by relation (not for objects), type, earlier hits and exact
 * distance before acting. The per-slot marks and the affected lists are written together, and a
 * reset clears both. Kills of units and buildings are credited to the band's player in the
 * statistics.
 */
#include "powers/GrowingMagicRadius.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "buildings/Building.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/PlayerStatistics.h"
#include "database/DatabaseRecords.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_Rect.h"
#include "powers/GrowingMagicRadiusWorld.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"

namespace {

namespace bandh = object_handle;

// The slots one index walk reported. A thing acted on may die and leave its
// index (or move in it); every walk therefore collects first and then tests
// and acts in the order collected.
std::vector<uint32_t> g_bandCandidates;

bool CollectBandCandidate(uint32_t value, void* user) {
  static_cast<std::vector<uint32_t>*>(user)->push_back(value);
  return true;
}

// The list is shared by all bands and overwritten here, so nothing called while a caller loops
// over it may gather again. A null, unset or empty index leaves it empty.
void GatherBandCandidates(ObjectIntervalIndex* index, const Z_Rect& rect) {
  g_bandCandidates.clear();
  if (index && index->IsSetUp() && index->UsedCount() != 0)
    index->ForEachInRect(&CollectBandCandidate, &g_bandCandidates, rect, false);
}

// The handle carries only slot and kind, with no generation. It serves to find the slot; the
// handle to remember or compare is the one read from the thing itself.
ObjectHandle BandHandleOf(uint32_t value, uint32_t kind) {
  return (value & bandh::kSlotMask) | (kind << bandh::kKindShift);
}

// The sign is tested before the cast, since a negative type would turn into a huge unsigned
// number.
bool HasTypeBit(const Z_BitArray& set, int32_t type) {
  return type >= 0 && uint32_t(type) < set.BitCount() && set.Test(uint32_t(type));
}

float ClampThrowAngle(float degrees) { return degrees < 0.0f ? 0.0f : (degrees > 90.0f ? 90.0f : degrees); }

// A unit of victimOwner killed on the band player's behalf. The unit's own
// death already counted it among its owner's units lost.
void RecordUnitKill(int32_t victimOwner, bool hero, int32_t killer) {
  if (Player* victim = PlayerManager::GetPlayer(victimOwner)) victim->statistics.AddLossToPlayer(killer);
  if (Player* by = PlayerManager::GetPlayer(killer))
    by->statistics.Add(hero ? PlayerStatistics::kHeroesKilled : PlayerStatistics::kEnemyUnitsKilled);
}

}  // namespace

GrowingMagicRadius::GrowingMagicRadius() {
  affectedUnits.Init(kAffectedBlock, kAffectedBlock);
  affectedBuildings.Init(kAffectedBlock, kAffectedBlock);
  affectedObjects.Init(kAffectedBlock, kAffectedBlock);
  // The mark arrays have no initialisers in the class, so without this a fresh band could take
  // random bytes for earlier hits.
  std::memset(unitMarks_, 0, sizeof unitMarks_);
  std::memset(buildingMarks_, 0, sizeof buildingMarks_);
  std::memset(objectMarks_, 0, sizeof objectMarks_);
}

void GrowingMagicRadius::Reset() {
  kind = kFree;
  player = -1;
  startInner = startOuter = endInner = endOuter = 0.0f;
  startTime = duration = 0;
  distance3D = 0;
  oncePerTarget = 1;
  fade = 0;
  currentInner = currentOuter = 0.0f;
  centre = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  affectsUnits = 1;
  affectsBuildings = affectsObjects = 0;
  affectedUnits.RemoveAll();
  affectedBuildings.RemoveAll();
  affectedObjects.RemoveAll();
  noGibbing = 0;
  affectsEnemies = 1;
  affectsAllies = affectsNeutrals = 0;
  // With the sets released no type is selected, so a reused band needs its sets allocated and
  // filled again before it updates.
  unitTypes.Release();
  buildingTypes.Release();
  objectTypes.Release();
  knockBackAngle = knockBackAngleSpread = knockBackForce = knockBackForceSpread = 0.0f;
  damageAmount = damageFraction = 0.0f;
  // The marks must go together with the lists above: a mark left behind would make the next band
  // in this record skip a unit it never hit.
  std::memset(unitMarks_, 0, sizeof unitMarks_);
  std::memset(buildingMarks_, 0, sizeof buildingMarks_);
  std::memset(objectMarks_, 0, sizeof objectMarks_);
}

void GrowingMagicRadius::SetAllTypes() {
  unitTypes.Allocate(kUnitTypeBits);
  unitTypes.SetAll();
  buildingTypes.Allocate(kBuildingTypeBits);
  buildingTypes.SetAll();
  objectTypes.Allocate(kObjectTypeBits);
  objectTypes.SetAll();
}

float GrowingMagicRadius::Progress(uint32_t now) const {
  // A band without a duration is at its end at once: one update at the end
  // radii, then it goes.
  if (duration == 0) return 1.0f;
  // With a duration of 2000 ms, 500 ms after the start gives 0.25; times past the end are held at
  // 1, so the radii never overshoot their end values.
  const float t = float(ElapsedGameTime(now, startTime)) / float(duration);
  return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

uint32_t GrowingMagicRadius::RemainingTime(uint32_t now) const {
  const uint32_t elapsed = ElapsedGameTime(now, startTime);
  // Comparing first keeps the unsigned subtraction from wrapping once the band has run out.
  return elapsed >= duration ? 0 : duration - elapsed;
}

bool GrowingMagicRadius::HasAffected(ObjectHandle handle) const {
  if (handle == bandh::kNone || bandh::IsInactive(handle)) return false;
  const uint32_t slot = bandh::SlotOf(handle);
  // The added 1 keeps generation 0 apart from an empty mark: a thing of generation 0 in slot 7
  // leaves a 1 there. A later thing in the same slot has another generation, so it does not match.
  const uint8_t mark = uint8_t(bandh::GenerationOf(handle) + 1);
  switch (bandh::KindOf(handle)) {
    case bandh::kUnit: return slot < kUnitSlots && unitMarks_[slot] == mark;
    case bandh::kBuilding: return slot < kBuildingSlots && buildingMarks_[slot] == mark;
    case bandh::kMapObject: return slot < kObjectSlots && objectMarks_[slot] == mark;
    default: return false;
  }
}

// Without the once-per-target flag a thing is hit again on each update that finds it in the band.
bool GrowingMagicRadius::SeenBefore(ObjectHandle handle) const { return oncePerTarget && HasAffected(handle); }

void GrowingMagicRadius::Remember(ObjectHandle handle) {
  const uint32_t slot = bandh::SlotOf(handle);
  const uint8_t mark = uint8_t(bandh::GenerationOf(handle) + 1);
  switch (bandh::KindOf(handle)) {
    case bandh::kUnit:
      if (slot < kUnitSlots) unitMarks_[slot] = mark;
      affectedUnits.AddTail(handle);
      break;
    case bandh::kBuilding:
      if (slot < kBuildingSlots) buildingMarks_[slot] = mark;
      affectedBuildings.AddTail(handle);
      break;
    case bandh::kMapObject:
      if (slot < kObjectSlots) objectMarks_[slot] = mark;
      affectedObjects.AddTail(handle);
      break;
    default: break;
  }
}

// Compares squares, which spares the root, and both edges count as inside. With radii 3 and 5, a
// thing offset by 3 and 4 has a squared distance of 25, within 9..25, and is hit. Height counts
// only when distance3D is set.
bool GrowingMagicRadius::InBand(const Z_Vector& at, float inner2, float outer2) const {
  const float dx = at.x - centre.x, dy = at.y - centre.y;
  float d2;
  if (distance3D) {
    const float dz = at.z - centre.z;
    d2 = dx * dx + dy * dy + dz * dz;
  } else {
    d2 = dx * dx + dy * dy;
  }
  return d2 >= inner2 && d2 <= outer2;
}

// Each cleared flag shuts out one relation, so an owner in none of the three relations passes.
bool GrowingMagicRadius::RelationPasses(int32_t owner) const {
  if (!affectsAllies && PlayerManager::AreAllied(player, owner)) return false;
  if (!affectsEnemies && PlayerManager::AreEnemies(player, owner)) return false;
  if (!affectsNeutrals && PlayerManager::AreNeutral(player, owner)) return false;
  return true;
}

// A fading 200 is worth 150 at t 0.25 and nothing at t 1.
float GrowingMagicRadius::Faded(float amount, float t) const { return fade ? amount * (1.0f - t) : amount; }

void GrowingMagicRadius::Update(uint32_t now) {
  const float t = Progress(now);
  // From a start of 10 to an end of 30, t 0.25 gives a radius of 15.
  currentInner = startInner + t * (endInner - startInner);
  currentOuter = startOuter + t * (endOuter - startOuter);
  const float inner2 = currentInner * currentInner;
  const float outer2 = currentOuter * currentOuter;
  if (affectsUnits) UpdateUnits(t, inner2, outer2);
  if (affectsBuildings) UpdateBuildings(t, inner2, outer2);
  if (affectsObjects) UpdateObjects(t, inner2, outer2);
}

namespace {

// One line of the trace for each unit a band throws, strikes or kills, when
// the game traces.
void TraceVictim(int32_t band, const char* what, ObjectHandle unit, int32_t owner) {
  const GrowingMagicRadiusWorld& world = GrowingMagicRadiusWorld::Current();
  if (!world.trace) return;
  char text[96];
  std::snprintf(text, sizeof text, "band %d %s unit %08x of player %d", band, what, unit, owner);
  world.trace("magic band", text);
}

// The square around the band's outer edge; false when it is no square at all
// (radii that overflowed), which must never reach the indexes' integer grid.
bool QueryRect(const Z_Vector& centre, float outer, Z_Rect& out) {
  out = Z_Rect(centre.x - outer, centre.y - outer, centre.x + outer, centre.y + outer);
  return std::isfinite(out.minX) && std::isfinite(out.minY) && std::isfinite(out.maxX) && std::isfinite(out.maxY);
}

}  // namespace

void GrowingMagicRadius::UpdateUnits(float t, float inner2, float outer2) {
  Z_Rect rect;
  if (!QueryRect(centre, currentOuter, rect)) return;
  // The square also takes in its corners and the hole inside the inner radius; InBand below
  // decides exactly.
  GatherBandCandidates(&SpatialIndexes::Get(SpatialIndexes::kUnits), rect);
  for (uint32_t value : g_bandCandidates) {
    Unit* u = GetUnitSlotByHandle(BandHandleOf(value, bandh::kUnit));
    // Tested per candidate, as an earlier victim's death in this same loop may have emptied the
    // slot.
    if (!u || u->IsFree() || bandh::IsInactive(u->handle)) continue;
    if (!RelationPasses(u->GetOwner()) || !HasTypeBit(unitTypes, u->GetTypeId()) || SeenBefore(u->handle)) continue;
    if (!InBand(u->position, inner2, outer2)) continue;
    // Remembered before the kind is looked at, so a unit that is immune or already dying is used
    // up too and is not tried again later.
    if (oncePerTarget) Remember(u->handle);

    if (kind == kKnockBack) {
      // Every unit that can be thrown draws twice, whatever its state, so
      // the draws never depend on what the unit is doing.
      if (u->unitType && u->unitType->knockBackImmune) continue;
      Z_Random& r = SynchronisedRandoms::General();
      // Angle first, then force: swapping the two draws would give other throws from the same
      // generator state. An angle of 45 with a spread of 10 lands in 35..55.
      const float angle = r.RangeFloat(-knockBackAngleSpread, knockBackAngleSpread);
      const float force = r.RangeFloat(-knockBackForceSpread, knockBackForceSpread);
      UnitOrderController& c = u->orderController;
      if (c.state == UnitOrderController::kNormal || c.state == UnitOrderController::kHold || c.IsDyingOrDown()) {
        c.KnockBack(centre, knockBackForce + force, ClampThrowAngle(knockBackAngle + angle));
        TraceVictim(index, "throws", u->handle, u->GetOwner());
      }
      continue;
    }
    // Stands after the knock-back branch because bodies can still be thrown, while killing or
    // damaging them again would count a second kill.
    if (u->IsDeadOrDying()) continue;
    // A gibbed unit leaves its slot at once: who it was is read first.
    const ObjectHandle handle = u->handle;
    const int32_t owner = u->GetOwner();
    const bool hero = u->IsHero();
    switch (kind) {
      case kKill:
      // The argument is true for the kind that leaves no gibs.
      case kKillGib: u->Kill(kind == kKill); break;
      case kDamage: u->TakeDamage(nullptr, Faded(damageAmount, t), 1000, -1, false, noGibbing != 0, true); break;
      case kDamageFraction:
        // A maximum of 400 with a fraction of 0.5 gives 200, and 150 when fading at t 0.25.
        u->TakeDamage(nullptr, Faded(float(u->GetMaxHealth()) * damageFraction, t), 1000, -1, false, noGibbing != 0,
                      true);
        break;
      default: continue;
    }
    // A unit its state protected lives on and counts for nobody.
    const bool killed = u->handle != handle || u->IsDeadOrDying();
    TraceVictim(index, killed ? "kills" : "strikes", handle, owner);
    if (killed) RecordUnitKill(owner, hero, player);
  }
}

void GrowingMagicRadius::UpdateBuildings(float t, float inner2, float outer2) {
  Z_Rect rect;
  if (!QueryRect(centre, currentOuter, rect)) return;
  GatherBandCandidates(&SpatialIndexes::Get(SpatialIndexes::kBuildings), rect);
  for (uint32_t value : g_bandCandidates) {
    Building* b = GetBuildingSlotByHandle(BandHandleOf(value, bandh::kBuilding));
    if (!b || bandh::IsInactive(b->handle)) continue;
    if (!RelationPasses(b->GetOwner()) || !HasTypeBit(buildingTypes, b->GetType()) || SeenBefore(b->handle)) continue;
    if (!InBand(b->position, inner2, outer2)) continue;
    if (oncePerTarget) Remember(b->handle);
    // Ruins are passed over here, so a building found destroyed after the blow fell to this band
    // and is counted once.
    if (b->IsDestroyed() || b->IsDeadOrRemoved()) continue;
    switch (kind) {
      case kKill: b->Kill(); break;
      case kDamage: b->TakeDamage(nullptr, Faded(damageAmount, t), 1000.0f, centre, Z_Quaternion(), -1); break;
      case kDamageFraction:
        b->TakeDamage(nullptr, Faded(float(b->GetMaxHitPoints()) * damageFraction, t), 1000.0f, centre,
                      Z_Quaternion(), -1);
        break;
      default: continue;  // the killing with gibs and the knock-back spare buildings
    }
    if (b->IsDestroyed()) PlayerStatistics::CountBuildingDestroyed(b->GetOwner(), player);
  }
}

void GrowingMagicRadius::UpdateObjects(float t, float inner2, float outer2) {
  const GrowingMagicRadiusWorld& world = GrowingMagicRadiusWorld::Current();
  if (!world.objectAt) return;
  Z_Rect rect;
  if (!QueryRect(centre, currentOuter, rect)) return;
  // Each category is gathered only after the one before it has been acted on, since both use the
  // same list.
  for (int c = 0; c < SpatialIndexes::kCategoryCount; ++c) {
    GatherBandCandidates(SpatialIndexes::Category(c), rect);
    for (uint32_t value : g_bandCandidates) {
      MagicRadiusObjectView o;
      // The view is fetched afresh for each candidate, after the earlier ones were acted on.
      if (!world.objectAt(value & bandh::kSlotMask, o) || o.handle == bandh::kNone || bandh::IsInactive(o.handle))
        continue;
      // Objects are hit whoever owns them.
      if (!HasTypeBit(objectTypes, o.type) || SeenBefore(o.handle)) continue;
      if (!InBand(o.position, inner2, outer2)) continue;
      if (oncePerTarget) Remember(o.handle);
      // A wreck is not destroyed again (its fall would start over).
      if (!o.destructible || o.destroyed) continue;
      // Killing with gibs and knocking back do nothing to objects, though the object is remembered
      // by then.
      switch (kind) {
        case kKill:
          if (world.destroyObject) world.destroyObject(o.handle);
          break;
        // The amount of a plain damage band never fades on objects.
        case kDamage:
          if (world.damageObject) world.damageObject(o.handle, damageAmount, 1000, -1);
          break;
        case kDamageFraction:
          if (world.damageObject) world.damageObject(o.handle, Faded(o.typeHitPoints * damageFraction, t), 1000, -1);
          break;
        default: break;
      }
    }
  }
}
