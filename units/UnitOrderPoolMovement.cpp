// The issue operations of the movement orders: Move, MoveExact, GroupMove
// and Patrol. A patrol keeps its route on the unit; further points join a
// running route without a new order record.
#include "foundation/Z_Vector.h"
#include "units/Unit.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"

namespace {

constexpr int32_t kOrderPoolMovementMove = 4;
constexpr int32_t kOrderPoolMovementPatrol = 21;
constexpr int32_t kOrderPoolMovementGroupMove = 29;
constexpr int32_t kMoveExact = 34;

void IssuePoint(int32_t type, Unit* unit, float x, float y, float z, uint8_t noAutoEngage, uint8_t run,
                uint32_t mode, uint8_t scriptOrder) {
  if (!unit) return;
  UnitOrder* o = UnitOrderPool::Take();
  if (!o) return;
  o->type = type;
  o->SetDataX(x);
  o->SetDataY(y);
  o->SetDataZ(z);
  o->Init(unit, noAutoEngage, run, scriptOrder);
  UnitOrderPool::HandOver(o, mode, true, true);
}

void ReleaseMovement(Unit& unit) {
  unit.ReleaseReservation(Unit::kAttackSpot);
  unit.ReleaseReservation(Unit::kWorkSpot);
  unit.ReleaseReservation(Unit::kDestination);
}

}  // namespace

void UnitOrderPool::IssueMove(Unit* unit, float x, float y, float z, uint8_t noAutoEngage, uint8_t run,
                              uint32_t mode, uint8_t scriptOrder) {
  IssuePoint(kOrderPoolMovementMove, unit, x, y, z, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueMoveAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run, uint32_t mode,
                                uint8_t scriptOrder) {
  IssuePoint(kOrderPoolMovementMove, unit, point.x, point.y, point.z, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueMoveExact(Unit* unit, float x, float y, float z, uint8_t noAutoEngage, uint8_t run,
                                   uint32_t mode, uint8_t scriptOrder) {
  IssuePoint(kMoveExact, unit, x, y, z, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueMoveExactAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run,
                                     uint32_t mode, uint8_t scriptOrder) {
  IssuePoint(kMoveExact, unit, point.x, point.y, point.z, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueGroupMove(Unit* unit, float x, float y, float z, uint8_t noAutoEngage, uint8_t run,
                                   uint32_t mode, uint8_t scriptOrder) {
  IssuePoint(kOrderPoolMovementGroupMove, unit, x, y, z, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssueGroupMoveAt(Unit* unit, const Z_Vector& point, uint8_t noAutoEngage, uint8_t run,
                                     uint32_t mode, uint8_t scriptOrder) {
  IssuePoint(kOrderPoolMovementGroupMove, unit, point.x, point.y, point.z, noAutoEngage, run, mode, scriptOrder);
}

void UnitOrderPool::IssuePatrol(Unit* unit, float x, float y, float z, uint8_t run, uint32_t mode,
                                uint8_t scriptOrder) {
  if (!unit) return;
  Z_ValueList<Z_Vector>& route = unit->patrolRoute;
  if (route.IsEmpty()) mode = 1;
  // A point past the route's cap is ignored before anything changes: the unit
  // keeps its reservations and walks on as if the call had not been made.
  if ((mode == 0 || mode == 2) && route.Count() >= Unit::kMaxPatrolPoints) return;
  ReleaseMovement(*unit);
  const Z_Vector point{x, y, z, 1.0f};
  UnitOrderController& c = unit->orderController;
  if (mode == 0 || mode == 2) {
    // The start stays last: the new point goes in before it.
    const Z_Vector start = route.Tail()->value;
    route.Remove(route.Tail());
    route.AddTail(point);
    route.AddTail(start);
    if (mode == 2) c.ReleaseAnimationLock();
    return;
  }
  if (mode != 1) return;
  UnitOrder* o = UnitOrderPool::Take();
  if (!o) return;
  o->type = kOrderPoolMovementPatrol;
  o->SetDataX(x);
  o->SetDataY(y);
  o->SetDataZ(z);
  o->Init(unit, 0, run, scriptOrder);
  // A running patrol is cancelled here and its finish empties the old route.
  // The route is set up whatever the queue answers; a refused record goes
  // back to the pool.
  if (!c.ReplaceOrders(o)) UnitOrderPool::Release(o);
  route.Clear();
  unit->patrolCursor = route.AddTail(point);
  route.AddTail(unit->position);
  c.ReleaseAnimationLock();
}

void UnitOrderPool::IssuePatrolAt(Unit* unit, const Z_Vector& point, uint8_t run, uint32_t mode,
                                  uint8_t scriptOrder) {
  IssuePatrol(unit, point.x, point.y, point.z, run, mode, scriptOrder);
}
