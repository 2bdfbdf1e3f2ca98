/*
 * Turns the order records of a player's turn into unit orders, rally points and option changes.
 * Install registers Run with the command executor; Run checks a record's length and picks the
 * handler by opcode. A typical handler reads the modifier word and a point or handle, looks up the
 * target, then walks the sender's selection and issues an order through UnitOrderPool for each
 * eligible unit. Handlers return true even when the record changes nothing, so false comes from
 * Run's own checks alone. The object callbacks and the ownership switch are shared by the whole
 * module.
 */
#include "net/OrderCommandHandlers.h"

#include <cmath>
#include <cstring>

#include "buildings/Building.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "control/SelectionManager.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "net/GameCommandExecutor.h"
#include "pathing/Passability.h"
#include "pathing/PlacementSearch.h"
#include "pathing/UnitGroup.h"
#include "scene/HandleLookups.h"
#include "units/SelectionCheer.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitServices.h"
#include "units/UnitSuborder.h"

namespace {

// Callbacks about map objects, filled in through Objects(). One may be null, so the handlers test
// it before calling.
OrderCommandHandlers::ObjectQueries g_objects;
bool g_ownershipCheck = true;

constexpr int32_t kWarpostType = 1;
constexpr int32_t kWarpostBuilder = 50;
constexpr int32_t kSelectionAnimation = 66;
constexpr int32_t kAnimatedTypeA = 22, kAnimatedTypeB = 35;
constexpr uint16_t kGatherClick = 10, kRepairClick = 11;

// Fields are put together byte by byte, so a record needs no alignment and reads the same on
// either byte order.
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
// Copies the bit pattern without converting it. The result can be NaN or infinite, so callers test
// it before use.
float F32(const uint8_t* p) {
  const uint32_t bits = U32(p);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// The modifier word: each two-bit field counts as set when any bit is.
struct Modifier {
  uint8_t flagA = 0, flagB = 0;
  bool queue = false;
  // Gives the mode argument of the Issue calls: 0 with the queue bits set, 1 without.
  uint32_t Mode() const { return queue ? 0u : 1u; }
  // A': workers always keep away from fights they were not sent to.
  uint8_t FlagAFor(const Unit& u) const { return u.IsWorker() ? 1 : flagA; }
};
// For the word 0x0024, bits 0-1 are clear, so flagA is 0; 0x04 sets queue, so Mode() is 0; 0x20
// makes flagB 1. Bits above 0x3F are ignored.
Modifier ReadModifier(const uint8_t* record) {
  const uint16_t m = U16(record + 2);
  Modifier mod;
  mod.flagA = (m & 0x03) ? 1 : 0;
  mod.queue = (m & 0x0C) != 0;
  mod.flagB = (m & 0x30) ? 1 : 0;
  return mod;
}

// A point from the record, or false when a coordinate is not a finite number
// (it would reach path and grid lookups as an index).
bool ReadPoint(const uint8_t* p, int n, Z_Vector& out) {
  // With n = 2 the third coordinate stays 0. On failure out is left untouched.
  float v[3] = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < n; ++i) {
    v[i] = F32(p + 4 * i);
    if (!std::isfinite(v[i])) return false;
  }
  out = Z_Vector{v[0], v[1], v[2], 1.0f};
  return true;
}

// A record the sender has no right to (another player's building or
// settings): it changes nothing and is counted.
bool RefuseOrderRecord(const uint8_t* r, int32_t player) {
  // Masks off the top bit as Run does, so the refusal is counted under the same opcode. Returning
  // true marks the record as handled.
  GameCommandExecutor::CountRefusal(U16(r) & 0x7FFF, player);
  return true;
}

bool Active(const Unit& u) { return !u.IsDeadOrDying() && !object_handle::IsInactive(u.GetHandle()); }
// With the check switched off, units of other players in the selection pass too.
bool Owned(const Unit& u, int32_t player) { return !g_ownershipCheck || u.GetOwner() == player; }
bool Eligible(const Unit& u, int32_t player) { return Active(u) && Owned(u, player); }

// The i-th selected unit of the player (null for a gone unit or past the end).
Unit* Selected(int32_t player, uint32_t i, bool& end) {
  const ObjectHandle h = SelectionManager::GetPlayerSelectedUnit(player, i);
  // The end flag separates two kinds of null: past the last entry the walk stops, while a unit
  // that is gone is just skipped.
  end = h == object_handle::kNone;
  return end ? nullptr : GetUnitByHandle(h);
}

// Calls f for every eligible selected unit, in selection order.
template <class F>
void ForEachEligible(int32_t player, F&& f) {
  // Only the end of the selection stops the loop, so a stale handle in the middle does not cut off
  // the units behind it.
  bool end = false;
  for (uint32_t i = 0;; ++i) {
    Unit* u = Selected(player, i, end);
    if (end) return;
    if (u && Eligible(*u, player)) f(*u);
  }
}

// The building named by a handle may be gone when the record runs. Null covers both a missing and
// a dead one, so callers need a single test.
Building* LiveBuilding(ObjectHandle h) {
  Building* b = GetBuildingByHandle(h);
  return b && !b->IsDeadOrRemoved() ? b : nullptr;
}

Unit* LiveUnit(ObjectHandle h) {
  Unit* u = GetUnitByHandle(h);
  return u && !u->IsDeadOrDying() ? u : nullptr;
}

// The player's selected building when it is live and the player's own.
Building* OwnSelectedBuilding(int32_t player) {
  // The owner is compared directly here, so switching off the ownership check does not open other
  // players' buildings to rally orders.
  Building* b = LiveBuilding(SelectionManager::GetPlayerSelectedBuilding(player));
  return b && b->GetOwner() == player ? b : nullptr;
}

bool FreePositionNear(const Z_Vector& point, Unit& u, Z_Vector& out) {
  // The search uses the unit's own footprint and movement mask, so two units sent to one point can
  // get different spots. On false the callers issue no order for that spot.
  return PlacementSearch::FindFreePositionNear(point, u.footprintRadius, out, OrderCommandHandlers::kFreeSearchRadius,
                                               u.pathRequest.movementMask, &u, OrderCommandHandlers::kFreeSearchFlags,
                                               false, true, nullptr, false);
}

bool FreePositionInCircles(const Z_Vector& point, Unit& u, Z_Vector& out) {
  return PlacementSearch::FindFreePositionInCircles(point, u.footprintRadius, out, 0.0f,
                                                    OrderCommandHandlers::kFreeSearchRadius, false,
                                                    u.pathRequest.movementMask, &u, nullptr,
                                                    OrderCommandHandlers::kFreeSearchFlags, false, true, nullptr, false);
}

// The executor's move of the selection: the group planner acts only for a
// player moving in groups with at least two units selected.
void PlanGroupMove(int32_t player, bool queue, const Z_Vector& target) {
  // Callers run this before issuing their own orders; MoveToPosition reads each unit's groupEntry
  // only afterwards.
  if (UnitGroup::IsInitialised()) UnitGroup::MoveSelection(player, queue, target);
}

// ---- construction and garrisons ----

bool ConstructBuilding(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  const uint16_t type = U16(r + 4);
  Z_Vector at;
  // Only x and y are in the record, so the placement's height starts at 0.
  if (!ReadPoint(r + 6, 2, at)) return true;
  Z_Quaternion q{F32(r + 14), F32(r + 18), F32(r + 22), F32(r + 26)};
  // A zero quaternion cannot be normalised. A NaN or infinite component makes the sum non-finite,
  // and so do finite ones whose squares overflow a float, so one test covers them together.
  const float s = q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z;
  if (!std::isfinite(s) || s == 0.0f) return true;
  q.Normalize();
  Z_Matrix placement;
  placement.Identity();
  placement.SetPositionRotation(at, q);
  ForEachEligible(player, [&](Unit& u) {
    if (!u.CanConstructBuildings()) return;
    if (type != kWarpostType) {
      UnitOrderPool::IssueConstructNewBuilding(&u, type, placement, mod.flagA, mod.flagB, mod.Mode(), 0);
    } else if (u.GetTypeId() == kWarpostBuilder) {
      // The height depends on the unit's movement mask, so it goes into a copy and the shared
      // placement stays as it was for the next unit. Units of another type get no order for a
      // warpost.
      Z_Matrix m = placement;
      m.m[3][2] = Passability::GetWalkableHeightAt(at, u.pathRequest.movementMask);
      UnitOrderPool::IssuePlaceWarpost(&u, m, mod.flagA, mod.flagB, mod.Mode(), 0);
    }
  });
  return true;
}

bool Garrison(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  Building* b = LiveBuilding(U32(r + 4));
  if (!b) return true;
  const ObjectHandle handle = b->GetHandle();
  ForEachEligible(player, [&](Unit& u) {
    // Decided unit by unit: those that cannot enter walk to the building instead, so one record
    // can split the selection.
    if (b->CanGarrisonUnit(&u))
      UnitOrderPool::IssueGarrisonBuilding(&u, handle, mod.flagA, mod.flagB, mod.Mode(), 0);
    else
      UnitOrderPool::IssueMoveAt(&u, b->position, mod.flagA, mod.flagB, mod.Mode(), 0);
  });
  return true;
}

bool Ungarrison(const uint8_t* r, int32_t player) {
  Building* b = LiveBuilding(U32(r + 4));
  if (!b) return true;
  if (g_ownershipCheck && b->GetOwner() != player) return RefuseOrderRecord(r, player);
  // A non-zero word empties the building; with zero, only the unit named at offset 8 is let out.
  if (U16(r + 2) != 0) {
    // The count is taken before the loop because it falls as units leave. Read afresh each time,
    // it would stop a building with four units after two. Index 0 takes whichever unit is then
    // first.
    const uint32_t count = b->GarrisonCount();
    for (uint32_t i = 0; i < count; ++i) b->UngarrisonAt(0);
  } else if (Unit* u = GetUnitByHandle(U32(r + 8))) {
    b->UngarrisonUnit(u);
  }
  return true;
}

// ---- simple orders ----

bool GuardObject(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  const ObjectHandle target = U32(r + 4);
  const uint32_t kind = U32(r + 8);
  // Only units and buildings can be guarded: any other kind would guard the map's origin.
  if (kind != object_handle::kUnit && kind != object_handle::kBuilding) return true;
  // The kind stated in the record must match the kind held in the handle. A unit handle sent as a
  // building finds nothing and the record is dropped.
  const SceneObject* guarded = object_handle::KindOf(target) == kind ? FindObjectByHandle(target) : nullptr;
  if (!guarded || guarded->IsDying()) return true;
  ForEachEligible(player, [&](Unit& u) {
    UnitOrderPool::IssueGuardObject(&u, kind, target, mod.flagA, mod.flagB, mod.Mode(), 0);
  });
  return true;
}

bool GuardLocation(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  Z_Vector at;
  if (!ReadPoint(r + 4, 3, at)) return true;
  // The units share the exact point; no free spot is searched for each, unlike in Patrol.
  ForEachEligible(player, [&](Unit& u) {
    UnitOrderPool::IssueGuardLocation(&u, at, mod.flagA, mod.flagB, mod.Mode(), 0);
  });
  return true;
}

bool StandGround(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  ForEachEligible(player, [&](Unit& u) { UnitOrderPool::IssueStandGround(&u, mod.flagA, mod.flagB, mod.Mode(), 0); });
  return true;
}

bool AttackPosition(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  Z_Vector at;
  if (!ReadPoint(r + 4, 3, at)) return true;
  ForEachEligible(player, [&](Unit& u) {
    UnitOrderPool::IssueAttackPosition(&u, at, mod.flagA, mod.flagB, mod.Mode(), 0);
  });
  return true;
}

bool Patrol(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  Z_Vector at;
  if (!ReadPoint(r + 4, 2, at)) return true;
  // The group plan is made for the point itself, before the loop looks for a separate spot for
  // each unit.
  PlanGroupMove(player, mod.queue, at);
  ForEachEligible(player, [&](Unit& u) {
    Z_Vector spot;
    // A unit without a free spot in range gets no patrol order and keeps what it was doing.
    if (FreePositionNear(at, u, spot)) UnitOrderPool::IssuePatrolAt(&u, spot, mod.flagB, mod.Mode(), 0);
  });
  return true;
}

bool DirectMove(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  Z_Vector at;
  // The point sits at offset 16 in this record, not at 4 as in the other moves.
  if (!ReadPoint(r + 16, 3, at)) return true;
  // Flag A is passed as 0 whatever the modifier says, for workers too. The group planner and the
  // free-spot search are both left out.
  ForEachEligible(player, [&](Unit& u) { UnitOrderPool::IssueMoveAt(&u, at, 0, mod.flagB, mod.Mode(), 0); });
  return true;
}

bool Idle(const uint8_t*, int32_t player) {
  ForEachEligible(player, [&](Unit& u) { UnitOrderPool::IssueIdle(&u); });
  return true;
}

bool AttackUnit(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  const Unit* target = LiveUnit(U32(r + 4));
  if (!target) return true;
  const ObjectHandle handle = target->GetHandle();
  // Flag A is fixed at 1, so the record's bits 0-1 have no effect here; the queue and flag B bits
  // still count.
  ForEachEligible(player, [&](Unit& u) { UnitOrderPool::IssueAttackUnit(&u, handle, 1, mod.flagB, mod.Mode(), 0); });
  return true;
}

// ---- moves ----

bool MoveToPosition(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  Z_Vector at;
  if (!ReadPoint(r + 4, 3, at)) return true;
  // Both bytes matter only for units with a group entry. When both are set, guarding wins because
  // it is tested first.
  const bool guardMode = r[16] != 0, patrolMode = r[17] != 0;
  bool end = false;
  Unit* first = Selected(player, 0, end);
  // A foreign unit at the head of the selection drops the whole record, even with the ownership
  // check off.
  if (first && first->GetOwner() != player) return true;
  // An own selected building comes first: the point becomes its rally point and no unit moves.
  if (Building* b = OwnSelectedBuilding(player)) {
    b->AddRallyPoint(at, object_handle::kNone, mod.flagA, mod.flagB, mod.queue);
    return true;
  }
  const uint32_t count = SelectionManager::GetPlayerSelectionCount(player);
  // A single unit skips the planner and goes straight to a free spot near the point.
  if (count == 1) {
    Z_Vector spot;
    if (first && Eligible(*first, player) && FreePositionNear(at, *first, spot))
      UnitOrderPool::IssueMoveAt(first, spot, mod.FlagAFor(*first), mod.flagB, mod.Mode(), 0);
    return true;
  }
  if (count == 0) return true;
  PlanGroupMove(player, mod.queue, at);
  for (uint32_t i = 0;; ++i) {
    Unit* u = Selected(player, i, end);
    if (end) break;
    // Every unit, grouped or not, passes the alive, active and owner test.
    if (!u || !Eligible(*u, player)) continue;
    Z_Vector spot;
    // Units without a group entry are sent one by one, each to its own spot.
    if (!u->groupEntry) {
      if (FreePositionNear(at, *u, spot))
        UnitOrderPool::IssueMoveAt(u, spot, mod.FlagAFor(*u), mod.flagB, mod.Mode(), 0);
    } else if (guardMode || patrolMode) {
      if (!FreePositionInCircles(at, *u, spot)) break;
      if (guardMode)
        UnitOrderPool::IssueGuardLocation(u, spot, mod.FlagAFor(*u), mod.flagB, mod.Mode(), 0);
      else
        UnitOrderPool::IssuePatrolAt(u, spot, mod.flagB, mod.Mode(), 0);
    } else {
      // Grouped units get the common target, not a spot of their own.
      UnitOrderPool::IssueGroupMoveAt(u, at, mod.FlagAFor(*u), mod.flagB, mod.Mode(), 0);
    }
  }
  return true;
}

// ---- targets ----

bool UnitTarget(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  Unit* target = LiveUnit(U32(r + 16));
  if (!target) return true;
  if (Building* b = OwnSelectedBuilding(player)) {
    // The rally point is tied to the target's handle, so the position passed is just the origin.
    b->AddRallyPoint(Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}, target->GetHandle(), mod.flagA, mod.flagB, mod.queue);
    return true;
  }
  const UnitOrderController& c = target->orderController;
  ForEachEligible(player, [&](Unit& u) {
    const uint8_t a = mod.FlagAFor(u);
    // The first matching case wins. An ally held in a web is freed before healing is considered;
    // otherwise a healer heals a target at 0.6 health but guards one at 1.0, as non-healers do in
    // both cases.
    if (!PlayerManager::AreAllied(u.GetOwner(), target->GetOwner()))
      UnitOrderPool::IssueAttackUnitOnObject(&u, target, a, mod.flagB, mod.Mode(), 0);
    else if (c.state == UnitOrderController::kEggSac && c.subState == 2)
      UnitOrderPool::IssueFreeFromEggSacOnObject(&u, target, a, mod.flagB, mod.Mode(), 0);
    else if (c.state == UnitOrderController::kWeb)
      UnitOrderPool::IssueFreeFromWebOnObject(&u, target, a, mod.flagB, mod.Mode(), 0);
    else if (u.IsHealer() && target->GetHealthFraction() < 1.0f)
      UnitOrderPool::IssueHealUnitOnObject(&u, target, a, mod.flagB, mod.Mode(), 0);
    else
      UnitOrderPool::IssueGuardObject(&u, object_handle::kUnit, target->GetHandle(), a, mod.flagB, mod.Mode(), 0);
  });
  return true;
}

