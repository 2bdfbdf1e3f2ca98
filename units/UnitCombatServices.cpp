#include "units/UnitCombatServices.h"

#include "units/Unit.h"

namespace {
UnitCombatServices g_services;
}

UnitCombatServices& UnitCombatServices::Get() { return g_services; }
void UnitCombatServices::Reset() { g_services = UnitCombatServices{}; }

UnitCombatServices::TypeValues UnitCombatServices::Type(const Unit& unit) {
  TypeValues v;
  if (g_services.typeValues && !g_services.typeValues(unit, v)) v = TypeValues{};
  return v;
}

UnitCombatServices::SearchValues UnitCombatServices::Search() {
  SearchValues v;
  if (g_services.searchValues && !g_services.searchValues(v)) v = SearchValues{};
  return v;
}
