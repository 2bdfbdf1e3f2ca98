#pragma once
#include <cstdint>

// The network stack's one time source: 32-bit wrapping milliseconds. Sockets,
// connections and the session all read it, so a test that installs the manual
// clock walks every time-out of the stack by hand and nothing waits on the wall.
class NetClock {
 public:
  // The current tick count (the system's monotonic milliseconds unless manual).
  static uint32_t Now();

  // Switches to a manual clock standing at start; it moves only by Advance and Set.
  static void UseManual(uint32_t start);
  static void Advance(uint32_t milliseconds);
  static void Set(uint32_t now);
  // Back to the system clock.
  static void UseSystem();
  static bool IsManual();
};
