#pragma once
#include <cstdint>

enum class TickStep : uint8_t;

// The simulation tick's steps as the game's managers take them: the game
// clock calls this once per step, in the tick's fixed order. Managers that
// exist join here; the other steps do nothing yet.
class SimulationSteps {
 public:
  static void Run(TickStep step, uint32_t gameTime, uint32_t tick);
  // Installs Run as the game clock's step handler.
  static void Install();
};
