#pragma once

// What the shell takes from the player profiles: loading them at start-up
// (the message about set-aside files only in a window), the current profile's
// battle settings when a battle loads, its battle music for the front end,
// and the trace of the players' battle counters when a battle unloads.
class ProfileHooks {
 public:
  // Reads every profile and the current profile's name; installs the battle
  // music hook. Never fails: without profiles the built-in one serves.
  static void LoadAtStartUp();
  static void Shutdown();
  // The current profile's key bindings become the active ones; the battle is
  // a first play unless its mission progress bit is set; its master
  // volume and sound-effect mute reach the audio system (its music volume
  // comes with the battle music).
  static void ApplyToBattle();
  // One trace line per player record in use, with its counters.
  static void TraceStatistics();
};
