#pragma once
#include <cstdint>

class Building;
struct Z_Vector;

// Gives the construction, garrison and work orders the buildings, players
// and placement they act on (start-up calls it once; tests may too).
void InstallGameConstructionServices();

// The rally points of the owner's other buildings that lie in the new
// building's footprint move to a free spot in the ring R .. R + 10 about
// where they were (R the footprint's planar half diagonal); nothing for a
// farm or a mine.
void MoveRallyPointsOutOfBuilding(Building& building);