// A worker's gathering at a complete building through its linked object: ore
// is mined, anything else harvested. False when the building links none.
bool GatherThroughLinkedObject(Unit& u, const Building& b, const Modifier& mod) {
  const ObjectHandle linked = b.GetLinkedObject();
  if (linked == object_handle::kNone || !g_objects.find) return false;
  float x, y, z;
  // The coordinates are not used; the call only shows that the linked object still exists.
  if (!g_objects.find(linked, x, y, z)) return false;
  // Without the callback the kind is -1, which takes the harvest branch below.
  const int32_t kind = g_objects.resourceKind ? g_objects.resourceKind(linked) : -1;
  if (kind == 0)
    UnitOrderPool::IssueMineSuppliesFromBuilding(&u, &b, mod.FlagAFor(u), mod.flagB, mod.Mode(), 0);
  else
    UnitOrderPool::IssueHarvestOnObject(&u, &b, mod.FlagAFor(u), mod.flagB, mod.Mode(), 0);
  return true;
}

// A worker carrying a load to a drop-off; false when it carries nothing.
bool DeliverLoad(Unit& u, const Modifier& mod) {
  const UnitEconomyServices& e = UnitEconomyServices::Get();
  const uint8_t a = mod.FlagAFor(u);
  if (u.IsCarryingHarvest()) {
    const uint32_t drop = e.nearestDropOff ? e.nearestDropOff(u, UnitEconomyServices::kHarvestDropOff) : UnitEconomyServices::kNone;
    if (const Building* d = LiveBuilding(drop)) UnitOrderPool::IssueHarvestOnObject(&u, d, a, mod.flagB, mod.Mode(), 0);
    return true;
  }
  if (u.IsCarryingMinedSupplies()) {
    const uint32_t drop = e.nearestDropOff ? e.nearestDropOff(u, UnitEconomyServices::kSuppliesDropOff) : UnitEconomyServices::kNone;
    if (const Building* d = LiveBuilding(drop)) {
      UnitOrderPool::IssueMineSuppliesFromBuilding(&u, d, a, mod.flagB, mod.Mode(), 0);
    } else {
      // Mined supplies without a live drop-off send the worker to the nearest supply object
      // instead.
      const uint32_t object = e.nearestSupplyObject ? e.nearestSupplyObject(u) : UnitEconomyServices::kNone;
      if (object != UnitEconomyServices::kNone) UnitOrderPool::IssueMineSupplies(&u, object, a, mod.flagB, mod.Mode(), 0);
    }
    return true;
  }
  return false;
}

