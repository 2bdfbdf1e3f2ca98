/*
 * Keeps the one table of path-finding hooks that unit code calls, and wraps the query hooks so
 * that callers need not test for a null pointer. The wrappers draw what a hook needs, such as the
 * footprint radius, from the unit they are given. With no hook installed a test answers true and a
 * search answers false.
 */
#include "units/UnitMovementServices.h"

#include "units/Unit.h"

namespace {
UnitMovementServices g_movementServices;
}

UnitMovementServices& UnitMovementServices::Get() { return g_movementServices; }
// Overwrites the table in place, so references from Get stay valid and see the hooks null again.
void UnitMovementServices::Reset() { g_movementServices = UnitMovementServices{}; }

bool UnitMovementServices::Reachable(const Unit& unit, const Z_Vector& to) {
  return !g_movementServices.isReachable || g_movementServices.isReachable(unit.position, to, unit.pathRequest);
}

bool UnitMovementServices::ClearOfObjects(const Z_Vector& point) {
  return !g_movementServices.isPointClearOfObjects || g_movementServices.isPointClearOfObjects(point);
}

bool UnitMovementServices::PlacementFree(const Unit& unit, const Z_Vector& point, uint32_t flags,
                                         const SceneObject* other) {
  return !g_movementServices.isPlacementFreeFor ||
         g_movementServices.isPlacementFreeFor(point, unit.footprintRadius, unit.pathRequest.movementMask, flags, &unit,
                                       other);
}

bool UnitMovementServices::FreeInAnnulus(const Unit& unit, const Z_Vector& centre, float maxRadius, uint32_t flags,
                                         Z_Vector& out) {
  // The zero is the minimum radius, which turns the ring into a full disc. Without the hook out is
  // not written.
  return g_movementServices.findFreeInAnnulus &&
         g_movementServices.findFreeInAnnulus(centre, unit.footprintRadius, 0.0f, maxRadius, unit.pathRequest.movementMask,
                                      flags, &unit, true, out);
}

bool UnitMovementServices::FreeInCircles(const Unit& unit, const Z_Vector& centre, float maxRadius, int32_t mask,
                                         uint32_t flags, Z_Vector& out) {
  // The mask is the caller's, not the unit's; the true asks for reachable candidates.
  return g_movementServices.findFreeInCircles &&
         g_movementServices.findFreeInCircles(centre, unit.footprintRadius, 0.0f, maxRadius, mask, flags, &unit, true, out);
}

bool UnitMovementServices::FreeNear(const Unit& unit, const Z_Vector& centre, float maxRadius, uint32_t flags,
                                    Z_Vector& out) {
  return g_movementServices.findFreeNearFor &&
         g_movementServices.findFreeNearFor(centre, unit.footprintRadius, maxRadius, unit.pathRequest.movementMask, flags,
                                    &unit, out);
}
