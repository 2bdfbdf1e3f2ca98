#pragma once
#include <cstdint>

struct ClothNode;

// A spring between two nodes. Kinds 0 and 3 always act; kind 2 from level 2,
// kind 1 from level 3.
struct ClothSpring {
  uint32_t kind = 0;
  ClothNode* a = nullptr;
  ClothNode* b = nullptr;
  float restLength = 0.0f;
  float stiffness = 0.0f;
  float damping = 0.0f;
  uint8_t active = 0;
};
