/*
 * Answers a tooltip window's questions about the battle through the function pointers that Install
 * puts into TooltipWindow::services. A request for a subject goes through SheetOf, which picks the
 * record lookup by kind and copies what that record offers into the caller's sheet. Costs sit in a
 * fixed order there: food, ore, power. Units and techniques take a player's own costs when that
 * player exists and the record's otherwise. A false return means there is nothing to show, and the
 * sheet is then left as it came.
 */
#include "game/TooltipHooks.h"

#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/TechniqueManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_String.h"
#include "foundation/Z_TextTable.h"
#include "game/GameClock.h"
#include "hud/TooltipWindow.h"
#include "units/UnitManager.h"

namespace {

using Sheet = TooltipWindow::Sheet;

// The battle's interface text table.
constexpr uint32_t kInterfaceTextTable = 23;

// A text without a wide form gives an empty string, since building a u16string from a null pointer
// is undefined.
std::u16string TextOf(const DatabaseText& t) { return t.GetWide() ? std::u16string(t.GetWide()) : std::u16string(); }

// The null test comes first, so a lookup that found nothing is never read. A record that exists
// but is not marked present counts as missing too.
template <typename R>
bool Present(const R* r) {
  return r && r->present;
}

bool PlayerFacts(int32_t player, TooltipWindow::PlayerFacts& out) {
  const Player* p = PlayerManager::GetPlayer(player);
  if (!p) return false;
  out.food = int32_t(p->food);
  out.ore = int32_t(p->ore);
  out.power = int32_t(p->powerUnits);
  out.populationLimit = int32_t(p->populationCapEffective);
  out.populationUsed = int32_t(p->populationUsed);
  return true;
}

// Takes no player: the costs come straight from the record and are the same for everyone.
bool BuildingSheet(int32_t id, Sheet& out) {
  const BuildingTypeRecord* r = GetBuildingTypeRecord(id);
  if (!Present(r)) return false;
  out.name = TextOf(r->name);
  out.cost[0] = r->cost1;
  out.cost[1] = r->cost2;
  out.cost[2] = r->cost3;
  out.prerequisites[0] = r->prerequisite1;
  out.prerequisites[1] = r->prerequisite2;
  out.prerequisites[2] = r->prerequisite3;
  out.workFlag = r->workFlag != 0;
  return true;
}

bool UnitSheet(int32_t id, int32_t player, Sheet& out) {
  const UnitTypeRecord* r = GetUnitTypeRecord(id);
  if (!Present(r)) return false;
  out.name = TextOf(r->field2);
  // The player's own costs where the unit manager keeps them.
  const bool known = PlayerManager::GetPlayer(player) != nullptr;
  out.cost[0] = known ? UnitManager::GetFoodCost(player, id) : r->cost1;
  out.cost[1] = known ? UnitManager::GetOreCost(player, id) : r->cost2;
  // The third cost has no per-player figure here, so it stays the record's even for a known
  // player.
  out.cost[2] = r->cost3;
  out.population = r->populationCost;
  out.prerequisites[0] = r->prerequisite0;
  out.prerequisites[1] = r->prerequisite1;
  out.prerequisites[2] = r->prerequisite2;
  out.hero = r->heroFlag != 0;
  return true;
}

// Sets neither a name nor the second and third prerequisites, so those keep whatever the caller's
// sheet held.
bool TechniqueSheet(int32_t id, int32_t player, Sheet& out) {
  const TechniqueTypeRecord* r = GetTechniqueTypeRecord(id);
  if (!Present(r)) return false;
  const bool known = PlayerManager::GetPlayer(player) != nullptr;
  out.cost[0] = known ? int32_t(GetTechniqueFoodCost(id, player)) : r->foodCost;
  out.cost[1] = known ? int32_t(GetTechniqueOreCost(id, player)) : r->oreCost;
  out.cost[2] = known ? int32_t(GetTechniquePowerCost(id, player)) : r->powerCost;
  out.prerequisites[0] = r->requiredBuilding;
  return true;
}

bool SheetOf(int32_t kind, int32_t id, int32_t player, Sheet& out) {
  // Refused here, so none of the record lookups below is asked for a negative id.
  if (id < 0) return false;
  switch (kind) {
    case TooltipPanel::kBuildingType: return BuildingSheet(id, out);
    case TooltipPanel::kUnitType:
    case TooltipPanel::kHeroType: return UnitSheet(id, player, out);
    case TooltipPanel::kTechnique: return TechniqueSheet(id, player, out);
    case TooltipPanel::kBattleGear: {
      const BattleGearTypeRecord* r = GetBattleGearTypeRecord(id);
      if (!Present(r)) return false;
      out.name = TextOf(r->name);
      // Gear is priced in power alone; the food and ore slots keep the caller's values.
      out.cost[2] = r->powerPurchaseCost;
      return true;
    }
    case TooltipPanel::kBattleGearDefinition: {
      const BattleGearDefinitionRecord* r = GetBattleGearDefinitionRecord(id);
      if (!Present(r)) return false;
      out.name = TextOf(r->name);
      return true;
    }
    case TooltipPanel::kGlobalSpell: {
      const GlobalSpellTypeRecord* r = GetGlobalSpellTypeRecord(id);
      if (!Present(r)) return false;
      out.name = TextOf(r->name);
      out.cost[2] = r->castingCost.Int();
      return true;
    }
    case TooltipPanel::kObjectType: {
      const ObjectTypeRecord* r = GetObjectTypeRecord(id);
      if (!Present(r)) return false;
      out.name = TextOf(r->name);
      return true;
    }
    case TooltipPanel::kPlaceOfPowerEffect: {
      const PlaceOfPowerTypeRecord* r = GetPlaceOfPowerTypeRecord(id);
      if (!Present(r)) return false;
      out.name = TextOf(r->name);
      return true;
    }
    default: return false;
  }
}

// Two steps: the record's first value is a text id, and that id is looked up in the interface text
// table. A missing record, a negative id, a missing table or an unknown id all end in an empty
// string.
std::u16string InterfaceText(int32_t record) {
  const ValueRecord* r = GetInterfaceTextRecord(record);
  if (!Present(r)) return {};
  const int32_t id = r->value1.Int();
  if (id < 0) return {};
  Z_TextTable* table = Z_TextTable::Acquire(kInterfaceTextTable);
  if (!table) return {};
  Z_String text;
  const bool found = Z_TextTable::GetText(table, uint32_t(id), text);
  // Pairs with the Acquire above and runs before the result is tested, so a text that was not
  // found still gives the table back.
  Z_TextTable::Release(table);
  return found && text.GetWide() ? std::u16string(text.GetWide()) : std::u16string();
}

// The level is read only when a veterancy record was found; without one the count is 0.
int32_t KeptCount(int32_t player, int32_t type) {
  UnitManager::VeterancyRecord record;
  return UnitManager::FindHeroVeterancy(player, type, record) ? record.level : 0;
}

}  // namespace

// The leading :: reaches the file's own function; without it the name would mean this one and the
// call would recurse without end.
std::u16string TooltipHooks::InterfaceText(int32_t record) { return ::InterfaceText(record); }

void TooltipHooks::Install() {
  TooltipWindow::Services& s = TooltipWindow::services;
  s.tickCount = &GameClock::TickCount;
  s.localPlayer = [] { return PlayerManager::GetLocalPlayerIndex(); };
  s.player = &PlayerFacts;
  s.sheet = &SheetOf;
  s.ownsBuildingType = &BuildingManager::PlayerHasBuildingOfType;
  s.keptCount = &KeptCount;
  s.interfaceText = &InterfaceText;
}
