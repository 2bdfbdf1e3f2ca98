/*
 * Keeps the map's creature areas stocked and steers the creatures that live in them. LoadFromMap
 * or RestoreAreas fills one shared list, PopulateAll creates the first creatures, and Update then
 * recounts the living and refills areas that are short. A creature is tied to its area only by the
 * index it stores, so counts are rebuilt from the unit list. The remaining functions choose
 * destinations and heights and bank flyers, reading traits from the innate gear record. Random
 * picks share one synchronised stream, so adding, dropping or reordering a draw changes the ones
 * after it.
 */
#include "units/CreatureAreaSet.h"

#include <cmath>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/TimeUtil.h"
#include "foundation/Z_LineSegment.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Random.h"
#include "scene/ObjectHandle.h"
#include "scene/SynchronisedRandoms.h"
#include "units/CreatureServices.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitMovementServices.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr float kCreatureAreaSetTwoPi = 6.2831855f;
constexpr float kCreatureAreaSetPi = 3.1415927f;
constexpr float kCreatureAreaSetRadiansPerDegree = 0.017453292f;
constexpr int kTries = 20;
// Placement flags of a spawn point: buildings, units, objects, work spots.
constexpr uint32_t kPointFlags = 0x27;
constexpr float kPointRadius = 0.5f;
constexpr float kPointSearchRadius = 35.0f;
// A walk away from the edge aims at a point this far inside it.
constexpr float kEdgeTarget = 25.0f;
// A flyer keeps this far above the ground (or the water on it).
constexpr float kFlightClearance = 8.0f;
// The greatest roll of a banking flyer, reached in a half turn.
constexpr float kMaxBank = 1.5707964f;
constexpr float kInversePi = 0.31830987f;
// Parent index of suborders that belong to no order.
constexpr uint32_t kNoParent = 0xFFFFFFFEu;
constexpr int32_t kSuborderRoamToPosition = 31;

struct CreatureAreaSetState {
  Z_ValueList<CreatureAreaSet::Area> areas;
  uint8_t enabled = 1;
  CreatureAreaSetState() { areas.Init(5, 5); }
};

// Built on first use, so the list's Init has run before any caller touches it, whatever the order
// of static initialisation.
CreatureAreaSetState& CreatureAreaSetS() {
  static CreatureAreaSetState s;
  return s;
}

Z_Random& Random() { return *SynchronisedRandoms::PurposeAt(SynchronisedRandoms::kCreatures); }

const BattleGearTypeRecord* Kind(int32_t kind) {
  const BattleGearTypeRecord* r = GetInnateBattleGearRecord(kind);
  return r && r->present ? r : nullptr;
}

// Null for ordinary units and for units without a type, so every trait query built on it answers
// false for them.
const BattleGearTypeRecord* Innate(const Unit& u) {
  if (!u.unitType || u.IsOrdinaryUnit()) return nullptr;
  return Kind(u.unitType->innateGear);
}

float CreatureAreaSetClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The segment's part inside the edge band; a segment wholly outside it keeps
// no point, and then both its ends are its end clamped into the band.
void ClipToBand(Z_LineSegment& s) {
  const float w = UnitServices::MapWidth(), h = UnitServices::MapHeight();
  const float b = CreatureAreaSet::kEdgeBand;
  // The clips work on a copy: the x clip may already have changed the segment when the y clip
  // fails, and the fallback below needs the original end.
  Z_LineSegment clipped = s;
  if (clipped.ClipToXRange(b, w - b) && clipped.ClipToYRange(b, h - b)) {
    s = clipped;
    return;
  }
  s.end.x = CreatureAreaSetClamp(s.end.x, b, w - b);
  s.end.y = CreatureAreaSetClamp(s.end.y, b, h - b);
  s.start = s.end;
}

// The movement mask a creature of the unit type will have.
int32_t MovementMask(int32_t unitType) {
  // Read from the type's records because the position is chosen before any unit exists to ask. A
  // missing record gives a mask of 0.
  const UnitTypeRecord* t = GetUnitTypeRecord(unitType);
  if (!t || !t->present) return 0;
  const TwoValueRecord* r = GetMovementClassRecord(t->movementClass);
  return r && r->present ? r->value1.Int() : 0;
}

