#pragma once
#include <cstdint>

// The shell's side of the mission scripts: the services the script library
// reads the game through, the skip command's handler, and the script keys.
class ScriptGameHooks {
 public:
  // Start-up: the script manager and scheduler with their services and keys.
  static bool Init();
  // Shutdown: every script unloaded, the workers and their stacks freed.
  static void Shutdown();
  // A battle's unload: every script aborted and unloaded, every wait dropped.
  static void EndBattle();
  // The skip command's work, at the turn it runs on every machine: the skip
  // runs when an event handler waits and the player may skip.
  static bool RunSkipCommand(const uint8_t* record, uint32_t length, int32_t player);
  // The script the level named on the command line takes: the level's base
  // name when "Scripts" holds a script of that name, else empty.
  static bool LevelScriptName(const char* levelName, char* out, unsigned capacity);
};
