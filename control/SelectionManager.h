#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

// Per player (0..9) the selection the game commands change: a list of
// selected units, a selected building and a selected object, all as handles.
// Every machine keeps every player's selection, since the commands that act on
// "the selected units" run for each player on each machine. Main thread only.
class SelectionManager {
 public:
  static constexpr int kPlayerCount = 10;
  static constexpr uint32_t kMaxUnits = 1000;

  static void Reset();

  // Adds the unit when not already listed (false when the list is full or the
  // player is out of range).
  static bool AddToPlayerSelection(int32_t player, ObjectHandle unit);
  static void RemoveFromPlayerSelection(int32_t player, ObjectHandle unit);
  static void ClearPlayerSelection(int32_t player);
  static uint32_t GetPlayerSelectionCount(int32_t player);
  // The i-th selected unit, kNone past the end.
  static ObjectHandle GetPlayerSelectedUnit(int32_t player, uint32_t i);
  static bool IsInPlayerSelection(int32_t player, ObjectHandle unit);

  static void SetPlayerSelectedBuilding(int32_t player, ObjectHandle building);
  static void ClearPlayerSelectedBuilding(int32_t player) { SetPlayerSelectedBuilding(player, object_handle::kNone); }
  static ObjectHandle GetPlayerSelectedBuilding(int32_t player);
  static void SetPlayerSelectedObject(int32_t player, ObjectHandle object);
  static void ClearPlayerSelectedObject(int32_t player) { SetPlayerSelectedObject(player, object_handle::kNone); }
  static ObjectHandle GetPlayerSelectedObject(int32_t player);
};
