// The process steps of the battle-gear orders: switching a gear on or off
// and using it on a unit, a building, an object or a point, walking into the
// gear's range band first. Every one of them ends itself once the gear was
// used or found unusable, and the owner pays the use cost exactly when the
// gear reports a use.
#include <cmath>
#include <cstdint>

#include "foundation/Z_Vector.h"
#include "scene/HandleLookups.h"
#include "scene/ObjectHandle.h"
#include "scene/SceneObject.h"
#include "units/BattleGearOperations.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitManager.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderServices.h"
#include "units/UnitSuborderPool.h"

namespace {

constexpr uint32_t kOrderGearSpotFlags = 0x2f;

using Gear = BattleGearOperations;

void OrderGearRefile(Unit& u) {
  if (!u.IsWorker()) return;
  UnitManager::RemoveFromTypeList(&u);
  u.workerJob = 0;
  UnitManager::AddToTypeList(&u);
}

void OrderGearEnd(UnitOrderController& c) {
  c.RemoveSuborder(nullptr);
  c.PopFrontOrder(false);
}

float OrderGearPlanarDistance(const Z_Vector& a, const Z_Vector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return std::sqrt(dx * dx + dy * dy);
}

// The gear type comes from a command or a script: one the unit does not
// carry (or -1) finds no entry and ends the order.
bool OrderGearEntry(UnitOrder& o, BattleGearEntry& out) {
  return Gear::FindBattleGear(*o.unit, static_cast<int32_t>(o.GetDataBattleGear()), out);
}

// Pays for a use (only while the costs switch is on), then ends the order
// unless the gear's effects have put another order in front of it (the order
// runs again when it is back).
void UseAndEnd(UnitOrder& o, bool used, bool charge) {
  UnitOrderController& c = *o.controller;
  if (used) {
    if (charge && UnitEconomyServices::CostsOn())
      Gear::ChargeUseCost(static_cast<int32_t>(o.GetDataBattleGear()), o.unit->owner);
    if (c.GetFrontOrder() != &o) return;
  }
  OrderGearEnd(c);
}

// Walks towards a spot of the band about a point: false when none is free.
bool WalkIntoBand(UnitOrder& o, const Z_Vector& centre, float minR, float maxR) {
  Unit& u = *o.unit;
  const UnitCombatServices& s = UnitCombatServices::Get();
  Z_Vector spot;
  if (!s.findInCircles || !s.findInCircles(centre, u.footprintRadius, minR, maxR, true, u, object_handle::kNone,
                                           kOrderGearSpotFlags, true, nullptr, nullptr, 0.0f, spot))
    return false;
  u.ReserveDestination(spot);
  UnitSuborderPool::PushMoveSuborderAt(&u, spot, o.noAutoEngage, o.run, 1, o.poolIndex, o.scriptOrder);
  return true;
}

bool InBand(float d, float minR, float maxR) { return minR <= d && d <= maxR; }

}  // namespace

void UnitOrder::ProcessBattleGearActivate() {
  if (!started) OrderGearRefile(*unit);
  controller->CancelAllSuborders();
  BattleGearEntry entry;
  if (!OrderGearEntry(*this, entry)) return OrderGearEnd(*controller);
  UseAndEnd(*this, Gear::ActivateForObject(entry), true);
}

void UnitOrder::ProcessBattleGearDeactivate() {
  if (!started) OrderGearRefile(*unit);
  controller->CancelAllSuborders();
  BattleGearEntry entry;
  if (!OrderGearEntry(*this, entry)) return OrderGearEnd(*controller);
  UseAndEnd(*this, Gear::DeactivateForObject(entry), false);
}

void UnitOrder::ProcessBattleGearTargetUnit() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (!started) OrderGearRefile(u);
  if (c.GetFrontSuborder()) return;
  const uint32_t handle = GetDataUnitID();
  const Unit* t = GetUnitByHandle(handle);
  const UnitOrderServices& s = UnitOrderServices::Get();
  BattleGearEntry entry;
  if (!t || t->IsDeadOrDying() || (s.playerSeesUnit && !s.playerSeesUnit(u.owner, *t)) || !OrderGearEntry(*this, entry))
    return OrderGearEnd(c);
  const float minR = Gear::GetMinTargetRange(entry), maxR = Gear::GetMaxTargetRange(entry);
  // No spot lies in an empty band: walking into it would start again every tick.
  if (minR > maxR) return OrderGearEnd(c);
  if (!InBand(OrderGearPlanarDistance(u.position, t->position), minR, maxR)) {
    UnitSuborderPool::PushMoveIntoGearRange(&u, handle, minR, maxR, noAutoEngage, run, 1, poolIndex, scriptOrder);
    return;
  }
  UseAndEnd(*this, Gear::TargetUnitForObject(entry, handle), true);
}

void UnitOrder::ProcessBattleGearTargetBuilding() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (!started) OrderGearRefile(u);
  if (c.GetFrontSuborder()) return;
  const uint32_t handle = GetDataBuildingID();
  const SceneObject* b =
      object_handle::KindOf(handle) == object_handle::kBuilding ? FindObjectByHandle(handle) : nullptr;
  const UnitOrderServices& s = UnitOrderServices::Get();
  BattleGearEntry entry;
  if (!b || (s.buildingDestroyed && s.buildingDestroyed(handle)) || !OrderGearEntry(*this, entry)) return OrderGearEnd(c);
  const float minR = Gear::GetMinTargetRange(entry), maxR = Gear::GetMaxTargetRange(entry);
  if (!InBand(OrderGearPlanarDistance(u.position, b->position), minR, maxR)) {
    if (!WalkIntoBand(*this, b->position, minR, maxR)) OrderGearEnd(c);
    return;
  }
  UseAndEnd(*this, Gear::TargetBuildingForObject(entry, handle), true);
}

void UnitOrder::ProcessBattleGearTargetObject() {
  UnitOrderController& c = *controller;
  if (!started) OrderGearRefile(*unit);
  if (c.GetFrontSuborder()) return;
  const uint32_t handle = GetDataObjectID();
  BattleGearEntry entry;
  if (!FindObjectByHandle(handle) || !OrderGearEntry(*this, entry)) return OrderGearEnd(c);
  // An object is reached at any distance.
  UseAndEnd(*this, Gear::TargetObjectForObject(entry, handle), true);
}

void UnitOrder::ProcessBattleGearTargetLocation() {
  Unit& u = *unit;
  UnitOrderController& c = *controller;
  if (!started) OrderGearRefile(u);
  if (c.GetFrontSuborder()) return;
  BattleGearEntry entry;
  if (!OrderGearEntry(*this, entry)) return OrderGearEnd(c);
  const Z_Vector point{GetDataX(), GetDataY(), GetDataZ(), 1.0f};
  const float minR = Gear::GetMinTargetRange(entry), maxR = Gear::GetMaxTargetRange(entry);
  if (!InBand(OrderGearPlanarDistance(u.position, point), minR, maxR)) {
    if (!WalkIntoBand(*this, point, minR, maxR)) OrderGearEnd(c);
    return;
  }
  UseAndEnd(*this, Gear::TargetLocationForObject(entry, point), true);
}
