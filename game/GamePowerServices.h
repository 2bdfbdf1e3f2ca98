#pragma once
#include <cstdint>

// Techniques and places of power in the running game: the answers units,
// buildings and players ask of them (installed once at start-up), the places
// the map's objects carry, and the battle's start and end for both managers.
class GamePowerServices {
 public:
  static void Install();
  // Battle load, once the players exist and before anything is placed: the
  // grants and places start empty and the start grants are made.
  static void StartBattle();
  // Battle load, after the placed things and start units: the objects whose
  // type names places of power get them, and every carrier takes its
  // owner's colour.
  static void FinishBattleLoad();
  // Battle unload.
  static void EndBattle();
};
