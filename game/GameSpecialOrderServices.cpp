/*
 * Plugs the live world and the players' stocks into the unit order code by registering small
 * callbacks. The object callbacks take handles and look the object up on every call, so one that
 * is gone gives a neutral answer: no distance, no occupant, or dead.
 */
#include "game/GameSpecialOrderServices.h"

#include <cstdint>

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseRecords.h"
#include "game/Object.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "units/BattleGearOperations.h"
#include "units/ObjectUseServices.h"
#include "units/Unit.h"
#include "units/UnitOrderServices.h"

namespace {

Object* Find(uint32_t handle) { return GetObjectByHandle(handle); }

// The object types carry no use distance yet: a user stands just outside
// the object's radius, in front of it.
float UseDistance(uint32_t handle) {
  const Object* o = Find(handle);
  const ObjectTypeRecord* type = o ? o->GetType() : nullptr;
  // A radius of 10 at scale 1.5 gives 15; without an object or a type the distance is 0.
  return type ? type->radius * o->scale.y : 0.0f;
}

bool AllWorkSlotsOccupied(uint32_t handle) {
  const Object* o = Find(handle);
  return o && o->AreAllWorkSlotsOccupied();
}

uint32_t WorkSlotUnit(uint32_t handle, uint32_t slot) {
  const Object* o = Find(handle);
  // The slot number is tested before the object is asked, so one past the limit reads as empty.
  const Unit* u = o && slot < Object::kMaxWorkSlots ? o->GetWorkSlotOccupant(slot) : nullptr;
  return u ? u->handle : object_handle::kNone;
}

// Until object types name a trigger effect and sound, a use restarts the
// object's animation.
void Trigger(uint32_t handle) {
  Object* o = Find(handle);
  if (!o) return;
  o->PlayAnimation(0);
  o->TriggerUseGear();
}

bool DeadOrRemoved(uint32_t handle) {
  const Object* o = Find(handle);
  return !o || o->IsDead() || object_handle::IsInactive(o->GetHandle());
}

// Turns a negative cost into 0; cast directly, -5 would become a charge of 4294967291.
uint32_t Cost(int32_t v) { return v > 0 ? static_cast<uint32_t>(v) : 0u; }

void Spend(int32_t slot, int32_t food, int32_t ore, int32_t power) {
  Player* p = PlayerManager::GetPlayer(slot);
  if (!p) return;
  p->SpendFood(Cost(food));
  p->SpendOre(Cost(ore));
  p->SpendPower(Cost(power));
}

}  // namespace

void InstallGameSpecialOrderServices() {
  ObjectUseServices& s = ObjectUseServices::Get();
  s.useDistance = UseDistance;
  s.allWorkSlotsOccupied = AllWorkSlotsOccupied;
  s.workSlotUnit = WorkSlotUnit;
  s.trigger = Trigger;
  UnitOrderServices::Get().objectDeadOrRemoved = DeadOrRemoved;
  BattleGearOperations::SetSpender(Spend);
}