// A creature of the area's kind at a chosen point, counted in the area.
Unit* CreateCreature(CreatureAreaSet::Area& area, const BattleGearTypeRecord& kind) {
  Z_Vector at;
  Z_Quaternion rotation;
  // The place is found before the unit is created, so a failed search uses up no unit slot.
  if (!CreatureAreaSet::ChoosePositionInArea(area, at, rotation)) return nullptr;
  Unit* u = UnitManager::CreateUnit(Z_Matrix(at, rotation), CreatureAreaSet::kCreatureOwner, kind.creatureUnitType,
                                    1.0f, -1, true, true);
  if (!u) return nullptr;
  // FindByIndex later compares this stored number with the area's index, so the index must fit in
  // 16 bits.
  u->creatureArea = static_cast<int16_t>(area.index);
  // Counting the newcomer at once matters for the timer: otherwise the next recount would see it
  // as a change and restart the respawn delay.
  ++area.liveCount;
  if (u->HasSlowTurnGear()) KeepCreatureOffMapEdge(*u);
  return u;
}

}  // namespace

// In this code the trait decides how a creature travels: a slow turner flies legs ahead of itself
// and is kept off the map edge, while others pick points in their area.
bool Unit::HasSlowTurnGear() const {
  const BattleGearTypeRecord* r = Innate(*this);
  return r && r->slowTurn != 0;
}

bool Unit::HasAirborneGear() const {
  const BattleGearTypeRecord* r = Innate(*this);
  return r && r->airborne != 0;
}

bool CreatureDiesWhenHurt(const Unit& creature) {
  const BattleGearTypeRecord* r = Innate(creature);
  return r && r->diesWhenHurt != 0;
}

void PushCreatureFlight(Unit& creature, const Z_Vector& destination, bool airborne) {
  // Fleeing: running, heedless of enemies, before whatever it was doing.
  constexpr uint32_t kInFront = 2;
  if (airborne) UnitSuborderPool::PushRoamToPositionAt(&creature, destination, 1, 1, kInFront, kNoParent, 0);
  else UnitSuborderPool::PushMoveSuborderAt(&creature, destination, 1, 1, kInFront, kNoParent, 0);
}

bool Unit::HasGroundExemptGear() const {
  const BattleGearTypeRecord* r = Innate(*this);
  return r && r->groundExempt != 0;
}

void CreatureAreaSet::Clear() {
  CreatureAreaSetS().areas.Clear();
  // Clearing also switches the set back on, whereas LoadFromMap and RestoreAreas leave the switch
  // as it was.
  CreatureAreaSetS().enabled = 1;
}

// Areas go in exactly as given, live counts and change times included; the entry tests of
// LoadFromMap are not repeated.
void CreatureAreaSet::RestoreAreas(const Area* areas, uint32_t count) {
  CreatureAreaSetS().areas.Clear();
  for (uint32_t n = 0; n < count; ++n) CreatureAreaSetS().areas.AddTail(areas[n]);
}

void CreatureAreaSet::LoadFromMap(const MapEntry* entries, uint32_t count) {
  CreatureAreaSetS().areas.Clear();
  for (uint32_t n = 0; n < count; ++n) {
    const MapEntry& e = entries[n];
    if (e.kind == -1 || e.headCount == 0) continue;
    // A kind without a record has no creature to make; a negative count or
    // radius, or one that is not a number, has no circle to fill.
    if (!Kind(e.kind) || e.headCount < 1 || !(e.radius >= 0.0f) || !std::isfinite(e.radius)) continue;
    if (!std::isfinite(e.x) || !std::isfinite(e.y)) continue;
    Area a;
    // The index is the position in the map's entry list, not in the area list. If entry 1 of 0 to
    // 2 is skipped, the areas carry 0 and 2.
    a.index = static_cast<int32_t>(n);
    a.kind = e.kind;
    a.targetCount = e.headCount;
    a.radius = e.radius;
    a.centre = Z_Vector{e.x, e.y, 0.0f, 1.0f};
    CreatureAreaSetS().areas.AddTail(a);
  }
}

void CreatureAreaSet::PopulateAll() {
  if (!CreatureAreaSetS().enabled) return;
  for (auto* n = CreatureAreaSetS().areas.Head(); n; n = n->next) {
    Area& a = n->value;
    const BattleGearTypeRecord* kind = Kind(a.kind);
    if (!kind) continue;
    // Each wanted creature gets one attempt. A failed placement leaves the area short, and Respawn
    // can fill it later if the kind respawns.
    for (int32_t i = 0; i < a.targetCount; ++i) {
      // No free unit slot: the rest of the area would fail alike.
      if (UnitManager::FreeUnits().Count() == 0) return;
      CreateCreature(a, *kind);
    }
  }
}

void CreatureAreaSet::Update(uint32_t now) {
  // The count has to come first: Respawn relies on fresh live counts, and a loss noticed in this
  // step must restart the delay before it is tested.
  CountCreatures(now);
  Respawn(now);
}

