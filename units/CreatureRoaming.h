#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Unit;

// Where roaming creatures may wander: the circles of the map's creature
// areas by their index (a creature's `creatureArea`). This is the least the
// roaming order needs until the map's creature areas are loaded, counted and
// respawned by their own set: the battle (or a test) registers the areas.
// All of it is lockstep state; every random value comes from the creature
// generator.
class CreatureRoaming {
 public:
  static constexpr uint32_t kMaxAreas = 64;
  // Within this distance of a map edge a flying creature is sent inwards.
  static constexpr float kEdgeBand = 20.0f;

  struct Area {
    int32_t index = -1;
    float radius = 0.0f;
    Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  };

  static void Clear();
  // False when the list is full or the index is already taken.
  static bool AddArea(int32_t index, const Z_Vector& centre, float radius);
  static const Area* FindByIndex(int32_t index);
  // A point in the area (up to 20 tries); false when none was accepted.
  static bool ChoosePositionInArea(const Area& area, const Unit& creature, Z_Vector& out);
  // A flying creature's next point: ahead, turned by up to 30 degrees, kept
  // off the map edges.
  static bool ChooseFlightDestination(const Unit& creature, Z_Vector& out);
};

// The next destination of a roaming creature; false when it has none (no
// area, no accepted point).
bool ChooseCreatureRoamDestination(Unit& creature, Z_Vector& out);
// A creature within the edge band of the map gets a roam walk back inside.
void KeepCreatureOffMapEdge(Unit& creature);
