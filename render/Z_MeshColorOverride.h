#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_ColorFloat.h"

// The colour state of one mesh of a model instance: the four material
// colours (diffuse, ambient, specular, emissive) with their sources, the tint
// handed to the draw, and the multipliers that animation keys drive.
struct Z_MeshColorOverride {
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;

  Z_ColorFloat colours[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
  Z_Color tint{kWhite};
  float power = 0.0f;
  // 0 the material colour, 1 the first vertex colour, 2 the second.
  int32_t modes[4] = {0, 0, 0, 0};
  Z_Color multipliers[4] = {Z_Color(kWhite), Z_Color(kWhite), Z_Color(kWhite), Z_Color(kWhite)};
  Z_Color packed{kWhite};
  float powerMultiplier = 1.0f;

  // The key-driven multipliers back to white and 1.0.
  void ResetMultipliers() {
    for (auto& m : multipliers) m = Z_Color(kWhite);
    packed = Z_Color(kWhite);
    powerMultiplier = 1.0f;
  }
};
