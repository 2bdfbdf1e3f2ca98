#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class SceneObject;

// What a unit generator's attack modes ask of the buildings above the units:
// the nearest live building of a player to a point. The shell installs it at
// start-up; until then no player has a building.
struct UnitGeneratorServices {
  const SceneObject* (*nearestBuilding)(int32_t player, const Z_Vector& point) = nullptr;

  static UnitGeneratorServices& Get();
  static void Reset();
  static const SceneObject* NearestBuilding(int32_t player, const Z_Vector& point);
};