void BuildingTargetFor(Unit& u, Building& b, uint16_t click, const Z_Vector& at, const Modifier& mod) {
  const BuildingTypeRecord* type = b.GetTypeRecord();
  const uint8_t a = mod.FlagAFor(u);
  const uint32_t mode = mod.Mode();
  // The alliance test comes first, so the worker cases below deal only with allied buildings.
  if (!PlayerManager::AreAllied(u.GetOwner(), b.GetOwner())) {
    UnitOrderPool::IssueAttackBuildingOnObject(&u, &b, a, mod.flagB, mode, 0);
    return;
  }
  if (u.IsWorker()) {
    // The type record may be null, so it is tested before its flags. A type with both flags is
    // mined, since that flag is read first.
    if (click == kGatherClick && type && type->mineFlag) {
      UnitOrderPool::IssueMineSuppliesFromBuilding(&u, &b, a, mod.flagB, mode, 0);
      return;
    }
    if (click == kGatherClick && type && type->harvestFlag) {
      UnitOrderPool::IssueHarvestOnObject(&u, &b, a, mod.flagB, mode, 0);
      return;
    }
    // A burning building gets the construct order too: that is what puts its fire out.
    if ((click == kRepairClick && b.NeedsRepair()) || b.GetState() != Building::kComplete || b.NeedsRepair() ||
        b.IsBurning()) {
      // One order covers unfinished, damaged and burning buildings, whichever click was sent. A
      // gather click ends here too when the type has neither gathering flag.
      UnitOrderPool::IssueConstructBuildingOnObject(&u, &b, a, mod.flagB, mode, 0);
      return;
    }
    // Only a complete, undamaged building that is not burning gets this far. Gathering is tried
    // before delivery, so a linked object wins over a drop-off.
    if (GatherThroughLinkedObject(u, b, mod)) return;
    if (type && type->dropOffFlag && DeliverLoad(u, mod)) return;
  }
  // The fallback walks to the clicked point, not to the building's position. Allied units that are
  // not workers come straight here.
  UnitOrderPool::IssueMoveAt(&u, at, a, mod.flagB, mode, 0);
}

