#pragma once
#include <cstdint>

#include "buildings/BuildingManager.h"
#include "scene/ObjectHandle.h"
#include "units/UnitManager.h"

class Building;
class PlaceOfPower;
class Unit;
struct Z_Vector;

// The computer player's searches over players, map sites, a player's
// buildings and units by role and by base (a building's base is its group
// tag, a unit's its base id; -1 the home base), and the places of power.
// Lists are walked in their own order and the nearest is the first one met
// at the smallest planar distance. A player outside 0..9 finds nothing.
class AIBaseSearches {
 public:
  using BuildingCursor = BuildingManager::Cursor;
  using UnitCursor = UnitManager::Cursor;

  // Among players 0..7 other than the player, active and its enemies, the one
  // whose start position is nearest; -1 when none.
  static int32_t FindNearestEnemyPlayer(int32_t player, const Z_Vector& position);
  // The nearest site object of the type that nothing occupies (and, when
  // asked, that still holds something); none when there is none.
  static ObjectHandle FindNearestSiteObject(int32_t objectType, const Z_Vector& position, bool withAmountOnly);
  // The nearest building of the player and base that is not a war post (type 1).
  static Building* FindNearestBuildingOfBase(int32_t player, int32_t baseId, const Z_Vector& position);

  // Drop-off buildings of a base: standing, active, of a drop-off type.
  static Building* FirstDropOffOfBase(int32_t player, int32_t baseId, BuildingCursor& cursor);
  static Building* NextDropOffOfBase(int32_t player, int32_t baseId, BuildingCursor& cursor);
  static Building* FindNearestDropOffOfBase(int32_t player, int32_t baseId, const Z_Vector& position);

  // Armed buildings: standing, of a type with a weapon.
  static Building* FirstArmedBuilding(int32_t player, BuildingCursor& cursor);
  static Building* NextArmedBuilding(int32_t player, BuildingCursor& cursor);
  static Building* FindNearestArmedBuilding(int32_t player, const Z_Vector& position);
  static int32_t CountArmedBuildings(int32_t player);
  // Also active and of the base; with onlyComplete only finished ones.
  static Building* FirstArmedBuildingOfBase(int32_t player, int32_t baseId, bool onlyComplete, BuildingCursor& cursor);
  static Building* NextArmedBuildingOfBase(int32_t player, int32_t baseId, bool onlyComplete, BuildingCursor& cursor);
  static int32_t CountArmedBuildingsOfBase(int32_t player, int32_t baseId, bool onlyComplete);
  // Over players 0..7 other than the player, active and its enemies, the
  // nearest of their nearest armed buildings.
  static Building* FindNearestEnemyArmedBuilding(int32_t player, const Z_Vector& position);

  // Places of power carried by a building of the catapult hall type (40).
  static PlaceOfPower* FindNearestPlaceOfPower(const Z_Vector& position);
  // Unowned, or held by a player that is not the player's ally.
  static PlaceOfPower* FindNearestUnheldPlaceOfPower(int32_t player, const Z_Vector& position);
  // Held by the player or an ally.
  static PlaceOfPower* FindNearestHeldPlaceOfPower(int32_t player, const Z_Vector& position);

  // Live, active units of the player and base; workers; the war-post
  // builders (unit type 50).
  static int32_t CountUnitsOfBase(int32_t player, int32_t baseId);
  static Unit* FirstWorkerOfBase(int32_t player, int32_t baseId, UnitCursor& cursor);
  static Unit* NextWorkerOfBase(int32_t player, int32_t baseId, UnitCursor& cursor);
  static int32_t CountWorkersOfBase(int32_t player, int32_t baseId);
  static Unit* FirstType50OfBase(int32_t player, int32_t baseId, UnitCursor& cursor);
  static Unit* NextType50OfBase(int32_t player, int32_t baseId, UnitCursor& cursor);
  static int32_t CountType50OfBase(int32_t player, int32_t baseId);
};
