/*
 * Hands out war-party records from two fixed pools and turns each kind of command into a queued
 * order. An issue operation takes a free record, sets its type, then its parameters, and passes it
 * to Hand, which stamps it for the party and gives it to the party's queue. From there the queue
 * owns the record and brings it back through Return when it is ended or refused. A record must be
 * in one place at a time, on the free list or in one queue.
 */
#include "ai/warparty/WarPartyOrderPool.h"

#include <vector>

#include <new>

#include "ai/AIServices.h"
#include "ai/warparty/WarParty.h"
#include "foundation/Z_Vector.h"
#include "scene/SceneObject.h"
#include "units/Unit.h"

namespace {

WarPartyOrderPool g_orders;
WarPartyOrderPool g_actions;

// A record of the type, or null when the pool is exhausted.
WarPartyOrder* TakeOrder(int32_t type) {
  // The type goes in first because SetPosition, SetTarget and SetRadius check it and would ignore
  // their values on a reset record.
  WarPartyOrder* o = g_orders.Take();
  if (o) o->type = type;
  return o;
}

void Hand(WarParty& party, WarPartyOrder* o, uint8_t a, uint8_t b, uint32_t mode, uint8_t scripted) {
  // AddOrder comes last since it may return the record to the pool, for instance when the queue is
  // full, so o must not be used after it.
  o->Set(party, a, b, scripted, AIServices::GameTime());
  party.queue.AddOrder(o, mode);
}

void IssuePositionOrder(int32_t type, WarParty& party, const Z_Vector& position, uint8_t a, uint8_t b, uint32_t mode,
                        uint8_t scripted) {
  WarPartyOrder* o = TakeOrder(type);
  if (!o) return;
  o->SetPosition(position);
  Hand(party, o, a, b, mode, scripted);
}

void IssueTargetOrder(int32_t type, int32_t kind, WarParty& party, const SceneObject& target, uint8_t a, uint8_t b,
                      uint32_t mode, uint8_t scripted) {
  WarPartyOrder* o = TakeOrder(type);
  if (!o) return;
  o->SetTarget(kind, target.GetHandle());
  Hand(party, o, a, b, mode, scripted);
}

}  // namespace

WarPartyOrderPool& WarPartyOrderPool::Orders() { return g_orders; }
WarPartyOrderPool& WarPartyOrderPool::Actions() { return g_actions; }

bool WarPartyOrderPool::CreatePools() {
  if (g_orders.Init(false) && g_actions.Init(true)) return true;
  FreePools();
  return false;
}

void WarPartyOrderPool::FreePools() {
  g_orders.Free();
  g_actions.Free();
}

bool WarPartyOrderPool::Init(bool actions) {
  // An earlier set of records is released first, which invalidates every pointer still held into
  // it.
  Free();
  records_.reset(new (std::nothrow) WarPartyOrder[kRecords]);
  if (!records_) return false;
  free_.Init(kRecords, 0);
  for (uint32_t i = 0; i < kRecords; ++i) {
    WarPartyOrder& r = records_[i];
    r.Reset();
    r.poolIndex = i;
    r.isAction = actions ? 1 : 0;
    free_.Add(&r);
  }
  return true;
}

void WarPartyOrderPool::Free() {
  free_.FreeAll();
  records_.reset();
}

WarPartyOrder* WarPartyOrderPool::Take() { return free_.RemoveHead(); }

void WarPartyOrderPool::Return(WarPartyOrder* record) {
  if (!record || !records_) return;
  record->Reset();
  // Reset leaves the generation alone, so it goes up with each return. The queue's Run compares it
  // before and after a step to see whether its record was given back, even if it has been taken
  // again since.
  ++record->generation;
  free_.Add(record);
}

WarPartyOrder* WarPartyOrderPool::Record(uint32_t index) {
  return records_ && index < kRecords ? &records_[index] : nullptr;
}

