/*
 * Keeps one shared service table, built on first use, and empties it.
 */
#include "buildings/BuildingViewServices.h"

BuildingViewServices& BuildingViewServices::Installed() {
  static BuildingViewServices services;
  return services;
}

void BuildingViewServices::Clear() { Installed() = BuildingViewServices{}; }
