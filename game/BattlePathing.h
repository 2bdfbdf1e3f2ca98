#pragma once
#include <cstdint>

class World;
struct Z_Vector;

// The battle's runtime pathing data made from the loaded world: the region
// maps of both categories, the metaregion connectivity table, category 0's
// roadblocks, the pathing cell grids and the path finder over them.
class BattlePathing {
 public:
  // Builds the region map of every enabled category with a region set (the
  // others are built empty) and category 0's roadblocks. False, with
  // everything freed again, when the roadblocks do not fit their pool.
  static bool Build(World& world);
  // Returns every path and waypoint, releases the path finder and the cell
  // grids, frees the region maps and the roadblocks and clears the world's
  // region sets.
  static void Free(World& world);
  // The terrain and ground bits for the path code, a cell grid per category
  // whose bits the map gave, and the path finder over them.
  static void BuildCellGrids(World& world);
  // The buildings' boxes for the units' movement and the obstacle groups,
  // each turned with its building (BuildCellGrids installs them).
  static void InstallBuildingBoxes();
  // Where a skirmish start unit stands: the free spot nearest the point,
  // within maxRadius, for an object of size 2.0 clear of units, buildings,
  // world objects and the units' work spots. False when there is none.
  static bool FindStartSpot(const Z_Vector& point, float maxRadius, Z_Vector& out);

  // With tracing on, one line per metaregion link of the connectivity table.
  static void TraceConnectivity();
  // VORNS_TRACE: the obstacle groups and footprints standing (the level's
  // buildings with collision boxes, once they are placed).
  static void TraceObstacles();
};
