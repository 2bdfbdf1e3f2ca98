#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

class WaterSurface;
class Z_ByteReader;

// A travelling sine wave over a water surface.
class WaterWave {
 public:
  static constexpr uint32_t kStoredSizeMin = 30;  // a version 100 record

  // Reads a record of version 100 or 101; false on a short read or another version.
  bool Read(Z_ByteReader& in);
  // phase += speed × elapsed × 0.001.
  void Advance(uint32_t elapsedMs);
  // Adds the wave to the vertices of the surface's visible patches.
  void Apply();

  WaterSurface* surface = nullptr;
  float amplitude = 0.0f;
  uint8_t levelScaled = 0;
  uint8_t depthLimited = 0;
  float wavelength = 0.0f;  // clamped to 0..10 before each use
  Z_Vector direction{0.0f, 0.0f, 0.0f, 0.0f};
  float speed = 1.0f;
  float phase = 0.0f;
};
