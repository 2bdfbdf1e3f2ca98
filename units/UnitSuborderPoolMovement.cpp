// The push operations of the suborders that walk a unit: to a point, in
// formation, while roaming, towards a unit, to a building site, a trapped
// unit, a building or object perimeter spot, or near a unit.
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

// These values become the suborder's type and have to match the numbering used elsewhere.
// PushEngageUnit, for one, looks for UnitSuborder::kMoveIntoUnitRange at the front of the queue,
// and would miss a walk pushed from here if the 5 differed from it.
enum SuborderPoolMovementType : int32_t {
  kMoveToPosition = 4, kMoveIntoUnitRange = 5, kMoveCloserToUnit = 7, kScoutBuildSite = 17, kMoveToBuilding = 19,
  kMoveToObject = 24, kMoveInFormation = 25, kMoveNearUnit = 26, kApproachTrappedUnit = 27, kMoveToLocation = 28,
  kRoamToPosition = 31, kSearchForUnit = 32, kMoveExactlyTo = 33
};

// Stands for a null object pointer, so that the pointer forms can call the handle forms without a
// branch of their own.
constexpr uint32_t kSuborderPoolMovementNone = 0xFFFFFFFFu;

// The callers fill this by position from a brace list, so the order of the fields is part of the
// contract. Exchanging noAutoEngage and run would compile without complaint and swap their
// meaning.
struct SuborderPoolMovementFlags {
  uint8_t noAutoEngage, run;
  uint32_t mode, parent;
  uint8_t scriptOrder;
};

// Passes on all the flags but the mode, which is kept for the placing step. A nullptr result means
// a null unit or no suborder to be had, and each caller has to stop there.
UnitSuborder* SuborderPoolMovementBegin(Unit* unit, int32_t type, const SuborderPoolMovementFlags& f) {
  return UnitSuborderPool::Bind(unit, type, f.noAutoEngage, f.run, f.parent, f.scriptOrder);
}

void SuborderPoolMovementSetPoint(UnitSuborder& s, float x, float y, float z) {
  s.SetDataX(x);
  s.SetDataY(y);
  s.SetDataZ(z);
}

UnitOrderController* SuborderPoolMovementPlace(UnitSuborder* s, uint32_t mode) { return UnitSuborderPool::Queue(s, mode); }

// The whole push for walks that need only a point. It returns nullptr both when binding fails and
// when Queue refuses the mode, so a non-null result tells the caller that the suborder really is
// in the queue.
UnitOrderController* PushPoint(Unit* unit, int32_t type, float x, float y, float z, const SuborderPoolMovementFlags& f) {
  UnitSuborder* s = SuborderPoolMovementBegin(unit, type, f);
  if (!s) return nullptr;
  SuborderPoolMovementSetPoint(*s, x, y, z);
  return SuborderPoolMovementPlace(s, f.mode);
}

uint32_t SuborderPoolMovementHandleOf(const SceneObject* o) { return o ? o->GetHandle() : kSuborderPoolMovementNone; }

// A walk to a spot on a building's or an object's perimeter.
UnitOrderController* PushPerimeter(Unit* unit, int32_t type, uint32_t target, const Z_Vector& point,
                                   uint32_t perimeterPointIndex, uint32_t collisionFlags, float collisionRadius,
                                   const SuborderPoolMovementFlags& f) {
  // The target handle is not tested here. PushMoveToBuilding and PushMoveToObject each look it up
  // with the function for their own kind before they call.
  UnitSuborder* s = SuborderPoolMovementBegin(unit, type, f);
  if (!s) return nullptr;
  // The type also chooses the field for the handle: 19 stores it as a building, anything else as
  // an object. A new perimeter type would therefore land in the object field unless a case is
  // added.
  if (type == kMoveToBuilding) s->SetDataBuildingID(target);
  else s->SetDataObjectID(target);
  SuborderPoolMovementSetPoint(*s, point.x, point.y, point.z);
  // The index, flags and radius are stored as the caller gave them, with no range check.
  s->SetDataPerimeterPointIndex(perimeterPointIndex);
  s->SetDataCollisionFlags(collisionFlags);
  s->SetDataCollisionRadius(collisionRadius);
  return SuborderPoolMovementPlace(s, f.mode);
}

}  // namespace

