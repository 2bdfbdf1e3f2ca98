#include "units/UnitManager.h"

#include "units/Unit.h"

namespace {

Z_List<Unit>* Lists() {
  static Z_List<Unit>* lists = [] {
    static Z_List<Unit> made[UnitManager::kPlayerCount];
    for (Z_List<Unit>& l : made) l.Init(64, 64);
    return made;
  }();
  return lists;
}

bool ValidPlayer(int32_t p) { return p >= 0 && p < UnitManager::kPlayerCount; }

}  // namespace

void UnitManager::AddPlayerUnit(Unit* u) {
  if (!u || !ValidPlayer(u->owner)) return;
  Z_List<Unit>& list = Lists()[u->owner];
  if (!list.FindNode(u)) list.Add(u);
}

void UnitManager::RemovePlayerUnit(Unit* u) {
  if (!u) return;
  for (int p = 0; p < kPlayerCount; ++p) Lists()[p].RemoveValue(u);
}

void UnitManager::ClearPlayerLists() {
  for (int p = 0; p < kPlayerCount; ++p) Lists()[p].Clear();
}

Unit* UnitManager::GetFirstPlayerUnit(int32_t player, Cursor& cursor) {
  cursor = nullptr;
  return ValidPlayer(player) ? Lists()[player].FirstNode(cursor) : nullptr;
}

Unit* UnitManager::GetNextPlayerUnit(int32_t player, Cursor& cursor) {
  return ValidPlayer(player) ? Lists()[player].NextNode(cursor) : nullptr;
}