void CreatureAreaSet::CountCreatures(uint32_t now) {
  for (auto* n = CreatureAreaSetS().areas.Head(); n; n = n->next) {
    // The old count is kept so that the last loop can tell whether anything changed since the
    // previous recount.
    n->value.previousCount = n->value.liveCount;
    n->value.liveCount = 0;
  }
  for (auto* n = UnitManager::CreatureUnits().Head(); n; n = n->next) {
    const Unit& u = *n->value;
    if (u.IsDeadOrDying() || object_handle::IsInactive(u.handle)) continue;
    if (Area* a = FindByIndex(u.creatureArea)) ++a->liveCount;
  }
  // A change in either direction restarts the wait. If an area drops from 5 to 4 and later to 3,
  // the delay runs from the second loss.
  for (auto* n = CreatureAreaSetS().areas.Head(); n; n = n->next)
    if (n->value.liveCount != n->value.previousCount) n->value.lastChangeTime = now;
}

void CreatureAreaSet::Respawn(uint32_t now) {
  if (!CreatureAreaSetS().enabled) return;
  for (auto* n = CreatureAreaSetS().areas.Head(); n; n = n->next) {
    Area& a = n->value;
    if (static_cast<uint32_t>(a.liveCount) >= static_cast<uint32_t>(a.targetCount)) continue;
    const BattleGearTypeRecord* kind = Kind(a.kind);
    if (!kind || !kind->respawns) continue;
    // The wait must be exceeded, not just reached: with a delay of 5000, an elapsed 5000 is
    // refused and 5001 passes.
    if (!(ElapsedGameTime(now, a.lastChangeTime) > static_cast<uint32_t>(kind->respawnDelay))) continue;
    // At most one creature per area is made in a call, and the new change time makes the next one
    // wait the full delay again. A failed creation leaves the time alone, so the next update tries
    // again.
    if (Unit* u = CreateCreature(a, *kind)) {
      u->spawnTime = now;
      a.lastChangeTime = now;
    }
  }
}

// Null when no area has the index. The pointer leads into the list itself, so it must not be kept
// across a clear or reload.
CreatureAreaSet::Area* CreatureAreaSet::FindByIndex(int32_t index) {
  for (auto* n = CreatureAreaSetS().areas.Head(); n; n = n->next)
    if (n->value.index == index) return &n->value;
  return nullptr;
}

const Z_ValueList<CreatureAreaSet::Area>& CreatureAreaSet::Areas() { return CreatureAreaSetS().areas; }
bool CreatureAreaSet::IsEnabled() { return CreatureAreaSetS().enabled != 0; }
void CreatureAreaSet::SetEnabled(bool enabled) { CreatureAreaSetS().enabled = enabled ? 1 : 0; }

bool CreatureAreaSet::ChoosePositionInArea(const Area& area, Z_Vector& out, Z_Quaternion& rotation) {
  const BattleGearTypeRecord* kind = Kind(area.kind);
  if (!kind) return false;
  const float w = UnitServices::MapWidth(), h = UnitServices::MapHeight();
  const UnitMovementServices& s = UnitMovementServices::Get();
  const int32_t mask = MovementMask(kind->creatureUnitType);
  const float minDepth = kind->minWaterDepth, maxDepth = kind->maxWaterDepth.Float();
  // Each attempt draws a fresh angle and distance. When all 20 fail, the outputs are left as the
  // caller had them.
  for (int i = 0; i < kTries; ++i) {
    const float a = Random().RangeFloat(0.0f, kCreatureAreaSetTwoPi);
    // The distance is drawn evenly along the radius, so points gather more densely near the centre
    // than an even spread over the circle would.
    const float r = Random().RangeFloat(0.0f, area.radius);
    Z_Quaternion turn;
    Z_Quaternion::FromAxisAngle(kAxisZ, turn, a);
    // The offset points along the model's forward axis before it is turned, and the same turn is
    // returned as the rotation, so a new creature faces away from the centre.
    Z_Vector offset{0.0f, r, 0.0f, 1.0f};
    Z_Quaternion::RotateVector(turn, offset);
    Z_Vector c{area.centre.x + offset.x, area.centre.y + offset.y, area.centre.z + offset.z, 1.0f};
    c.x = CreatureAreaSetClamp(c.x, 0.0f, w - 0.01f);
    c.y = CreatureAreaSetClamp(c.y, 0.0f, h - 0.01f);
    if (!kind->waterCreature) {
      // Only walkers need open ground. A blocked point is replaced by a free spot found within 35
      // units, which may lie outside the area's circle; without a search service the attempt is
      // dropped.
      if (!kind->airborne && s.isGroundOpen && !s.isGroundOpen(mask, c)) {
        Z_Vector spot;
        if (!s.findFreeInCircles ||
            !s.findFreeInCircles(c, kPointRadius, 0.0f, kPointSearchRadius, mask, kPointFlags, nullptr, false, spot))
          continue;
        c = spot;
      }
    } else {
      // A water creature needs water whose depth lies within its limits, both ends included. No
      // nearby spot is searched for; a bad point just costs the attempt.
      if (!CreatureServices::IsWaterAt(c.x, c.y)) continue;
      const float depth = CreatureServices::WaterDepthAt(c.x, c.y);
      if (!(depth >= minDepth && depth <= maxDepth)) continue;
    }
    // The height comes last because the point may have moved to another spot, and height depends
    // on the final x and y.
    GetCreatureHeightAt(area.kind, c);
    c.w = 1.0f;
    out = c;
    rotation = turn;
    return true;
  }
  return false;
}

