/*
 * Keeps one shared callback table, created empty on first use.
 */
#include "buildings/BuildingServices.h"

BuildingServices& BuildingServices::Installed() {
  static BuildingServices services;
  return services;
}

void BuildingServices::Clear() { Installed() = BuildingServices{}; }
