// The manager's side of the hooks the layers below it call.
#include "buildings/PlayerManager.h"
#include "foundation/Z_Vector.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "scene/HandleLookups.h"
#include "ui/ClockWipeManager.h"
#include "units/BattleGearOperations.h"
#include "units/Unit.h"
#include "units/UnitBattleGearSlots.h"

namespace {

int32_t GiveUnitSlot(Unit& unit, int32_t type, bool startRecharge) {
  return BattleGearManager::GiveToUnit(unit, type, startRecharge);
}

// Goes through Live(), so a slot that is still used but whose instance the pool took back answers
// -1, the same as an unused slot.
int32_t SlotInstance(int32_t index) {
  const BattleGearSlot* slot = BattleGearManager::FindUsedSlot(index);
  const BattleGearInstance* instance = slot ? slot->Live() : nullptr;
  return instance ? instance->index : -1;
}

// The order's entry names its unit's slot; a slot that went meanwhile (or
// names another carrier) answers as gear that does nothing.
BattleGearSlot* EntrySlot(const BattleGearEntry& e) {
  BattleGearSlot* slot = BattleGearManager::FindUsedSlot(e.slot);
  // An order can outlive the slot it names, and a freed index can be handed out again. Comparing
  // the carrier too keeps an old order from driving gear that now belongs to another unit.
  if (!slot || !e.unit || slot->unit != ObjectHandle(e.unit->GetHandle())) return nullptr;
  return slot;
}

bool UseEntry(const BattleGearEntry& e, BattleGearOperations::Use use, uint32_t target, const Z_Vector* point) {
  BattleGearSlot* slot = EntrySlot(e);
  if (!slot) return false;
  using U = BattleGearOperations::Use;
  // The target is read as a handle for the unit, building and object uses, and the point only for
  // a location, where a null point refuses the use. A value outside the listed cases drops to the
  // final false.
  switch (use) {
    case U::kActivate: return slot->Activate();
    case U::kDeactivate: return slot->Deactivate();
    case U::kUnit: return slot->ActivateOnUnit(GetUnitByHandle(ObjectHandle(target)));
    case U::kBuilding: return slot->ActivateOnBuilding(ObjectHandle(target));
    case U::kObject: return slot->ActivateOnObject(ObjectHandle(target));
    case U::kLocation: return point && slot->ActivateAtLocation(*point);
  }
  return false;
}

// Both outputs are written on every path, so an entry whose slot is gone reads as a range of 0 to
// 0 rather than leaving the caller's values.
void EntryRange(const BattleGearEntry& e, float& minR, float& maxR) {
  const BattleGearSlot* slot = EntrySlot(e);
  minR = slot ? slot->GetMinRange() : 0.0f;
  maxR = slot ? slot->GetMaxRange() : 0.0f;
}

}  // namespace

// Orders arrive as a BattleGearEntry, so use and range pass through the adapters above; the
// release, use cost, free types and indicator reset go straight to the manager's own methods.
void BattleGearManager::InstallHooks() {
  UnitBattleGearSlots& slots = UnitBattleGearSlots::Get();
  slots.give = GiveUnitSlot;
  slots.release = ReleaseCarriedSlot;
  slots.instanceOf = SlotInstance;
  BattleGearOperations::SetUseAnswer(UseEntry);
  BattleGearOperations::SetRangeAnswer(EntryRange);
  BattleGearOperations::SetUseCharger(PayUse);
  PlayerServices::Get().fillFreeGearTypes = FillFreeGearTypes;
  ClockWipeManager::SetGearReferenceClearer(ClearRechargeIndicator);
}

void BattleGearManager::UninstallHooks() {
  UnitBattleGearSlots::Reset();
  BattleGearOperations::SetUseAnswer(nullptr);
  BattleGearOperations::SetRangeAnswer(nullptr);
  BattleGearOperations::SetUseCharger(nullptr);
  PlayerServices::Get().fillFreeGearTypes = nullptr;
  ClockWipeManager::SetGearReferenceClearer(nullptr);
}
