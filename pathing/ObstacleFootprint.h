#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Vector.h"

class SceneObject;

// One member's outline inside an obstacle group: a rectangle with four
// corners (0 min x min y, 1 max x min y, 2 max x max y, 3 min x max y, in the
// box's own axes; side i runs from corner i to corner i + 1), and per side
// and corner whether it lies on the outline of the whole group. Records come
// from the obstacle manager's pool of 1000.
struct ObstacleFootprint {
  static constexpr int32_t kUnit = 0;
  static constexpr int32_t kBuilding = 1;

  // All eight flags open.
  void OpenAll() {
    for (int i = 0; i < 4; ++i) sideOpen[i] = cornerOpen[i] = 1;
  }
  // (handle as unsigned, kind) order of a group's members.
  static bool Less(uint32_t handleA, int32_t kindA, uint32_t handleB, int32_t kindB) {
    return handleA != handleB ? handleA < handleB : kindA < kindB;
  }

  int32_t handle = -1;
  int32_t kind = kUnit;
  uint8_t sideOpen[4] = {1, 1, 1, 1};
  uint8_t cornerOpen[4] = {1, 1, 1, 1};
  // The member's position with z 0 (a building's: its collision box centre).
  Z_Vector position{0.0f, 0.0f, 0.0f, 1.0f};
  // A building's collision box in the world; a unit's is never read.
  Z_OrientedBox box;
  // Padded 0.05 out, and the rectangle itself; z 0.
  Z_Vector corners[4] = {};
  Z_Vector innerCorners[4] = {};
  // The scene object whose bounds are the member's footprint rectangle (a
  // unit's avoidance disc, a building's footprint object); null while free.
  SceneObject* source = nullptr;
  // The record's node in the manager's free or used list, and which one.
  Z_List<ObstacleFootprint>::Node* poolNode = nullptr;
  uint8_t inUse = 0;
};