bool BuildingTarget(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  const uint16_t click = U16(r + 6);
  Z_Vector at;
  if (!ReadPoint(r + 8, 3, at)) return true;
  Building* b = LiveBuilding(U32(r + 20));
  if (!b) return true;
  // Units of other players in the selection are skipped like everywhere else:
  // a player never commands units it does not own.
  ForEachEligible(player, [&](Unit& u) { BuildingTargetFor(u, *b, click, at, mod); });
  return true;
}

bool ObjectTarget(const uint8_t* r, int32_t player) {
  const Modifier mod = ReadModifier(r);
  Z_Vector at;
  if (!ReadPoint(r + 4, 3, at)) return true;
  // As in MoveToPosition, an own selected building takes the record, and only the point is stored,
  // without the object's handle.
  if (Building* b = OwnSelectedBuilding(player)) {
    b->AddRallyPoint(at, object_handle::kNone, mod.flagA, mod.flagB, mod.queue);
    return true;
  }
  const ObjectHandle object = U32(r + 16);
  float ox, oy, oz;
  // Checks once, before the loop, that the object exists. Without the find callback the record
  // does nothing.
  if (!g_objects.find || !g_objects.find(object, ox, oy, oz)) return true;
  const UnitCombatServices& combat = UnitCombatServices::Get();
  ForEachEligible(player, [&](Unit& u) {
    const uint8_t a = mod.FlagAFor(u);
    // Filled by objectView and read by IsValidObjectTarget, so the order of the tests in that
    // condition matters. Workers reach it only after the cargo and mining cases have failed.
    CombatSiteView view;
    if (u.IsWorker() && g_objects.unitCanWorkAt && g_objects.unitCanWorkAt(u, object))
      UnitOrderPool::IssueReturnCargo(&u, object, a, mod.flagB, mod.Mode(), 0);
    else if (u.IsWorker() && g_objects.resourceKind && g_objects.resourceKind(object) == 0)
      UnitOrderPool::IssueMineSupplies(&u, object, a, mod.flagB, mod.Mode(), 0);
    else if (combat.objectView && combat.objectView(object, view) && u.IsValidObjectTarget(view))
      UnitOrderPool::IssueAttackObject(&u, object, a, mod.flagB, mod.Mode(), 0);
    else if (g_objects.isObjectTarget && g_objects.isObjectTarget(object))
      UnitOrderPool::IssueObjectTarget(&u, object, a, mod.flagB, mod.Mode(), 0);
    else
      UnitOrderPool::IssueMoveAt(&u, at, a, mod.flagB, mod.Mode(), 0);
  });
  return true;
}

