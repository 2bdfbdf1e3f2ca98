#pragma once

// What the in-game menus, the mission log and the front end's lists take
// from the shell: the game's kind and state, the battle's restart, end and
// the program's end, the HUD's objectives, the profile's settings put into
// force, and the interface texts.
class InGameMenuHooks {
 public:
  static void Install();
  // The level start: the mission log's lists and the menus' sound pause
  // begin afresh.
  static void LevelStart();
};
