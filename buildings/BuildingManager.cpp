#include "buildings/BuildingManager.h"

#include "buildings/Building.h"

namespace {

Z_List<Building>* Lists() {
  static Z_List<Building>* lists = [] {
    static Z_List<Building> made[BuildingManager::kPlayerCount];
    for (Z_List<Building>& l : made) l.Init(64, 64);
    return made;
  }();
  return lists;
}

bool ValidPlayer(int32_t p) { return p >= 0 && p < BuildingManager::kPlayerCount; }

}  // namespace

void BuildingManager::AddPlayerBuilding(Building* b) {
  if (!b || !ValidPlayer(b->owner)) return;
  Z_List<Building>& list = Lists()[b->owner];
  if (!list.FindNode(b)) list.Add(b);
}

void BuildingManager::RemovePlayerBuilding(Building* b) {
  if (!b) return;
  for (int p = 0; p < kPlayerCount; ++p) Lists()[p].RemoveValue(b);
}

void BuildingManager::ClearPlayerLists() {
  for (int p = 0; p < kPlayerCount; ++p) Lists()[p].Clear();
}

Building* BuildingManager::FirstBuildingOfPlayer(int32_t player, Cursor& cursor) {
  cursor = nullptr;
  return ValidPlayer(player) ? Lists()[player].FirstNode(cursor) : nullptr;
}

Building* BuildingManager::NextBuildingOfPlayer(int32_t player, Cursor& cursor) {
  return ValidPlayer(player) ? Lists()[player].NextNode(cursor) : nullptr;
}
