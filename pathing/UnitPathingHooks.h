#pragma once
#include <cstdint>

#include "foundation/Z_OrientedBox.h"

class Building;

// Joins the units' movement step to the path finding: fills the units'
// movement services with the path finder, paths, placement and passability
// tests and walkable surfaces, and the path owner services with the unit's
// own path operations. The shell calls Install once the battle's pathing is
// built; tests call it over their own maps.
class UnitPathingHooks {
 public:
  // The collision box of a building (its model's box attachment); false
  // when it has none. Without a source no building has one.
  using CollisionBoxSource = bool (*)(const Building& building, Z_OrientedBox& out);

  static void Install();
  static void Uninstall();
  static void SetCollisionBoxSource(CollisionBoxSource source);
  // The collision box of the building with that building-index value, as
  // the units see it; false when it has none or no source is set.
  static bool BuildingCollisionBox(uint32_t buildingValue, Z_OrientedBox& out);
};
