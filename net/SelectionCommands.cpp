/*
 * Changes a player's selection and control groups, keeping three places in agreement: the lists in
 * SelectionManager, each unit's selectedByPlayer byte and the controlGroup key on units and
 * buildings. Select, Deselect and Clear change list and byte together, and SelectGroup builds on
 * them. Group keys are stored on the members themselves, so finding or emptying a group means
 * walking all the player's units and buildings.
 */
#include "net/SelectionCommands.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "control/SelectionManager.h"
#include "scene/HandleLookups.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

Unit* SelectionUnit(ObjectHandle h) { return GetUnitByHandle(h); }

bool HasSelection(int32_t player) {
  return SelectionManager::GetPlayerSelectionCount(player) > 0 ||
         SelectionManager::GetPlayerSelectedBuilding(player) != object_handle::kNone;
}

// The selected building when it still resolves.
Building* SelectedBuilding(int32_t player) {
  return GetBuildingByHandle(SelectionManager::GetPlayerSelectedBuilding(player));
}

// Gives the key to the selected building, or else to every selected unit:
// the player's own only, since the keys are their owner's control groups.
void GiveKey(int32_t player, int32_t key) {
  // A selected building takes the key alone, and one of another player ends the call with no key
  // given. A building handle that no longer resolves falls through to the units.
  if (Building* b = SelectedBuilding(player)) {
    if (b->GetOwner() == player) b->controlGroup = key;
    return;
  }
  for (uint32_t i = 0;; ++i) {
    const ObjectHandle h = SelectionManager::GetPlayerSelectedUnit(player, i);
    if (h == object_handle::kNone) break;
    if (Unit* u = SelectionUnit(h); u && u->GetOwner() == player) u->controlGroup = key;
  }
}

}  // namespace

void SelectionCommands::Select(int32_t player, ObjectHandle unit) {
  Unit* u = SelectionUnit(unit);
  if (!u || u->IsDeadOrDying()) return;
  // The byte is set only when the list accepts the unit, so a refused add leaves no mark.
  if (SelectionManager::AddToPlayerSelection(player, unit)) u->selectedByPlayer = 1;
}

void SelectionCommands::Deselect(int32_t player, ObjectHandle unit) {
  // The byte belongs to the unit, not to a player, so a unit outside this player's list must keep
  // it.
  if (!SelectionManager::IsInPlayerSelection(player, unit)) return;
  if (Unit* u = SelectionUnit(unit)) u->selectedByPlayer = 0;
  // The handle is removed even when the unit no longer resolves, so stale entries can still leave
  // the list.
  SelectionManager::RemoveFromPlayerSelection(player, unit);
}

void SelectionCommands::Clear(int32_t player) {
  // Unmarking comes before emptying: the list is the only record here of which units to unmark,
  // and indices stay valid while nothing is removed.
  for (uint32_t i = 0;; ++i) {
    const ObjectHandle h = SelectionManager::GetPlayerSelectedUnit(player, i);
    if (h == object_handle::kNone) break;
    if (Unit* u = SelectionUnit(h)) u->selectedByPlayer = 0;
  }
  SelectionManager::ClearPlayerSelection(player);
}

void SelectionCommands::SetGroup(int32_t player, int32_t key) {
  // Without this test, an empty selection would wipe the existing group.
  if (!HasSelection(player)) return;
  UnitManager::Cursor uc = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, uc); u; u = UnitManager::GetNextPlayerUnit(player, uc))
    if (u->controlGroup == key) u->controlGroup = -1;
  BuildingManager::Cursor bc = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, bc); b;
       b = BuildingManager::NextBuildingOfPlayer(player, bc))
    if (b->controlGroup == key) b->controlGroup = -1;
  // Giving comes last so members that stay get the key back: with key 3 on A and B, and B and C
  // selected, A ends at -1 and B and C at 3.
  GiveKey(player, key);
}

void SelectionCommands::AddToGroup(int32_t player, int32_t key) {
  if (!HasSelection(player)) return;
  // A member has one key, so joining this group takes it out of its former one.
  GiveKey(player, key);
}

void SelectionCommands::SelectGroup(int32_t player, int32_t key) {
  SelectionManager::ClearPlayerSelectedBuilding(player);
  Clear(player);
  BuildingManager::Cursor bc = nullptr;
  for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, bc); b;
       b = BuildingManager::NextBuildingOfPlayer(player, bc)) {
    // The first live building with the key wins, and the return below leaves the group's units
    // unselected.
    if (b->controlGroup != key || b->IsDeadOrRemoved()) continue;
    SelectionManager::SetPlayerSelectedBuilding(player, b->GetHandle());
    SelectionManager::SortLists();
    return;
  }
  UnitManager::Cursor uc = nullptr;
  for (Unit* u = UnitManager::GetFirstPlayerUnit(player, uc); u; u = UnitManager::GetNextPlayerUnit(player, uc)) {
    if (u->controlGroup != key || u->garrisonBuilding != object_handle::kNone) continue;
    // Dead units need no test here, since Select turns them away.
    Select(player, u->GetHandle());
  }
  SelectionManager::SortLists();
}
