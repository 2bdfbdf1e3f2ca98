#pragma once
#include <cstdint>

#include "foundation/Z_ValueList.h"
#include "foundation/Z_Vector.h"

class Unit;
struct Z_Quaternion;

// The map's ambient-creature areas: circles with a creature kind (a record of
// the innate battle-gear table) and a head count. Battle load fills the set
// from the map and populates it; every tick counts the living creatures of
// each area and respawns the missing ones after the kind's delay. The same
// code picks spawn points and roaming destinations, keeps flyers off the map
// edge and gives every creature its height. All of it is lockstep state: every
// random value comes from the creature generator, in a fixed order.
class CreatureAreaSet {
 public:
  // Within this distance of a map edge a flying creature is sent inwards.
  static constexpr float kEdgeBand = 20.0f;
  // Creatures of the map belong to no player slot of the battle.
  static constexpr int32_t kCreatureOwner = 9;

  struct Area {
    int32_t index = -1;  // position in the map's list, skipped entries counted
    int32_t kind = -1;   // innate battle-gear record of the creatures
    int32_t targetCount = 0;
    int32_t previousCount = 0;
    int32_t liveCount = 0;
    uint32_t lastChangeTime = 0;  // last change of the head count, or last respawn
    float radius = 0.0f;
    Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  };

  // One entry of the map's creature-area list, as the map stores it.
  struct MapEntry {
    float x = 0.0f;
    float y = 0.0f;
    int32_t headCount = 0;
    float radius = 0.0f;
    int32_t kind = -1;
  };

  static void Clear();
  // A saved game's areas in place of the level's, as stored (the enabled
  // switch stays as it is).
  static void RestoreAreas(const Area* areas, uint32_t count);
  // Every entry of the map's list takes the next index; entries without a
  // usable kind, head count or radius make no area.
  static void LoadFromMap(const MapEntry* entries, uint32_t count);
  // The head count of every area, for player 9 (nothing while disabled).
  static void PopulateAll();
  static void Update(uint32_t now);
  static void CountCreatures(uint32_t now);
  // At most one creature per area and tick, after more than the kind's delay.
  static void Respawn(uint32_t now);

  static Area* FindByIndex(int32_t index);
  static const Z_ValueList<Area>& Areas();
  static bool IsEnabled();
  static void SetEnabled(bool enabled);

  // A spawn or roam point in the area (up to 20 tries) and the rotation about
  // the vertical it was chosen at; false when no try was accepted.
  static bool ChoosePositionInArea(const Area& area, Z_Vector& out, Z_Quaternion& rotation);
};

// The next destination of a roaming creature; false when it has none (no
// area, no accepted point).
bool ChooseCreatureRoamDestination(Unit& creature, Z_Vector& out);
// A flying creature's next point: ahead, turned by up to 30 degrees, 10 to 20
// away, held inside the edge band.
bool ChooseCreatureFlightDestination(const Unit& creature, Z_Vector& out);
// A creature within the edge band of the map gets a roam walk back inside.
// A startled creature's flight to the destination, in front of its other
// suborders: a roam for an airborne creature, a move for any other.
void PushCreatureFlight(Unit& creature, const Z_Vector& destination, bool airborne);
// The creature's innate record has it die of any hurt instead of fleeing.
bool CreatureDiesWhenHurt(const Unit& creature);
void KeepCreatureOffMapEdge(Unit& creature);
// The z of a creature of the kind at the point's x and y: under water at its
// depth fraction, at its flight height, or on the ground.
void GetCreatureHeightAt(int32_t kind, Z_Vector& point);
