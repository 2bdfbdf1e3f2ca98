#pragma once
#include <cstdint>

// The world cursor's mode (0 normal; 2 and 3 the two targeting modes that a
// move command ends). The cursor itself comes with the player-control code.
class GameMouse {
 public:
  static int32_t Mode() { return mode; }
  static void SetMode(int32_t m) { mode = m; }
  static void ResetMode() { mode = 0; }

  static int32_t mode;
};
