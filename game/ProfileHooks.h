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
  // a first play unless its mission progress bit is set.
  static void ApplyToBattle();
  // When the loaded battle starts: the sound effects muted or not as the
  // current profile says (on without a profile), over half a second.
  static void ApplySoundEffectMute();
  // The battle loader's last audio step but one: the current profile's
  // master, sound-effect, music and dialogue volumes (each byte / 255) become
  // the system volumes over a second. Without a profile the volumes stand.
  static void ApplySystemVolumes();
  // One trace line per player record in use, with its counters.
  static void TraceStatistics();
};
