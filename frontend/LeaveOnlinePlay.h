#pragma once
#include <cstdint>

// The one way out of online play, taken by every online screen when the
// player leaves or the connection is lost, and safe while offline: the
// online services go (when logged in), the setup's slots and the address to
// join are reset, the session forgets its handlers and returns to local
// play, the clock and the application return to the front end's level, and
// the front end fades to the multiplayer menu and leaves the screens it
// showed. The game installs the steps that belong to it.
class LeaveOnlinePlay {
 public:
  static constexpr int32_t kReturnKind = 34;
  static constexpr uint32_t kLocalClockSetting = 4;

  struct Services {
    // The ten slots and the network address of the game to join.
    void (*resetSlots)() = nullptr;
    void (*setClockSetting)(uint32_t value) = nullptr;
    // The application's restart flag with the current tick count.
    void (*stampRestart)() = nullptr;
    // The game clock re-initialised for the level, application state 1 and
    // the units stamped with the game time.
    void (*returnToLocalGame)() = nullptr;
  };
  static Services services;
  // Set by a successful login to the online service.
  static uint8_t online;

  static void Run();
};
