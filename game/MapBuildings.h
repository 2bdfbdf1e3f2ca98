#pragma once
#include <cstdint>

class Building;
class World;

// The level's own buildings: the placement list's building entries become
// buildings of their owners, at their hit points and fire, named for the
// scripts, with the resource object a site works; and the objects that give
// way when a building is put on them.
class MapBuildings {
 public:
  // Entries with a bad owner, type, position or angle are skipped. In game
  // type 2 sites get no linked object. Returns how many were created.
  static int32_t CreateLevelBuildings(const World& world, uint32_t gameType);
  // Objects that give way to buildings (no resource, not linked to a
  // building) and overlap the building's footprint are destroyed: collected
  // first, then destroyed in the order the indexes gave them.
  static void ClearObjectsUnder(Building& building);
  // The per-player building counts into the trace.
  static void TracePerPlayer();
};
