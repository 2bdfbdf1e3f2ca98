// The process steps of the movement orders. A step never walks the unit: it
// checks the goal, pushes the suborder that walks and waits while any
// suborder is queued; it pops its order on arrival and cancels it when the
// goal cannot be reached. Every failure asks for the idle animation.
#include <cmath>

#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitMovementServices.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr int32_t kOrderMovementAnimIdle = 35;
// Placement flags: buildings, units, objects and work spots (0x27); with
// the movement goals (0x2f); with the attack spots too (0x3f); buildings
// alone (1).
constexpr uint32_t kOrderMovementGoalFlags = 0x27;
constexpr uint32_t kOrderMovementStandFlags = 0x2f;
constexpr uint32_t kOrderMovementAllFlags = 0x3f;
constexpr uint32_t kBuildingsOnly = 1;
constexpr float kOrderMovementSamePoint = 0.00001f;
constexpr float kGroupSearchRadius = 35.0f;
constexpr float kMoveSearchFactor = 10.0f;

using OrderMovementServices = UnitMovementServices;

void Idle(UnitOrderController& c) { c.RequestAnimation(kOrderMovementAnimIdle, 0); }

Z_Vector Target(const UnitOrder& o) { return Z_Vector{o.GetDataX(), o.GetDataY(), o.GetDataZ(), 1.0f}; }

void Store(UnitOrder& o, const Z_Vector& p) {
  o.SetDataX(p.x);
  o.SetDataY(p.y);
  o.SetDataZ(p.z);
}

float OrderMovementDistance3(const Z_Vector& a, const Z_Vector& b) { return std::sqrt(Z_Vector::DistanceSquared(a, b)); }

// Move and MoveExact share their steps; an exact move neither looks for a
// free point near a taken goal nor lets the path step move the goal.
void MoveStep(UnitOrder& o, bool exact) {
  Unit& u = *o.unit;
  UnitOrderController& c = *o.controller;
  const Z_Vector t = Target(o);
  const Z_Vector& p = u.position;
  if (!o.started) {
    c.DiscardSuborders();
    if (std::fabs(p.x - t.x) <= kOrderMovementSamePoint && std::fabs(p.y - t.y) <= kOrderMovementSamePoint &&
        std::fabs(p.z - t.z) <= kOrderMovementSamePoint) {
      c.PopFrontOrder(false);
      Idle(c);
      return;
    }
  }
  if (!OrderMovementServices::Reachable(u, t)) {
    c.CancelFrontOrder();
    Idle(c);
    return;
  }
  if (!OrderMovementServices::PlacementFree(u, t, exact ? kBuildingsOnly : kOrderMovementStandFlags)) {
    u.ReleasePath();
    if (exact) {
      c.PopFrontOrder(false);
      Idle(c);
      return;
    }
    Z_Vector spot;
    if (OrderMovementServices::FreeInAnnulus(u, t, kMoveSearchFactor * u.footprintRadius, kOrderMovementAllFlags, spot)) {
      Store(o, spot);
      UnitSuborderPool::PushMoveSuborderAt(&u, spot, o.noAutoEngage, o.run, 1, o.poolIndex, o.scriptOrder);
    } else {
      // Everything about the goal is taken: stand and try again next tick.
      c.RemoveSuborder(nullptr);
      Idle(c);
    }
    return;
  }
  if (c.GetFrontSuborder()) return;
  if (!OrderMovementServices::ClearOfObjects(t)) {
    c.PopFrontOrder(false);
    u.ReleasePath();
    Idle(c);
    return;
  }
  if (OrderMovementDistance3(p, t) <= u.footprintRadius) {
    c.PopFrontOrder(false);
    u.ReleasePath();
    return;
  }
  if (exact) {
    UnitSuborderPool::PushMoveExactlyTo(&u, t.x, t.y, t.z, o.noAutoEngage, o.run, 1, o.poolIndex, o.scriptOrder);
  } else if (OrderMovementServices::PlacementFree(u, t, kOrderMovementGoalFlags)) {
    UnitSuborderPool::PushMoveSuborderAt(&u, t, o.noAutoEngage, o.run, 1, o.poolIndex, o.scriptOrder);
  } else {
    c.PopFrontOrder(false);
    Idle(c);
  }
}

}  // namespace

void UnitOrder::ProcessMove() { MoveStep(*this, false); }

void UnitOrder::ProcessMoveExact() { MoveStep(*this, true); }

