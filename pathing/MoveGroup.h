#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"

class Formation;
class Unit;

// One group move in progress: the units' centroid when it was made and the
// formations cut from them. Records live in the unit group's pool (500,
// ids 1..500). Lockstep simulation code.
class MoveGroup {
 public:
  // Units farther apart than this from the centre never walk as one.
  static constexpr float kCloseSquared = 64.0f;
  // A formation holds at most this many units.
  static constexpr uint32_t kMaxFormationUnits = 32;
  // Members this far from their formation's centroid are left behind.
  static constexpr float kStragglerSquared = 256.0f;

  MoveGroup();
  MoveGroup(const MoveGroup&) = delete;
  MoveGroup& operator=(const MoveGroup&) = delete;

  // Every formation back to the pool; the counters to their start.
  void Release();
  // Cuts the units into formations of neighbouring, compatible units.
  void BuildFormations(Z_List<Unit>& units, const Z_Vector& target);
  // A formation of the units in handle order, the first at its head; null
  // when the formation pool is exhausted.
  Formation* MakeFormation(const std::vector<ObjectHandle>& handles);
  // The per-tick upkeep: refreshes the formations, drops the empty ones and
  // every fifth tick the stragglers.
  void Update();
  void DropStragglers();

  Z_Vector centroid{0, 0, 0, 1};
  uint32_t id = 0;
  // 1, 2, 3, 4, 0, ...: the stragglers are dropped at 0.
  uint32_t tick = 0;
  Z_List<Formation> formations;
  Z_List<Unit> stragglers;
  // The record's node in the pool's used list.
  Z_List<MoveGroup>::Node* node = nullptr;
};
