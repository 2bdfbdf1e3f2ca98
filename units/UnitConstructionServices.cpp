/*
 * Holds the installed hooks; the two wrappers can be called before installation and then answer
 * false.
 */
#include "units/UnitConstructionServices.h"

namespace {
UnitConstructionServices g_constructionServices;
}

UnitConstructionServices& UnitConstructionServices::Get() { return g_constructionServices; }
void UnitConstructionServices::Reset() { g_constructionServices = UnitConstructionServices{}; }

bool UnitConstructionServices::State(uint32_t building, BuildingState& out) {
  // Cleared before the hook check, so a reused out carries nothing over from an earlier building.
  out = BuildingState{};
  return g_constructionServices.buildingState && g_constructionServices.buildingState(building, out);
}

bool UnitConstructionServices::InstantBuild() { return g_constructionServices.instantBuild && g_constructionServices.instantBuild(); }
