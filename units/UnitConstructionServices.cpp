#include "units/UnitConstructionServices.h"

namespace {
UnitConstructionServices g_services;
}

UnitConstructionServices& UnitConstructionServices::Get() { return g_services; }
void UnitConstructionServices::Reset() { g_services = UnitConstructionServices{}; }

bool UnitConstructionServices::State(uint32_t building, BuildingState& out) {
  out = BuildingState{};
  return g_services.buildingState && g_services.buildingState(building, out);
}

bool UnitConstructionServices::InstantBuild() { return g_services.instantBuild && g_services.instantBuild(); }
