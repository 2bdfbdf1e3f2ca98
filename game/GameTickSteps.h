#pragma once
#include <cstdint>

enum class TickStep : uint8_t;

// The subsystems each simulation step runs, installed as the game clock's step
// handler at start-up.
class GameTickSteps {
 public:
  static void Install();
  static void Run(TickStep step, uint32_t gameTime, uint32_t tick);
};
