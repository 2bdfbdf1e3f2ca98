#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

struct ClothParticle;

// The grid view of a particle: its normal, grid number and neighbours.
struct ClothNode {
  Z_Vector normal{0.0f, 0.0f, 0.0f, 0.0f};
  ClothParticle* particle = nullptr;
  uint16_t gridNumber = 0;
  uint8_t active = 0;
  uint32_t tag = 0;  // stored and kept
  ClothNode* left = nullptr;
  ClothNode* right = nullptr;
  ClothNode* up = nullptr;
  ClothNode* down = nullptr;
};
