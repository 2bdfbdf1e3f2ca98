#pragma once
#include <cstdint>

class Building;
struct Z_Vector;

// Gives the construction, garrison and work orders the buildings, players
// and placement they act on (start-up calls it once; tests may too).
void InstallGameConstructionServices();

// Whether a building type may stand at a site (its footprint a square of the
// half extents about it): wholly on the map, on passable ground, clear of
// every other building's footprint.
bool ValidateBuildingPlacement(uint32_t type, int32_t owner, const Z_Vector& site, float heading,
                               const Z_Vector& halfExtents);

// The rally points of the owner's other buildings that lie in the new
// building's footprint move to a free spot in the ring R .. R + 10 about
// where they were (R the footprint's planar half diagonal); nothing for a
// farm or a mine.
void MoveRallyPointsOutOfBuilding(Building& building);
