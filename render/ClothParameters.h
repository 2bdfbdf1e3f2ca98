#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_ByteWriter;

// The 112-byte parameter block of a cloth: simulation switches and constants
// and the grid size (W columns, H rows). Fields the simulation does not read
// are kept so a block reads and writes back unchanged.
struct ClothParameters {
  static constexpr uint32_t kSize = 112;

  uint8_t selfCollision = 0;
  uint8_t colliders = 1;
  uint8_t globalWind = 1;
  uint8_t ownWind = 0;
  uint8_t unused4[12] = {};
  Z_Vector ownWindVector{0.0f, 0.0f, 0.0f, 1.0f};
  float kept32 = 0.0f;
  float kept36 = 0.0f;
  uint8_t unused40[8] = {};
  uint8_t kept48 = 0;
  uint8_t unused49[3] = {};
  float kept52 = 0.0f;
  uint8_t unused56[8] = {};
  Z_Vector gravity{0.0f, 0.0f, -0.2f, 1.0f};
  float damping = 0.02f;
  uint8_t drag = 1;
  uint8_t unused85[3] = {};
  float dragCoefficient = 1.0f;
  float selfCollisionDistance = 1.0f;
  uint16_t columns = 9;
  uint16_t rows = 9;
  uint16_t maxSubStepMs = 100;
  uint8_t unused102[10] = {};

  void SetDefaults() { *this = ClothParameters{}; }
  bool Read(Z_ByteReader& in);
  void Write(Z_ByteWriter& out) const;
};
