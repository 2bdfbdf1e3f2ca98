#pragma once
#include <cstdint>

class Building;
using ObjectHandle = uint32_t;

// Installs the calls buildings make of the game shell: the clock, the terrain,
// the fog of war, effects, the render context and the attack factors.
class BuildingServiceHooks {
 public:
  static void Install();
  // The map object a resource site takes where it stands, and lets go.
  static ObjectHandle LinkObjectAt(Building& building, int32_t objectType);
  static void UnlinkObject(ObjectHandle object, const Building& building);
};
