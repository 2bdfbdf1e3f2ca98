// The start steps of the war-party orders and the execute steps of their
// actions: how each turns into unit orders for the members.
#include <cmath>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIServices.h"
#include "ai/warparty/AIActivity.h"
#include "ai/warparty/AIWorldQueries.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyActionPool.h"
#include "ai/warparty/WarPartyOrderQueue.h"
#include "buildings/Building.h"
#include "pathing/UnitGroup.h"
#include "scene/HandleLookups.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderPool.h"

namespace {

// Unit order types the actions give and look for.
constexpr int32_t kUnitGuard = 2;
constexpr int32_t kUnitGuardLocation = 3;
constexpr int32_t kUnitMove = 4;
constexpr int32_t kUnitAttackBuilding = 7;
constexpr int32_t kUnitAttackObject = 8;
constexpr int32_t kUnitAttackUnit = 9;
constexpr int32_t kUnitGroupMove = 29;
// Measured in a straight line over x, y and z, as Distance3 gives it.
constexpr float kConvergeDistance = 5.0f;
constexpr float kConvergeGain = 3.0f;
// Tolerance per axis, not a distance. Neighbouring floats beyond 0.125 already lie more than 1e-8
// apart, so for ordinary map coordinates this amounts to exact equality: a move order matches only
// if it carries the very point it was issued with.
constexpr float kSameTarget = 1e-8f;

float Distance3(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The gate for spread moves only; attack, guard and group moves are given without asking it.
bool AcceptsOrders(const Unit& u) {
  const int32_t s = u.orderController.state;
  return s == 0 || s == 7;
}

// A member that should walk to the point: it takes orders, can reach it, is
// at least 5 from it, and a free spot near the point is more than 3 closer.
bool ShouldWalkTo(Unit& u, const Z_Vector& p) {
  if (!AcceptsOrders(u) || !AIServices::Reachable(u, p)) return false;
  const float d = Distance3(u.position, p);
  // Written as a negated >= so that a NaN distance is refused too.
  if (!(d >= kConvergeDistance)) return false;
  Z_Vector spot;
  if (!AIServices::FreeSpotNear(u, p, spot)) return false;
  // The free spot stands in for the point, which others may already occupy. For a unit 10 away, a
  // spot 6 from the point gives 6 + 3 < 10 and it walks; a spot 7 from it gives 10 < 10 and it
  // stays. Without the margin, units would keep shuffling for tiny gains.
  return Distance3(spot, p) + kConvergeGain < d;
}

// The target of a record, looked up again; null when it is gone (missing, a
// dead unit, a destroyed building or object).
SceneObject* LiveTarget(int32_t kind, ObjectHandle h) {
  // The kind picks the lookup and the test for being gone; any other kind counts as no target.
  // Callers repeat this on every run and keep only the handle in between, because the object may
  // vanish from one run to the next.
  switch (kind) {
    case WarPartyOrder::kTargetUnit: {
      Unit* u = GetUnitByHandle(h);
      return u && !u->IsDeadOrDying() ? u : nullptr;
    }
    case WarPartyOrder::kTargetBuilding: {
      Building* b = GetBuildingByHandle(h);
      return b && !b->IsDestroyed() ? b : nullptr;
    }
    case WarPartyOrder::kTargetObject: {
      // This lookup returns a plain SceneObject, so the handle's kind is checked first; the typed
      // lookups above need no such test.
      if (object_handle::KindOf(h) != object_handle::kMapObject) return nullptr;
      SceneObject* o = FindObjectByHandle(h);
      return o && !o->IsDying() ? o : nullptr;
    }
    default: return nullptr;
  }
}

bool HasQueuedOrder(const Unit& u, int32_t type) { return u.orderController.HasOrderOfType(type); }

// Some live member still walks to the point with a queued move order.
bool StillMovingTo(WarParty& party, const Z_Vector& p) {
  for (auto* n = party.members.Head(); n; n = n->next) {
    Unit* u = WarParty::LivingMember(n->value);
    if (!u) continue;
    // The cursor of the search: FindFirstOrderOfType sets it and FindNextOrderOfType goes on from
    // it, so a matching move further back in the unit's queue is found as well.
    Z_List<UnitOrder>::Node* it = nullptr;
    for (UnitOrder* o = u->orderController.FindFirstOrderOfType(kUnitMove, it); o;
         o = u->orderController.FindNextOrderOfType(kUnitMove, it)) {
      if (std::fabs(o->GetDataX() - p.x) <= kSameTarget && std::fabs(o->GetDataY() - p.y) <= kSameTarget &&
          std::fabs(o->GetDataZ() - p.z) <= kSameTarget)
        return true;
    }
  }
  return false;
}

// The first run of a spread move: every live member that should walk there
// gets a move order to the point (skipping one unit, when given).
void SpreadTo(WarParty& party, const Z_Vector& p, const WarPartyAction& a, const Unit* skip, bool activeOnly) {
  // Each member is judged on its own, so a party that is already partly gathered sends only its
  // stragglers. With activeOnly the members come through LiveMember instead of LivingMember.
  for (auto* n = party.members.Head(); n; n = n->next) {
    Unit* u = activeOnly ? WarParty::LiveMember(n->value) : WarParty::LivingMember(n->value);
    if (!u || u == skip || !ShouldWalkTo(*u, p)) continue;
    // StillMovingTo later recognises the spread by this order type and this same point.
    UnitOrderPool::IssueMoveAt(u, p, a.flagA, a.flagB, 1, 0);
  }
}

// The converge test: the first member that should walk to the point, or null.
Unit* FirstToWalk(WarParty& party, const Z_Vector& p, const Unit* skip, bool activeOnly) {
  // Applies the same ShouldWalkTo test as SpreadTo without giving orders, so a start step can tell
  // whether a spread move is still worth issuing.
  for (auto* n = party.members.Head(); n; n = n->next) {
    Unit* u = activeOnly ? WarParty::LiveMember(n->value) : WarParty::LivingMember(n->value);
    if (u && u != skip && ShouldWalkTo(*u, p)) return u;
  }
  return nullptr;
}

// The kind is read from the target's own handle, so one call serves focus targets of mixed kinds.
// A handle of any other kind gives no order.
void IssueAttack(Unit* u, const SceneObject& target, uint8_t a, uint8_t b, uint8_t scripted) {
  const ObjectHandle h = target.GetHandle();
  switch (object_handle::KindOf(h)) {
    case object_handle::kUnit: UnitOrderPool::IssueAttackUnit(u, h, a, b, 1, scripted); break;
    case object_handle::kBuilding: UnitOrderPool::IssueAttackBuilding(u, h, a, b, 1, scripted); break;
    case object_handle::kMapObject: UnitOrderPool::IssueAttackObject(u, h, a, b, 1, scripted); break;
    default: break;
  }
}

// One buffer for all parties, kept between calls so that its memory is reused. Its contents hold
// only until the next focus attack refills it.
std::vector<AttackFocusEntry>& FocusScratch() {
  static std::vector<AttackFocusEntry> scratch;
  return scratch;
}

void TraceRecord(const char* what, const WarPartyOrder& r) {
  if (!AIServices::Tracing()) return;
  AIServices::Trace("%d war party %d %s %d", r.player, r.partyId, what, r.type);
}

}  // namespace

// An empty action list means that the work issued earlier has ended. Each case then issues more
// work, completes the order or leaves it standing. CompleteFront takes the order out of the queue,
// so every case returns after it without reading the order again.
void WarPartyOrderQueue::StartOrder(WarPartyOrder& order, uint32_t) {
  WarParty& p = *party;
  const bool first = order.started == 0;
  if (first) TraceRecord("order", order);
  switch (order.type) {
    case WarPartyOrder::kWait:
      // The hold issued here ends itself in ExecuteAction once another order type reaches the
      // front.
      if (actions.IsEmpty()) WarPartyActionPool::IssueHold(p);
      return;
    case WarPartyOrder::kConverge: {
      if (!actions.IsEmpty()) return;
      const Z_Vector at = order.GetPosition();
      // Tested again after each spread has ended, so one order may issue several spreads; it
      // completes only when no member should walk any more.
      if (FirstToWalk(p, at, nullptr, false)) WarPartyActionPool::IssueMoveSpread(p, at, order);
      else CompleteFront(false);
      return;
    }
    case WarPartyOrder::kMove:
      if (first) {
        // Actions left from the previous order would otherwise still run and keep the list from
        // becoming empty, which is what marks this move as done.
        ClearActions();
        WarPartyActionPool::IssueGroupMove(p, order.GetPosition(), order.flagA, order.flagB, order.scripted);
      } else if (actions.IsEmpty()) {
        CompleteFront(false);
      }
      return;
    case WarPartyOrder::kAttackWithFocus:
      // Same two phases as the group move: replace the actions once, then complete when the list
      // is empty.
      if (first) {
        ClearActions();
        WarPartyActionPool::IssueAttackWithFocus(p, order.GetPosition(), order.GetRadius(), order);
      } else if (actions.IsEmpty()) {
        CompleteFront(false);
      }
      return;
    // Never completes itself: it ends the actions on every run until something else removes it
    // from the queue.
    case WarPartyOrder::kWaitForOrders: EndAllActions(); return;
    case WarPartyOrder::kPatrol: {
      if (!actions.IsEmpty()) return;
      const Unit* leader = p.Leader();
      // Without a leader the patrol stays at the front and tries again on the next run, whereas
      // gathering on the leader is given up.
      if (!leader) return;
      const WarPartyPatrolPoint* point = CurrentPatrolPoint();
      // A patrol needs at least two points. One that the leader cannot reach ends the whole order;
      // it is not skipped.
      if (point && patrolPoints.Count() > 1 && AIServices::PointReachable(leader->position, point->position)) {
        WarPartyActionPool::IssueGroupMove(p, point->position, point->flagA, point->flagB, order.scripted);
        // Moves on as soon as the walk is issued, so while the party heads for point 0 the index
        // already says 1. With three points it runs 0, 1, 2, 0.
        currentPatrolPoint = currentPatrolPoint + 1 < int32_t(patrolPoints.Count()) ? currentPatrolPoint + 1 : 0;
        return;
      }
      CompleteFront(false);
      return;
    }
    case WarPartyOrder::kGuardTarget: {
      if (!LiveTarget(order.GetTargetKind(), order.GetTargetHandle())) {
        CompleteFront(false);
        return;
      }
      // Guarding goes on until the target is gone: whenever the actions run out, a new guard
      // action is issued.
      if (first || actions.IsEmpty())
        WarPartyActionPool::IssueGuardTarget(p, order.GetTargetKind(), order.GetTargetHandle(), order);
      return;
    }
    case WarPartyOrder::kGuardPosition:
      // Has no end condition of its own, so the guard is renewed until the order is removed.
      if (first || actions.IsEmpty()) WarPartyActionPool::IssueGuardPosition(p, order.GetPosition(), order);
      return;
    case WarPartyOrder::kGatherOnLeader: {
      if (!actions.IsEmpty()) return;
      const Unit* leader = p.Leader();
      if (!leader) {
        CompleteFront(false);
        return;
      }
      // Read afresh for each spread, so the gathering point follows a leader who has moved since
      // the last one.
      const Z_Vector at = leader->position;
      if (FirstToWalk(p, at, leader, true)) WarPartyActionPool::IssueMoveSpread(p, at, order);
      else CompleteFront(false);
      return;
    }
    case WarPartyOrder::kAttackUnit:
    case WarPartyOrder::kAttackBuilding:
    case WarPartyOrder::kAttackObject: {
      const ObjectHandle target = order.GetTargetHandle();
      if (!LiveTarget(order.GetTargetKind(), target)) {
        CompleteFront(false);
        return;
      }
      // The first run issues the attack even if actions are still queued; later runs wait for an
      // empty list and then attack again, until the target is gone.
      if (!first && !actions.IsEmpty()) return;
      if (order.type == WarPartyOrder::kAttackUnit) WarPartyActionPool::IssueAttackUnit(p, target, order);
      else if (order.type == WarPartyOrder::kAttackBuilding) WarPartyActionPool::IssueAttackBuilding(p, target, order);
      else WarPartyActionPool::IssueAttackObject(p, target, order);
      return;
    }
    // A type without a step is dropped, so that it cannot block the orders behind it.
    default: CompleteFront(true); return;
  }
}

// The first run gives the unit orders; later runs look at the members' own queues to see whether
// the work goes on, and either renew it or end the action. Nothing reads the action after
// EndAction, which takes it off the list.
void WarPartyOrderQueue::ExecuteAction(WarPartyAction& action, uint32_t) {
  WarParty& p = *party;
  const bool first = action.started == 0;
  if (first) TraceRecord("action", action);
  switch (action.type) {
    case WarPartyOrder::kHold:
      // Gives no unit orders; it only fills the action list while the wait order is in front.
      if (CurrentOrderType() != WarPartyOrder::kWait) EndAction(&action);
      return;
    case WarPartyOrder::kMoveSpread: {
      const Z_Vector at = action.GetPosition();
      if (first) SpreadTo(p, at, action, nullptr, false);
      else if (!StillMovingTo(p, at)) EndAction(&action);
      return;
    }
    case WarPartyOrder::kGroupMove: {
      const Unit* leader = p.Leader();
      const Z_Vector at = action.GetPosition();
      // Checked on every run, so a group move also ends midway when the leader is lost or can no
      // longer reach the point.
      if (!leader || !AIServices::PointReachable(leader->position, at)) {
        EndAction(&action);
        return;
      }
      if (first) {
        Z_List<Unit>& group = UnitGroup::Units();
        // The group list is shared, so it is emptied before use to keep out strangers and again
        // afterwards so that it keeps no pointers to these units.
        group.RemoveAll();
        for (auto* n = p.members.Head(); n; n = n->next)
          if (Unit* u = WarParty::LivingMember(n->value)) group.Add(u);
        UnitGroup::MoveTo(at, 0, action.flagA, 1, action.flagB);
        group.RemoveAll();
        return;
      }
      for (auto* n = p.members.Head(); n; n = n->next) {
        const Unit* u = WarParty::LivingMember(n->value);
        // Only the order type counts here, not its destination: one living member with either kind
        // of move keeps the action open.
        if (u && (HasQueuedOrder(*u, kUnitMove) || HasQueuedOrder(*u, kUnitGroupMove))) return;
      }
      EndAction(&action);
      return;
    }
    case WarPartyOrder::kActionAttackWithFocus: {
      const Z_Vector at = action.GetPosition();
      const float r = action.GetRadius();
      std::vector<AttackFocusEntry>& focus = FocusScratch();
      focus.resize(p.focusList.Count());
      // The buffer is sized from the list, but only the entries reported as copied are searched.
      const uint32_t count = p.CopyFocusList(focus.data(), uint32_t(focus.size()));
      const int32_t player = p.owner ? p.owner->playerIndex : -1;
      bool busy = false;
      for (auto* n = p.members.Head(); n; n = n->next) {
        Unit* u = WarParty::LivingMember(n->value);
        if (!u) continue;
        // A member already engaged keeps the action alive and is not given a new target.
        if (AIActivity::IsUnitFighting(*u) || AIActivity::IsUnitBusyWithSpecial(*u)) {
          busy = true;
          continue;
        }
        SceneObject* target = AIWorldQueries::FindFocusTargetInRadius(focus.data(), count, player, at, r, u);
        if (!target) continue;
        IssueAttack(u, *target, action.flagA, action.flagB, 0);
        busy = true;
      }
      // Ends on the first run in which no living member is engaged or finds a focus target within
      // the radius, which may be the very first.
      if (!busy) EndAction(&action);
      return;
    }
    case WarPartyOrder::kActionGuardTarget: {
      const int32_t kind = action.GetTargetKind();
      const ObjectHandle target = action.GetTargetHandle();
      if (!LiveTarget(kind, target)) {
        EndAction(&action);
        return;
      }
      for (auto* n = p.members.Head(); n; n = n->next) {
        Unit* u = WarParty::LiveMember(n->value);
        // The first run orders every live member; later runs only those whose queue no longer
        // holds a guard order, so standing guards are not restarted.
        if (u && (first || !HasQueuedOrder(*u, kUnitGuard)))
          UnitOrderPool::IssueGuardObject(u, uint32_t(kind), target, action.flagA, action.flagB, 1, action.scripted);
      }
      return;
    }
    case WarPartyOrder::kActionGuardPosition: {
      const Z_Vector at = action.GetPosition();
      for (auto* n = p.members.Head(); n; n = n->next) {
        Unit* u = WarParty::LiveMember(n->value);
        // Renews lost guard orders in the same way, but with no target to lose the action never
        // ends itself.
        if (u && (first || !HasQueuedOrder(*u, kUnitGuardLocation)))
          UnitOrderPool::IssueGuardLocation(u, at, action.flagA, action.flagB, 1, action.scripted);
      }
      return;
    }
    case WarPartyOrder::kRegroupOnLeader: {
      Unit* leader = p.Leader();
      if (!leader) {
        EndAction(&action);
        return;
      }
      const Z_Vector at = leader->position;
      if (first) {
        UnitOrderPool::IssueIdle(leader);
        SpreadTo(p, at, action, leader, true);
      } else if (!StillMovingTo(p, at)) {
        EndAction(&action);
      }
      return;
    }
    case WarPartyOrder::kActionAttackUnit:
    case WarPartyOrder::kActionAttackBuilding:
    case WarPartyOrder::kActionAttackObject: {
      const int32_t kind = action.type == WarPartyOrder::kActionAttackUnit       ? WarPartyOrder::kTargetUnit
                           : action.type == WarPartyOrder::kActionAttackBuilding ? WarPartyOrder::kTargetBuilding
                                                                                 : WarPartyOrder::kTargetObject;
      // The unit order that shows a member is still attacking. An attack on a building, for
      // example, looks for type 7, and only members without one are ordered again.
      const int32_t unitOrder = kind == WarPartyOrder::kTargetUnit       ? kUnitAttackUnit
                                : kind == WarPartyOrder::kTargetBuilding ? kUnitAttackBuilding
                                                                         : kUnitAttackObject;
      SceneObject* target = LiveTarget(kind, action.GetTargetHandle());
      if (!target) {
        EndAction(&action);
        return;
      }
      for (auto* n = p.members.Head(); n; n = n->next) {
        Unit* u = WarParty::LiveMember(n->value);
        if (u && (first || !HasQueuedOrder(*u, unitOrder)))
          IssueAttack(u, *target, action.flagA, action.flagB, action.scripted);
      }
      return;
    }
    default: EndAction(&action); return;
  }
}
