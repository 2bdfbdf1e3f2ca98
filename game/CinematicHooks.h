#pragma once
#include <cstdint>

// The game's side of the cinematic presentation and the players panel: the
// portraits' reads of the battle's units and their drawing, the matte
// walls' world size, the players panel's setup, players and clock. Install
// at start-up; the battle hooks at load, frame and unload.
class CinematicHooks {
 public:
  static void Install();
  // Battle load (main thread): the matte walls' material; the players
  // panel goes up when the level made one.
  static bool StartBattle();
  static void ShowPlayersPanel();
  // Battle unload: the matte walls go.
  static void EndBattle();
  // The battle frame's passes: the walls after the world, the portraits
  // after the interface (right, then left).
  static void DrawMatteBoxes();
  // True when a portrait drew (the renderer's camera is then its own).
  static bool DrawPortraits(uint32_t renderTime);
};
