#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

// The game commands' side of a player's selection: the selection lists of
// SelectionManager kept in step with each unit's selected byte, and the
// control groups (a key on units and buildings). Run inside the executor for
// the executing player on every machine in the same turn; lockstep code.
class SelectionCommands {
 public:
  // The live unit joins the player's list (once) and is marked selected.
  static void Select(int32_t player, ObjectHandle unit);
  // The unit is unmarked and leaves the player's list.
  static void Deselect(int32_t player, ObjectHandle unit);
  // Every unit of the player's list is unmarked and the list emptied.
  static void Clear(int32_t player);

  // The selected building, or else every selected unit, takes the key, after
  // every unit and building of the player with that key has lost it. Nothing
  // when the player has neither units nor a building selected.
  static void SetGroup(int32_t player, int32_t key);
  // The selected building, or else every selected unit, takes the key too.
  static void AddToGroup(int32_t player, int32_t key);
  // The player's selection becomes the group: its building when one has the
  // key, else its units with the key that are not garrisoned.
  static void SelectGroup(int32_t player, int32_t key);
};
