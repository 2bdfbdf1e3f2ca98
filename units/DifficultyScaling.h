#pragma once
#include <cstdint>

// How a computer player's difficulty (0 easiest .. 3) bends its economy:
// what it pays for buildings, what its workers deliver and how fast its
// miners drain a deposit. Any other difficulty (and a human player, -1)
// leaves the numbers as they are.
class DifficultyScaling {
 public:
  // Each cost times 1.0, 0.85, 0.5 or 0.01, truncated toward zero.
  static void ScaleCosts(int32_t difficulty, uint32_t& food, uint32_t& ore, uint32_t& power);
  // Times 0.85, 1.15, 1.5 or 1.99.
  static float ScaleDelivery(int32_t difficulty, float amount);
  // Times 1.15, 0.85, 0.5 or 0.01.
  static float ScaleDepletion(int32_t difficulty, float amount);
};
