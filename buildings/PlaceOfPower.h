#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class Building;
class GameObjectBase;
class Unit;
struct PlaceOfPowerTypeRecord;

// A spot on the map, carried by a map object or a building, that gives its
// owner and the owner's allies bonuses. The carrier is kept by handle and
// resolved at each use: a record whose carrier has gone is skipped, so a slot
// reused by another object is never followed.
//
// Lockstep: everything here runs in the tick on every machine, except the
// notices, narrations, tints and deselections, which concern the local player.
class PlaceOfPower {
 public:
  static constexpr uint32_t kUnitSlots = 1000;

  PlaceOfPower();

  // Nothing for a new owner equal to the current one or outside -1..9.
  void SetOwner(int32_t player);
  // The carrier's position (object first, then building); false when the
  // carrier has gone (out keeps the origin).
  bool GetPosition(Z_Vector& out) const;
  Z_Vector GetPosition() const;
  // The carrier still stands behind its handle.
  bool HasCarrier() const;
  // The carrier (object first, then building), null when it has gone.
  GameObjectBase* Carrier() const;
  // A range-limited type reaches the units of its affected list; any other
  // the units whose type passes its filter and whose owner is allied with
  // the place's owner.
  bool AffectsUnit(const Unit& unit) const;
  // The unit's type passes the type filter (all, experienced or listed types).
  bool PassesTypeFilter(int32_t unitType) const;
  // Not range-limited and every unit type counts.
  bool IsGlobal() const;
  bool IsFree() const { return type == -1; }

  int32_t type = -1;
  const PlaceOfPowerTypeRecord* typeRecord = nullptr;
  int32_t index = -1;
  ObjectHandle object = object_handle::kNone;
  ObjectHandle building = object_handle::kNone;
  int32_t owner = -1;
  float radius = 0.0f;
  // The type record's effect and shape, copied at creation for the queries.
  int32_t effectKind = -1;
  bool global = false;
  // The game time of the last owner change or payment; unset until the first.
  uint32_t lastPayment = 0;
  bool paymentStarted = false;
  // Units within the radius, gathered each tick for a range-limited type;
  // the list keeps its blocks between ticks, and the handles by unit slot
  // answer the membership test without a walk (a unit born since in a
  // gathered unit's slot has another handle).
  Z_List<Unit> affectedUnits;
  ObjectHandle affectedHandles[kUnitSlots] = {};

  // The manager's steps.
  void Clear();
  void OwnerChanged(int32_t oldOwner, int32_t newOwner);
  void RescaleHealth(int32_t alliesOf, bool goingAway);
  void ClearAffected();
  void AddAffected(Unit* unit);
};
