/*
 * Keeps one program-wide callback table for the generators and forwards the building search to it,
 * answering null while no callback is set.
 */
#include "units/UnitGeneratorServices.h"

namespace {
UnitGeneratorServices g_generatorServices;
}

UnitGeneratorServices& UnitGeneratorServices::Get() { return g_generatorServices; }
void UnitGeneratorServices::Reset() { g_generatorServices = UnitGeneratorServices{}; }

const SceneObject* UnitGeneratorServices::NearestBuilding(int32_t player, const Z_Vector& point) {
  return g_generatorServices.nearestBuilding ? g_generatorServices.nearestBuilding(player, point) : nullptr;
}
