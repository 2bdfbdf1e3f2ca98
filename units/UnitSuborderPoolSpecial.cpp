// The push operations of the bombardment, object-use and gear-range suborders.
#include "foundation/Z_Vector.h"
#include "units/Unit.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

// Fills suborders for bombarding an area, using an object and walking into a gear's range. Each
// push takes a suborder from Bind, writes its data fields and hands it to Queue with the caller's
// mode. A null from Bind ends the push with null before the unit's reservations or path are
// touched. The data must be complete before Queue, since the matching Run method in
// UnitSuborderSpecial.cpp works from it alone.
UnitOrderController* UnitSuborderPool::PushBombardPosition(Unit* unit, float x, float y, float radius, uint8_t flag1,
                                                           uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                           uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, UnitSuborder::kBombardPosition, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  s->SetDataX(x);
  s->SetDataY(y);
  s->SetDataRadius(radius);
  s->SetDataFlag1(flag1);
  return Queue(s, mode);
}

UnitOrderController* UnitSuborderPool::PushUseObject(Unit* unit, uint32_t object, const Z_Vector& point,
                                                     uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                     uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, UnitSuborder::kUseObject, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  s->SetDataObjectID(object);
  s->SetDataX(point.x);
  s->SetDataY(point.y);
  s->SetDataZ(point.z);
  // Released only after Bind has succeeded, so a push that fails here does not cost the unit its
  // attack spot.
  unit->ReleaseReservation(Unit::kAttackSpot);
  return Queue(s, mode);
}

UnitOrderController* UnitSuborderPool::PushMoveIntoGearRange(Unit* unit, uint32_t target, float minRadius,
                                                             float maxRadius, uint8_t noAutoEngage, uint8_t run,
                                                             uint32_t mode, uint32_t parentOrderIndex,
                                                             uint8_t scriptOrder) {
  UnitSuborder* s = Bind(unit, UnitSuborder::kMoveIntoGearRange, noAutoEngage, run, parentOrderIndex, scriptOrder);
  if (!s) return nullptr;
  s->SetDataUnitID(target);
  s->SetDataMinRadius(minRadius);
  s->SetDataMaxRadius(maxRadius);
  unit->ReleaseReservation(Unit::kAttackSpot);
  // RunMoveIntoGearRange follows whatever path the unit has, so one left from an earlier walk must
  // not survive into this suborder.
  unit->ReleasePath();
  return Queue(s, mode);
}
