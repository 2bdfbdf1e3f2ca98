#include "units/DifficultyScaling.h"

namespace {

float Factor(int32_t difficulty, const float (&factors)[4]) {
  return difficulty >= 0 && difficulty < 4 ? factors[difficulty] : 1.0f;
}

// In whole percent, so that a cost is truncated from its exact share
// whatever the floating-point rounding mode (0.01f x 100 falls short of 1).
uint32_t Scaled(uint32_t cost, uint32_t percent) {
  return static_cast<uint32_t>(static_cast<uint64_t>(cost) * percent / 100u);
}

}  // namespace

void DifficultyScaling::ScaleCosts(int32_t difficulty, uint32_t& food, uint32_t& ore, uint32_t& power) {
  static constexpr uint32_t kPercent[4] = {100, 85, 50, 1};
  const uint32_t f = difficulty >= 0 && difficulty < 4 ? kPercent[difficulty] : 100u;
  food = Scaled(food, f);
  ore = Scaled(ore, f);
  power = Scaled(power, f);
}

float DifficultyScaling::ScaleDelivery(int32_t difficulty, float amount) {
  static constexpr float kFactors[4] = {0.85f, 1.15f, 1.5f, 1.99f};
  return amount * Factor(difficulty, kFactors);
}

float DifficultyScaling::ScaleDepletion(int32_t difficulty, float amount) {
  static constexpr float kFactors[4] = {1.15f, 0.85f, 0.5f, 0.01f};
  return amount * Factor(difficulty, kFactors);
}
