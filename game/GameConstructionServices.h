#pragma once
#include <cstdint>

class Building;
struct Z_OrientedBox;
struct Z_Vector;

// Gives the construction, garrison and work orders the buildings, players
// and placement they act on (start-up calls it once; tests may too).
void InstallGameConstructionServices();

// The rally points of the owner's other buildings that lie in the new
// building's footprint move to a free spot in the ring R .. R + 10 about
// where they were (R the footprint's planar half diagonal); nothing for a
// farm or a mine.
void MoveRallyPointsOutOfBuilding(Building& building);

// The box a building keeps placements and units' spots off: its model's
// footprint (the first point of set 6) carried to its place and turning;
// false for a building whose model has none (it blocks nothing). Installed
// as the placement searches' building boxes.
bool BuildingPlacementBox(const Building& building, Z_OrientedBox& out);