WarPartyOrder* WarPartyOrderPool::TakeByIndex(uint32_t index) {
  WarPartyOrder* r = Record(index);
  if (!r) return nullptr;
  auto* node = free_.FindNode(r);
  if (!node) return nullptr;
  free_.Remove(node);
  return r;
}

uint32_t WarPartyOrderPool::FreeIndices(uint32_t* out, uint32_t capacity) const {
  uint32_t n = 0;
  for (auto* node = free_.Head(); node && n < capacity; node = node->next) out[n++] = node->value->poolIndex;
  return n;
}

bool WarPartyOrderPool::OrderFree(const uint32_t* indices, uint32_t count) {
  // Equal counts, no repeats and every index found on the free list together prove that the input
  // is exactly the free set. With records 4, 7 and 9 free, the input 7, 7, 9 has the right count
  // but fails at the second 7. All checks run before the list is emptied, so a refusal changes
  // nothing.
  if (!records_ || count != free_.Count()) return false;
  std::vector<uint8_t> seen(kRecords, 0);
  for (uint32_t i = 0; i < count; ++i) {
    if (indices[i] >= kRecords || seen[indices[i]] || !free_.FindNode(&records_[indices[i]])) return false;
    seen[indices[i]] = 1;
  }
  free_.RemoveAll();
  for (uint32_t i = 0; i < count; ++i) free_.Add(&records_[indices[i]]);
  return true;
}

void WarPartyOrderPool::ResetAll() {
  if (!records_) return;
  // The queues are not touched here, so they must have let go of their records beforehand;
  // otherwise a record would be both queued and free.
  free_.RemoveAll();
  for (uint32_t i = 0; i < kRecords; ++i) {
    records_[i].Reset();
    free_.Add(&records_[i]);
  }
}

// ---- order issue operations ----

void WarPartyOrderPool::IssueClear(WarParty& party) {
  // A wait order in replace mode empties the queue and becomes its only order.
  WarPartyOrder* o = TakeOrder(WarPartyOrder::kWait);
  if (o) Hand(party, o, 0, 0, 1, 0);
}

void WarPartyOrderPool::IssueConverge(WarParty& party, const Z_Vector& position, uint8_t a, uint8_t b, uint32_t mode,
                                      uint8_t scripted) {
  IssuePositionOrder(WarPartyOrder::kConverge, party, position, a, b, mode, scripted);
}

void WarPartyOrderPool::IssueMove(WarParty& party, const Z_Vector& position, uint8_t a, uint8_t b, uint32_t mode,
                                  uint8_t scripted) {
  IssuePositionOrder(WarPartyOrder::kMove, party, position, a, b, mode, scripted);
}

void WarPartyOrderPool::IssueAttackWithFocus(WarParty& party, const Z_Vector& position, float radius, uint8_t a,
                                             uint8_t b, uint32_t mode, uint8_t scripted) {
  WarPartyOrder* o = TakeOrder(WarPartyOrder::kAttackWithFocus);
  if (!o) return;
  o->SetPosition(position);
  o->SetRadius(radius);
  Hand(party, o, a, b, mode, scripted);
}

void WarPartyOrderPool::IssueWaitForOrders(WarParty& party, uint32_t mode, uint8_t scripted) {
  WarPartyOrder* o = TakeOrder(WarPartyOrder::kWaitForOrders);
  if (o) Hand(party, o, 0, 0, mode, scripted);
}

