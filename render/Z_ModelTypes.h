#pragma once
#include <cstdint>

// Plain four-float values as the model files store them (16 bytes each).
// They hold positions, normals and rotations until the engine's math types
// take their place in these records.
struct Z_StoredVector {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
};

struct Z_StoredQuaternion {
  float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;
};

// 4 x 4, row vectors, translation in the fourth row.
struct Z_StoredMatrix {
  float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};
