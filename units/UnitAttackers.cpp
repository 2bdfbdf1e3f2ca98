// Who attacks a unit: the melee and missile attacker sets that cap the melee
// crowd round a target and let the searches answer attacks first, and the
// withdrawals that take a unit out of its targets' sets when it stops.
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitOrderController.h"
#include "units/UnitSuborder.h"

namespace {

void AddOnce(Z_ValueList<ObjectHandle>& set, ObjectHandle h) {
  if (h == 0 || set.Find(h)) return;
  set.AddTail(h);
}

void RemoveAll(Z_ValueList<ObjectHandle>& set, ObjectHandle h) {
  while (auto* n = set.Find(h)) set.Remove(n);
}

int32_t AttackersAt(Unit::AttackerCursor node) { return node ? static_cast<int32_t>(node->value) : -1; }

// Empties the unit's own set, then takes it out of the set of every unit its
// queued unit strikes aim at.
void Withdraw(Unit& u, Z_ValueList<ObjectHandle> Unit::*set) {
  (u.*set).Clear();
  const Z_List<UnitSuborder>& queue = u.orderController.Suborders();
  for (auto* n = queue.Head(); n; n = n->next) {
    const UnitSuborder* s = n->value;
    if (!s || s->type != UnitSuborder::kStrikeUnit) continue;
    if (Unit* target = GetUnitByHandle(s->GetDataUnitID())) RemoveAll(target->*set, u.GetHandle());
  }
}

}  // namespace

void Unit::AddMeleeAttacker(ObjectHandle attacker) { AddOnce(meleeAttackers, attacker); }
bool Unit::HasMeleeAttacker(ObjectHandle attacker) const {
  return !object_handle::IsInactive(attacker) && meleeAttackers.Find(attacker) != nullptr;
}
void Unit::RemoveMeleeAttacker(ObjectHandle attacker) { RemoveAll(meleeAttackers, attacker); }
int32_t Unit::FirstMeleeAttacker(AttackerCursor& c) const { return AttackersAt(c = meleeAttackers.Head()); }
int32_t Unit::NextMeleeAttacker(AttackerCursor& c) const { return c ? AttackersAt(c = c->next) : -1; }

void Unit::AddMissileAttacker(ObjectHandle attacker) { AddOnce(missileAttackers, attacker); }
void Unit::RemoveMissileAttacker(ObjectHandle attacker) { RemoveAll(missileAttackers, attacker); }
int32_t Unit::FirstMissileAttacker(AttackerCursor& c) const { return AttackersAt(c = missileAttackers.Head()); }
int32_t Unit::NextMissileAttacker(AttackerCursor& c) const { return c ? AttackersAt(c = c->next) : -1; }

void Unit::WithdrawAsMeleeAttacker() { Withdraw(*this, &Unit::meleeAttackers); }
void Unit::WithdrawAsMissileAttacker() { Withdraw(*this, &Unit::missileAttackers); }

void Unit::WithdrawFromTargets() {
  missileHold = 0;
  WithdrawAsMeleeAttacker();
  WithdrawAsMissileAttacker();
  ReleaseWorkSpot();
}
