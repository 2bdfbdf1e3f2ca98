#include "units/UnitMovementServices.h"

#include "units/Unit.h"

namespace {
UnitMovementServices g_services;
}

UnitMovementServices& UnitMovementServices::Get() { return g_services; }
void UnitMovementServices::Reset() { g_services = UnitMovementServices{}; }

bool UnitMovementServices::Reachable(const Unit& unit, const Z_Vector& to) {
  return !g_services.isReachable || g_services.isReachable(unit.position, to, unit.pathRequest);
}

bool UnitMovementServices::ClearOfObjects(const Z_Vector& point) {
  return !g_services.isPointClearOfObjects || g_services.isPointClearOfObjects(point);
}

bool UnitMovementServices::PlacementFree(const Unit& unit, const Z_Vector& point, uint32_t flags,
                                         const SceneObject* other) {
  return !g_services.isPlacementFreeFor ||
         g_services.isPlacementFreeFor(point, unit.footprintRadius, unit.pathRequest.movementMask, flags, &unit,
                                       other);
}

bool UnitMovementServices::FreeInAnnulus(const Unit& unit, const Z_Vector& centre, float maxRadius, uint32_t flags,
                                         Z_Vector& out) {
  return g_services.findFreeInAnnulus &&
         g_services.findFreeInAnnulus(centre, unit.footprintRadius, 0.0f, maxRadius, unit.pathRequest.movementMask,
                                      flags, &unit, true, out);
}

bool UnitMovementServices::FreeInCircles(const Unit& unit, const Z_Vector& centre, float maxRadius, int32_t mask,
                                         uint32_t flags, Z_Vector& out) {
  return g_services.findFreeInCircles &&
         g_services.findFreeInCircles(centre, unit.footprintRadius, 0.0f, maxRadius, mask, flags, &unit, true, out);
}

bool UnitMovementServices::FreeNear(const Unit& unit, const Z_Vector& centre, float maxRadius, uint32_t flags,
                                    Z_Vector& out) {
  return g_services.findFreeNearFor &&
         g_services.findFreeNearFor(centre, unit.footprintRadius, maxRadius, unit.pathRequest.movementMask, flags,
                                    &unit, out);
}