void GetCreatureHeightAt(int32_t kind, Z_Vector& p) {
  const BattleGearTypeRecord* k = Kind(kind);
  const float ground = UnitServices::TerrainHeight(p.x, p.y);
  // With the surface at 10, a depth of 4 and a fraction of 0.25, the height is 10 - 4 * 0.75 = 7,
  // one unit above the bottom at 6. A water creature at a dry point falls through to ground
  // height.
  if (k && k->waterCreature && CreatureServices::IsWaterAt(p.x, p.y)) {
    // The depth fraction is measured up from the bottom.
    p.z = CreatureServices::WaterHeightAt(p.x, p.y) -
          CreatureServices::WaterDepthAt(p.x, p.y) * (1.0f - k->depthFraction);
  } else if (k && !k->waterCreature && k->flightHeight > 0.0f) {
    // The flight height is an absolute minimum, not a height above ground. Ground 12 and depth 3
    // give 23: a flight height of 20 is raised to 23, while one of 30 stays 30.
    const float over = ground + CreatureServices::WaterDepthAt(p.x, p.y) + kFlightClearance;
    p.z = over < k->flightHeight ? k->flightHeight : over;
  } else {
    p.z = ground;
  }
}

void Unit::ApplyCreatureHeight(Z_Vector& point) const {
  if (!unitType || IsOrdinaryUnit()) return;
  GetCreatureHeightAt(unitType->innateGear, point);
}

bool ChooseCreatureRoamDestination(Unit& creature, Z_Vector& out) {
  out = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
  // A slow turner needs no area, so this path also serves creatures whose area is gone.
  if (creature.HasSlowTurnGear()) return ChooseCreatureFlightDestination(creature, out);
  const CreatureAreaSet::Area* area = CreatureAreaSet::FindByIndex(creature.creatureArea);
  Z_Quaternion rotation;
  return area && CreatureAreaSet::ChoosePositionInArea(*area, out, rotation);
}

bool ChooseCreatureFlightDestination(const Unit& creature, Z_Vector& out) {
  Z_Vector f;
  creature.GetForwardVector(f, false);
  // Flattened before normalising, so a pitched model still flies the full drawn distance across
  // the map.
  f.z = 0.0f;
  f.w = 1.0f;
  f.Normalize();
  Z_Quaternion turn;
  Z_Quaternion::FromAxisAngle(kAxisZ, turn, Random().RangeFloat(-30.0f, 30.0f) * kCreatureAreaSetRadiansPerDegree);
  Z_Quaternion::RotateVector(turn, f);
  const float d = Random().RangeFloat(10.0f, 20.0f);
  const Z_Vector& p = creature.position;
  Z_LineSegment seg(p.x, p.y, p.z, p.x + d * f.x, p.y + d * f.y, p.z);
  // Clipping can make the leg shorter than the 10 to 20 units drawn. A path wholly outside the
  // band is replaced by its end moved onto the border, which brings a stray creature back.
  ClipToBand(seg);
  out = Z_Vector{seg.end.x, seg.end.y, seg.end.z, 1.0f};
  creature.ApplyCreatureHeight(out);
  return true;
}