// Queues the walk first and lets go of the unit's present path afterwards, and only if the walk
// was accepted.
UnitOrderController* UnitSuborderPool::PushMoveSuborder(Unit* unit, float x, float y, float z, uint8_t noAutoEngage,
                                                        uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                        uint8_t scriptOrder) {
  UnitOrderController* c =
      PushPoint(unit, kMoveToPosition, x, y, z, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  // A non-null result also proves that the unit is not null, since Bind turns a null unit away.
  // With mode 3, say, Queue returns nullptr and the unit keeps its path.
  if (c) unit->ReleasePath();
  return c;
}

UnitOrderController* UnitSuborderPool::PushMoveSuborderAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage,
                                                          uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                          uint8_t scriptOrder) {
  return PushMoveSuborder(unit, point.x, point.y, point.z, noAutoEngage, run, mode, parentOrderIndex, scriptOrder);
}

// Runs the same steps as PushMoveSuborder; only the type differs, 33 in place of 4.
UnitOrderController* UnitSuborderPool::PushMoveExactlyTo(Unit* unit, float x, float y, float z, uint8_t noAutoEngage,
                                                         uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                         uint8_t scriptOrder) {
  UnitOrderController* c =
      PushPoint(unit, kMoveExactlyTo, x, y, z, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  // The old path goes only once the new walk is queued, so a failed push leaves the unit's route
  // as it was.
  if (c) unit->ReleasePath();
  return c;
}

// Differs from PushMoveSuborder in its type alone, 31, and drops the path under the same
// condition.
UnitOrderController* UnitSuborderPool::PushRoamToPosition(Unit* unit, float x, float y, float z,
                                                          uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                          uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitOrderController* c =
      PushPoint(unit, kRoamToPosition, x, y, z, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  // Testing the result covers a null unit as well, so no separate check is needed before this
  // call.
  if (c) unit->ReleasePath();
  return c;
}

UnitOrderController* UnitSuborderPool::PushRoamToPositionAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage,
                                                            uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                            uint8_t scriptOrder) {
  return PushRoamToPosition(unit, point.x, point.y, point.z, noAutoEngage, run, mode, parentOrderIndex, scriptOrder);
}

// Does not go through PushPoint, because the unit is marked as moved between filling in the point
// and queueing. The mark depends on binding alone: it is set before Queue looks at the mode.
UnitOrderController* UnitSuborderPool::PushMoveInFormation(Unit* unit, float x, float y, float z,
                                                           uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                           uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = SuborderPoolMovementBegin(unit, kMoveInFormation, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  // This return also shields the write to the unit below, as a null unit gives no suborder.
  if (!s) return nullptr;
  SuborderPoolMovementSetPoint(*s, x, y, z);
  // The formation's own path stays: the member walks on along it.
  unit->movedThisTick = 1;
  return SuborderPoolMovementPlace(s, mode);
}

// Stores both the target's handle and a point chosen by the caller. The handle is not looked up,
// so the push does not depend on the target still being there, and the unit's path is left alone.
UnitOrderController* UnitSuborderPool::PushMoveCloserToUnit(Unit* unit, uint32_t target, const Z_Vector& point,
                                                            uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                            uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = SuborderPoolMovementBegin(unit, kMoveCloserToUnit, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  if (!s) return nullptr;
  s->SetDataUnitID(target);
  SuborderPoolMovementSetPoint(*s, point.x, point.y, point.z);
  return SuborderPoolMovementPlace(s, mode);
}

// Unlike PushMoveCloserToUnit, this refuses a target that does not resolve. The point is the
// caller's and is not read from the target.
UnitOrderController* UnitSuborderPool::PushSearchForUnit(Unit* unit, uint32_t target, float x, float y, float z,
                                                         uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                         uint32_t parentOrderIndex, uint8_t scriptOrder) {
  // Placed before binding so that a refusal takes nothing from the pool and needs no cleaning up.
  if (!GetUnitByHandle(target)) return nullptr;
  UnitSuborder* s = SuborderPoolMovementBegin(unit, kSearchForUnit, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  if (!s) return nullptr;
  s->SetDataUnitID(target);
  SuborderPoolMovementSetPoint(*s, x, y, z);
  return SuborderPoolMovementPlace(s, mode);
}

// A null target is not caught here; it becomes the handle 0xFFFFFFFF, and the lookup in
// PushSearchForUnit decides.
UnitOrderController* UnitSuborderPool::PushSearchForUnitOnUnit(Unit* unit, const SceneObject* target,
                                                               const Z_Vector& point, uint8_t noAutoEngage,
                                                               uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                               uint8_t scriptOrder) {
  return PushSearchForUnit(unit, SuborderPoolMovementHandleOf(target), point.x, point.y, point.z, noAutoEngage, run, mode,
                           parentOrderIndex, scriptOrder);
}

// Carries a full placement matrix in place of a point, together with the type of building. No
// building handle is involved, so there is nothing to look up.
UnitOrderController* UnitSuborderPool::PushScoutBuildSite(Unit* unit, uint32_t buildingType,
                                                          const Z_Matrix& placement, uint8_t noAutoEngage,
                                                          uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                          uint8_t scriptOrder) {
  UnitSuborder* s = SuborderPoolMovementBegin(unit, kScoutBuildSite, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  if (!s) return nullptr;
  s->SetDataBuildingType(buildingType);
  s->SetDataMatrix(placement);
  return SuborderPoolMovementPlace(s, mode);
}

// Takes the same steps as PushMoveCloserToUnit under another type. The target is not looked up, so
// the handle is stored whether or not it resolves.
UnitOrderController* UnitSuborderPool::PushApproachTrappedUnit(Unit* unit, uint32_t target, const Z_Vector& point,
                                                               uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                               uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = SuborderPoolMovementBegin(unit, kApproachTrappedUnit, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  if (!s) return nullptr;
  s->SetDataUnitID(target);
  SuborderPoolMovementSetPoint(*s, point.x, point.y, point.z);
  return SuborderPoolMovementPlace(s, mode);
}

// Since the handle form makes no lookup, a null target is stored as 0xFFFFFFFF and the suborder is
// queued with it.
UnitOrderController* UnitSuborderPool::PushApproachTrappedUnitOnUnit(Unit* unit, const SceneObject* target,
                                                                     const Z_Vector& point, uint8_t noAutoEngage,
                                                                     uint8_t run, uint32_t mode,
                                                                     uint32_t parentOrderIndex, uint8_t scriptOrder) {
  return PushApproachTrappedUnit(unit, SuborderPoolMovementHandleOf(target), point, noAutoEngage, run, mode, parentOrderIndex,
                                 scriptOrder);
}

// Stores the distance band and an x and y, but no z. The target is not looked up, unlike in
// PushMoveIntoHealRange. When this walk is at the front, a later PushEngageUnit with mode 2
// cancels it along with the suborder then found at the front.
UnitOrderController* UnitSuborderPool::PushMoveIntoUnitRange(Unit* unit, uint32_t target, float minRadius,
                                                             float maxRadius, float x, float y, uint8_t noAutoEngage,
                                                             uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                             uint8_t scriptOrder) {
  UnitSuborder* s = SuborderPoolMovementBegin(unit, kMoveIntoUnitRange, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  if (!s) return nullptr;
  s->SetDataUnitID(target);
  // The radii are not compared or put in order, so the caller has to pass the smaller one first.
  s->SetDataMinRadius(minRadius);
  s->SetDataMaxRadius(maxRadius);
  s->SetDataX(x);
  s->SetDataY(y);
  return SuborderPoolMovementPlace(s, mode);
}

// Uses PushPoint like PushMoveSuborder but does not release the unit's path afterwards.
UnitOrderController* UnitSuborderPool::PushMoveToLocation(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage,
                                                          uint8_t run, uint32_t mode, uint32_t parentOrderIndex,
                                                          uint8_t scriptOrder) {
  return PushPoint(unit, kMoveToLocation, point.x, point.y, point.z,
                   {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
}

// The path is released before the building is looked up, so the unit loses it even when the push
// is refused. The moves to a plain point do the reverse and release it only after success.
UnitOrderController* UnitSuborderPool::PushMoveToBuilding(Unit* unit, uint32_t building, const Z_Vector& point,
                                                          uint32_t perimeterPointIndex, uint32_t collisionFlags,
                                                          float collisionRadius, uint8_t noAutoEngage, uint8_t run,
                                                          uint32_t mode, uint32_t parentOrderIndex,
                                                          uint8_t scriptOrder) {
  // Bind's null test would come too late here, because the path is released before anything is
  // bound.
  if (!unit) return nullptr;
  unit->ReleasePath();
  // PushPerimeter trusts its caller for this: past this point the handle is stored without another
  // look.
  if (!GetBuildingByHandle(building)) return nullptr;
  return PushPerimeter(unit, kMoveToBuilding, building, point, perimeterPointIndex, collisionFlags, collisionRadius,
                       {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
}

// A null building reaches PushMoveToBuilding as 0xFFFFFFFF, so the path is released before the
// lookup judges that handle.
UnitOrderController* UnitSuborderPool::PushMoveToBuildingOnBuilding(Unit* unit, const SceneObject* building,
                                                                    const Z_Vector& point,
                                                                    uint32_t perimeterPointIndex,
                                                                    uint32_t collisionFlags, float collisionRadius,
                                                                    uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                                    uint32_t parentOrderIndex, uint8_t scriptOrder) {
  return PushMoveToBuilding(unit, SuborderPoolMovementHandleOf(building), point, perimeterPointIndex, collisionFlags, collisionRadius,
                            noAutoEngage, run, mode, parentOrderIndex, scriptOrder);
}

// Leaves the unit's path alone, in contrast to PushMoveToBuilding. That is also why it has no null
// test for the unit: nothing touches the unit until Bind checks it.
UnitOrderController* UnitSuborderPool::PushMoveToObject(Unit* unit, uint32_t object, const Z_Vector& point,
                                                        uint32_t perimeterPointIndex, uint32_t collisionFlags,
                                                        float collisionRadius, uint8_t noAutoEngage, uint8_t run,
                                                        uint32_t mode, uint32_t parentOrderIndex,
                                                        uint8_t scriptOrder) {
  // Uses the object lookup, so the handle is checked as the same kind under which PushPerimeter
  // stores it for type 24.
  if (!GetObjectByHandle(object)) return nullptr;
  return PushPerimeter(unit, kMoveToObject, object, point, perimeterPointIndex, collisionFlags, collisionRadius,
                       {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
}

UnitOrderController* UnitSuborderPool::PushMoveToObjectOnObject(Unit* unit, const SceneObject* object,
                                                                const Z_Vector& point, uint32_t perimeterPointIndex,
                                                                uint32_t collisionFlags, float collisionRadius,
                                                                uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                                uint32_t parentOrderIndex, uint8_t scriptOrder) {
  return PushMoveToObject(unit, SuborderPoolMovementHandleOf(object), point, perimeterPointIndex, collisionFlags, collisionRadius,
                          noAutoEngage, run, mode, parentOrderIndex, scriptOrder);
}

// Takes the target only as a pointer and has no handle form. The handle is read at the time of the
// push and not looked up, so a null target is stored as 0xFFFFFFFF.
UnitOrderController* UnitSuborderPool::PushMoveNearUnit(Unit* unit, const SceneObject* target, float radius,
                                                        uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                                        uint32_t parentOrderIndex, uint8_t scriptOrder) {
  UnitSuborder* s = SuborderPoolMovementBegin(unit, kMoveNearUnit, {noAutoEngage, run, mode, parentOrderIndex, scriptOrder});
  if (!s) return nullptr;
  s->SetDataUnitID(SuborderPoolMovementHandleOf(target));
  // One radius is enough here, where the walk into a unit's range stores a minimum and a maximum.
  // It is kept as given, zero or negative included.
  s->SetDataRadius(radius);
  return SuborderPoolMovementPlace(s, mode);
}