void UnitOrder::ProcessGroupMove() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  const Z_Vector t = Target(*this);
  if (!started) {
    if (!u.formationHead) return;
    Z_Vector spot;
    const bool found = OrderMovementServices::FreeInCircles(u, t, kGroupSearchRadius, 0, kOrderMovementGoalFlags, spot);
    const uint8_t keepNoAutoEngage = noAutoEngage, keepRun = run;
    if (!found || !u.groupEntry) {
      // The cancel gives this record back; the flags were kept above.
      c.CancelFrontOrder();
      UnitOrderPool::IssueMoveAt(&u, t, keepNoAutoEngage, keepRun, 1, 0);
      return;
    }
    if (!u.MoveWithGroup(u.groupEntry, spot, keepNoAutoEngage, keepRun, 0)) {
      c.CancelFrontOrder();
      Idle(c);
      return;
    }
  }
  if (c.GetFrontSuborder()) return;
  if (OrderMovementDistance3(u.position, t) <= u.footprintRadius && OrderMovementServices::PlacementFree(u, t, kOrderMovementGoalFlags)) {
    u.ReleasePath();
    c.PopFrontOrder(false);
    Idle(c);
    return;
  }
  Z_Vector spot;
  if (OrderMovementServices::FreeNear(u, t, kGroupSearchRadius, kOrderMovementStandFlags, spot) && OrderMovementServices::Reachable(u, spot)) {
    u.ReleasePath();
    Store(*this, spot);
    UnitSuborderPool::PushMoveSuborderAt(&u, spot, noAutoEngage, run, 1, poolIndex, scriptOrder);
  } else {
    c.CancelFrontOrder();
    Idle(c);
  }
}

void UnitOrder::ProcessPatrol() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  Z_ValueList<Z_Vector>& route = u.patrolRoute;
  auto fail = [&] {
    c.CancelFrontOrder();
    Idle(c);
  };
  if (!u.patrolCursor || route.Count() < 2) return fail();
  if (c.GetFrontSuborder()) return;
  if (!route.ContainsNode(u.patrolCursor)) return fail();
  const Z_Vector q = u.patrolCursor->value;
  if (!OrderMovementServices::PlacementFree(u, q, kOrderMovementAllFlags)) {
    // A taken point is still walked to while there is room about it.
    Z_Vector spot;
    if (!OrderMovementServices::FreeInAnnulus(u, q, u.footprintRadius * u.GetSightRange(), kOrderMovementAllFlags, spot)) return fail();
  }
  if (!OrderMovementServices::Reachable(u, q)) return fail();
  UnitSuborderPool::PushMoveSuborderAt(&u, q, noAutoEngage, run, 1, poolIndex, scriptOrder);
  u.patrolCursor = u.patrolCursor->next ? u.patrolCursor->next : route.Head();
}

void UnitOrder::FinishPatrol() {
  if (!unit) return;
  unit->patrolRoute.RemoveAll();
  unit->patrolCursor = nullptr;
}

void UnitOrder::ProcessApproachUnit() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (c.GetFrontSuborder()) return;
  const Unit* target = GetUnitByHandle(GetDataUnitID());
  if (!target) {
    c.PopFrontOrder(false);
    Idle(c);
    return;
  }
  const float dx = u.position.x - target->position.x, dy = u.position.y - target->position.y;
  const float d = std::sqrt(dx * dx + dy * dy);
  const float r = u.footprintRadius, rt = target->footprintRadius;
  if (d < r + rt && d > rt && OrderMovementServices::PlacementFree(u, target->position, kOrderMovementStandFlags, target)) {
    c.PopFrontOrder(false);
    Idle(c);
    return;
  }
  UnitSuborderPool::PushMoveIntoUnitRange(&u, GetDataUnitID(), 0.0f, 1.0f, target->position.x, target->position.y,
                                          noAutoEngage, run, 1, poolIndex, scriptOrder);
}

// ---- the unit's side ----

void Unit::ResetPatrolRoute() {
  patrolRoute.Reset(8, 8);
  patrolCursor = nullptr;
}

// The formation's group step lives with the path finding, which the shell
// joins to the units; without it no formation can go.
bool Unit::MoveWithGroup(void* formationEntry, const Z_Vector& goal, uint8_t noAutoEngage, uint8_t run,
                         uint8_t flag) {
  const UnitMovementServices& s = OrderMovementServices::Get();
  if (!formationEntry || !s.moveWithGroup) return false;
  return s.moveWithGroup(*this, formationEntry, goal, noAutoEngage, run, flag);
}
