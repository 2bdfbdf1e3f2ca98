#pragma once

// Installs where applying a profile's settings reaches above the front end:
// the game settings, the world's water and weather, the players' difficulty
// and the battle's command options.
class ProfileSettingsHooks {
 public:
  static void Install();
  // Cleared while a battle loads: applying then sends no game command.
  static bool sendCommands;
};
