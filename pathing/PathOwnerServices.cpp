/*
 * Forwards each request of the path code to a function pointer installed from above, and does
 * nothing, or answers null, while that pointer is null.
 */
#include "pathing/PathOwnerServices.h"

namespace {
PathOwnerServices::RemakePath g_remake = nullptr;
PathOwnerServices::RouteAroundBuilding g_around = nullptr;
PathOwnerServices::SetCurrentSurface g_surface = nullptr;
PathOwnerServices::CurrentPath g_current = nullptr;
}  // namespace

// Replaces all four services at once, so a null argument switches off a service installed earlier;
// passing four nulls is how Uninstall works.
void PathOwnerServices::Install(RemakePath remake, RouteAroundBuilding around, SetCurrentSurface surface,
                                CurrentPath current) {
  g_remake = remake;
  g_around = around;
  g_surface = surface;
  g_current = current;
}

void PathOwnerServices::Remake(Unit& owner, const Z_Vector& from, const Z_Vector& to) {
  if (g_remake) g_remake(owner, from, to);
}

void PathOwnerServices::GoAroundBuilding(Unit& owner, uint32_t buildingSlot) {
  if (g_around) g_around(owner, buildingSlot);
}

void PathOwnerServices::StoreSurface(Unit& owner, const void* surfaceSet, int32_t surfaceId) {
  if (g_surface) g_surface(owner, surfaceSet, surfaceId);
}

Path* PathOwnerServices::CurrentPathOf(Unit& owner) { return g_current ? g_current(owner) : nullptr; }
