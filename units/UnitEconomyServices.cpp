/*
 * Holds one shared table of optional callbacks and wraps some of them, so callers get a fixed
 * fallback instead of calling a null pointer.
 */
#include "units/UnitEconomyServices.h"

namespace {
UnitEconomyServices g_economyServices;
}

UnitEconomyServices& UnitEconomyServices::Get() { return g_economyServices; }
void UnitEconomyServices::Reset() { g_economyServices = UnitEconomyServices{}; }

bool UnitEconomyServices::Building(uint32_t handle, Site& out) {
  // For kNone or a missing callback, out keeps the caller's values.
  return handle != kNone && g_economyServices.building && g_economyServices.building(handle, out);
}

bool UnitEconomyServices::Object(uint32_t handle, Resource& out) {
  return handle != kNone && g_economyServices.object && g_economyServices.object(handle, out);
}

bool UnitEconomyServices::LiveObject(uint32_t handle, Resource& out) {
  // A destroyed object gives false with out already filled.
  return Object(handle, out) && !out.destroyed;
}

bool UnitEconomyServices::Stock(int32_t player, int32_t kind, uint32_t& amount, uint32_t& capacity) {
  // Cleared first, so both read 0 when no callback is installed.
  amount = capacity = 0;
  return g_economyServices.stock && g_economyServices.stock(player, kind, amount, capacity);
}

int32_t UnitEconomyServices::ComputerDifficulty(int32_t player) {
  return g_economyServices.computerDifficulty ? g_economyServices.computerDifficulty(player) : -1;
}

// Unlike the lookups, a missing callback answers true, so costs apply by default.
bool UnitEconomyServices::CostsOn() { return !g_economyServices.costsOn || g_economyServices.costsOn(); }
