/*
 * Turns the parameters of a party order into one queued action. Each issue call asks the pool for
 * a record of the wanted type and gives up quietly if it gets none. The position, radius or target
 * goes into the record first, and the hand-over comes last, adding the party, flags, scripted mark
 * and game time before the queue receives it. Two helpers carry that sequence for the
 * position-only and target-only calls, and the remaining calls repeat it with their own
 * parameters.
 */
#include "ai/warparty/WarPartyActionPool.h"

#include "ai/AIServices.h"
#include "ai/warparty/WarParty.h"
#include "ai/warparty/WarPartyOrderPool.h"

namespace {

WarPartyAction* TakeAction(int32_t type) {
  WarPartyAction* a = WarPartyOrderPool::Actions().Take();
  // The type is written only on a record that was really obtained. Callers test the same null and
  // return, which leaves the party's queue as it was.
  if (a) a->type = type;
  return a;
}

void HandAction(WarParty& party, WarPartyAction* a, uint8_t flagA, uint8_t flagB, uint8_t scripted) {
  // The record is completed before it is queued, so the party's current action is never seen
  // without its party, flags and time.
  a->Set(party, flagA, flagB, scripted, AIServices::GameTime());
  party.queue.AddAction(a, 1);
}

void PositionAction(int32_t type, WarParty& party, const Z_Vector& position, const WarPartyOrder& from) {
  WarPartyAction* a = TakeAction(type);
  if (!a) return;
  a->SetPosition(position);
  HandAction(party, a, from.flagA, from.flagB, from.scripted);
}

// The kind tells what the handle refers to. The attack calls fix it themselves, while guarding
// passes on the caller's value.
void TargetAction(int32_t type, int32_t kind, WarParty& party, ObjectHandle target, const WarPartyOrder& from) {
  WarPartyAction* a = TakeAction(type);
  if (!a) return;
  a->SetTarget(kind, target);
  HandAction(party, a, from.flagA, from.flagB, from.scripted);
}

}  // namespace

void WarPartyActionPool::IssueHold(WarParty& party) {
  // A hold has no order to copy from, so its flags are zero and it does not count as scripted when
  // RunBehaviour looks at the front action.
  WarPartyAction* a = TakeAction(WarPartyOrder::kHold);
  if (a) HandAction(party, a, 0, 0, 0);
}

void WarPartyActionPool::IssueMoveSpread(WarParty& party, const Z_Vector& position, const WarPartyOrder& from) {
  PositionAction(WarPartyOrder::kMoveSpread, party, position, from);
}

void WarPartyActionPool::IssueGroupMove(WarParty& party, const Z_Vector& position, uint8_t a, uint8_t b,
                                        uint8_t scripted) {
  WarPartyAction* r = TakeAction(WarPartyOrder::kGroupMove);
  if (!r) return;
  r->SetPosition(position);
  HandAction(party, r, a, b, scripted);
}

void WarPartyActionPool::IssueAttackWithFocus(WarParty& party, const Z_Vector& position, float radius,
                                              const WarPartyOrder& from) {
  WarPartyAction* a = TakeAction(WarPartyOrder::kActionAttackWithFocus);
  if (!a) return;
  a->SetPosition(position);
  a->SetRadius(radius);
  HandAction(party, a, from.flagA, from.flagB, from.scripted);
}

void WarPartyActionPool::IssueGuardTarget(WarParty& party, int32_t kind, ObjectHandle target,
                                          const WarPartyOrder& from) {
  TargetAction(WarPartyOrder::kActionGuardTarget, kind, party, target, from);
}

void WarPartyActionPool::IssueGuardPosition(WarParty& party, const Z_Vector& position, const WarPartyOrder& from) {
  PositionAction(WarPartyOrder::kActionGuardPosition, party, position, from);
}

void WarPartyActionPool::IssueAttackUnit(WarParty& party, ObjectHandle target, const WarPartyOrder& from) {
  TargetAction(WarPartyOrder::kActionAttackUnit, WarPartyOrder::kTargetUnit, party, target, from);
}

void WarPartyActionPool::IssueAttackBuilding(WarParty& party, ObjectHandle target, const WarPartyOrder& from) {
  TargetAction(WarPartyOrder::kActionAttackBuilding, WarPartyOrder::kTargetBuilding, party, target, from);
}

void WarPartyActionPool::IssueAttackObject(WarParty& party, ObjectHandle target, const WarPartyOrder& from) {
  TargetAction(WarPartyOrder::kActionAttackObject, WarPartyOrder::kTargetObject, party, target, from);
}

void WarPartyActionPool::IssueRegroupOnLeader(WarParty& party, const WarPartyOrder& from) {
  WarPartyAction* a = TakeAction(WarPartyOrder::kRegroupOnLeader);
  if (a) HandAction(party, a, from.flagA, from.flagB, from.scripted);
}
