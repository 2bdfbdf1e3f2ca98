/*
 * Holds the installed hooks and, for the type and search values, falls back to the struct defaults
 * when a hook is missing or answers false.
 */
#include "units/UnitCombatServices.h"

#include "units/Unit.h"

namespace {
UnitCombatServices g_combatServices;
}

UnitCombatServices& UnitCombatServices::Get() { return g_combatServices; }
void UnitCombatServices::Reset() { g_combatServices = UnitCombatServices{}; }

UnitCombatServices::TypeValues UnitCombatServices::Type(const Unit& unit) {
  TypeValues v;
  // A hook that answers false may already have written part of v, so the defaults are restored
  // whole.
  if (g_combatServices.typeValues && !g_combatServices.typeValues(unit, v)) v = TypeValues{};
  return v;
}

UnitCombatServices::SearchValues UnitCombatServices::Search() {
  SearchValues v;
  if (g_combatServices.searchValues && !g_combatServices.searchValues(v)) v = SearchValues{};
  return v;
}
