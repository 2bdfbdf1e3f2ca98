#pragma once
#include <cstdint>

struct Z_Vector;

// Gives the building placement test the terrain, passability, water, regions,
// map objects and fog of war of the battle (start-up calls it once).
void InstallGamePlacementServices();

// The arrival test of a builder: the owner's validator passes a building of
// the type at the site turned by the heading, as the simulation knows the
// world (not the owner's view). The type's model footprint is used; a type
// whose model has none stands on the square of its bounding radius (without
// one, on a box of the given half extents). False for
// a type without a record and an owner outside 0..9 or without a validator.
bool ValidateBuildingPlacement(uint32_t type, int32_t owner, const Z_Vector& site, float heading,
                               const Z_Vector& halfExtents);
