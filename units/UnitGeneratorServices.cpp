#include "units/UnitGeneratorServices.h"

namespace {
UnitGeneratorServices g_services;
}

UnitGeneratorServices& UnitGeneratorServices::Get() { return g_services; }
void UnitGeneratorServices::Reset() { g_services = UnitGeneratorServices{}; }

const SceneObject* UnitGeneratorServices::NearestBuilding(int32_t player, const Z_Vector& point) {
  return g_services.nearestBuilding ? g_services.nearestBuilding(player, point) : nullptr;
}
