#include "units/UnitManager.h"

#include "foundation/PerPlayerLists.h"
#include "units/Unit.h"

namespace {

PerPlayerLists<Unit>& Lists() {
  static PerPlayerLists<Unit> lists;
  return lists;
}

}  // namespace

void UnitManager::AddPlayerUnit(Unit* u) {
  if (u) Lists().Add(u->owner, u);
}
void UnitManager::RemovePlayerUnit(Unit* u) { Lists().Remove(u); }
void UnitManager::ClearPlayerLists() { Lists().Clear(); }
Unit* UnitManager::GetFirstPlayerUnit(int32_t player, Cursor& cursor) { return Lists().First(player, cursor); }
Unit* UnitManager::GetNextPlayerUnit(int32_t player, Cursor& cursor) { return Lists().Next(player, cursor); }