// ---- flags, switches, animation, cheer ----

void SetFlagB(UnitOrderController& c, UnitOrder& order, uint8_t value) {
  order.run = value;
  // Suborders of the whole queue share one list. The parent index picks out those of this order,
  // and the rest keep their value.
  for (auto* n = c.Suborders().Head(); n; n = n->next)
    if (n->value->parentOrderIndex == order.poolIndex) n->value->run = value;
}

bool OrderFlagB(const uint8_t* r, int32_t player) {
  // These are the modifier's queue bits; here they choose the last order or rally point instead of
  // the first.
  const bool last = (U16(r + 2) & 0x0C) != 0;
  const ObjectHandle building = U32(r + 4);
  if (building == object_handle::kNone) {
    ForEachEligible(player, [&](Unit& u) {
      const auto& orders = u.orderController.Orders();
      auto* node = last ? orders.Tail() : orders.Head();
      // A unit without orders gives a null node and is passed over.
      if (node) SetFlagB(u.orderController, *node->value, 1);
    });
    return true;
  }
  // Only the building's owner marks its rally points.
  Building* b = LiveBuilding(building);
  if (!b || b->IsInactive() || !b->HasRallyPoint() || (g_ownershipCheck && b->GetOwner() != player)) return true;
  // HasRallyPoint was tested above, so the count is not expected to be 0 here. With three points,
  // the last is index 2.
  b->SetRallyFlagB(last ? b->GetRallyPointCount() - 1 : 0, 1);
  return true;
}