void KeepCreatureOffMapEdge(Unit& creature) {
  const float w = UnitServices::MapWidth(), h = UnitServices::MapHeight();
  const float b = CreatureAreaSet::kEdgeBand;
  const Z_Vector& p = creature.position;
  // Creatures already inside the band are left alone and draw no random numbers.
  if (!(p.x <= b || p.x >= w - b || p.y <= b || p.y >= h - b)) return;
  const float tx = Random().RangeFloat(kEdgeTarget, w - kEdgeTarget);
  const float ty = Random().RangeFloat(kEdgeTarget, h - kEdgeTarget);
  Z_LineSegment seg(p.x, p.y, p.z, tx, ty, 0.0f);
  // The clipped start is where the path towards the inner target enters the band. The destination
  // is measured from there, so the creature gets clear of the edge however far out it began.
  ClipToBand(seg);
  const float d = Random().RangeFloat(10.0f, 20.0f);
  Z_Vector step{tx - seg.start.x, ty - seg.start.y, 0.0f, 1.0f};
  Z_Vector to{seg.start.x, seg.start.y, 0.0f, 1.0f};
  // A zero step has no direction to scale to a length, so the entry point itself becomes the
  // destination.
  if (!step.IsZero()) {
    step.SetLength(d);
    to.x += step.x;
    to.y += step.y;
  }
  creature.ApplyCreatureHeight(to);
  UnitSuborderPool::PushRoamToPositionAt(&creature, to, 1, 1, 1, kNoParent, 0);
}

void Unit::BankCreatureModel(const Z_Vector& p, Z_Quaternion& q, float& roll, uint32_t elapsed,
                             bool useRender) const {
  Z_Vector f;
  GetForwardVector(f, useRender);
  Z_Vector want = f;
  const UnitSuborder* s = orderController.GetFrontSuborder();
  // Only a living creature whose front suborder is a roam has a heading to turn towards. For the
  // others the wanted direction stays the current one, so the roll eases back to level.
  if (!IsDeadOrDying() && s && s->type == kSuborderRoamToPosition) {
    want = Z_Vector{s->GetDataX() - p.x, s->GetDataY() - p.y, 0.0f, 1.0f};
    want.Normalize();
  }
  float target = 0.0f;
  if (!(std::fabs(want.x - f.x) <= 1e-8f && std::fabs(want.y - f.y) <= 1e-8f)) {
    float turn = Z_Vector::AngleToFull(want, f, false);
    // Folds the angle to the shorter way round: three quarters of a turn one way becomes a quarter
    // turn the other way, with the sign giving the side to bank to.
    if (turn > kCreatureAreaSetPi) turn -= kCreatureAreaSetTwoPi;
    turn = CreatureAreaSetClamp(turn, -kCreatureAreaSetPi, kCreatureAreaSetPi);
    // A quarter turn gives a fraction of 0.5 and so a roll of 45 degrees; a half turn gives the
    // full 90.
    target = CreatureAreaSetClamp(std::fabs(turn) * kInversePi, 0.0f, 1.0f) * kMaxBank;
    if (turn > 0.0f) target = -target;
  }
  // The cap keeps the blend factor at 1 or less, so a long step reaches the target roll without
  // overshooting. After 250 ms a quarter of the gap is closed: from 0 towards 0.8, the roll
  // becomes 0.2.
  const uint32_t t = elapsed < 1000u ? elapsed : 1000u;
  roll += (target - roll) * static_cast<float>(t) * 0.001f;
  Z_Vector x, forward, z;
  Z_Quaternion::GetAxes(q, x, forward, z);
  forward.w = 1.0f;
  forward.Normalize();
  Z_Quaternion about;
  Z_Quaternion::FromAxisAngle(forward, about, roll);
  // The roll is applied to the world's up axis, not to the model's own, so the bank already in the
  // rotation is replaced and does not build up from call to call.
  Z_Vector up = kAxisZ;
  Z_Quaternion::RotateVector(about, up);
  up.Normalize();
  Z_Vector side{0.0f, 0.0f, 0.0f, 1.0f};
  Z_Vector::Cross(up, forward, side);
  side.w = 1.0f;
  side.Normalize();
  Z_Quaternion::FromAxes(side, forward, up, q);
  q.Normalize();
}

void Unit::KeepStartledCreatureInArea(Z_Vector& destination) const {
  const BattleGearTypeRecord* kind = Innate(*this);
  if (!kind) return;
  const CreatureAreaSet::Area* area = CreatureAreaSet::FindByIndex(creatureArea);
  if (kind->leash && area) {
    Z_Vector out{destination.x - area->centre.x, destination.y - area->centre.y, 0.0f, 1.0f};
    // Squared lengths avoid a root, and a point that passes the test cannot have zero length. An
    // offset of (30, 40) with radius 25 compares 2500 with 625 and is shortened to (15, 20).
    if (out.x * out.x + out.y * out.y > area->radius * area->radius) {
      out.SetLength(area->radius);
      destination.x = area->centre.x + out.x;
      destination.y = area->centre.y + out.y;
    }
  }
  // Done even when no leash applied, because the height must fit the kind at the final point.
  ApplyCreatureHeight(destination);
}
