#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Path;
class Unit;

// What the path code asks of the unit that follows a path. The units live
// above this library, so the shell installs these; until the movement code
// exists an absent service does nothing (no path is remade, no detour
// around a building is inserted, no surface is stored).
class PathOwnerServices {
 public:
  // Releases the owner's path and gives it a new one from `from` to `to`.
  using RemakePath = void (*)(Unit& owner, const Z_Vector& from, const Z_Vector& to);
  // Sends the owner around a building (by slot) in front of its path.
  using RouteAroundBuilding = void (*)(Unit& owner, uint32_t buildingSlot);
  // Stores the walkable surface the owner now stands on (null: none).
  using SetCurrentSurface = void (*)(Unit& owner, const void* surfaceSet, int32_t surfaceId);
  // The owner's current path.
  using CurrentPath = Path* (*)(Unit& owner);

  static void Install(RemakePath remake, RouteAroundBuilding around, SetCurrentSurface surface, CurrentPath current);
  static void Uninstall() { Install(nullptr, nullptr, nullptr, nullptr); }

  static void Remake(Unit& owner, const Z_Vector& from, const Z_Vector& to);
  static void GoAroundBuilding(Unit& owner, uint32_t buildingSlot);
  static void StoreSurface(Unit& owner, const void* surfaceSet, int32_t surfaceId);
  static Path* CurrentPathOf(Unit& owner);
};
