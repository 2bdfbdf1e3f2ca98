#pragma once

// The computer players in the running game: the hooks through which units,
// orders, buildings, map objects and players reach them (start-up installs
// them once), their creation for a battle, and the trace of their updates.
class GameComputerPlayers {
 public:
  static void Install();
  // The manager's nine players, then, for a fresh level, one computer player
  // per active computer-controlled slot 0..8 with the slot's profile. False
  // when the manager cannot be made or a computer player cannot be added.
  static bool CreateForBattle(bool freshLevel);
  // The map's places of power exist: every computer player lists those it
  // does not follow yet; the trace lists each player's sites. Computer
  // players restored from a saved game keep the list and holders they were
  // saved with (their own next update looks at the holders again).
  static void PlacesOfPowerReady(bool restored);
};
