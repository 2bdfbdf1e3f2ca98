#include "units/UnitEconomyServices.h"

namespace {
UnitEconomyServices g_services;
}

UnitEconomyServices& UnitEconomyServices::Get() { return g_services; }
void UnitEconomyServices::Reset() { g_services = UnitEconomyServices{}; }

bool UnitEconomyServices::Building(uint32_t handle, Site& out) {
  return handle != kNone && g_services.building && g_services.building(handle, out);
}

bool UnitEconomyServices::Object(uint32_t handle, Resource& out) {
  return handle != kNone && g_services.object && g_services.object(handle, out);
}

bool UnitEconomyServices::LiveObject(uint32_t handle, Resource& out) {
  return Object(handle, out) && !out.destroyed;
}

bool UnitEconomyServices::Stock(int32_t player, int32_t kind, uint32_t& amount, uint32_t& capacity) {
  amount = capacity = 0;
  return g_services.stock && g_services.stock(player, kind, amount, capacity);
}

int32_t UnitEconomyServices::ComputerDifficulty(int32_t player) {
  return g_services.computerDifficulty ? g_services.computerDifficulty(player) : -1;
}

bool UnitEconomyServices::CostsOn() { return !g_services.costsOn || g_services.costsOn(); }
