#include "units/DifficultyScaling.h"

namespace {

float Factor(int32_t difficulty, const float (&factors)[4]) {
  return difficulty >= 0 && difficulty < 4 ? factors[difficulty] : 1.0f;
}

uint32_t Scaled(uint32_t cost, float factor) {
  const float v = static_cast<float>(cost) * factor;
  return v > 0.0f ? static_cast<uint32_t>(v) : 0u;
}

}  // namespace

void DifficultyScaling::ScaleCosts(int32_t difficulty, uint32_t& food, uint32_t& ore, uint32_t& power) {
  static constexpr float kFactors[4] = {1.0f, 0.85f, 0.5f, 0.01f};
  const float f = Factor(difficulty, kFactors);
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