// Records naming a player act only for the player who sent them: builders
// always write the sender, and no sender may change another's settings.
bool FlagBPreference(const uint8_t* r, int32_t player) {
  // The sender's number fills the four bytes at offset 2, so this record has no modifier word.
  if (U32(r + 2) != uint32_t(player)) return RefuseOrderRecord(r, player);
  const Player* p = PlayerManager::GetPlayer(player);
  if (!p || p->defeated) return true;
  const uint8_t value = r[6] != 0 ? 1 : 0;
  UnitManager::Cursor cursor = nullptr;
  // Walks the player's whole army, not the selection, and changes both orders and suborders so
  // that a step under way follows the new value as well.
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, cursor); u; u = UnitManager::GetNextPlayerUnit(player, cursor)) {
    for (auto* n = u->orderController.Orders().Head(); n; n = n->next) n->value->run = value;
    for (auto* n = u->orderController.Suborders().Head(); n; n = n->next) n->value->run = value;
  }
  return true;
}

bool GroupMovementSwitch(const uint8_t* r, int32_t player) {
  if (U16(r + 2) != uint32_t(player)) return RefuseOrderRecord(r, player);
  // Any non-zero word is stored as 1.
  if (Player* p = PlayerManager::GetPlayer(player)) p->groupMovementOption = U16(r + 4) != 0 ? 1 : 0;
  return true;
}

