/*
 * Holds the shared table of placement callbacks; Clear sets each entry back to null.
 */
#include "buildings/BuildingPlacementServices.h"

namespace {
BuildingPlacementServices g_services;
}

BuildingPlacementServices& BuildingPlacementServices::Installed() { return g_services; }

void BuildingPlacementServices::Clear() { g_services = BuildingPlacementServices{}; }