void WarPartyOrderPool::IssuePatrol(WarParty& party, const Z_Vector& point, uint8_t a, uint8_t b, uint32_t mode,
                                   uint8_t scripted) {
  const Unit* leader = party.Leader();
  if (!leader || !AIServices::PointReachable(leader->position, point)) return;
  WarPartyOrderQueue& q = party.queue;
  WarPartyPatrolPoint start;
  start.position = Z_Vector{leader->position.x, leader->position.y, leader->position.z, 1.0f};
  start.flagA = a;
  start.flagB = b;
  WarPartyPatrolPoint next;
  next.position = Z_Vector{point.x, point.y, point.z, 1.0f};
  next.flagA = a;
  next.flagB = b;
  if (mode == 1) {
    // The old patrol must go before the new points are added: the end hook in RemoveOrder clears
    // the point list, so an old patrol order ended later by AddOrder would wipe the new route. If
    // no record is free afterwards, the old patrol is already gone.
    q.DropOrdersOfType(WarPartyOrder::kPatrol);
    q.ClearPatrol();
    WarPartyOrder* o = TakeOrder(WarPartyOrder::kPatrol);
    if (!o) return;
    q.patrolPoints.AddTail(start);
    q.patrolPoints.AddTail(next);
    q.currentPatrolPoint = 1;
    Hand(party, o, a, b, 1, scripted);
    return;
  }
  // With a patrol already queued the route just grows by one point; no record is taken and modes 0
  // and 2 act alike.
  if (q.HasOrderOfType(WarPartyOrder::kPatrol)) {
    q.patrolPoints.AddTail(next);
    return;
  }
  WarPartyOrder* o = TakeOrder(WarPartyOrder::kPatrol);
  if (!o) return;
  q.patrolPoints.AddTail(start);
  q.patrolPoints.AddTail(next);
  // This is the index of the point just added, not of the start: on a list that was empty the
  // count is now 2 and the index 1.
  q.currentPatrolPoint = int32_t(q.patrolPoints.Count()) - 1;
  Hand(party, o, a, b, mode, scripted);
}

void WarPartyOrderPool::IssueGuardTarget(WarParty& party, const SceneObject& target, uint8_t a, uint8_t b,
                                         uint32_t mode, uint8_t scripted) {
  if (object_handle::IsInactive(target.GetHandle())) return;
  const uint32_t kind = object_handle::KindOf(target.GetHandle());
  // Guarding accepts all three target kinds, 0 to 2, so the kind is read from the handle, whereas
  // each attack operation passes a fixed one.
  if (kind > 2) return;
  IssueTargetOrder(WarPartyOrder::kGuardTarget, int32_t(kind), party, target, a, b, mode, scripted);
}

void WarPartyOrderPool::IssueGuardPosition(WarParty& party, const Z_Vector& position, uint8_t a, uint8_t b,
                                           uint32_t mode, uint8_t scripted) {
  IssuePositionOrder(WarPartyOrder::kGuardPosition, party, position, a, b, mode, scripted);
}

void WarPartyOrderPool::IssueGatherOnLeader(WarParty& party, uint8_t a, uint8_t b, uint32_t mode, uint8_t scripted) {
  WarPartyOrder* o = TakeOrder(WarPartyOrder::kGatherOnLeader);
  if (o) Hand(party, o, a, b, mode, scripted);
}

void WarPartyOrderPool::IssueAttackUnit(WarParty& party, const SceneObject& target, uint8_t a, uint8_t b,
                                        uint32_t mode, uint8_t scripted) {
  IssueTargetOrder(WarPartyOrder::kAttackUnit, WarPartyOrder::kTargetUnit, party, target, a, b, mode, scripted);
}

void WarPartyOrderPool::IssueAttackBuilding(WarParty& party, const SceneObject& target, uint8_t a, uint8_t b,
                                            uint32_t mode, uint8_t scripted) {
  IssueTargetOrder(WarPartyOrder::kAttackBuilding, WarPartyOrder::kTargetBuilding, party, target, a, b, mode,
                   scripted);
}

void WarPartyOrderPool::IssueAttackObject(WarParty& party, const SceneObject& target, uint8_t a, uint8_t b,
                                          uint32_t mode, uint8_t scripted) {
  IssueTargetOrder(WarPartyOrder::kAttackObject, WarPartyOrder::kTargetObject, party, target, a, b, mode, scripted);
}