bool SelectionAnimation(const uint8_t*, int32_t player) {
  // Selected units of other types are skipped without ending the walk.
  ForEachEligible(player, [&](Unit& u) {
    if (u.GetTypeId() == kAnimatedTypeA || u.GetTypeId() == kAnimatedTypeB)
      u.PlayAnimation(kSelectionAnimation, 0, UnitServices::Now(), false);
  });
  return true;
}

bool GroupShout(const uint8_t* r, int32_t player) {
  if (U16(r + 2) != uint32_t(player)) return RefuseOrderRecord(r, player);
  // The cheer runs only when enough units are selected; otherwise the record still counts as
  // handled.
  if (SelectionCheer::HasEnoughSelected(player)) SelectionCheer::Run(player);
  return true;
}

}  // namespace

OrderCommandHandlers::ObjectQueries& OrderCommandHandlers::Objects() { return g_objects; }
void OrderCommandHandlers::SetOwnershipCheck(bool on) { g_ownershipCheck = on; }
bool OrderCommandHandlers::OwnershipCheck() { return g_ownershipCheck; }

bool OrderCommandHandlers::Run(const uint8_t* record, uint32_t length, int32_t player) {
  if (!record || length < 2) return false;
  // The top bit is not part of the opcode: 0x8023 becomes 0x23, which is 35, and runs
  // MoveToPosition.
  const uint16_t opcode = U16(record) & 0x7FFF;
  const int32_t fixed = GameCommandExecutor::FixedLength(opcode);
  // This is the handlers' only length check. They index the record freely, so a new field needs
  // the opcode's fixed length to cover it.
  if (fixed < 0 || length < uint32_t(fixed)) return false;
  switch (opcode) {
    case 9: return ConstructBuilding(record, player);
    case 10: return Garrison(record, player);
    case 11: return Ungarrison(record, player);
    case 15: return GuardObject(record, player);
    case 16: return GuardLocation(record, player);
    case 17: return StandGround(record, player);
    case 18: return AttackPosition(record, player);
    case 19: return Patrol(record, player);
    case 20: return DirectMove(record, player);
    case 21: return Idle(record, player);
    case 35: return MoveToPosition(record, player);
    case 36: return UnitTarget(record, player);
    case 37: return BuildingTarget(record, player);
    case 38: return ObjectTarget(record, player);
    case 40: return GroupShout(record, player);
    case 64: return SelectionAnimation(record, player);
    case 65: return AttackUnit(record, player);
    case 69: return OrderFlagB(record, player);
    case 70: return FlagBPreference(record, player);
    case 71: return GroupMovementSwitch(record, player);
    // An opcode with a known length but no case here counts as done and changes nothing.
    default: return true;
  }
}

void OrderCommandHandlers::Install() {
  // The list and the switch in Run must be kept in step: an opcode added only to kOpcodes would be
  // swallowed by the default case.
  for (uint16_t op : kOpcodes) GameCommandExecutor::SetHandler(op, &Run);
}

void OrderCommandHandlers::Uninstall() {
  for (uint16_t op : kOpcodes) GameCommandExecutor::SetHandler(op, nullptr);
}
