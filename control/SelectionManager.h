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

  // ---- the local player's picking ----
  // The local selection: what this machine's player has picked, in selection
  // order, ahead of the commands that change the game's lists. Selecting and
  // deselecting with the queue flag send the matching game command through
  // the sink the shell installs.
  struct CommandSink {
    void (*selectUnit)(ObjectHandle unit) = nullptr;
    void (*deselectUnit)(ObjectHandle unit) = nullptr;
    void (*deselectAllUnits)() = nullptr;
    void (*deselectBuilding)() = nullptr;
    void (*deselectObject)() = nullptr;
  };
  static void SetCommandSink(const CommandSink& sink);
  static void SelectUnit(ObjectHandle unit, bool queueCommand);
  static void DeselectUnit(ObjectHandle unit, bool queueCommand);
  // Empties the local selection; the game's list follows through a command
  // when there was anything to drop.
  static void DeselectAllUnits();
  static void DeselectBuilding(bool queueCommand);
  static void DeselectObject(bool queueCommand);
  static bool IsSelected(ObjectHandle unit);
  static uint32_t SelectionCount();
  static ObjectHandle SelectedUnit(uint32_t i);
  // The local lists stay in selection order: the first selected unit leads
  // the move-queue markers and the relation test of modifier clicks.
  static void SortLists();
  // Refused (false) for a unit already highlighted or when 100 are.
  static constexpr uint32_t kMaxHighlights = 100;
  static bool AddHighlight(ObjectHandle unit);
  static void RemoveHighlight(ObjectHandle unit);
  static void ClearHighlights();
  static uint32_t HighlightCount();
  static bool IsHighlighted(ObjectHandle unit);
  // While set, modifier clicks do not change the selection.
  static uint8_t locked;
};
