#pragma once
#include <cstdint>

namespace platform {

// Periodic and one-shot timer events, each run on a thread of its own against
// the steady clock. A callback that runs late is not repeated to catch up: the
// next run waits for the next whole period after the time it ran.
class MmTimer {
 public:
  struct Caps {
    uint32_t periodMin = 0;  // milliseconds
    uint32_t periodMax = 0;
  };
  using Callback = void (*)(uint32_t id, void* user);

  // 1 ms to 1,000,000 ms; always succeeds.
  static bool GetDevCaps(Caps& caps);
  // The steady clock needs no resolution request: both do nothing.
  static void BeginPeriod(uint32_t ms);
  static void EndPeriod(uint32_t ms);

  // Starts an event that calls callback (id, user) every period ms (once when not
  // periodic). The resolution is accepted and not needed. 0 when the period is
  // outside the capabilities, there is no callback or no thread can be started.
  static uint32_t SetEvent(uint32_t period, uint32_t resolution, Callback callback, void* user, bool periodic);
  // Ends an event. On return the callback is not running and never runs again,
  // except when called from the event's own callback: then that call finishes
  // and no other follows. False for an unknown id.
  static bool KillEvent(uint32_t id);

  // Milliseconds of the steady clock, wrapping at 32 bits.
  static uint32_t GetTime();
};

}  // namespace platform
