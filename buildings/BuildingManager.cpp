#include "buildings/BuildingManager.h"

#include "buildings/Building.h"
#include "foundation/PerPlayerLists.h"

namespace {

PerPlayerLists<Building>& Lists() {
  static PerPlayerLists<Building> lists;
  return lists;
}

}  // namespace

void BuildingManager::AddPlayerBuilding(Building* b) {
  if (b) Lists().Add(b->owner, b);
}
void BuildingManager::RemovePlayerBuilding(Building* b) { Lists().Remove(b); }
void BuildingManager::ClearPlayerLists() { Lists().Clear(); }
Building* BuildingManager::FirstBuildingOfPlayer(int32_t player, Cursor& cursor) { return Lists().First(player, cursor); }
Building* BuildingManager::NextBuildingOfPlayer(int32_t player, Cursor& cursor) { return Lists().Next(player, cursor); }
